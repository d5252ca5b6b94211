#include "render/scene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <cstring>

#include <pthread.h>

#include "core/close_watch.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

#include "aircraft/aircraft.h"
#include "core/heap.h"
#include "core/priority.h"
#include "core/log.h"
#include "gpu/programs.h"

#include "render/paint.h"
#include "render/shaders.h"

namespace vz::render {

std::expected<gpu::Handle, std::string> scene_program(std::string_view label, const std::string& module,
                                                std::string_view vs, std::string_view fs, std::uint32_t samples) {
    using shaders::EntryKind;
    auto v = gpu::compile_shader(gpu::Stage::Vertex, fmt::format("{} {}", label, vs),
                                 shaders::stage_source(module, vs, EntryKind::Vertex, samples));
    if (!v) return std::unexpected(v.error());
    std::vector<GLuint> objs{v->get()};
    gpu::Handle f;
    if (!fs.empty()) {
        auto c = gpu::compile_shader(gpu::Stage::Fragment, fmt::format("{} {}", label, fs),
                                     shaders::stage_source(module, fs, EntryKind::Fragment, samples));
        if (!c) return std::unexpected(c.error());
        f = std::move(*c);
        objs.push_back(f.get());
    }
    return gpu::link_program(label, objs);
}

namespace {

gpu::BindEntry texture_entry(std::uint32_t binding, GLuint object, GLuint sampler) {
    gpu::BindEntry e;
    e.binding = binding;
    e.object = object;
    e.sampler = sampler;
    return e;
}

gpu::BindEntry uniform_entry(std::uint32_t binding, GLuint buffer, std::size_t size) {
    gpu::BindEntry e;
    e.kind = gpu::BindEntry::Kind::Uniform;
    e.binding = binding;
    e.object = buffer;
    e.size = size;
    return e;
}

}  // namespace

void make_obj_group(Scene& s) {
    s.obj_group = gpu::BindGroup{"obj", 1,
                                 {uniform_entry(0, s.objs.id(), obj_stride),
                                  texture_entry(1, s.paint_array.id(), s.paint_sampler),
                                  uniform_entry(2, s.paint.id(), 32),
                                  texture_entry(3, s.logos.id(), s.paint_sampler)}};
}

std::expected<void, std::string> make_scene(Scene& s, std::uint32_t samples, gpu::GLuint_t paint_sampler) {
    auto plane_module = shaders::module_text("plane");
    if (!plane_module) return std::unexpected(plane_module.error());
    const std::string* plane = &*plane_module;

    struct Spec {
        gpu::Pipeline* out;
        const char* label;
        const char* vs;
        const char* fs;
        bool shadow;
    };
    const Spec specs[] = {
        {&s.obj, "obj", "vs", "fs", false},
        {&s.obj_solid, "obj solid", "vs", "fs_solid", false},
        {&s.obj_shadow, "obj shadow", "vs_shadow", "fs_shadow", true},
        {&s.obj_shadow_solid, "obj shadow solid", "vs_shadow_depth", "", true},
    };
    s.plane_text = *plane;
    if (s.near_bound) {
        constexpr std::string_view off = "const uint NEAR_BOUND = 0u;";
        if (auto at = s.plane_text.find(off); at != std::string::npos)
            s.plane_text.replace(at, off.size(), "const uint NEAR_BOUND = 1u;");
        plane = &s.plane_text;
    }
    s.samples = samples;
    for (const Spec& p : specs) {
        // With the near bound every G-buffer program writes it, so that the depth test follows
        // the shading whether it discards or not: the cut program draws the solid parts too,
        // and the solid ones are not made (each program drawn holds megabytes of a software
        // rasteriser's compiled form).
        if (s.near_bound && p.out == &s.obj_solid) continue;
        // The aircraft is drawn with its own programs (`settle_variant`): these only until
        // those are made, which the first frames wait for.
        std::optional<gpu::LaterPrograms> later;
        if (!p.shadow) later.emplace();
        auto prog = scene_program(p.label, *plane, p.vs, p.fs, samples);
        if (!prog) return std::unexpected(prog.error());
        gpu::Pipeline& o = *p.out;
        o.label = p.label;
        o.program = std::move(*prog);
        o.depth_write = true;
        if (p.shadow) {
            // Forward depth, biased in the rasteriser, no colour.
            o.depth = gpu::DepthTest::LessEqual;
            o.bias_constant = 2;
            o.bias_slope = 2;
            o.color_writes = false;
        } else {
            o.depth = gpu::DepthTest::Greater;
        }
    }

    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 3, 12}, {2, 4, 24}, {3, 2, 40}, {4, 4, 48}};
    s.model_layout = gpu::make_vertex_layout("ModelVertex", attrs);
    s.objs = gpu::make_buffer("objs", max_obj_draws * obj_stride);
    s.paint = gpu::make_buffer("paint", 32);  // zero: no paint
    s.paint_sampler = paint_sampler;
    s.paint_array = create_paint_texture(nullptr);
    s.logos = create_logo_texture();
    make_obj_group(s);
    s.staging.assign(max_obj_draws * obj_stride, 0);
    return {};
}

