#include "render/paint.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <turbojpeg.h>

#include "aircraft/aircraft.h"
#include "core/log.h"
#include "gui/image.h"
#include "render/render.h"
#include "render/scene.h"

extern "C" const unsigned char vz_logo_badge_png[];
extern "C" const unsigned long long vz_logo_badge_png_size;
extern "C" const unsigned char vz_logo_school_png[];
extern "C" const unsigned long long vz_logo_school_png_size;
extern "C" const unsigned char vz_logo_title_png[];
extern "C" const unsigned long long vz_logo_title_png_size;

namespace vz::render {

std::array<float, 8> paint_uniform(const aircraft::Paint* p) {
    if (p == nullptr) return {};
    return {static_cast<float>(p->across),
            static_cast<float>(p->fore_aft),
            static_cast<float>(p->fore_aft / 2 + p->ahead),
            static_cast<float>(p->across / 2 - p->below),
            static_cast<float>(p->count),
            p->relief,
            p->sheen,
            0.0f};
}

std::uint32_t mip_levels(std::uint32_t w, std::uint32_t h) {
    return static_cast<std::uint32_t>(std::bit_width(std::max({w, h, 1u})));
}

Picture half_level(const Picture& p) {
    Picture o;
    o.width = std::max(p.width / 2, 1u);
    o.height = std::max(p.height / 2, 1u);
    o.rgba.resize(std::size_t{o.width} * o.height * 4);
    auto at = [&](std::uint32_t x, std::uint32_t y, int c) -> unsigned {
        x = std::min(x, p.width - 1);
        y = std::min(y, p.height - 1);
        return p.rgba[(std::size_t{y} * p.width + x) * 4 + static_cast<std::size_t>(c)];
    };
    for (std::uint32_t y = 0; y < o.height; ++y)
        for (std::uint32_t x = 0; x < o.width; ++x)
            for (int c = 0; c < 4; ++c) {
                unsigned s = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                             at(2 * x + 1, 2 * y + 1, c);
                o.rgba[(std::size_t{y} * o.width + x) * 4 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>((s + 2) / 4);
            }
    return o;
}

std::expected<std::vector<Picture>, std::string> cut_pictures(const Picture& whole, std::uint32_t count) {
    if (count == 0) return std::unexpected(std::string("a paint needs at least one picture"));
    const std::uint32_t w = whole.width / count, h = whole.height;
    if (w == 0 || h == 0) return std::unexpected(fmt::format("{} pictures do not fit {} columns", count, whole.width));
    std::vector<Picture> out(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Picture& p = out[i];
        p.width = w;
        p.height = h;
        p.rgba.resize(std::size_t{w} * h * 4);
        for (std::uint32_t y = 0; y < h; ++y)
            std::memcpy(p.rgba.data() + std::size_t{y} * w * 4,
                        whole.rgba.data() + (std::size_t{y} * whole.width + std::size_t{i} * w) * 4, std::size_t{w} * 4);
    }
    return out;
}

Picture half_level_weighted(const Picture& p) {
    static const std::array<float, 256> linear = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            float c = static_cast<float>(i) / 255.0f;
            t[static_cast<std::size_t>(i)] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        return t;
    }();
    Picture o;
    o.width = std::max(p.width / 2, 1u);
    o.height = std::max(p.height / 2, 1u);
    o.rgba.resize(std::size_t{o.width} * o.height * 4);
    auto texel = [&](std::uint32_t x, std::uint32_t y) {
        x = std::min(x, p.width - 1);
        y = std::min(y, p.height - 1);
        return p.rgba.data() + (std::size_t{y} * p.width + x) * 4;
    };
    for (std::uint32_t y = 0; y < o.height; ++y)
        for (std::uint32_t x = 0; x < o.width; ++x) {
            const std::uint8_t* t[4] = {texel(2 * x, 2 * y), texel(2 * x + 1, 2 * y), texel(2 * x, 2 * y + 1),
                                        texel(2 * x + 1, 2 * y + 1)};
            const unsigned A = t[0][3] + t[1][3] + t[2][3] + t[3][3];
            std::uint8_t* out = o.rgba.data() + (std::size_t{y} * o.width + x) * 4;
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (const std::uint8_t* q : t) sum += linear[q[c]] * (A > 0 ? static_cast<float>(q[3]) : 1.0f);
                float v = std::clamp(sum / (A > 0 ? static_cast<float>(A) : 4.0f), 0.0f, 1.0f);
                v = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
                out[c] = static_cast<std::uint8_t>(std::clamp(std::floor(v * 255.0f + 0.5f), 0.0f, 255.0f));
            }
            out[3] = static_cast<std::uint8_t>(std::min((A + 2) / 4, 255u));
        }
    return o;
}

