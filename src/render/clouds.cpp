#include "render/clouds.h"

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <utility>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "core/build_id.h"
#include "core/log.h"
#include "render/shaders.h"

namespace vz::render {

namespace {

using D3 = std::array<double, 3>;
D3 d3(const Vec4& v) { return {v[0], v[1], v[2]}; }
double dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 add(const D3& a, const D3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
D3 sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 mul(const D3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double len(const D3& a) { return std::sqrt(dot(a, a)); }
D3 unit(const D3& a) {
    double l = len(a);
    return l > 0 ? mul(a, 1.0 / l) : D3{0, 0, 1};
}
Vec4 v4(const D3& a, double w) {
    return {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]), static_cast<float>(w)};
}

// The direction of a map centre at (cx, cy) metres on the shared tangent plane.
D3 map_centre_dir(const CloudShadowState& s, double cx, double cy) {
    return unit(add(s.anchor, mul(add(mul(s.east, cx), mul(s.north, cy)), 1.0 / 6.4e6)));
}

std::expected<gpu::Pipeline, std::string> pipeline(std::string_view label, std::string_view module_text,
                                                   std::string_view entry, shaders::EntryKind kind, std::uint32_t samples,
                                                   gpu::Blend blend, float depth = -1.0f) {
    // A draw that tests the pixel classes takes a triangle at its class's depth.
    auto vs = gpu::compile_shader(gpu::Stage::Vertex, depth < 0 ? "clouds vs_full" : "clouds vs_at",
                                  depth < 0 ? shaders::stage_source(shaders::common(), "vs_full", shaders::EntryKind::VertexFull, samples)
                                            : shaders::full_screen_at_depth(depth, samples));
    if (!vs) return std::unexpected(vs.error());
    auto fs = gpu::compile_shader(gpu::Stage::Fragment, fmt::format("clouds {}", entry),
                                  shaders::stage_source(module_text, entry, kind, samples));
    if (!fs) return std::unexpected(fs.error());
    GLuint objs[2] = {vs->get(), fs->get()};
    auto prog = gpu::link_program(label, objs);
    if (!prog) return std::unexpected(prog.error());
    gpu::Pipeline p;
    p.label = std::string(label);
    p.program = std::move(*prog);
    p.blend = blend;
    return p;
}

gpu::BindEntry tex(std::uint32_t binding, GLuint object, GLuint sampler) {
    gpu::BindEntry e;
    e.kind = gpu::BindEntry::Kind::Texture;
    e.binding = binding;
    e.object = object;
    e.sampler = sampler;
    return e;
}

gpu::Attachment att(GLuint texture, bool clear) {
    gpu::Attachment a;
    a.texture = texture;
    a.clear = clear;
    return a;
}

void pass(std::string_view label, std::vector<gpu::Attachment> colors, std::uint32_t w, std::uint32_t h,
          const gpu::Pipeline& p, const gpu::BindGroup& g0, const gpu::BindGroup& g1) {
    gpu::PassDesc d;
    d.label = label;
    d.colors = std::move(colors);
    d.width = w;
    d.height = h;
    gpu::begin_pass(d);
    gpu::use(p);
    gpu::bind(g0);
    gpu::bind(g1);
    gpu::draw_fullscreen();
    gpu::end_pass();
}

}  // namespace

namespace {

// The digest of the clouds' globals the map passes read besides a map's block; `coarse` rounds
// every number to 13 bits of mantissa first, for the key of a kept map, which two runs of the
// same weather a little apart must share.
std::uint64_t digest_inputs(const Globals& g, bool coarse) {
    std::uint64_t h = 1469598103934665603ull;
    auto add = [&h, coarse](std::span<const float> values) {
        for (float v : values) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            if (coarse) bits = std::isfinite(v) ? (bits + 0x200u) & ~0x3ffu : 0;
            for (int i = 0; i < 4; ++i) h = (h ^ ((bits >> (8 * i)) & 0xffu)) * 1099511628211ull;
        }
    };
    // The camera's height matters only far up, where the clouds are drawn smooth.
    const float radius = g.planet[3], high = std::max(g.up[3], 40000.0f);
    add(std::span(&radius, 1));
    add(std::span(&high, 1));
    add(g.cloud);
    // The drift is part of each map's own block, not of what every map reads.
    add(std::span(&g.weather[3], 1));
    add(g.storm);
    for (const Vec4& v : g.storm_cells) add(v);
    add(g.alto);
    for (const Vec4& v : g.nimbo) add(v);
    add(g.stormfx);
    return h;
}

}  // namespace