namespace {
std::uint32_t kind_of(const ObjDraw& d) {
    float k = std::round(d.glow[1]);
    if (!(k > 0.0f)) return 0;
    if (k >= 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(k);
}
bool drawable(const Scene& s, const ObjDraw& d) {
    return d.glass == 0 && d.slot < s.meshes.size() && s.meshes[d.slot].total > 0;
}
}  // namespace

bool has_object_geometry(const Scene& s, std::span<const ObjDraw> draws) {
    draws = draws.first(std::min(draws.size(), max_obj_draws));
    return std::any_of(draws.begin(), draws.end(), [&](const ObjDraw& d) { return drawable(s, d); });
}

void upload_objects(Scene& s, std::span<const ObjDraw> draws) {
    std::size_t n = std::min(draws.size(), max_obj_draws);
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
        auto u = obj_uniform(draws[i]);
        std::memcpy(s.staging.data() + i * obj_stride, u.data(), obj_stride);
    }
    (void)gpu::write_buffer(s.objs, 0, std::span(s.staging.data(), n * obj_stride));
}

namespace {
// Whether a cabin's run, placed by `a` (of largest axis `scale`), looks smaller than
// min_cabin_run_px across from the eye at the origin: across, its sphere looks 2 r f / distance
// pixels from its nearest point. Within its own sphere the eye keeps it, and so does NaN.
bool cabin_run_small(const MeshRun& r, const Mat4& a, float scale, float focal_px) {
    const auto& c = r.sphere;
    const float x = a[0] * c[0] + a[4] * c[1] + a[8] * c[2] + a[12];
    const float y = a[1] * c[0] + a[5] * c[1] + a[9] * c[2] + a[13];
    const float z = a[2] * c[0] + a[6] * c[1] + a[10] * c[2] + a[14];
    const float radius = c[3] * scale;
    const float distance = std::sqrt(x * x + y * y + z * z) - radius;
    return distance > 0 && 2 * radius * focal_px < min_cabin_run_px * distance;
}

// Draws the runs of [first, end) that may show in the view; all of the range without a view.
void draw_runs(const GpuMesh& m, std::uint32_t first, std::uint32_t end, const Mat4& model,
               const std::array<Vec4, 4>* planes) {
    if (planes == nullptr || m.runs.empty()) {
        gpu::draw_indexed(first, end - first);
        return;
    }
    for (const IndexStretch& s : visible_stretches(m.runs, first, end, model, *planes)) gpu::draw_indexed(s.first, s.count);
}
}  // namespace

float focal_pixels(const Mat4& m, std::uint32_t height) {
    return std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]) * 0.5f * static_cast<float>(height);
}

std::vector<ObjStretch> near_first_stretches(std::span<const GpuMesh> meshes, std::span<const ObjDraw> draws,
                                             const std::array<Vec4, 4>& view, float focal_px) {
    std::vector<ObjStretch> out;
    std::vector<MeshRun> seen;
    const std::size_t n = std::min(draws.size(), max_obj_draws);
    for (std::size_t k = 0; k < n; ++k) {
        const ObjDraw& d = draws[k];
        if (d.glass != 0 || !d.in_view || d.slot >= meshes.size() || meshes[d.slot].total == 0) continue;
        const GpuMesh& m = meshes[d.slot];
        const auto draw = static_cast<std::uint32_t>(k);
        if (m.runs.empty() || kind_of(d) == 5) {
            if (m.opaque > 0) out.push_back({draw, 0, m.opaque, false, 0.0f});
            if (m.opaque < m.total) out.push_back({draw, m.opaque, m.total - m.opaque, true, 0.0f});
            continue;
        }
        // The record's place: the nearest of its runs in view.
        const Mat4& a = d.model;
        auto axis = [&](int i) { return std::sqrt(a[i] * a[i] + a[i + 1] * a[i + 1] + a[i + 2] * a[i + 2]); };
        const float scale = std::max({axis(0), axis(4), axis(8)});
        float near = std::numeric_limits<float>::infinity();
        for (const MeshRun& r : m.runs) {
            if (r.first >= m.total || !sphere_in_view(view, a, r.sphere)) continue;
            const auto& c = r.sphere;
            const float x = a[0] * c[0] + a[4] * c[1] + a[8] * c[2] + a[12];
            const float y = a[1] * c[0] + a[5] * c[1] + a[9] * c[2] + a[13];
            const float z = a[2] * c[0] + a[6] * c[1] + a[10] * c[2] + a[14];
            const float e = std::sqrt(x * x + y * y + z * z) - c[3] * scale;
            // NaN sorts as nearest rather than breaking the order.
            near = std::min(near, e == e ? std::max(e, 0.0f) : 0.0f);
        }
        // The opaque range whole: a coarser level's merged vertices move the edges of its
        // windows and panels by up to a pixel, which shows along the high-contrast ones.
        std::span<const MeshRun> runs = m.runs;
        if (d.interior != 0 && focal_px > 0) {
            seen.clear();
            for (const MeshRun& r : runs)
                if (!cabin_run_small(r, a, scale, focal_px)) seen.push_back(r);
            runs = seen;
        }
        for (const IndexStretch& t : visible_stretches(runs, 0, m.opaque, a, view)) out.push_back({draw, t.first, t.count, false, near});
        for (const IndexStretch& t : visible_stretches(runs, m.opaque, m.total, a, view)) out.push_back({draw, t.first, t.count, true, near});
    }
    // Each record's stretches stay together and in their order: one draw each, as few as the
    // list's order would make (a software rasteriser pays for every draw).
    std::stable_sort(out.begin(), out.end(), [](const ObjStretch& p, const ObjStretch& q) { return p.near < q.near; });
    return out;
}