namespace {

std::expected<Picture, std::string> decode_jpeg(std::span<const std::uint8_t> bytes) {
    tjhandle tj = tjInitDecompress();
    if (tj == nullptr) return std::unexpected(std::string("no JPEG decoder"));
    struct Guard {
        tjhandle h;
        ~Guard() { tjDestroy(h); }
    } guard{tj};
    int w = 0, h = 0, sub = 0, cs = 0;
    auto* src = const_cast<unsigned char*>(bytes.data());
    if (tjDecompressHeader3(tj, src, static_cast<unsigned long>(bytes.size()), &w, &h, &sub, &cs) != 0)
        return std::unexpected(std::string(tjGetErrorStr2(tj)));
    if (w <= 0 || h <= 0 || w > 32768 || h > 32768) return std::unexpected(std::string("no usable size"));
    Picture p;
    p.width = static_cast<std::uint32_t>(w);
    p.height = static_cast<std::uint32_t>(h);
    p.rgba.resize(std::size_t{p.width} * p.height * 4);
    if (tjDecompress2(tj, src, static_cast<unsigned long>(bytes.size()), p.rgba.data(), w, 0, h, TJPF_RGBA, 0) != 0)
        return std::unexpected(std::string(tjGetErrorStr2(tj)));
    return p;
}

// Nearest-texel resampling: the embedded pictures already have the size, so this only
// guards against a picture that was made at another one.
Picture resample(const gui::Image& img, std::uint32_t side) {
    Picture p;
    p.width = p.height = side;
    p.rgba.resize(std::size_t{side} * side * 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            std::size_t sx = std::size_t{x} * static_cast<std::size_t>(img.width) / side;
            std::size_t sy = std::size_t{y} * static_cast<std::size_t>(img.height) / side;
            std::memcpy(p.rgba.data() + (std::size_t{y} * side + x) * 4,
                        img.rgba.data() + (sy * static_cast<std::size_t>(img.width) + sx) * 4, 4);
        }
    return p;
}

}  // namespace

namespace {

void upload_chain(const gpu::Texture& t, std::uint32_t layer, const std::vector<Picture>& chain) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (std::uint32_t l = 0; l < t.desc.levels && l < chain.size(); ++l)
        glTextureSubImage3D(t.id(), static_cast<GLint>(l), 0, 0, static_cast<GLint>(layer),
                            static_cast<GLsizei>(chain[l].width), static_cast<GLsizei>(chain[l].height), 1, GL_RGBA,
                            GL_UNSIGNED_BYTE, chain[l].rgba.data());
}

std::vector<Picture> mip_chain(Picture level0) {
    std::vector<Picture> chain;
    const std::uint32_t levels = mip_levels(level0.width, level0.height);
    chain.reserve(levels);
    chain.push_back(std::move(level0));
    while (chain.size() < levels) chain.push_back(half_level(chain.back()));
    return chain;
}

}  // namespace

void upload_layer(const gpu::Texture& t, std::uint32_t layer, Picture level0) {
    upload_chain(t, layer, mip_chain(std::move(level0)));
}