std::uint64_t cloud_shadow_inputs(const Globals& g) { return digest_inputs(g, false); }

CloudMarch cloud_march_for(const Globals& g) {
    if (g.storm[3] > 0 || g.stormfx[2] > 0 || g.nimbo[0][3] > 0) return CloudMarch::Full;
    return g.alto[0] > 0 ? CloudMarch::Alto : CloudMarch::Layer;
}

CloudShadowFrame update_cloud_shadow(CloudShadowState& s, const Globals& g, std::uint32_t side, std::uint32_t slices) {
    slices = std::max(slices, 1u);
    CloudShadowFrame f;
    const D3 cam_from_centre = mul(d3(g.planet), -1.0);
    // Nothing to shade on the start screen, or before the frame knows where the planet is.
    if (g.start[0] > 0.0f || !(len(cam_from_centre) > 0) || !(g.cloud[3] > g.cloud[1])) {
        s.has_map = false;
        return f;
    }
    // 1-2. The sun, and where it will be when a map begun now is finished.
    const D3 sun = unit(d3(g.sun_dir));
    bool reset = true;
    if (s.has_map && len(sub(sun, s.prev_sun)) <= 0.015) {
        s.sun_velocity = add(mul(s.sun_velocity, 0.9), mul(sub(sun, s.prev_sun), 0.1));
        reset = false;
    } else {
        s.sun_velocity = {0, 0, 0};
    }
    s.prev_sun = sun;
    const D3 sp = unit(add(sun, mul(s.sun_velocity, 32.0)));
    // 3-4. The point of the cloud base along the sun from the ground under the camera.
    const D3 up = unit(cam_from_centre);
    const double R0 = g.planet[3];
    const double Rb = R0 + g.cloud[1];
    D3 anchor = up;
    if (dot(sp, up) > -0.05) {
        D3 gp = mul(up, R0);
        double b = dot(gp, sp);
        double t = std::min(std::sqrt(std::max(Rb * Rb + b * b - dot(gp, gp), 0.0)) - b, 150000.0);
        anchor = unit(add(gp, mul(sp, t)));
    }
    // 5. The shared tangent frame, laid anew only when the anchor has wandered far off it.
    auto offset = [&](const D3& a) {
        double c = std::max(dot(a, s.anchor), 0.5);
        return std::array<double, 2>{dot(a, s.east) / c * Rb, dot(a, s.north) / c * Rb};
    };
    bool reanchor = !s.has_map || dot(anchor, s.anchor) < 0.9;
    if (!reanchor) {
        auto o = offset(anchor);
        reanchor = std::hypot(o[0], o[1]) > 100000.0;
    }
    if (reanchor) {
        s.anchor = anchor;
        const D3 e = d3(g.east);
        s.east = unit(sub(e, mul(s.anchor, dot(e, s.anchor))));
        s.north = cross(s.anchor, s.east);
    }
    // 6. The wanted centre in whole outer texels of the maps' side, so that the shift from one
    // map to another is a whole number of texels in both cascades.
    const double texel = 2.0 * cs_outer_half / side;
    auto o = offset(anchor);
    const double cx = std::round(o[0] / texel) * texel;
    const double cy = std::round(o[1] / texel) * texel;
    // 7. The bands: the mid-level layer's lenses shade the ground too.
    const double base = g.cloud[1];
    double top = std::max(static_cast<double>(g.cloud[3]), base + 100.0);
    if (g.alto[0] > 0) top = std::max(top, static_cast<double>(g.alto[1]) + 700.0);
    // 8. A new map at once when the front one no longer fits.
    const auto& P1 = s.params[1];
    bool restart = reset || !s.has_map;
    if (!restart) {
        const D3 front = unit(add(d3(P1[0]), mul(add(mul(d3(P1[1]), P1[3][2]), mul(d3(P1[2]), P1[3][3])), 1.0 / 6.4e6)));
        restart = dot(map_centre_dir(s, cx, cy), front) < 0.999998242188015 || std::abs(P1[3][0] - base) > 50.0 ||
                  std::abs(P1[3][1] - top) > 200.0;
    }
    // 9. A map takes the sun and the clouds as they are when it is begun; one that would be
    // the front map again is not begun.
    auto& P2 = s.params[2];
    const std::uint64_t inputs = cloud_shadow_inputs(g);
    bool idle = false;
    if (restart || !s.begun) {
        const std::array<Vec4, 6> next = {
            v4(s.anchor, cs_inner_half), v4(s.east, cs_outer_half), v4(s.north, 0.0),
            Vec4{static_cast<float>(base), static_cast<float>(top), static_cast<float>(cx), static_cast<float>(cy)},
            v4(sp, 1.0), v4(d3(g.weather), static_cast<double>(side))};
        if (!restart) {
            std::array<Vec4, 6> front = P1;
            front[2][3] = next[2][3];
            idle = front == next && s.inputs[s.front] == inputs;
        }
        if (!idle) {
            P2 = next;
            s.begun = true;
            s.inputs[restart ? (s.front + 1) % 3 : s.drawing] = inputs;
        }
    }
    // 10. A restart draws the next map of the ring whole, and it is previous and front at once.
    if (restart) {
        const std::uint32_t k = (s.front + 1) % 3;
        s.previous = s.front = k;
        s.drawing = (k + 1) % 3;
        s.slice = 0;
        s.fade = 0;
    }
    if (!idle) P2[2][3] = static_cast<float>(2 * (restart ? s.front : s.drawing));
    f.full = restart;
    f.layer = 2 * (restart ? s.front : s.drawing);
    // 11. The lookups read the front map's geometry, the sun and the drift faded over from the
    // previous one (not across maps of different tangent frames).
    const auto& P0 = s.params[0];
    double a = 1;
    if (!restart) {
        auto same = [](const Vec4& x, const Vec4& y, bool with_w) {
            return x[0] == y[0] && x[1] == y[1] && x[2] == y[2] && (!with_w || x[3] == y[3]);
        };
        // (Nothing to fade between when the previous map is the front one.)
        if (s.previous != s.front && same(P0[0], P1[0], true) && same(P0[1], P1[1], true) && same(P0[2], P1[2], false))
            a = std::min((s.fade + 1) / 16.0, 1.0);
        for (std::size_t i = 0; i < 4; ++i) f.cs[i] = P1[i];
        const D3 fade_sun = unit(add(mul(d3(P0[4]), 1 - a), mul(d3(P1[4]), a)));
        f.cs[4] = v4(fade_sun, 1.0);
        for (std::size_t c = 0; c < 4; ++c) f.cs[5][c] = static_cast<float>(P0[5][c] * (1 - a) + P1[5][c] * a);
    } else {
        for (std::size_t i = 0; i < 6; ++i) f.cs[i] = P2[i];
    }
    // 12. The block of the map being drawn.
    for (std::size_t i = 0; i < 6; ++i) f.cs[6 + i] = P2[i];
    // 13. The cross-fade: previous to front, the shift between their centres in whole texels.
    const auto& from = restart ? P2 : P0;
    const auto& to = restart ? P2 : P1;
    auto texels = [](double d) {
        return static_cast<std::int32_t>(std::clamp(std::round(d), -2147483648.0, 2147483647.0));
    };
    const double dx = static_cast<double>(to[3][2]) - from[3][2], dy = static_cast<double>(to[3][3]) - from[3][3];
    f.mixing.lay = {static_cast<std::int32_t>(2 * s.previous), static_cast<std::int32_t>(2 * (restart ? s.previous : s.front)),
                    a < 1 ? 1 : 0, 0};
    f.mixing.sh = {texels(dx * side / (2 * cs_inner_half)), texels(dy * side / (2 * cs_inner_half)),
                   texels(dx * side / (2 * cs_outer_half)), texels(dy * side / (2 * cs_outer_half))};
    f.mixing.a = {static_cast<float>(a), 0, 0, 0};
    // The cross-fade is made when what it reads or how it mixes changed since it was last made;
    // with 64 slices a map, every other frame while it fades.
    const std::uint64_t read_version = s.version + (restart ? 1 : 0);  // the maps this frame's mix reads
    const bool mix_changed = !s.mixed || s.mixed_version != read_version ||
                             std::memcmp(&*s.mixed, &f.mixing, sizeof f.mixing) != 0;
    f.mix = mix_changed && (restart || slices < 64 || s.fade % 2 == 0 || a >= 1);
    const std::uint32_t rows = std::max((side + slices - 1) / slices, 1u);
    if (restart) {
        f.first_row = 0;
        f.rows = side;
    } else if (!idle) {
        f.first_row = s.slice * rows;
        f.rows = std::min(rows, side - std::min(side, f.first_row));
    }
    // The ring moves on as this frame's drawing leaves it: a whole map is previous and front;
    // a last slice completes the drawing map, which becomes the front.
    if (restart) {
        s.params[0] = s.params[1] = P2;
        s.has_map = true;
        s.begun = false;
        s.version += 1;
    } else if (!idle && ++s.slice >= slices) {
        s.params[0] = s.params[1];
        s.params[1] = P2;
        s.previous = s.front;
        s.front = s.drawing;
        s.drawing = 3 - s.previous - s.front;
        s.slice = 0;
        s.fade = 0;
        s.begun = false;
        s.version += 1;
    } else {
        s.fade += 1;
    }
    if (f.mix) {
        s.mixed = f.mixing;
        s.mixed_version = read_version;
    }
    return f;
}

