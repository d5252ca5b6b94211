#include "render/glass.h"

#include <algorithm>

#include <epoxy/gl.h>

#include "airframe/mesh.h"
#include "render/scene.h"

namespace vz::render {

std::expected<void, std::string> make_glass_pass(GlassPass& p, const Scene& s) {
    auto prog = scene_program("glass", s.plane_text, "vs", "fs_glass", s.samples);
    if (!prog) return std::unexpected(prog.error());
    p.pipe.label = "glass";
    p.pipe.program = std::move(*prog);
    // The scene's depth (reverse Z: nearer is greater) turns away the glass it hides before
    // the glass is shaded; the shader reads the same texture, which the pass never writes.
    p.pipe.depth = gpu::DepthTest::Greater;
    p.pipe.depth_write = false;
    return {};
}

bool frame_has_glass(std::span<const ObjDraw> draws) {
    draws = draws.first(std::min(draws.size(), max_obj_draws));
    return std::any_of(draws.begin(), draws.end(), [](const ObjDraw& d) { return d.glass != 0; });
}

void draw_glass(const GlassPass& p, const Scene& s, std::span<const ObjDraw> draws, gpu::GLuint_t hdr,
                gpu::GLuint_t behind, gpu::GLuint_t depth, std::uint32_t w, std::uint32_t h, const gpu::BindGroup& main,
                gpu::GLuint_t sampler) {
    gpu::PassDesc d;
    d.label = "glass";
    d.width = w;
    d.height = h;
    d.colors = {gpu::kept(hdr)};
    d.depth = gpu::kept(depth);
    gpu::begin_pass(d);
    gpu::use(p.pipe);
    // Premultiplied over the scene; the target's alpha (the weather's coverage) is kept.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    gpu::bind(main);
    gpu::BindEntry scene;
    scene.binding = 1;
    scene.object = behind;
    scene.sampler = sampler;
    gpu::BindEntry zt;
    zt.binding = 2;
    zt.object = depth;
    zt.sampler = sampler;
    gpu::bind({"glass", 2, {scene, zt}});
    const gpu::BindGroup* group = nullptr;
    // The flown type's own glass program (its head-up display) where it has one; the state is
    // the pass's either way.
    gpu::GLuint_t program = p.pipe.id();
    const std::size_t n = std::min(draws.size(), max_obj_draws);
    for (std::size_t k = 0; k < n; ++k) {
        const ObjDraw& r = draws[k];
        if (r.glass == 0 || r.slot >= s.meshes.size()) continue;
        const GpuMesh& m = s.meshes[r.slot];
        if (m.total == 0) continue;
        const gpu::GLuint_t own = variant_glass(s, r);
        if (const gpu::GLuint_t want = own != 0 ? own : p.pipe.id(); want != program) {
            glUseProgram(want);
            program = want;
        }
        const gpu::BindGroup* g = m.shared ? m.shared.get() : &s.obj_group;
        if (g != group) {
            gpu::bind(*g);
            group = g;
        }
        gpu::bind_uniform(1, 0, s.objs.id(), k * obj_stride, obj_stride);
        gpu::set_mesh_buffers(s.model_layout, m.vertices.id(), sizeof(airframe::ModelVertex), m.indices.id());
        gpu::draw_indexed(0, m.total);
    }
    glBindVertexArray(0);
    gpu::end_pass();
    glDisable(GL_BLEND);
}

}  // namespace vz::render