std::vector<IndexStretch> cabin_shadow_stretches(const GpuMesh& m, const Mat4& a, const GpuMesh::Coarse* level, float focal_px) {
    auto axis = [&](int i) { return std::sqrt(a[i] * a[i] + a[i + 1] * a[i + 1] + a[i + 2] * a[i + 2]); };
    const float scale = std::max({axis(0), axis(4), axis(8)});
    std::vector<IndexStretch> out;
    auto add = [&](const MeshRun& r) {
        if (cabin_run_small(r, a, scale, focal_px)) return;
        if (!out.empty() && out.back().first + out.back().count == r.first) out.back().count += r.count;
        else out.push_back({r.first, r.count});
    };
    for (const MeshRun& r : level ? std::span<const MeshRun>(level->runs) : std::span<const MeshRun>(m.runs))
        if (level || r.first < m.opaque) add(r);
    for (const MeshRun& r : m.runs)
        if (r.first >= m.opaque) add(r);
    return out;
}

const GpuMesh::Coarse* shadow_level(const GpuMesh& m, const Mat4& a, float texel_m) {
    if (!(texel_m > 0)) return nullptr;
    auto axis = [&](int i) { return std::sqrt(a[i] * a[i] + a[i + 1] * a[i + 1] + a[i + 2] * a[i + 2]); };
    const float scale = std::max({axis(0), axis(4), axis(8)});
    const GpuMesh::Coarse* level = nullptr;
    for (const GpuMesh::Coarse& c : m.coarse)
        if (c.cell * scale <= texel_m) level = &c;
    return level;
}

namespace {
// A solid part's program where it has one of its own, else the cut parts' (with the near bound).
const gpu::Pipeline& pick(const gpu::Pipeline& cut, const gpu::Pipeline& solid, bool is_cut) {
    return is_cut || !solid.program ? cut : solid;
}
}  // namespace

const gpu::Pipeline* variant_pipeline(const Scene& s, const ObjDraw& d, const GpuMesh& m, bool instruments) {
    if (!variant_draws(s, d)) return nullptr;
    // The variant draws all but the instrument range, which its instrument pipelines draw
    // (with the type's own screens where it has them).
    const Variant& v = *s.variant;
    if (v.unbound && d.from_cabin == 0) {
        const Variant::Unbound& u = *v.unbound;
        if (!instruments) return m.skin ? &u.fs : &u.cabin;
        if (u.instruments) return &*u.instruments;
    }
    if (!instruments) return m.skin ? &pick(v.fs, v.fs_solid, d.cut) : &pick(v.cabin, v.cabin_solid, d.cut);
    return v.instruments ? &pick(*v.instruments, *v.instruments_solid, d.cut) : nullptr;
}