std::expected<void, std::string> make_clouds(CloudPass& c, std::uint32_t samples, bool software, bool integrated,
                                             const generated::Cache& cache) {
    auto log = log::get("verozeraz::render");
    auto module = shaders::module_text("clouds");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    const std::string march_text = "#define VZ_MARCH 1\n" + text;
    const std::string march_alto = "#define VZ_MARCH 1\n#define VZ_NO_STORMS 1\n#define VZ_NO_DECK 1\n" + text;
    const std::string march_layer = "#define VZ_MARCH 1\n#define VZ_NO_STORMS 1\n#define VZ_NO_DECK 1\n#define VZ_NO_ALTO 1\n" + text;
    using K = shaders::EntryKind;
    struct Spec {
        gpu::Pipeline* out;
        std::string_view label;
        const std::string* text;
        std::string_view entry;
        K kind;
        gpu::Blend blend;
        float depth = -1.0f;  // the class a draw tests, as its triangle's depth
    };
    const Spec specs[] = {
        {&c.march[0], "cloud", &march_text, "fs", K::Fragment, gpu::Blend::None},
        {&c.march[1], "cloud alto", &march_alto, "fs", K::Fragment, gpu::Blend::None},
        {&c.march[2], "cloud layer", &march_layer, "fs", K::Fragment, gpu::Blend::None},
        {&c.temporal, "cloud temporal", &text, "fs_temporal", K::Color, gpu::Blend::None},
        {&c.apply_class, "cloud apply class", &text, "fs_apply_class", K::Depth, gpu::Blend::None},
        {&c.apply_plain, "cloud apply plain", &text, "fs_apply_plain", K::Color, gpu::Blend::None, 0.5f},
        {&c.apply, "cloud apply", &text, "fs_apply", K::Color, gpu::Blend::None, 0.25f},
        {&c.shadow_in, "cloud shadow in", &text, "fs_cshadow_in", K::Color, gpu::Blend::None},
        {&c.shadow_out, "cloud shadow out", &text, "fs_cshadow_out", K::Color, gpu::Blend::None},
    };
    for (const Spec& s : specs) {
        auto p = pipeline(s.label, *s.text, s.entry, s.kind, samples, s.blend, s.depth);
        if (!p) return std::unexpected(p.error());
        *s.out = std::move(*p);
    }
    c.apply_class.depth = gpu::DepthTest::Always;
    c.apply_class.depth_write = true;
    c.apply_class.color_writes = false;
    c.apply_plain.depth = c.apply.depth = gpu::DepthTest::Equal;
    c.keep_maps = software;
    c.shadow_program = generated::fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));

    // The noise volume, one compute invocation per texel; kept between runs, as it never changes.
    const std::uint32_t side = cloud_noise_side(software);
    auto t0 = std::chrono::steady_clock::now();
    c.noise = gpu::make_texture({"noise3d", gpu::Dim::D3, gpu::Format::Rgba8, side, side, side, 1, 1});
    const std::size_t bytes = std::size_t{side} * side * side * 4;
    const std::string name = fmt::format("cloud noise {}", side);
    const std::string key = fmt::format("noise3d 1 {}", cache.adapter);
    bool kept = false;
    if (cache.dir)
        if (auto data = generated::load(*cache.dir, name, key, bytes)) {
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTextureSubImage3D(c.noise.id(), 0, 0, 0, 0, static_cast<GLsizei>(side), static_cast<GLsizei>(side),
                                static_cast<GLsizei>(side), GL_RGBA, GL_UNSIGNED_BYTE, data->data());
            kept = true;
        }
    if (!kept) {
        const std::string ntext = shaders::compute_text("noise3d.glsl", side);
        auto cs = gpu::compile_shader(gpu::Stage::Compute, "noise3d", shaders::stage_source(ntext, "main_noise", K::Compute, 1));
        if (!cs) return std::unexpected(cs.error());
        GLuint objs[1] = {cs->get()};
        auto prog = gpu::link_program("noise3d", objs);
        if (!prog) return std::unexpected(prog.error());
        gpu::wait_program(prog->get());
        glUseProgram(prog->get());
        glBindImageTexture(0, c.noise.id(), 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA8);
        glDispatchCompute(side / 4, side / 4, side / 4);
        gpu::barrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_TEXTURE_UPDATE_BARRIER_BIT);
        glBindImageTexture(0, 0, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA8);
        if (cache.dir) {
            std::vector<std::uint8_t> data(bytes);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTextureImage(c.noise.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), data.data());
            generated::store(*cache.dir, name, key, data);
        }
    }
    glFinish();
    log->info("cloud noise {}^3 {} in {:.0f} ms", side, kept ? "read" : "made",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());

    c.shadow_side = cloud_shadow_side(software);
    c.shadow_slices = cloud_shadow_slices(integrated || software);
    const std::uint32_t n = c.shadow_side;
    c.shadow = gpu::make_texture({"cloud shadow", gpu::Dim::D2Array, gpu::Format::Rgba16F, n, n, 6, 1, 1});
    c.shadow_mix = gpu::make_texture({"cloud shadow mix", gpu::Dim::D2Array, gpu::Format::Rgba16F, n, n, 2, 1, 1});
    const float zero[4] = {0, 0, 0, 0};
    glClearTexImage(c.shadow.id(), 0, GL_RGBA, GL_FLOAT, zero);
    glClearTexImage(c.shadow_mix.id(), 0, GL_RGBA, GL_FLOAT, zero);
    for (std::uint32_t k = 0; k < 6; ++k) c.shadow_layers[k] = gpu::make_view(c.shadow, gpu::Dim::D2, 0, 1, k, 1);
    for (std::uint32_t k = 0; k < 2; ++k) c.mix_layers[k] = gpu::make_view(c.shadow_mix, gpu::Dim::D2, 0, 1, k, 1);
    // The cross-fade's module stands alone: the ring's six layers and its uniform.
    auto mix = shaders::module_text("csmix");
    if (!mix) return std::unexpected(mix.error());
    for (auto [out, entry] : {std::pair{&c.mix_in, "fs_in"}, std::pair{&c.mix_out, "fs_out"}}) {
        auto p = pipeline("cloud shadow mix", *mix, entry, K::Color, 1, gpu::Blend::None);
        if (!p) return std::unexpected(p.error());
        *out = std::move(*p);
    }
    c.mix_uniform = gpu::make_buffer("cloud shadow mix", sizeof(CloudShadowMix));
    gpu::BindEntry ubo;
    ubo.kind = gpu::BindEntry::Kind::Uniform;
    ubo.binding = 1;
    ubo.object = c.mix_uniform.id();
    c.mix_group = gpu::BindGroup{"cloud shadow mix", 0, {tex(0, c.shadow.id(), 0), ubo}};
    c.shadow_state = {};
    return {};
}

