// The images of a tile packed into one texture: each in a cell with a 4-pixel border that
// repeats its edge, so that lower mip levels and filtered samples near the edge stay its own.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "tiles3d/glb.h"

namespace vz::tiles3d {

namespace {
struct Rect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};
constexpr std::int32_t border = 4;
}  // namespace

PackedAtlas pack_atlas(std::span<const AtlasImage> images, std::span<const PrimitiveRange> ranges,
                       std::span<const std::array<float, 2>> uvs) {
    PackedAtlas out;
    out.uvs.assign(uvs.begin(), uvs.end());
    if (images.empty()) return out;
    const std::size_t n = images.size();
    std::vector<std::int32_t> pw(n), ph(n);
    for (std::size_t i = 0; i < n; ++i) {
        pw[i] = static_cast<std::int32_t>(images[i].width) + 2 * border;
        ph[i] = static_cast<std::int32_t>(images[i].height) + 2 * border;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        std::int64_t aa = std::int64_t{pw[a]} * ph[a], ab = std::int64_t{pw[b]} * ph[b];
        if (aa != ab) return aa > ab;
        return ph[a] > ph[b];
    });
    out.places.assign(n, {0, 0});
    std::int32_t aw = pw[order[0]], ah = ph[order[0]];
    std::vector<Rect> free;
    for (std::size_t k = 1; k < n; ++k) {
        const std::size_t i = order[k];
        const std::int32_t W = pw[i], H = ph[i];
        std::size_t best = free.size();
        std::int64_t best_area = std::numeric_limits<std::int64_t>::max();
        for (std::size_t f = 0; f < free.size(); ++f) {
            const Rect& r = free[f];
            if (r.w < W || r.h < H) continue;
            std::int64_t a = std::int64_t{r.w} * r.h;
            if (a < best_area) best_area = a, best = f;
        }
        if (best < free.size()) {
            Rect r = free[best];
            free[best] = free.back();
            free.pop_back();
            out.places[i] = {r.x, r.y};
            const std::int32_t dw = r.w - W, dh = r.h - H;
            if (dh < dw) {
                free.push_back({r.x + W, r.y, dw, r.h});
                free.push_back({r.x, r.y + H, W, dh});
            } else {
                free.push_back({r.x, r.y + H, r.w, dh});
                free.push_back({r.x + W, r.y, dw, H});
            }
        } else {
            const std::int64_t right = std::int64_t{std::max(ah, H)} * (aw + W);
            const std::int64_t down = std::int64_t{std::max(aw, W)} * (ah + H);
            if (right < down) {
                out.places[i] = {aw, 0};
                free.push_back({aw, H, W, std::max(ah - H, 0)});
                free.push_back({0, ah, aw, std::max(H - ah, 0)});
                aw += W;
                ah = std::max(ah, H);
            } else {
                out.places[i] = {0, ah};
                free.push_back({W, ah, std::max(aw - W, 0), H});
                free.push_back({aw, 0, std::max(W - aw, 0), ah});
                aw = std::max(aw, W);
                ah += H;
            }
        }
        std::erase_if(free, [](const Rect& r) { return r.w == 0 || r.h == 0; });
    }
    out.atlas.width = static_cast<std::uint32_t>(aw);
    out.atlas.height = static_cast<std::uint32_t>(ah);
    out.atlas.rgba.assign(std::size_t(aw) * std::size_t(ah) * 4, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const AtlasImage& im = images[i];
        if (im.width == 0 || im.height == 0) continue;
        const auto [x0, y0] = out.places[i];
        for (std::int32_t r = 0; r < ph[i]; ++r) {
            const std::int32_t sy = std::clamp(r - border, 0, static_cast<std::int32_t>(im.height) - 1);
            for (std::int32_t q = 0; q < pw[i]; ++q) {
                const std::int32_t sx = std::clamp(q - border, 0, static_cast<std::int32_t>(im.width) - 1);
                const std::uint8_t* src = &im.rgba[(std::size_t(sy) * im.width + sx) * 4];
                std::uint8_t* dst = &out.atlas.rgba[(std::size_t(y0 + r) * aw + (x0 + q)) * 4];
                std::copy(src, src + 4, dst);
            }
        }
    }
    for (const PrimitiveRange& pr : ranges) {
        if (pr.image >= n) continue;
        const AtlasImage& im = images[pr.image];
        const auto [x0, y0] = out.places[pr.image];
        for (std::size_t v = pr.first; v < pr.end && v < out.uvs.size(); ++v) {
            auto& uv = out.uvs[v];
            uv[0] = (std::clamp(uv[0], 0.0f, 1.0f) * static_cast<float>(im.width) + static_cast<float>(x0 + border)) /
                    static_cast<float>(aw);
            uv[1] = (std::clamp(uv[1], 0.0f, 1.0f) * static_cast<float>(im.height) + static_cast<float>(y0 + border)) /
                    static_cast<float>(ah);
        }
    }
    return out;
}

std::vector<MipLevel> build_mip_chain(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba) {
    std::vector<MipLevel> chain;
    chain.push_back({std::max(w, 1u), std::max(h, 1u), std::move(rgba)});
    while (chain.back().width > 1 || chain.back().height > 1) {
        const MipLevel& s = chain.back();
        MipLevel d{std::max(s.width / 2, 1u), std::max(s.height / 2, 1u), {}};
        d.rgba.resize(std::size_t(d.width) * d.height * 4);
        for (std::uint32_t y = 0; y < d.height; ++y) {
            const std::uint32_t y0 = std::min(2 * y, s.height - 1), y1 = std::min(2 * y + 1, s.height - 1);
            for (std::uint32_t x = 0; x < d.width; ++x) {
                const std::uint32_t x0 = std::min(2 * x, s.width - 1), x1 = std::min(2 * x + 1, s.width - 1);
                for (int k = 0; k < 4; ++k) {
                    auto at = [&](std::uint32_t xx, std::uint32_t yy) {
                        return static_cast<unsigned>(s.rgba[(std::size_t(yy) * s.width + xx) * 4 + k]);
                    };
                    d.rgba[(std::size_t(y) * d.width + x) * 4 + k] =
                        static_cast<std::uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) >> 2);
                }
            }
        }
        chain.push_back(std::move(d));
    }
    return chain;
}

}  // namespace vz::tiles3d