void draw_objects(const Scene& s, std::span<const ObjDraw> draws, bool shadow, std::uint32_t cascade,
                  const std::array<Vec4, 4>* view, float focal_px, float texel_m) {
    if (shadow && cascade == 2) return;  // the far cascade carries no objects
    if (!shadow && view != nullptr) {
        // The G-buffer: nearest first, whatever record each stretch is of.
        const gpu::Pipeline* bound = nullptr;
        const gpu::BindGroup* group = nullptr;
        std::uint32_t current = std::numeric_limits<std::uint32_t>::max();
        for (const ObjStretch& t : near_first_stretches(s.meshes, draws, *view, focal_px)) {
            const ObjDraw& d = draws[t.draw];
            const GpuMesh& m = s.meshes[d.slot];
            if (t.draw != current) {
                const gpu::BindGroup* g = m.shared ? m.shared.get() : &s.obj_group;
                if (g != group) {
                    gpu::bind(*g);
                    group = g;
                }
                gpu::bind_uniform(1, 0, s.objs.id(), t.draw * obj_stride, obj_stride);
                gpu::set_mesh_buffers(s.model_layout, m.vertices.id(), sizeof(airframe::ModelVertex), m.indices.id());
                current = t.draw;
            }
            const gpu::Pipeline* p = variant_pipeline(s, d, m, t.instruments);
            if (p == nullptr) p = &pick(s.obj, s.obj_solid, d.cut);
            if (p != bound) {
                gpu::use(*p);
                bound = p;
            }
            gpu::draw_indexed(t.first, t.count);
        }
        return;
    }
    const gpu::Pipeline* bound = nullptr;
    const gpu::BindGroup* group = nullptr;
    std::size_t n = std::min(draws.size(), max_obj_draws);
    for (std::size_t k = 0; k < n; ++k) {
        const ObjDraw& d = draws[k];
        if (!drawable(s, d)) continue;
        if (shadow && (d.shadow_mask & (1u << cascade)) == 0) continue;
        if (!shadow && !d.in_view) continue;
        const GpuMesh& m = s.meshes[d.slot];
        const gpu::BindGroup* g = m.shared ? m.shared.get() : &s.obj_group;
        if (g != group) {
            gpu::bind(*g);
            group = g;
        }
        gpu::bind_uniform(1, 0, s.objs.id(), k * obj_stride, obj_stride);
        const gpu::Pipeline* p = shadow ? (d.cut ? &s.obj_shadow : &s.obj_shadow_solid) : &pick(s.obj, s.obj_solid, d.cut);
        auto set = [&](const gpu::Pipeline* q) {
            if (q != bound) {
                gpu::use(*q);
                bound = q;
            }
        };
        gpu::set_mesh_buffers(s.model_layout, m.vertices.id(), sizeof(airframe::ModelVertex), m.indices.id());
        // The rocket's plume shells widen in the vertex shader beyond their runs' spheres.
        const std::array<Vec4, 4>* planes = shadow || kind_of(d) == 5 ? nullptr : view;
        if (!shadow && variant_draws(s, d)) {
            if (m.opaque > 0) {
                set(variant_pipeline(s, d, m, false));
                draw_runs(m, 0, m.opaque, d.model, planes);
            }
            if (m.opaque < m.total) {
                const gpu::Pipeline* q = variant_pipeline(s, d, m, true);
                set(q ? q : p);
                draw_runs(m, m.opaque, m.total, d.model, planes);
            }
            continue;
        }
        set(p);
        const GpuMesh::Coarse* level = shadow ? shadow_level(m, d.model, texel_m) : nullptr;
        if (shadow && d.interior != 0 && focal_px > 0 && !m.runs.empty()) {
            for (const IndexStretch& t : cabin_shadow_stretches(m, d.model, level, focal_px)) gpu::draw_indexed(t.first, t.count);
            continue;
        }
        if (level) {
            gpu::draw_indexed(level->first, level->count);
            if (m.opaque < m.total) gpu::draw_indexed(m.opaque, m.total - m.opaque);
            continue;
        }
        draw_runs(m, 0, m.total, d.model, planes);
    }
}


std::optional<VariantKey> wanted_variant(const Scene& s, std::span<const ObjDraw> draws) {
    // With a paint whose pictures are on their way, the variant that draws them: it draws the base
    // colours until they come, where one without them would be compiled again once they do (a
    // compile takes seconds on a software rasteriser).
    const bool pictures = s.paint_pictures || (s.paint_pending && s.paint_pending->paint && s.paint_pending->paint->count > 0);
    std::optional<VariantKey> key;
    for (const ObjDraw& d : draws)
        if (d.glass == 0) {
            key = VariantKey{kind_of(d), pictures, d.slot < s.meshes.size() && s.meshes[d.slot].shared, 0, 0, 0, 0, s.low_detail, s.sun_shadows};
            break;
        }
    if (!key) return std::nullopt;
    // What every mesh of the table wears, by the program that would draw it, not only those of
    // this frame's records: a part that comes into view later (a compile takes seconds on a
    // software rasteriser, which waits for it) is covered already.
    for (const GpuMesh& m : s.meshes) {
        (m.skin ? key->skin_materials : key->cabin_materials) |= m.materials;
        (m.skin ? key->skin_patterns : key->cabin_patterns) |= m.patterns;
    }
    return key;
}

bool variant_covers(const VariantKey& have, const VariantKey& want) {
    auto holds = [](std::uint32_t a, std::uint32_t b) { return (b & ~a) == 0; };
    return have.kind == want.kind && have.pictures == want.pictures && have.textures == want.textures && have.low == want.low &&
           have.shadows == want.shadows &&
           holds(have.skin_materials, want.skin_materials) && holds(have.skin_patterns, want.skin_patterns) &&
           holds(have.cabin_materials, want.cabin_materials) && holds(have.cabin_patterns, want.cabin_patterns);
}

bool variant_draws(const Scene& s, const ObjDraw& d) {
    if (!s.variant || kind_of(d) != s.variant->key.kind) return false;
    const VariantKey& k = s.variant->key;
    const bool textures = d.slot < s.meshes.size() && s.meshes[d.slot].shared;
    if (!(k.pictures || !s.paint_pictures) || !(k.textures || !textures) || k.low != s.low_detail ||
        k.shadows != s.sun_shadows)
        return false;
    if (d.slot >= s.meshes.size()) return true;
    // A mesh that wears what the variant was not made for waits for the next one.
    const GpuMesh& m = s.meshes[d.slot];
    const std::uint32_t mats = m.skin ? k.skin_materials : k.cabin_materials;
    const std::uint32_t pats = m.skin ? k.skin_patterns : k.cabin_patterns;
    return (m.materials & ~mats) == 0 && (m.patterns & ~pats) == 0;
}

