#include "render/scene.h"

#include <algorithm>
#include <cstring>

#include <epoxy/gl.h>
#include <fmt/format.h>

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
    const std::string* plane = nullptr;
    auto mods = shaders::modules();
    for (const auto& m : mods)
        if (m.label == "plane") plane = &m.text;
    if (plane == nullptr) return std::unexpected(std::string("no shader module \"plane\""));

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
        {&s.obj_shadow_solid, "obj shadow solid", "vs_shadow", "", true},
    };
    for (const Spec& p : specs) {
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

void draw_objects(const Scene& s, std::span<const ObjDraw> draws, bool shadow, std::uint32_t cascade) {
    if (shadow && cascade == 2) return;  // the far cascade carries no objects
    const gpu::Pipeline* bound = nullptr;
    const gpu::BindGroup* group = nullptr;
    std::size_t n = std::min(draws.size(), max_obj_draws);
    for (std::size_t k = 0; k < n; ++k) {
        const ObjDraw& d = draws[k];
        if (!drawable(s, d)) continue;
        if (shadow && (d.shadow_mask & (1u << cascade)) == 0) continue;
        const GpuMesh& m = s.meshes[d.slot];
        const gpu::BindGroup* g = m.shared ? m.shared.get() : &s.obj_group;
        if (g != group) {
            gpu::bind(*g);
            group = g;
        }
        gpu::bind_uniform(1, 0, s.objs.id(), k * obj_stride, obj_stride);
        const gpu::Pipeline* p = shadow ? (d.cut ? &s.obj_shadow : &s.obj_shadow_solid) : (d.cut ? &s.obj : &s.obj_solid);
        if (p != bound) {
            gpu::use(*p);
            bound = p;
        }
        gpu::set_mesh_buffers(s.model_layout, m.vertices.id(), sizeof(airframe::ModelVertex), m.indices.id());
        gpu::draw_indexed(0, m.total);
    }
}

}  // namespace vz::render
