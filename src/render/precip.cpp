/*
 * Builds the pipelines for rain streaks, the rain veil and lightning, and blends them onto an HDR
 * image the caller already holds. Setup runs once to fill the pass with programs, vertex arrays
 * and a segment buffer, which each draw with lightning then refills. A draw makes up to two
 * passes: the veil over the whole image, then bolts and streaks tested against the scene depth.
 * Rain and veil have no vertex attributes; lightning reads one record per instance.
 */
#include "render/precip.h"

#include <algorithm>

#include <epoxy/gl.h>

#include "render/scene.h"
#include "render/shaders.h"

namespace vz::render {

std::uint32_t rain_drop_count(float rain, bool low_preset) {
    // Written as a negation so that a NaN intensity also gives no drops.
    if (!(rain >= 0.002f)) return 0;
    return low_preset ? rain_drops_near : rain_drops_full;
}

std::expected<void, std::string> make_precip_pass(PrecipPass& p, std::uint32_t samples) {
    auto module = shaders::module_text("precip");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    struct Spec {
        gpu::Pipeline* out;
        const char* label;
        const char* vs;
        const char* fs;
    };
    for (const Spec& s : {Spec{&p.rain, "rain", "vs_rain", "fs_rain"}, Spec{&p.veil, "rain veil", "vs_veil", "fs_veil"},
                          Spec{&p.bolt, "lightning", "vs_bolt", "fs_bolt"}}) {
        auto prog = scene_program(s.label, text, s.vs, s.fs, samples);
        if (!prog) return std::unexpected(prog.error());
        s.out->label = s.label;
        s.out->program = std::move(*prog);
        // Larger depth is nearer here (the scene's depth clears to 0). Nothing is written, so
        // later passes still read the scene's own depth.
        s.out->depth = gpu::DepthTest::Greater;
        s.out->depth_write = false;
    }
    p.veil.depth = gpu::DepthTest::None;  // it reads the scene depth itself
    auto vao = [](const char* label) {
        GLuint n = 0;
        glCreateVertexArrays(1, &n);
        gpu::label(GL_VERTEX_ARRAY, n, label);
        return gpu::Handle(n, [](GLuint v) { glDeleteVertexArrays(1, &v); });
    };
    // A core profile needs a vertex array bound even for draws that read no attributes.
    p.no_vertices = vao("no vertices");
    p.bolt_layout = vao("BoltSegment");
    const GLuint b = p.bolt_layout.get();
    // Locations 6 and 7 take the segment's `a` at byte 0 and `b` at byte 16, so this must follow
    // the layout of BoltSegment.
    for (GLuint k = 0; k < 2; ++k) {
        glEnableVertexArrayAttrib(b, 6 + k);
        glVertexArrayAttribFormat(b, 6 + k, 4, GL_FLOAT, GL_FALSE, 16 * k);
        glVertexArrayAttribBinding(b, 6 + k, 0);
    }
    // Advances once per instance, so all six vertices of a bolt's two triangles see the same
    // segment.
    glVertexArrayBindingDivisor(b, 0, 1);
    p.lightning = gpu::make_buffer("lightning", max_bolt_segments * sizeof(BoltSegment));
    glVertexArrayVertexBuffer(b, 0, p.lightning.id(), 0, sizeof(BoltSegment));
    return {};
}

void draw_precip(PrecipPass& p, std::uint32_t rain_drops, std::span<const BoltSegment> segments, gpu::GLuint_t hdr,
                 gpu::GLuint_t depth, std::uint32_t w, std::uint32_t h, const gpu::BindGroup& main,
                 const gpu::BindGroup& cloud) {
    // Keeps the upload within the buffer: with 5000 segments, the last 904 are dropped.
    const std::size_t n = std::min(segments.size(), max_bolt_segments);
    if (rain_drops == 0 && n == 0) return;
    if (n > 0)
        (void)gpu::write_buffer(p.lightning, 0, {reinterpret_cast<const std::uint8_t*>(segments.data()), n * sizeof(BoltSegment)});
    gpu::PassDesc d;
    d.width = w;
    d.height = h;
    d.colors = {gpu::kept(hdr)};
    // One pipeline's draw with its blending: colour src + dst x (1 - src alpha) or src + dst,
    // alpha dst x (1 - src alpha) (the coverage) or kept.
    auto draw = [&](const gpu::Pipeline& pipe, bool additive, bool cover, GLuint vao, GLsizei vertices, GLsizei instances) {
        gpu::use(pipe);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // Source colour is added unscaled, so shaders must output it already weighted by alpha.
        // With cover, a stored alpha of 0.8 under a source alpha of 0.25 becomes 0.6.
        glBlendFuncSeparate(GL_ONE, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, cover ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
        gpu::bind(main);
        gpu::bind(cloud);
        glBindVertexArray(vao);
        glDrawArraysInstanced(GL_TRIANGLES, 0, vertices, instances);
        gpu::pace_draws(static_cast<std::uint64_t>(vertices / 3) * static_cast<std::uint64_t>(instances));
    };
    if (rain_drops > 0) {
        // The veil samples the scene depth, so it runs in a pass without it attached.
        d.label = "rain veil";
        gpu::begin_pass(d);
        draw(p.veil, false, false, p.no_vertices.get(), 3, 1);
        gpu::end_pass();
        gpu::barrier(GL_FRAMEBUFFER_BARRIER_BIT);
    }
    d.label = "rain and lightning";
    d.depth = gpu::kept(depth);
    gpu::begin_pass(d);
    // Bolts go first, so the streaks blended afterwards dim them where they overlap.
    if (n > 0) draw(p.bolt, true, true, p.bolt_layout.get(), 6, static_cast<GLsizei>(n));
    // One instance holds all drops, six vertices each: 131072 drops make 786432 vertices.
    if (rain_drops > 0) draw(p.rain, false, true, p.no_vertices.get(), 6 * static_cast<GLsizei>(rain_drops), 1);
    glBindVertexArray(0);
    gpu::end_pass();
    glDisable(GL_BLEND);
}

}  // namespace vz::render