bool has_fighter_screens(std::uint32_t kind) { return kind == 2 || kind == 4 || kind == 7; }
bool has_own_screens(std::uint32_t kind) { return kind == 1 || has_fighter_screens(kind); }
bool has_head_up_display(std::uint32_t kind) { return kind == 2; }

gpu::GLuint_t variant_glass(const Scene& s, const ObjDraw& d) {
    if (!s.variant || !s.variant->glass || kind_of(d) != s.variant->key.kind) return 0;
    if (d.from_cabin && s.variant->glass_cabin) return s.variant->glass_cabin.get();
    return s.variant->glass.get();
}

namespace {
// The text with the materials and patterns its program draws fixed.
std::string wearing(std::string t, std::uint32_t materials, std::uint32_t patterns) {
    for (auto [line, bits] : {std::pair<std::string_view, std::uint32_t>{"const uint MATS = 0xffffffffu;", materials},
                              {"const uint PATS = 0xffffffffu;", patterns}})
        if (auto at = t.find(line); at != std::string::npos)
            t.replace(at, line.size(), fmt::format("{} = {:#x}u;", line.substr(0, 15), bits));
    return t;
}
}  // namespace

std::string cabin_text(std::string_view module, const VariantKey& key) {
    VariantKey cabin = key;
    cabin.skin_materials = key.cabin_materials;
    cabin.skin_patterns = key.cabin_patterns;
    std::string t = variant_text(module, cabin);
    constexpr std::string_view skin = "const uint SKIN = 1u;";
    if (auto at = t.find(skin); at != std::string::npos) t.replace(at, skin.size(), "const uint SKIN = 0u;");
    return t;
}

bool screens_pending(const Scene& s) { return s.pending && has_own_screens(s.pending->key.kind); }

std::string variant_text(std::string_view module, const VariantKey& key, bool instruments) {
    std::string t(module);
    auto replace_all = [&](std::string_view from, const std::string& to) {
        for (std::size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + to.size()))
            t.replace(at, from.size(), to);
    };
    replace_all("const uint KIND = 99u;", fmt::format("const uint KIND = {}u;", key.kind));
    // The fighter's screens are one routine for every type whose cockpit lays them.
    if (instruments)
        replace_all("#define VZ_SCREENS 99", fmt::format("#define VZ_SCREENS {}{}", key.kind,
                                                         has_fighter_screens(key.kind) ? "\n#define VZ_SCREENS18" : ""));
    else
        replace_all("const uint INSTR = 1u;", "const uint INSTR = 0u;");
    if (!key.pictures) replace_all("const uint PICTURES = 1u;", "const uint PICTURES = 0u;");
    if (!key.textures) replace_all("const uint TEXTURES = 1u;", "const uint TEXTURES = 0u;");
    replace_all("const uint LOW = 2u;", key.low ? "const uint LOW = 1u;" : "const uint LOW = 0u;");
    replace_all("const uint SUN_SHADOWS = 2u;", key.shadows ? "const uint SUN_SHADOWS = 1u;" : "const uint SUN_SHADOWS = 0u;");
    return instruments ? t : wearing(std::move(t), key.skin_materials, key.skin_patterns);
}