void upload_layer_weighted(const gpu::Texture& t, std::uint32_t layer, Picture level0) {
    std::vector<Picture> chain;
    const std::uint32_t levels = mip_levels(level0.width, level0.height);
    chain.push_back(std::move(level0));
    while (chain.size() < levels) chain.push_back(half_level_weighted(chain.back()));
    upload_chain(t, layer, chain);
}

std::expected<PaintLayers, std::string> prepare_paint(const aircraft::Paint& paint, std::stop_token stop) {
    auto whole = decode_jpeg(paint.picture);
    if (!whole) return std::unexpected(whole.error());
    auto cut = cut_pictures(*whole, paint.count);
    if (!cut) return std::unexpected(cut.error());
    whole->rgba = {};
    PaintLayers layers;
    for (Picture& p : *cut) {
        if (stop.stop_requested()) return std::unexpected(std::string("stopped"));
        layers.push_back(mip_chain(std::move(p)));
    }
    return layers;
}

gpu::Texture upload_paint(const PaintLayers& layers) {
    const Picture& first = layers.at(0).at(0);
    auto t = gpu::make_texture({"aircraft paint", gpu::Dim::D2Array, gpu::Format::Rgba8Srgb, first.width, first.height,
                                static_cast<std::uint32_t>(layers.size()), mip_levels(first.width, first.height), 1});
    for (std::size_t i = 0; i < layers.size(); ++i) upload_chain(t, static_cast<std::uint32_t>(i), layers[i]);
    return t;
}

gpu::Texture create_paint_texture(const aircraft::Paint* paint) {
    if (paint == nullptr) {
        auto t = gpu::make_texture({"aircraft paint", gpu::Dim::D2Array, gpu::Format::Rgba8Srgb, 1, 1, 1, 1, 1});
        const std::uint8_t clear[4] = {0, 0, 0, 0};
        glClearTexImage(t.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
        return t;
    }
    auto layers = prepare_paint(*paint);
    if (!layers) throw std::runtime_error("an aircraft's paint");
    return upload_paint(*layers);
}

gpu::Texture create_logo_texture() {
    const std::span<const std::uint8_t> pngs[3] = {
        {vz_logo_badge_png, static_cast<std::size_t>(vz_logo_badge_png_size)},
        {vz_logo_school_png, static_cast<std::size_t>(vz_logo_school_png_size)},
        {vz_logo_title_png, static_cast<std::size_t>(vz_logo_title_png_size)},
    };
    auto t = gpu::make_texture({"varsek logos", gpu::Dim::D2Array, gpu::Format::Rgba8Srgb, logo_side, logo_side, 3,
                                mip_levels(logo_side, logo_side), 1});
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto img = gui::decode_png_rgba(pngs[i]);
        if (!img) throw std::runtime_error("a Varsek logo");
        Picture p;
        if (img->width == static_cast<int>(logo_side) && img->height == static_cast<int>(logo_side)) {
            p.width = p.height = logo_side;
            p.rgba = std::move(img->rgba);
        } else {
            p = resample(*img, logo_side);
        }
        upload_layer(t, i, std::move(p));
    }
    return t;
}

