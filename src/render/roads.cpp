/*
 * Turns road meshes into GPU buffers and draws them in two passes, onto the G-buffer and into the
 * photo mask, which share one shader module, vertex layout and uniform buffer. The pass must be
 * made before either draw. Both draws rewrite the tile origins from the start of the uniform
 * buffer, then bind one slot per tile, so a tile's place in the list picks its origin. Tiles
 * beyond max_road_draws are left out.
 */
#include "render/roads.h"

#include <algorithm>
#include <cstring>

#include <epoxy/gl.h>

#include "core/log.h"
#include "roads/mesh.h"
#include "render/scene.h"
#include "render/shaders.h"

namespace vz::render {

namespace {
constexpr std::size_t slot = 256;        // uniform buffer offset alignment
constexpr std::size_t btile_bytes = 48;  // offset, ax, ay
}  // namespace

std::expected<void, std::string> make_road_pass(RoadPass& p, std::uint32_t samples) {
    auto module = shaders::module_text("roads");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    auto prog = scene_program("roads", text, "vs", "fs", samples);
    if (!prog) return std::unexpected(prog.error());
    p.pipeline.label = "road";
    p.pipeline.program = std::move(*prog);
    p.pipeline.blend = gpu::Blend::OverFirstTarget;
    // Larger depth is nearer here; roads are tested against the ground but leave its depth as it
    // was.
    p.pipeline.depth = gpu::DepthTest::GreaterEqual;
    p.pipeline.depth_write = false;
    auto top = scene_program("lamp top", text, "vs_top", "fs_lamp_top", samples);
    if (!top) return std::unexpected(top.error());
    p.lamp_top.label = "lamp top";
    p.lamp_top.program = std::move(*top);
    p.lamp_top.blend = gpu::Blend::Max;
    p.lamp_top.depth = gpu::DepthTest::None;
    p.lamp_top.depth_write = false;
    // Location, float count and byte offset: 3 floats fill bytes 0 to 11, 4 fill 12 to 27, and the
    // last starts at 28.
    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 4, 12}, {2, 1, 28}};
    p.layout = gpu::make_vertex_layout("RoadVertex", attrs);
    p.uniforms = gpu::make_buffer("road tiles", max_road_draws * slot);
    return {};
}

std::expected<std::shared_ptr<const RoadGpu>, std::string> make_road_gpu(const roads::RoadMeshes& m) {
    if (auto ok = gpu::check_indices(m.indices, m.vertices.size()); !ok) return std::unexpected(ok.error());
    auto g = std::make_shared<RoadGpu>();
    const std::uint8_t placeholder[64] = {};
    // An empty mesh still gets real buffers; its index count of 0 makes the draw loop skip it.
    g->vertices = m.vertices.empty() ? gpu::make_buffer("roads", 64, placeholder)
                                     : gpu::make_buffer("roads", m.vertices.size() * sizeof(roads::RoadVertex), bytes_of(m.vertices));
    g->indices = m.indices.empty() ? gpu::make_buffer("roads", 64, placeholder)
                                   : gpu::make_buffer("roads", m.indices.size() * 4, bytes_of(m.indices));
    g->index_count = static_cast<std::uint32_t>(m.indices.size());
    // Only the address is kept, which does not keep the meshes alive.
    g->source = &m;
    return g;
}

std::expected<std::shared_ptr<RoadGpu>, std::string> make_deferred_road_gpu(const roads::RoadMeshes& m) {
    if (auto ok = gpu::check_indices(m.indices, m.vertices.size()); !ok) return std::unexpected(ok.error());
    auto g = std::make_shared<RoadGpu>();
    // Only the sizes are passed on, so the contents must be written before the tile is drawn.
    g->vertices = gpu::deferred_buffer("roads", m.vertices.size() * sizeof(roads::RoadVertex));
    g->indices = gpu::deferred_buffer("roads", m.indices.size() * 4);
    g->index_count = static_cast<std::uint32_t>(m.indices.size());
    g->source = &m;
    return g;
}

namespace {
void write_origins(RoadPass& p, std::span<const RoadDraw> draws, std::size_t n) {
    // n must be at least 1, or n - 1 wraps round. The last slot needs no padding: 3 tiles take 2 *
    // 256 + 48 = 560 bytes.
    std::vector<std::uint8_t> staging((n - 1) * slot + btile_bytes, 0);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(staging.data() + i * slot, draws[i].offset.data(), 16);
    (void)gpu::write_buffer(p.uniforms, 0, staging);
}

// Each tile's road mesh drawn with the program in use, at its own origin.
void draw_road_tiles(RoadPass& p, std::span<const RoadDraw> draws, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const RoadDraw& d = draws[i];
        if (!d.mesh || d.mesh->index_count == 0) continue;
        // Skipped tiles keep their slots, so the offset follows i: tile 2 reads from byte 512.
        gpu::bind_uniform(1, 0, p.uniforms.id(), i * slot, btile_bytes);
        gpu::set_mesh_buffers(p.layout, d.mesh->vertices.id(), sizeof(roads::RoadVertex), d.mesh->indices.id());
        gpu::draw_indexed(0, d.mesh->index_count);
    }
    glBindVertexArray(0);
}

}  // namespace

void draw_lamp_top(RoadPass& p, std::span<const RoadDraw> draws) {
    const std::size_t n = std::min(draws.size(), max_road_draws);
    if (n == 0) return;
    write_origins(p, draws, n);
    gpu::use(p.lamp_top);
    // Red and green of the mask stay untouched; the mask is opened again afterwards, or later
    // draws would lose both channels.
    glColorMaski(0, GL_FALSE, GL_FALSE, GL_TRUE, GL_TRUE);
    draw_road_tiles(p, draws, n);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void draw_roads(RoadPass& p, std::span<const RoadDraw> draws) {
    const std::size_t n = std::min(draws.size(), max_road_draws);
    if (n == 0) return;
    write_origins(p, draws, n);
    gpu::use(p.pipeline);
    draw_road_tiles(p, draws, n);
}

}  // namespace vz::render