namespace {

double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void delete_program(gpu::GLuint_t p) { glDeleteProgram(p); }

// Compiles and links without asking for the result, so that a driver that compiles in the
// background returns at once.
gpu::Handle start_program(const std::string& text, std::string_view fs, std::uint32_t samples) {
    using shaders::EntryKind;
    GLuint p = glCreateProgram();
    gpu::Handle h(p, delete_program);
    const std::string src[2] = {shaders::stage_source(text, "vs", EntryKind::Vertex, samples),
                                shaders::stage_source(text, fs, EntryKind::Fragment, samples)};
    GLuint sh[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
    for (int i = 0; i < 2; ++i) {
        const char* c = src[i].c_str();
        glShaderSource(sh[i], 1, &c, nullptr);
        glCompileShader(sh[i]);
        glAttachShader(p, sh[i]);
    }
    glLinkProgram(p);
    // Detached, the stages go at once: one left attached lives as long as the program, and with
    // a cold shader cache the driver keeps its whole compiled form with it (tens of MB for the
    // variant's programs). The linked program needs none of it.
    for (GLuint x : sh) {
        glDetachShader(p, x);
        glDeleteShader(x);
    }
    return h;
}

// A pipeline with the fixed state of `p` and another program.
gpu::Pipeline like(const gpu::Pipeline& p, std::string label, gpu::Handle program) {
    gpu::Pipeline o;
    o.label = std::move(label);
    o.program = std::move(program);
    o.blend = p.blend;
    o.depth = p.depth;
    o.depth_write = p.depth_write;
    o.cull = p.cull;
    o.bias_constant = p.bias_constant;
    o.bias_slope = p.bias_slope;
    o.color_writes = p.color_writes;
    return o;
}

bool linked(const gpu::Handle& p) {
    GLint ok = GL_FALSE;
    glGetProgramiv(p.get(), GL_LINK_STATUS, &ok);  // waits for the link
    return ok == GL_TRUE && gpu::compact_program(p.get());
}

// The texts a variant is compiled from: the airframe's, the instruments' (with the type's own
// screens where it has them), the cabin's and the glass' (none for the type with a head-up
// display, whose glass comes from the instruments' text).
struct VariantTexts {
    std::string airframe, instruments, cabin, glass;
    bool solid = true;  // the programs of the solid parts are made (none with the near bound)
    bool with_glass = true;  // the glass programs are made (not for the set without the bound)
    std::string_view what = "aircraft shader";
};

// The glass program's text for an eye within the cabin.
std::string from_cabin(std::string t) {
    constexpr std::string_view line = "const uint FROM_CABIN = 0u;";
    if (auto at = t.find(line); at != std::string::npos) t.replace(at, line.size(), "const uint FROM_CABIN = 1u;");
    return t;
}

// Why the program of `text`'s `fs` does not build: its stages compiled and linked again, asking
// for each result, which the variant's own compile does not wait for.
std::string why_not_built(const std::string& text, std::string_view fs, std::uint32_t samples) {
    using shaders::EntryKind;
    auto v = gpu::compile_shader_now(GL_VERTEX_SHADER, "plane fast vs",
                                     shaders::stage_source(text, "vs", EntryKind::Vertex, samples));
    if (!v) return v.error();
    auto f = gpu::compile_shader_now(GL_FRAGMENT_SHADER, fmt::format("plane fast {}", fs),
                                     shaders::stage_source(text, fs, EntryKind::Fragment, samples));
    if (!f) return f.error();
    gpu::Handle p(glCreateProgram(), delete_program);
    const gpu::GLuint_t stages[2] = {v->get(), f->get()};
    if (auto ok = gpu::link_into(p.get(), fmt::format("plane fast {}", fs), stages); !ok) return ok.error();
    return fmt::format("program \"plane fast {}\" does not link", fs);
}

// Compiles and links the variant's programs in whatever context is current, and sends them.
void compile_variant(Channel<VariantResult>::Sender& out, const VariantTexts& text, VariantKey key,
                     std::uint32_t samples) {
    double started = now_seconds();
    VariantResult r;
    r.key = key;
    // What each program is made from, for the error of one that does not build.
    const std::string* from[8] = {};
    std::string_view entry[8] = {};
    std::string instruments_cabin, glass_cabin;
    auto start = [&](int i, const std::string& t, std::string_view fs) {
        from[i] = &t;
        entry[i] = fs;
        r.programs[i] = start_program(t, fs, samples);
    };
    start(0, text.airframe, "fs");
    if (text.solid) start(1, text.airframe, "fs_solid");
    if (!text.instruments.empty()) {
        start(2, text.instruments, "fs");
        if (text.solid) start(3, text.instruments, "fs_solid");
        if (text.with_glass && has_head_up_display(key.kind)) {
            start(4, text.instruments, "fs_glass");
            instruments_cabin = from_cabin(text.instruments);
            start(7, instruments_cabin, "fs_glass");
        }
    }
    // The glass of every other type, with its kind fixed: a software rasteriser would otherwise
    // run every type's windows and mirrors for each of its pixels.
    if (text.with_glass && !r.programs[4]) {
        start(4, text.glass, "fs_glass");
        glass_cabin = from_cabin(text.glass);
        start(7, glass_cabin, "fs_glass");
    }
    start(5, text.cabin, "fs");
    if (text.solid) start(6, text.cabin, "fs_solid");
    r.linked = true;
    for (int i = 0; i < 8 && r.linked; ++i) {
        if (!r.programs[i] || linked(r.programs[i])) continue;
        r.linked = false;
        r.error = fmt::format("{} for kind {}: {}", text.what, key.kind, why_not_built(*from[i], entry[i], samples));
    }
    glFinish();  // complete before another context uses them
    if (r.linked)
        log::get("verozeraz::render")
            ->info("{} for kind {} ready in {:.1f} s (materials and patterns: skin {:#x} {:#x}, cabin {:#x} {:#x})",
                   text.what, key.kind, now_seconds() - started, key.skin_materials, key.skin_patterns, key.cabin_materials,
                   key.cabin_patterns);
    // Dropped here, with this context current, when nobody waits for it any more.
    (void)out.send(std::move(r));
}

}  // namespace

struct ShaderContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::mutex in_use;
    ~ShaderContext() {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

bool with_shared_context(ShaderContext& c, const std::function<void()>& work) {
    std::lock_guard lock(c.in_use);
    if (SDL_GL_MakeCurrent(c.window, c.context) != 0) return false;
    work();
    glFinish();  // complete before another context uses what it made
    SDL_GL_MakeCurrent(c.window, nullptr);
    return true;
}

SdlThreadRecord::~SdlThreadRecord() { SDL_TLSCleanup(); }

std::expected<std::shared_ptr<ShaderContext>, std::string> make_shared_context(SDL_Window* window, void* context,
                                                                               const char* title) {
    auto c = std::make_shared<ShaderContext>();
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context));  // the context shared with
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    c->window = SDL_CreateWindow(title, 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (c->window != nullptr) c->context = SDL_GL_CreateContext(c->window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    std::string why = c->context == nullptr ? SDL_GetError() : "";
    SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context));
    if (c->context == nullptr) return std::unexpected(why);
    return c;
}

