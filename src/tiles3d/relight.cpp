#include "tiles3d/relight.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vz::relight {

namespace {

float s_curve(float x) { return x * x * (3 - 2 * x); }

}  // namespace

bool enabled() {
    static const bool on = std::getenv("QUORL_NO_RELIGHT") == nullptr;
    return on;
}

const std::array<float, 256>& srgb_to_linear_table() {
    static const std::array<float, 256> t = [] {
        std::array<float, 256> a{};
        for (int i = 0; i < 256; ++i) {
            const float c = static_cast<float>(i) / 255.0f;
            a[static_cast<std::size_t>(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return a;
    }();
    return t;
}

const std::array<std::uint8_t, 4096>& linear_to_srgb_table() {
    static const std::array<std::uint8_t, 4096> t = [] {
        std::array<std::uint8_t, 4096> a{};
        for (int i = 0; i < 4096; ++i) {
            const float x = (static_cast<float>(i) + 0.5f) / 4096.0f;
            const float e = x <= 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 0.41666666f) - 0.055f;
            a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::round(std::clamp(255.0f * e, 0.0f, 255.0f)));
        }
        return a;
    }();
    return t;
}

void relight_texture(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& rgba) {
    if (enabled()) relight_pixels(width, height, rgba);
}

void relight_pixels(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& rgba) {
    const auto& lin = srgb_to_linear_table();
    const auto& enc = linear_to_srgb_table();
    const std::size_t n = std::min<std::size_t>(std::size_t{width} * height, rgba.size() / 4);
    auto bright = [&](std::size_t i) { return std::max({rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]}) >= 5; };
    auto lum = [&](std::size_t i) {
        return 0.2126f * lin[rgba[4 * i]] + 0.7152f * lin[rgba[4 * i + 1]] + 0.0722f * lin[rgba[4 * i + 2]];
    };
    auto blue = [&](std::size_t i) {
        const float r = lin[rgba[4 * i]], g = lin[rgba[4 * i + 1]], b = lin[rgba[4 * i + 2]];
        return b / (r + g + b + 0.0001f);
    };
    // 2. Too few pixels to judge: everything counts as sunlit.
    std::vector<float> ls;
    for (std::size_t i = 0; i < n; ++i)
        if (bright(i)) ls.push_back(lum(i));
    if (ls.size() < 100) {
        for (std::size_t i = 0; i < n; ++i) rgba[4 * i + 3] = 255;
        return;
    }
    // 3-4. The sunlit level and the blue share of sunlit ground, by selection.
    const std::size_t rank = 3 * ls.size() / 4;
    std::nth_element(ls.begin(), ls.begin() + static_cast<std::ptrdiff_t>(rank), ls.end());
    const float P = std::max(ls[rank], 0.0001f), t = 0.5f * P;
    std::vector<float> betas;
    for (std::size_t i = 0; i < n; ++i)
        if (bright(i) && lum(i) > t) betas.push_back(blue(i));
    float ref = 0.33f;
    if (betas.size() >= 51) {
        const std::size_t k = betas.size() / 2;
        std::nth_element(betas.begin(), betas.begin() + static_cast<std::ptrdiff_t>(k), betas.end());
        ref = betas[k];
    }
    // 5. How shadowed each pixel is: darker than the sunlit level and bluer than sunlit ground
    // (shade is lit by the blue sky alone).
    const float dd = 0.17f - 0.42f, dq = 0.05f + 0.015f;
    std::array<double, 3> shadow_sum{}, lit_sum{};
    std::uint64_t shadow_n = 0, lit_n = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!bright(i)) {
            rgba[4 * i + 3] = 0;
            continue;
        }
        const float L = lum(i);
        const float d = std::clamp((L / P - 0.42f) / dd, 0.0f, 1.0f);
        const float q = std::clamp((blue(i) - ref + 0.015f) / dq, 0.0f, 1.0f);
        const float shadow = s_curve(d) * s_curve(q);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(std::clamp(std::round(255.0f * shadow), 0.0f, 255.0f));
        std::array<double, 3> c = {lin[rgba[4 * i]], lin[rgba[4 * i + 1]], lin[rgba[4 * i + 2]]};
        if (shadow > 0.8f) {
            for (int k = 0; k < 3; ++k) shadow_sum[static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)];
            ++shadow_n;
        } else if (L > t && shadow < 0.05f) {
            for (int k = 0; k < 3; ++k) lit_sum[static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)];
            ++lit_n;
        }
    }
    // 6. The gains that bring shade up to sunlight, per channel, as logarithms.
    std::array<float, 3> g = {1.609438f, 1.5260563f, 1.3350011f};
    if (shadow_n >= 201 && lit_n >= 201) {
        std::array<float, 3> ml{}, ms{};
        for (int k = 0; k < 3; ++k) {
            ml[static_cast<std::size_t>(k)] = static_cast<float>(lit_sum[static_cast<std::size_t>(k)] / static_cast<double>(lit_n));
            ms[static_cast<std::size_t>(k)] = static_cast<float>(shadow_sum[static_cast<std::size_t>(k)] / static_cast<double>(shadow_n));
        }
        const float Ll = std::max(0.2126f * ml[0] + 0.7152f * ml[1] + 0.0722f * ml[2], 0.00001f);
        const float Ls = std::max(0.2126f * ms[0] + 0.7152f * ms[1] + 0.0722f * ms[2], 0.00001f);
        const float K = std::clamp(Ll / Ls, 2.0f, 6.0f);
        for (std::size_t k = 0; k < 3; ++k) {
            const float rho = std::clamp((ml[k] / Ll) / std::max(ms[k] / Ls, 0.001f), 0.6f, 1.6f);
            g[k] = std::log(K * rho);
        }
    }
    // 7. Shade lifted in linear light, re-encoded; alpha becomes how sunlit the pixel was.
    for (std::size_t i = 0; i < n; ++i) {
        if (!bright(i)) {
            rgba[4 * i + 3] = 255;
            continue;
        }
        const float s = static_cast<float>(rgba[4 * i + 3]) / 255.0f;
        if (s > 0)
            for (std::size_t k = 0; k < 3; ++k) {
                const float v = std::exp(g[k] * s) * lin[rgba[4 * i + k]] * 4096.0f;
                const std::size_t idx = v >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(v), 4095) : 0;
                rgba[4 * i + k] = enc[idx];
            }
        rgba[4 * i + 3] = static_cast<std::uint8_t>(255 - rgba[4 * i + 3]);
    }
}

