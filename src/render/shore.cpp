#include "render/shore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "gpu/bind_entries.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/shadows.h"
#include "render/terrain.h"
#include "scenery/terrain_tile.h"

namespace vz::render {

namespace {

constexpr double depth_span = 24000.0;  // m of height across the masks' depth range

struct UBlock {
    std::uint32_t step = 0, n = shore_side;
    float texel = static_cast<float>(shore_texel), maxd = shore_max_distance;
};
static_assert(sizeof(UBlock) == 16);

// The jumps' programs take even widths or a width of one, the last jump's among them, and the
// offsets the jumps before the last keep hold +-127 at most.
constexpr bool jumps_fit() {
    std::uint32_t reach = 0;
    for (std::size_t k = 0; k < shore_jumps.size(); ++k) {
        if (shore_jumps[k] % 2 != 0 && shore_jumps[k] != 1) return false;
        if (k + 1 < shore_jumps.size()) reach += shore_jumps[k];
    }
    return shore_jumps.back() == 1 && reach <= 127 && shore_side % 2 == 0;
}
static_assert(jumps_fit());

template <class T>
std::span<const std::uint8_t> bytes_of_one(const T& v) {
    return {reinterpret_cast<const std::uint8_t*>(&v), sizeof(T)};
}


V3 snapped(double v_e, double v_n, const ShoreFrame& a) {
    double e = std::round(v_e / shore_snap) * shore_snap, n = std::round(v_n / shore_snap) * shore_snap;
    return a.centre + a.east * e + a.north * n;
}

}  // namespace

ShoreFrame local_frame(V3 at) {
    ShoreFrame f;
    f.centre = at;
    f.up = normalize(at);
    if (length2(f.up) == 0) f.up = {0, 0, 1};
    V3 e = cross(V3{0, 0, 1}, f.up);
    f.east = length2(e) > 1e-12 ? normalize(e) : V3{0, 1, 0};
    f.north = cross(f.up, f.east);
    return f;
}

ShoreStep schedule_shore(ShoreState& s, V3 camera) {
    if (!s.anchored || length(camera - s.anchor.centre) > shore_anchor_reach) {
        s.anchor = local_frame(camera);
        s.anchored = true;
    }
    if (!s.building) {
        if (s.valid) {
            s.idle += 1;
            V3 v = camera - s.current.centre;
            V3 across = v - s.current.up * dot(v, s.current.up);
            if (s.idle < shore_idle_frames && length(across) <= shore_move) return {};
        }
        V3 q = camera - s.anchor.centre;
        s.next = s.anchor;
        s.next.centre = snapped(dot(q, s.anchor.east), dot(q, s.anchor.north), s.anchor);
        s.building = true;
        s.step = 0;
        s.idle = 0;
    }
    ShoreStep out;
    if (s.step == 0) out.kind = ShoreStepKind::Seed;
    else if (s.step <= 8) out = {ShoreStepKind::Jump, s.step - 1};
    else out.kind = ShoreStepKind::Resolve;
    if (s.step == 9) {
        s.current = s.next;
        s.valid = true;
        s.building = false;
        s.step = 0;
    } else {
        s.step += 1;
    }
    return out;
}

Mat4 shore_matrix(const ShoreFrame& f, V3 camera, double half) {
    const V3 o = camera - f.centre;
    Mat4 m{};
    const V3 rows[3] = {f.east * (1 / half), f.north * (1 / half), f.up * (1 / depth_span)};
    const double shift[3] = {dot(o, f.east) / half, dot(o, f.north) / half, dot(o, f.up) / depth_span + 0.5};
    for (int r = 0; r < 3; ++r) {
        m[static_cast<std::size_t>(r)] = static_cast<float>(rows[r].x);
        m[static_cast<std::size_t>(4 + r)] = static_cast<float>(rows[r].y);
        m[static_cast<std::size_t>(8 + r)] = static_cast<float>(rows[r].z);
        m[static_cast<std::size_t>(12 + r)] = static_cast<float>(shift[r]);
    }
    m[15] = 1;
    return m;
}

void apply_shore_globals(Globals& g, const ShoreState& s, V3 camera) {
    g.shore = {s.valid ? 1.0f : 0.0f, static_cast<float>(shore_texel), shore_max_distance,
               static_cast<float>(2 * shore_half)};
    g.shore_vp = s.valid ? shore_matrix(s.current, camera, shore_half) : Mat4{};
}

std::array<Mat4, 2> shore_build_matrices(const ShoreState& s, V3 camera) {
    if (!s.building && !s.valid) return {};
    const ShoreFrame& f = s.building ? s.next : s.current;
    return {shore_matrix(f, camera, shore_half), shore_matrix(f, camera, shore_wide_half)};
}

ShoreSea shore_sea(const Globals& g) {
    ShoreSea s;
    s.wdir_e = g.ocean[0][2];
    s.wdir_n = g.ocean[0][3];
    s.wind = g.ocean[1][0];
    s.hopen = std::min(0.6f * g.ocean[1][1] + 0.45f, 3.0f);
    return s;
}

namespace {

gpu::Texture shore_texture(const char* label, std::uint32_t side, std::uint32_t levels, gpu::Format format = gpu::Format::Rgba16F) {
    return gpu::make_texture({label, gpu::Dim::D2, format, side, side, 1, levels, 1});
}

// A mask's only readers ask whether a texel is land: ground drawn with none of our water drawn
// over it. One byte a texel says so (the ground's pass writes 1, the water's 0 over it), a
// quarter of the bytes of a texel with the ground and the water's height, which a software GPU
// keeps in the program's memory: the fine mask, made and let go within the seed frame, is 4 MiB.
void make_masks(ShoreWork& w, std::uint32_t side, std::uint32_t wide_side) {
    if (!w.mask.handle) w.mask = shore_texture("shore mask", side, 1, gpu::Format::R8);
    if (!w.wide.handle) w.wide = shore_texture("shore wide mask", wide_side, 1, gpu::Format::R8);
}

// A mask that no seed frame drew: nothing drawn anywhere.
void make_undrawn(gpu::Texture& t, const char* label, std::uint32_t side) {
    if (t.handle) return;
    t = shore_texture(label, side, 1, gpu::Format::R8);
    const float nothing[4] = {0, 0, 0, 0};
    glClearTexImage(t.id(), 0, GL_RED, GL_FLOAT, nothing);
}

// Every word of a build's offsets is written by the step that makes its buffer before any step
// reads it.
void make_offsets(gpu::Buffer& b, const char* label) {
    if (!b.handle) b = gpu::make_unfilled_buffer(label, std::size_t{shore_side} * shore_side * 2);
}

void make_exposure(gpu::Texture& t) {
    if (!t.handle) t = shore_texture("shore exposure", shore_expose_side, 1);
}

void drop_texture(gpu::Texture& t) {
    if (!t.handle) return;
    gpu::forget_framebuffers_of(t.id());
    t = {};
}

}  // namespace

std::expected<void, std::string> make_shore(ShorePass& p, gpu::GLuint_t point_sampler, gpu::GLuint_t clamp_sampler) {
    p.s_point = point_sampler;
    p.s_clamp = clamp_sampler;
    p.field = shore_texture("shore field", shore_side, shore_levels);
    for (std::uint32_t l = 0; l < shore_levels; ++l) p.levels[l] = gpu::make_view(p.field, gpu::Dim::D2, l, 1);
    // Until a field is made every texel is far from land.
    const float far[4] = {shore_max_distance, 0, 0, 0};
    for (GLint l = 0; l < static_cast<GLint>(shore_levels); ++l) glClearTexImage(p.field.id(), l, GL_RGBA, GL_FLOAT, far);
    UBlock u;
    p.u_base = gpu::make_buffer("shore u", sizeof u, bytes_of_one(u));
    for (std::size_t i = 0; i < 8; ++i) {
        u.step = shore_jumps[i];
        p.u_jump[i] = gpu::make_buffer("shore u", sizeof u, bytes_of_one(u));
        u.step = static_cast<std::uint32_t>(i);
        p.u_band[i] = gpu::make_buffer("shore u", sizeof u, bytes_of_one(u));
    }
    ShoreSea sea;
    p.sea = gpu::make_buffer("shore sea", sizeof sea, bytes_of_one(sea));

    // The stand-ins: every program returns before its first read when the field or the exposure
    // grid is 0 texels across.
    constexpr std::uint32_t probe_side = 8;
    make_masks(p.probe, probe_side, probe_side);
    p.probe.exposure = shore_texture("shore probe", probe_side, 1);
    p.probe.offsets[0] = gpu::make_buffer("shore probe", 4);
    p.probe.offsets[1] = gpu::make_buffer("shore probe", 4);
    p.probe_field = shore_texture("shore probe", probe_side, 2);
    for (std::uint32_t l = 0; l < 2; ++l) p.probe_levels[l] = gpu::make_view(p.probe_field, gpu::Dim::D2, l, 1);
    u.step = 0;
    u.n = 0;
    p.u_probe = gpu::make_buffer("shore u", sizeof u, bytes_of_one(u));
    sea.en = 0;
    p.sea_probe = gpu::make_buffer("shore sea", sizeof sea, bytes_of_one(sea));

    const std::string text(shaders::text("shore.glsl"));
    for (auto [pl, entry] : {std::pair{&p.seed, "seed"}, {&p.jump, "jump"}, {&p.jump_one, "jump_one"}, {&p.resolve, "resolve"}, {&p.mip, "mip"},
                             {&p.expose, "expose"}}) {
        auto cs = gpu::compile_shader(gpu::Stage::Compute, fmt::format("shore {}", entry),
                                      shaders::stage_source(text, entry, shaders::EntryKind::Compute, 1));
        if (!cs) return std::unexpected(cs.error());
        GLuint objs[1] = {cs->get()};
        auto prog = gpu::link_program(entry, objs);
        if (!prog) return std::unexpected(prog.error());
        pl->label = entry;
        pl->program = std::move(*prog);
    }
    return {};
}

void make_shore_masks(ShorePass& p) { make_masks(p.work, shore_side, shore_wide_side); }

void write_shore_sea(ShorePass& p, const ShoreSea& sea) { (void)gpu::write_buffer(p.sea, 0, bytes_of_one(sea)); }

void draw_shore_masks(ShorePass& p, const TerrainPass& t, std::span<const TerrainDraw> draws,
                      std::span<const TerrainDraw> far, const gpu::Buffer& cascades,
                      const std::array<Mat4, 2>& projections, const gpu::BindGroup& group0, const Globals& g) {
    const bool compile_only = gpu::first_pixel_only_on();
    if (!compile_only) make_shore_masks(p);
    const ShoreWork& w = compile_only ? p.probe : p.work;
    ShoreSea sea = shore_sea(g);
    std::size_t ground[2] = {0, 0};
    const GLuint targets[2] = {w.mask.id(), w.wide.id()};
    const std::uint32_t sides[2] = {w.mask.desc.width, w.wide.desc.width};
    const double halves[2] = {shore_half, shore_wide_half};
    for (std::size_t k = 0; k < 2; ++k) {
        gpu::PassDesc d;
        d.label = k == 0 ? "shore mask" : "shore wide mask";
        gpu::Attachment a;
        a.texture = targets[k];
        a.clear = true;
        d.colors = {a};
        d.width = d.height = sides[k];
        gpu::begin_pass(d);
        gpu::bind(group0);
        gpu::bind_uniform(2, 0, cascades.id(), (shore_cascade_slot + k) * cascade_stride, sizeof(Mat4));
        // Only the tiles that can reach the mask's square: the tile's centre from the field's,
        // along its east and north (clip units times half), against the half diagonal and the
        // tile's own size.
        const Mat4& m = projections[k];
        const double half = halves[k];
        auto near_field = [&m, half](const TerrainDraw& td) {
            double cx = 0, cy = 0;
            for (std::size_t c = 0; c < 3; ++c) {
                cx += double{m[c * 4]} * td.u.offset[c];
                cy += double{m[c * 4 + 1]} * td.u.offset[c];
            }
            cx = (cx + m[12]) * half;
            cy = (cy + m[13]) * half;
            const double reach = 1.45 * half + 48.0 * td.u.offset[3];
            return cx * cx + cy * cy <= reach * reach;
        };
        // The ground drawn, then our water over it: land is what stays 1.
        ground[k] = draw_terrain_top(t, draws, far, TopMask::ShoreCover, near_field);
        draw_terrain_top(t, draws, far, TopMask::ShoreWater, near_field);
        gpu::end_pass();
    }
    // Land is ground drawn with no water over it: a mask without ground holds none.
    if (!compile_only) {
        p.fine_land = ground[0] > 0;
        p.wide_land = ground[1] > 0;
        sea.no_land = p.wide_land ? 0 : 1;
        write_shore_sea(p, sea);
    }
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
}

void run_shore_step(ShorePass& p, ShoreStep step) {
    const GLbitfield between = GL_SHADER_STORAGE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT;
    // The frames drawn unseen to compile the pipelines run one group of each program on the
    // stand-ins, which it leaves as they are.
    const bool compile_only = gpu::first_pixel_only_on();
    ShoreWork& w = compile_only ? p.probe : p.work;
    const GLuint groups = compile_only ? 1 : shore_side / 8;
    const gpu::Buffer& u_seed = compile_only ? p.u_probe : p.u_base;
    const gpu::Buffer& sea = compile_only ? p.sea_probe : p.sea;
    // The seed and all jumps but the last write two texels an invocation.
    const GLuint pair_groups = compile_only ? 1 : shore_side / 16;
    const GLuint none = 0xffffffffu;
    switch (step.kind) {
        case ShoreStepKind::None: return;
        case ShoreStepKind::Seed: {
            make_offsets(w.offsets[0], "shore offsets a");
            // No land seeds a texel: what the seed pass would write everywhere. So too without
            // a mask, which no seed frame drew.
            if (!compile_only && (!p.fine_land || !w.mask.handle)) {
                glClearNamedBufferData(w.offsets[0].id(), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &none);
            } else {
                gpu::bind({"shore seed", 0, {gpu::uniform_entry(0, u_seed), gpu::texture_entry(1, w.mask.id(), p.s_point), gpu::storage_entry(3, w.offsets[0])}});
                gpu::use(p.seed);
                glDispatchCompute(pair_groups, groups, 1);
            }
            // The fine mask has no other reader.
            if (!compile_only) drop_texture(w.mask);
            break;
        }
        case ShoreStepKind::Jump: {
            const std::uint32_t k = std::min<std::uint32_t>(step.index, 7);
            // Even jumps a to b, odd ones b to a; the resolve makes the last, from b, itself.
            // Without a seed every jump writes what it reads: the resolve then finds no seeds.
            if ((p.fine_land || compile_only) && k < 7) {
                make_offsets(w.offsets[0], "shore offsets a");
                make_offsets(w.offsets[1], "shore offsets b");
                const gpu::Buffer& uk = compile_only ? p.u_probe : p.u_jump[k];
                // The even widths and the widths of one run programs of their own.
                const bool even = shore_jumps[k] % 2 == 0;
                for (const gpu::Pipeline* pl : {&p.jump, &p.jump_one}) {
                    if (!compile_only && (pl == &p.jump) != even) continue;
                    gpu::bind({"shore jump", 0, {gpu::uniform_entry(0, uk), gpu::storage_entry(2, w.offsets[k & 1u]), gpu::storage_entry(3, w.offsets[(k & 1u) ^ 1u])}});
                    gpu::use(*pl);
                    glDispatchCompute(pair_groups, groups, 1);
                }
                gpu::barrier(between);
            }
            make_undrawn(w.wide, "shore wide mask", shore_wide_side);
            make_exposure(w.exposure);
            gpu::bind({"shore expose", 0,
                       {gpu::uniform_entry(0, p.u_band[k]), gpu::uniform_entry(6, sea), gpu::texture_entry(7, w.wide.id(), p.s_point),
                        gpu::image_entry(8, w.exposure.id(), true)}});
            gpu::use(p.expose);
            glDispatchCompute(compile_only ? 1 : shore_expose_side / 8, compile_only ? 1 : 2, 1);
            // The jump before the last is the last reader of the first offsets; the last band of
            // the wide mask.
            if (!compile_only && k == 6) w.offsets[0] = {};
            if (!compile_only && k == 7) drop_texture(w.wide);
            break;
        }
        case ShoreStepKind::Resolve: {
            if (!w.offsets[1].handle) {
                make_offsets(w.offsets[1], "shore offsets b");
                glClearNamedBufferData(w.offsets[1].id(), GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &none);
            }
            if (!w.exposure.handle) {
                make_exposure(w.exposure);
                const float zero[4] = {0, 0, 0, 0};
                glClearTexImage(w.exposure.id(), 0, GL_RGBA, GL_FLOAT, zero);
            }
            const gpu::View* levels = compile_only ? p.probe_levels.data() : p.levels.data();
            const std::uint32_t level_count = compile_only ? 2 : shore_levels;
            gpu::bind({"shore resolve", 0,
                       {gpu::uniform_entry(0, u_seed), gpu::storage_entry(2, w.offsets[1]), gpu::image_entry(4, levels[0].id(), true), gpu::uniform_entry(6, sea),
                        gpu::texture_entry(9, w.exposure.id(), p.s_point)}});
            gpu::use(p.resolve);
            glDispatchCompute(pair_groups, groups, 1);
            gpu::use(p.mip);
            for (std::uint32_t l = 0; l + 1 < level_count; ++l) {
                gpu::barrier(between);
                const std::uint32_t s = shore_side >> (l + 1);
                gpu::bind({"shore mip", 0, {gpu::image_entry(4, levels[l + 1].id(), true), gpu::image_entry(5, levels[l].id(), false)}});
                const GLuint mip_groups = compile_only ? 1 : (s + 7) / 8;
                glDispatchCompute(mip_groups, mip_groups, 1);
            }
            // The field is made: nothing of the build is read again.
            if (!compile_only) {
                w.offsets[0] = {};
                w.offsets[1] = {};
                drop_texture(w.exposure);
                drop_texture(w.mask);
                drop_texture(w.wide);
            }
            break;
        }
    }
    gpu::barrier(between);
}

}  // namespace vz::render