void make_shader_context(Scene& s, SDL_Window* window, void* context) {
    s.share_window = window;
    s.share_context = context;
}

std::shared_ptr<ShaderContext> compile_context(Scene& s) {
    if (s.compiler || s.share_window == nullptr) return s.compiler;
    auto c = make_shared_context(s.share_window, s.share_context, "obj shader");
    if (!c) {
        log::get("verozeraz::render")->info("aircraft shaders compile on the render thread: {}", c.error());
        s.share_window = nullptr;  // not asked again
        return nullptr;
    }
    s.compiler = std::move(*c);
    return s.compiler;
}

void let_compile_context_go(Scene& s) {
    auto ended = [](const ContextWorker& w) { return w.done->load(); };
    std::erase_if(s.compiles, ended);  // joined: their copies of the context are gone
    std::erase_if(s.unbound_compiles, ended);
    std::erase_if(s.paint_workers, ended);
    // On a software rasteriser the context holds its share of every program linked in it
    // (tens of MB for the aircraft's), of no use to the frames, which draw in their own. Most
    // of it lies freed then in the ended threads' heap arenas, which no other thread allocates
    // from until a new thread takes them: the pages are given back at once.
    if (!s.compiler || !s.compiles.empty() || !s.unbound_compiles.empty() || !s.paint_workers.empty()) return;
    s.compiler.reset();
    heap::give_back_freed(std::chrono::steady_clock::duration::zero());
}

namespace {

// The body of an "obj shader" thread: compiles in the shared context while the frames go on.
void specialise_thread(std::shared_ptr<ShaderContext> c, Channel<VariantResult>::Sender out, VariantTexts text,
                       VariantKey key, std::uint32_t samples) {
    pthread_setname_np(pthread_self(), "obj shader");
    // Asked for before the first frames need it, it makes way for them until they wait for it.
    priority::run_behind();
    SdlThreadRecord record;
    try {
        std::lock_guard lock(c->in_use);
        if (SDL_GL_MakeCurrent(c->window, c->context) != 0) {
            log::get("verozeraz::render")->error("aircraft shader for kind {}: {}", key.kind, SDL_GetError());
            return;
        }
        compile_variant(out, text, key, samples);
        SDL_GL_MakeCurrent(c->window, nullptr);
    } catch (const std::exception& e) {
        log::get("verozeraz::render")->error("aircraft shader for kind {}: {}", key.kind, e.what());
    } catch (...) {
        log::get("verozeraz::render")->error("aircraft shader for kind {} failed", key.kind);
    }
}

}  // namespace

namespace {
// A compile's result: the current variant, or the end of the program with the error of what
// did not build. The thread that sent it ends at once, and the context goes when no other
// work holds it.
void take_variant(Scene& s, VariantResult r) {
    if (s.pending->threaded && !s.compiles.empty()) s.compiles.pop_back();  // joined
    s.pending.reset();
    let_compile_context_go(s);
    if (!r.linked) program_failed(r.error);
    Variant v;
    v.key = r.key;
    v.fs = like(s.obj, "obj fast", std::move(r.programs[0]));
    if (r.programs[1]) v.fs_solid = like(s.obj_solid, "obj fast", std::move(r.programs[1]));
    v.cabin = like(s.obj, "obj cabin", std::move(r.programs[5]));
    if (r.programs[6]) v.cabin_solid = like(s.obj_solid, "obj cabin", std::move(r.programs[6]));
    if (r.programs[2]) {
        v.instruments = like(s.obj, "obj instruments", std::move(r.programs[2]));
        v.instruments_solid = r.programs[3] ? like(s.obj_solid, "obj instruments", std::move(r.programs[3]))
                                            : like(s.obj, "obj instruments", gpu::Handle());
    }
    v.glass = std::move(r.programs[4]);
    v.glass_cabin = std::move(r.programs[7]);
    s.variant = std::move(v);
    s.variant_shown = false;
}

// The text with the near bound left out.
std::string without_near_bound(std::string t) {
    constexpr std::string_view on = "const uint NEAR_BOUND = 1u;";
    if (auto at = t.find(on); at != std::string::npos) t.replace(at, on.size(), "const uint NEAR_BOUND = 0u;");
    return t;
}
}  // namespace