namespace {

// Puts a paint (or none) on every mesh drawn with the default group.
void show_paint(Scene& s, gpu::Texture array, const aircraft::Paint* paint) {
    s.paint_array = std::move(array);
    s.paint_pictures = paint != nullptr && paint->count > 0;
    auto u = paint_uniform(paint);
    (void)gpu::write_buffer(s.paint, 0, std::span(reinterpret_cast<const std::uint8_t*>(u.data()), sizeof u));
    make_obj_group(s);
}

double ms_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

void set_aircraft_paint(Renderer& r, const aircraft::Paint* paint) {
    Scene& s = scene_of(r);
    // Workers whose pictures were taken or dropped have ended: let them go.
    std::erase_if(s.paint_workers, [](const PaintWorker& w) { return w.done->load(); });
    if (s.paint_pending) s.paint_pending->stop.request_stop();
    s.paint_pending.reset();
    show_paint(s, create_paint_texture(nullptr), nullptr);
    if (paint == nullptr) return;
    auto [out, in] = Channel<PaintResult>::make(1);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread worker([paint, out = std::move(out), done, shared = compile_context(s)](std::stop_token stop) mutable {
        SdlThreadRecord record;
        try {
            auto layers = prepare_paint(*paint, stop);
            if (!layers) {
                out.send(std::unexpected(layers.error()));
            } else {
                PaintReady ready{std::move(*layers), std::nullopt};
                // Uploaded in the shared context, the pictures cost the frame nothing; what is
                // not taken is dropped there too.
                bool sent = shared && !stop.stop_requested() && with_shared_context(*shared, [&] {
                    ready.texture = upload_paint(ready.layers);
                    ready.layers.clear();
                    out.send(std::move(ready));
                });
                if (!sent) out.send(std::move(ready));
            }
        } catch (const std::exception& e) {
            out.send(std::unexpected(std::string(e.what())));
        } catch (...) {
            out.send(std::unexpected(std::string("an unknown failure")));
        }
        done->store(true);
    });
    s.paint_pending = PendingPaint{paint, std::move(in), std::chrono::steady_clock::now(), worker.get_stop_source()};
    s.paint_workers.push_back({std::move(worker), std::move(done)});
}

bool poll_aircraft_paint(Renderer& r) {
    Scene& s = scene_of(r);
    if (!s.paint_pending) return false;
    PaintResult got;
    auto status = s.paint_pending->result.try_recv(got);
    if (status == Channel<PaintResult>::Status::Empty) return false;
    PendingPaint p = std::move(*s.paint_pending);
    s.paint_pending.reset();
    auto log = log::get("verozeraz::render");
    if (status != Channel<PaintResult>::Status::Ok || !got || (!got->texture && got->layers.empty())) {
        // The aircraft stays in its base colours.
        log->error("an aircraft's paint pictures could not be made: {}",
                   status != Channel<PaintResult>::Status::Ok ? std::string("the worker ended")
                   : !got                                      ? got.error()
                                                               : std::string("no pictures"));
        return false;
    }
    const double waited = ms_since(p.started);
    auto upload_start = std::chrono::steady_clock::now();
    show_paint(s, got->texture ? std::move(*got->texture) : upload_paint(got->layers), p.paint);
    log->info("aircraft paint {} x {} x {} ready {:.0f} ms after it was asked for, put on in {:.0f} ms",
              s.paint_array.desc.width, s.paint_array.desc.height, s.paint_array.desc.depth, waited,
              ms_since(upload_start));
    return true;
}

std::expected<gpu::Texture, std::string> thumbnail_texture(const aircraft::Spec& spec) {
    if (spec.thumbnail.empty()) return std::unexpected(fmt::format("{} has no thumbnail", spec.name));
    auto img = gui::decode_png_rgba(spec.thumbnail, 4096);
    if (!img) return std::unexpected(fmt::format("the thumbnail of {}: {}", spec.name, img.error()));
    Picture p;
    p.width = static_cast<std::uint32_t>(img->width);
    p.height = static_cast<std::uint32_t>(img->height);
    p.rgba = std::move(img->rgba);
    auto t = gpu::make_texture({"aircraft thumbnail", gpu::Dim::D2, gpu::Format::Rgba8, p.width, p.height, 1,
                                mip_levels(p.width, p.height), 1});
    const std::vector<Picture> chain = mip_chain(std::move(p));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (std::size_t l = 0; l < chain.size(); ++l)
        glTextureSubImage2D(t.id(), static_cast<GLint>(l), 0, 0, static_cast<GLsizei>(chain[l].width),
                            static_cast<GLsizei>(chain[l].height), GL_RGBA, GL_UNSIGNED_BYTE, chain[l].rgba.data());
    glTextureParameteri(t.id(), GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTextureParameteri(t.id(), GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(t.id(), GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(t.id(), GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

}  // namespace vz::render