namespace {

// Whether a kept map's block stands in for the block this frame would draw: the same map side
// and heights, its frame within 3e-4 (two kilometres across the ground; the kept map comes with
// its own frame, and the lookups read it by that), the sun within 5e-3 (a few metres of shadow
// at the clouds' heights) and the drift within 40 m. The ring layer the block names is no part
// of what is drawn.
bool stands_in(const std::array<Vec4, 6>& kept, const std::array<Vec4, 6>& block) {
    auto near = [](const Vec4& a, const Vec4& b, std::size_t n, double most) {
        for (std::size_t k = 0; k < n; ++k)
            if (!(std::abs(static_cast<double>(a[k]) - b[k]) <= most)) return false;
        return true;
    };
    return near(kept[0], block[0], 3, 3e-4) && near(kept[1], block[1], 3, 3e-4) && near(kept[2], block[2], 3, 3e-4) &&
           kept[0][3] == block[0][3] && kept[1][3] == block[1][3] && near(kept[3], block[3], 4, 1.0) &&
           near(kept[4], block[4], 3, 5e-3) && near(kept[5], block[5], 3, 40.0) && kept[5][3] == block[5][3];
}

std::size_t kept_bytes(const CloudPass& c) { return sizeof(std::array<Vec4, 6>) + std::size_t{c.shadow_side} * c.shadow_side * 2 * 8; }

// The oldest kept maps go while they take more than their share of the folder.
void prune_kept_maps(const std::filesystem::path& dir) {
    struct File {
        std::filesystem::file_time_type time;
        std::uintmax_t bytes;
        std::filesystem::path path;
    };
    std::vector<File> files;
    std::uintmax_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("cloud shadow ") || !name.ends_with(".bin")) continue;
        std::error_code tc, sc;
        const auto t = it->last_write_time(tc);
        const auto n = it->file_size(sc);
        if (tc || sc) continue;
        files.push_back({t, n, it->path()});
        total += n;
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.time < b.time; });
    for (std::size_t i = 0; i + 1 < files.size() && total > kept_shadow_bytes; ++i)
        if (std::filesystem::remove(files[i].path, ec)) total -= files[i].bytes;
}