void request_unbound(Scene& s, bool draws_aircraft) {
    if (!s.near_bound) return;
    if (s.unbound_pending) {
        if (auto r = s.unbound_pending->result.try_recv()) {
            s.unbound_pending.reset();
            let_compile_context_go(s);
            if (!r->linked) program_failed(r->error);
            // Made for a variant since replaced: dropped.
            if (s.variant && s.variant->key == r->key) {
                Variant::Unbound u;
                u.fs = like(s.obj, "obj fast unbound", std::move(r->programs[0]));
                u.cabin = like(s.obj, "obj cabin unbound", std::move(r->programs[5]));
                if (r->programs[2]) u.instruments = like(s.obj, "obj instruments unbound", std::move(r->programs[2]));
                s.variant->unbound = std::move(u);
            }
        }
    }
    const bool shown_before = s.variant_shown;
    if (s.variant && draws_aircraft) s.variant_shown = true;
    // At the other levels the shading is dearer and the fragments the bound drops pay for it.
    if (!shown_before || !s.variant || !s.variant->key.low || s.variant->unbound || s.pending) return;
    if (s.unbound_pending && s.unbound_pending->key == s.variant->key) return;
    // Without a context of their own they would stall a frame for seconds: the bound's draw.
    auto c = compile_context(s);
    if (!c) return;
    const VariantKey& key = s.variant->key;
    VariantTexts text{without_near_bound(variant_text(s.plane_text, key)),
                      without_near_bound(variant_text(s.plane_text, key, true)),
                      without_near_bound(cabin_text(s.plane_text, key)), std::string(), false, false,
                      "aircraft shader without the near bound"};
    auto [out, in] = Channel<VariantResult>::make(1);
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread th([c = std::move(c), out = std::move(out), text = std::move(text), key, samples = s.samples, done]() mutable {
        specialise_thread(std::move(c), std::move(out), std::move(text), key, samples);
        done->store(true);
    });
    s.unbound_compiles.push_back({std::move(th), std::move(done)});
    s.unbound_pending = PendingVariant{key, std::move(in), true};
}

void settle_variant(Scene& s, std::span<const ObjDraw> draws, std::chrono::steady_clock::duration limit) {
    request_variant(s, draws);
    // A frame that draws no aircraft has nothing to wait for.
    if (!s.pending || draws.empty()) return;
    // Waited for in slices: a close asked for meanwhile is answered.
    close_watch::Job job("the aircraft's programs");
    const auto end = std::chrono::steady_clock::now() + limit;
    VariantResult r;
    for (;;) {
        const auto slice = std::min<std::chrono::steady_clock::duration>(end - std::chrono::steady_clock::now(), std::chrono::milliseconds(100));
        const auto got = s.pending->result.recv_for(r, std::max(slice, std::chrono::steady_clock::duration::zero()));
        if (got == Channel<VariantResult>::Status::Ok) {
            take_variant(s, std::move(r));
            return;
        }
        if (got != Channel<VariantResult>::Status::Timeout || std::chrono::steady_clock::now() >= end) return;
        close_watch::check();
    }
}

void request_variant(Scene& s, std::span<const ObjDraw> draws) {
    let_compile_context_go(s);
    auto want = wanted_variant(s, draws.first(std::min(draws.size(), max_obj_draws)));
    if (!want) return;
    if (s.pending) {
        // A compile that died without sending leaves the request pending.
        if (auto r = s.pending->result.try_recv()) take_variant(s, std::move(*r));
    }
    if (s.pending && variant_covers(s.pending->key, *want)) return;
    if (want->kind > 98 || (s.variant && variant_covers(s.variant->key, *want))) return;
    // A newer request drops the older one: what its compile sends is dropped with the channel.
    auto [out, in] = Channel<VariantResult>::make(1);
    // Every type's instrument range gets its pair with the kind fixed, so that the generic
    // programs (every type's code under a mask on a software rasteriser) draw only until the
    // variant is in, and are never compiled for drawing where the first frames wait for it.
    VariantTexts text{variant_text(s.plane_text, *want), variant_text(s.plane_text, *want, true), std::string(),
                      std::string(), !s.near_bound};
    text.cabin = cabin_text(s.plane_text, *want);
    if (!has_head_up_display(want->kind)) {
        // The glass reads no material's code, so it keeps all of them.
        VariantKey glass = *want;
        glass.skin_materials = glass.skin_patterns = ~0u;
        text.glass = variant_text(s.plane_text, glass);
    }
    const bool threaded = compile_context(s) != nullptr;
    if (threaded) {
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::jthread t([c = s.compiler, out = std::move(out), text = std::move(text), key = *want, samples = s.samples,
                        done]() mutable {
            specialise_thread(std::move(c), std::move(out), std::move(text), key, samples);
            done->store(true);
        });
        s.compiles.push_back({std::move(t), std::move(done)});
    } else {
        close_watch::Job job("the aircraft's programs");
        compile_variant(out, text, *want, s.samples);
    }
    s.pending = PendingVariant{*want, std::move(in), threaded};
}

}  // namespace vz::render