std::array<float, 4> sun_hint(std::span<const std::array<float, 3>> positions, std::span<const std::array<float, 2>> uvs,
                              std::span<const std::uint32_t> indices, V3 up, std::uint32_t width, std::uint32_t height,
                              std::span<const std::uint8_t> rgba) {
    if (width == 0 || height == 0 || rgba.size() < std::size_t{width} * height * 4) return {0, 0, 0, 0};
    const std::array<float, 3> u{float(up.x), float(up.y), float(up.z)};
    struct Face {
        float a, lit;
        std::array<float, 3> h;
    };
    std::vector<Face> faces;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        if (i0 >= positions.size() || i1 >= positions.size() || i2 >= positions.size()) continue;
        if (i0 >= uvs.size() || i1 >= uvs.size() || i2 >= uvs.size()) continue;
        const auto &p0 = positions[i0], &p1 = positions[i1], &p2 = positions[i2];
        const float ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
        const float bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
        const std::array<float, 3> N{ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
        const float a = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
        if (!(a >= 0.0001f)) continue;
        const std::array<float, 3> nn{N[0] / a, N[1] / a, N[2] / a};
        const float d = nn[0] * u[0] + nn[1] * u[1] + nn[2] * u[2];
        if (!(std::fabs(d) <= 0.3f)) continue;  // walls only
        std::array<float, 3> h{nn[0] - d * u[0], nn[1] - d * u[1], nn[2] - d * u[2]};
        const float inv = 1.0f / std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        if (!(inv > 0) || !std::isnormal(inv)) continue;
        h = {h[0] * inv, h[1] * inv, h[2] * inv};
        const float mu = (uvs[i0][0] + uvs[i1][0] + uvs[i2][0]) / 3, mv = (uvs[i0][1] + uvs[i1][1] + uvs[i2][1]) / 3;
        auto texel = [](float x, std::uint32_t n) {
            const float f = std::floor(x * static_cast<float>(n));
            const std::uint32_t c = f > 0 ? (f >= static_cast<float>(n) ? n - 1 : static_cast<std::uint32_t>(f)) : 0;
            return std::min(c, n - 1);
        };
        const std::uint32_t col = texel(mu, width), row = texel(mv, height);
        const float lit = static_cast<float>(rgba[(std::size_t{row} * width + col) * 4 + 3]) / 255.0f;
        faces.push_back({a, lit, h});
    }
    float area = 0, lit_area = 0;
    for (const Face& f : faces) area += f.a, lit_area += f.a * f.lit;
    if (faces.size() < 50 || !(area > 0)) return {0, 0, 0, 0};
    const float m = lit_area / area;
    std::array<float, 4> out{0, 0, 0, area};
    for (const Face& f : faces)
        for (std::size_t k = 0; k < 3; ++k) out[k] += f.a * (f.lit - m) * f.h[k];
    return out;
}

}  // namespace vz::relight