// The key of the maps kept for the place a block draws under these globals, and the name of
// their file: the clouds' globals (coarse), the block's anchor to 1e-2 (some 60 km), its
// heights and the map's side. The build is part of it: the block a map is drawn for and the
// frame kept with it are this code's, and a map an earlier build kept may not be what this one
// would draw. Which kept map stands in is then the file's own block's to say.
std::string cloud_shadow_key(const CloudPass& c, const Globals& g, const std::array<Vec4, 6>& block, std::string_view adapter,
                             std::string_view build) {
    auto cell = [](double v, double q) { return std::isfinite(v) ? std::llround(v / q) : 0ll; };
    return fmt::format("cloud shadow 2 {} build {} side {} program {:016x} clouds {:016x} cell {} {} {} {} {}", adapter, build,
                       c.shadow_side, c.shadow_program, digest_inputs(g, true), cell(block[0][0], 1e-2),
                       cell(block[0][1], 1e-2), cell(block[0][2], 1e-2), cell(block[3][0], 1.0), cell(block[3][1], 1.0));
}

std::string cloud_shadow_file(std::string_view key) {
    return fmt::format("cloud shadow {:016x}",
                       generated::fingerprint(std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size())));
}

}  // namespace

void reuse_cloud_shadow(CloudPass& c, CloudShadowFrame& f, const Globals& g, const generated::Cache& cache) {
    const std::optional<std::string>& build = build_id::program();
    if (!f.full || f.rows == 0 || !cache.dir || !c.keep_maps || !build) return;
    // A map still waiting to be kept is kept now, before this one may draw over its layers: the
    // same start makes the same jump, and both its whole maps come from the cache next time.
    keep_cloud_shadow(c, cache, true);
    std::array<Vec4, 6> block;
    std::copy(f.cs.begin() + 6, f.cs.end(), block.begin());
    const std::string key = cloud_shadow_key(c, g, block, cache.adapter, *build);
    const std::string name = cloud_shadow_file(key);
    const std::size_t bytes = kept_bytes(c);
    auto data = generated::load_packed(*cache.dir, name, key, bytes);
    std::array<Vec4, 6> kept;
    if (data) std::memcpy(kept.data(), data->data(), sizeof kept);
    if (!data || !stands_in(kept, block)) {
        c.to_keep = CloudPass::KeptMap{name, key, f.layer, block, kept_shadow_wait};
        return;
    }
    // The kept map's own frame, in the layer this frame names.
    kept[2][3] = block[2][3];
    const std::uint32_t n = c.shadow_side;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTextureSubImage3D(c.shadow.id(), 0, 0, 0, static_cast<GLint>(f.layer), static_cast<GLsizei>(n), static_cast<GLsizei>(n), 2,
                        GL_RGBA, GL_HALF_FLOAT, data->data() + sizeof kept);
    CloudShadowState& s = c.shadow_state;
    s.params[0] = s.params[1] = s.params[2] = kept;
    for (std::size_t i = 0; i < 6; ++i) f.cs[i] = f.cs[6 + i] = kept[i];
    f.rows = 0;
    c.maps_reused += 1;
    log::get("verozeraz::render")->debug("cloud shadow map read from the cache");
}

