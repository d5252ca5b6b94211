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

void upload_layer(const gpu::Texture& t, std::uint32_t layer, Picture level) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (std::uint32_t l = 0; l < t.desc.levels; ++l) {
        if (l > 0) level = half_level(level);
        glTextureSubImage3D(t.id(), static_cast<GLint>(l), 0, 0, static_cast<GLint>(layer),
                            static_cast<GLsizei>(level.width), static_cast<GLsizei>(level.height), 1, GL_RGBA,
                            GL_UNSIGNED_BYTE, level.rgba.data());
    }
}

gpu::Texture create_paint_texture(const aircraft::Paint* paint) {
    if (paint == nullptr) {
        auto t = gpu::make_texture({"aircraft paint", gpu::Dim::D2Array, gpu::Format::Rgba8Srgb, 1, 1, 1, 1, 1});
        const std::uint8_t clear[4] = {0, 0, 0, 0};
        glClearTexImage(t.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
        return t;
    }
    auto whole = decode_jpeg(paint->picture);
    if (!whole) throw std::runtime_error("an aircraft's paint");
    auto layers = cut_pictures(*whole, paint->count);
    if (!layers) throw std::runtime_error("an aircraft's paint");
    const std::uint32_t w = (*layers)[0].width, h = (*layers)[0].height;
    auto t = gpu::make_texture({"aircraft paint", gpu::Dim::D2Array, gpu::Format::Rgba8Srgb, w, h, paint->count,
                                mip_levels(w, h), 1});
    for (std::uint32_t i = 0; i < paint->count; ++i) upload_layer(t, i, std::move((*layers)[i]));
    return t;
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

void set_aircraft_paint(Renderer& r, const aircraft::Paint* paint) {
    Scene& s = scene_of(r);
    auto started = std::chrono::steady_clock::now();
    s.paint_array = create_paint_texture(paint);
    if (paint != nullptr)
        log::get("verozeraz::render")
            ->info("aircraft paint {} x {} x {} made in {} ms", s.paint_array.desc.width, s.paint_array.desc.height,
                   paint->count,
                   std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                       .count());
    s.paint_pictures = paint != nullptr && paint->count > 0;
    auto u = paint_uniform(paint);
    (void)gpu::write_buffer(s.paint, 0, std::span(reinterpret_cast<const std::uint8_t*>(u.data()), sizeof u));
    make_obj_group(s);
}

}  // namespace vz::render