void keep_cloud_shadow(CloudPass& c, const generated::Cache& cache, bool now) {
    if (!c.to_keep || !cache.dir) return;
    if (!now && c.to_keep->wait > 0) {
        c.to_keep->wait -= 1;
        return;
    }
    const CloudPass::KeptMap k = std::move(*c.to_keep);
    c.to_keep.reset();
    std::vector<std::uint8_t> data(kept_bytes(c));
    std::memcpy(data.data(), k.block.data(), sizeof k.block);
    const std::uint32_t n = c.shadow_side;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureSubImage(c.shadow.id(), 0, 0, 0, static_cast<GLint>(k.layer), static_cast<GLsizei>(n), static_cast<GLsizei>(n), 2,
                         GL_RGBA, GL_HALF_FLOAT, static_cast<GLsizei>(data.size() - sizeof k.block), data.data() + sizeof k.block);
    if (generated::store_packed(*cache.dir, k.name, k.key, data)) prune_kept_maps(*cache.dir);
}

void draw_cloud_shadow(CloudPass& c, const CloudShadowFrame& f, const gpu::BindGroup& prep) {
    const gpu::Pipeline* ps[2] = {&c.shadow_in, &c.shadow_out};
    for (std::uint32_t k = 0; k < 2 && f.rows > 0; ++k) {
        gpu::PassDesc d;
        d.label = k == 0 ? "cloud shadow in" : "cloud shadow out";
        d.colors.push_back(att(c.shadow_layers[std::min<std::uint32_t>(f.layer + k, 5)].id(), false));
        d.width = c.shadow_side;
        d.height = c.shadow_side;
        gpu::begin_pass(d);
        gpu::use(*ps[k]);
        gpu::bind(prep);
        if (!f.full) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, static_cast<GLint>(f.first_row), static_cast<GLsizei>(c.shadow_side), static_cast<GLsizei>(f.rows));
        }
        gpu::draw_fullscreen();
        glDisable(GL_SCISSOR_TEST);
        gpu::end_pass();
    }
    if (f.rows > 0) gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    if (!f.mix) return;
    (void)gpu::write_buffer(c.mix_uniform, 0, std::span(reinterpret_cast<const std::uint8_t*>(&f.mixing), sizeof f.mixing));
    const gpu::Pipeline* mixes[2] = {&c.mix_in, &c.mix_out};
    for (std::uint32_t k = 0; k < 2; ++k) {
        gpu::PassDesc d;
        d.label = "cloud shadow mix";
        d.colors.push_back(att(c.mix_layers[k].id(), false));
        d.width = c.shadow_side;
        d.height = c.shadow_side;
        gpu::begin_pass(d);
        gpu::use(*mixes[k]);
        gpu::bind(c.mix_group);
        gpu::draw_fullscreen();
        gpu::end_pass();
    }
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_UNIFORM_BARRIER_BIT);
}

CloudGroups make_cloud_groups(const CloudTargets& t) {
    CloudGroups g;
    const GLuint pt = t.point_sampler, lin = t.linear_sampler;
    g.march = gpu::BindGroup{"cloud", 1, {tex(0, t.depth, pt)}};
    for (int k = 0; k < 2; ++k) {
        g.temporal[k] = gpu::BindGroup{"cloud temporal", 1, {tex(2, t.cloud, pt), tex(3, t.cloud_dist, pt), tex(4, t.hist[1 - k], lin)}};
        g.apply[k] = gpu::BindGroup{"cloud apply", 1, {tex(0, t.depth, pt), tex(1, t.hist[k], pt), tex(3, t.cloud_dist, pt), tex(5, t.color, pt)}};
    }
    return g;
}

void draw_clouds(const CloudPass& c, const CloudGroups& groups, const CloudTargets& t, std::uint32_t n, GLuint hdr,
                 std::uint32_t w, std::uint32_t h, const gpu::BindGroup& main) {
    const std::uint32_t hw = std::max(w / 2, 1u), hh = std::max(h / 2, 1u);
    pass("cloud", {att(t.cloud, true), att(t.cloud_dist, true)}, hw, hh, c.march[std::to_underlying(c.march_used)], main,
         groups.march);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    pass("cloud temporal", {att(t.hist[n], true)}, hw, hh, c.temporal, main, groups.temporal[n]);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    gpu::PassDesc d;
    d.label = "cloud apply";
    d.colors = {att(hdr, false)};
    d.depth = att(t.classes, false);
    d.width = w;
    d.height = h;
    gpu::begin_pass(d);
    for (const gpu::Pipeline* p : {&c.apply_class, &c.apply_plain, &c.apply}) {
        gpu::use(*p);
        if (p != &c.apply_class) {
            // Colour: the clouds' light plus the scene seen through them (src + dst x src
            // alpha, the alpha being their transmittance); the scene's alpha stays.
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFuncSeparate(GL_ONE, GL_SRC_ALPHA, GL_ZERO, GL_ONE);
        }
        gpu::bind(main);
        gpu::bind(groups.apply[n]);
        gpu::draw_fullscreen();
    }
    gpu::end_pass();
    glDisable(GL_BLEND);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

}  // namespace vz::render
