/*
 * Builds the programs for airfield pavement, turns a pavement mesh into GPU buffers, and draws the
 * airfields of a frame. Each mesh goes through twice: first its depth alone, then its colour,
 * blended and tested against depth without writing it. For the colour the mesh is cut into runs of
 * one kind, so that each can use a program compiled for that kind. The pass must have been made
 * successfully before anything is drawn, since drawing takes its programs, vertex layout and
 * uniform buffer from it.
 */
#include "render/airfield.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include <epoxy/gl.h>

#include "airfield/pavement.h"
#include "render/scene.h"
#include "render/shaders.h"

namespace vz::render {

namespace {
constexpr std::size_t slot = 256;       // uniform buffer offset alignment
constexpr std::size_t btile_bytes = 48;  // offset, ax, ay
}  // namespace

// Stops at the first program that fails and returns its error, leaving the members set so far in
// p.
std::expected<void, std::string> make_airfield_pass(AirfieldPass& p, std::uint32_t samples) {
    auto module = shaders::module_text("airfield");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    auto prog = scene_program("airfield", text, "vs", "fs", samples);
    if (!prog) return std::unexpected(prog.error());
    p.pipeline.label = "airfield";
    p.pipeline.program = std::move(*prog);
    // Blended over the terrain's colour (its cover is set in `draw_airfields`).
    p.pipeline.blend = gpu::Blend::OverFirstTarget;
    p.pipeline.depth = gpu::DepthTest::GreaterEqual;
    p.pipeline.depth_write = false;
    for (std::uint32_t k = 0; k < pavement_kinds; ++k) {
        // The same shader text is compiled once per kind, with the kind as a constant placed in
        // front of it; the general program above goes without that constant.
        auto one = scene_program(fmt::format("airfield kind {}", k), fmt::format("#define VZ_PAVE_KIND {}\n{}", k, text), "vs", "fs", samples);
        if (!one) return std::unexpected(one.error());
        gpu::Pipeline& q = p.kinds[k];
        q.label = fmt::format("airfield kind {}", k);
        q.program = std::move(*one);
        q.blend = p.pipeline.blend;
        q.depth = p.pipeline.depth;
        q.depth_write = false;
    }
    // The true surface first, where it is nearer than the terrain (or no terrain is there).
    auto depth = scene_program("airfield depth", text, "vs_depth", "fs_depth", samples);
    if (!depth) return std::unexpected(depth.error());
    p.depth.label = "airfield depth";
    p.depth.program = std::move(*depth);
    // Greater depth is nearer here. The strict test leaves depth that is already equal untouched.
    p.depth.depth = gpu::DepthTest::Greater;
    p.depth.depth_write = true;
    p.depth.color_writes = false;
    // Location, component count and byte offset of each attribute; these must follow the memory
    // layout of PavementVertex.
    const gpu::VertexAttr attrs[] = {{0, 3, 0}, {1, 4, 12}, {2, 4, 28}, {3, 1, 44}, {4, 2, 48}};
    p.layout = gpu::make_vertex_layout("PavementVertex", attrs);
    p.uniforms = gpu::make_buffer("airfield tiles", max_airfield_draws * slot);
    return {};
}

// Neighbouring triangles of equal kind merge, but runs are never reordered: kinds 0, 0, 1, 0 give
// {0, 0, 6}, {1, 6, 3}, {0, 9, 3}. Indices left over after the last whole triangle are dropped.
std::vector<PavementRun> pavement_runs(const airfield::AirfieldMeshes& m) {
    std::vector<PavementRun> runs;
    const std::size_t triangles = m.indices.size() / 3;
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t last = m.indices[3 * t + 2];
        std::uint32_t kind = pavement_kinds;
        // An index past the vertices, or a kind that is negative or not finite, leaves the value
        // pavement_kinds, which selects the general program.
        if (last < m.vertices.size()) {
            const float f = m.vertices[last].kind;
            // Rounds to the nearest kind, so 1.6 gives 2 and 7 gives 3. The cap comes before the
            // cast because converting an out-of-range float to an integer is undefined.
            if (std::isfinite(f) && f >= 0.0f) kind = std::min(static_cast<std::uint32_t>(std::min(f + 0.5f, 1e6f)), pavement_kinds - 1);
        }
        const auto first = static_cast<std::uint32_t>(3 * t);
        if (!runs.empty() && runs.back().kind == kind) runs.back().count += 3;
        else runs.push_back({kind, first, 3});
    }
    return runs;
}

std::shared_ptr<const AirfieldGpu> make_airfield_gpu(const airfield::AirfieldMeshes& m) {
    auto g = std::make_shared<AirfieldGpu>();
    const std::uint8_t placeholder[64] = {};
    // An empty mesh still gets real buffers; its index count of zero makes the draw skip it.
    g->vertices = m.vertices.empty() ? gpu::make_buffer("airfield", 64, placeholder)
                                     : gpu::make_buffer("airfield", m.vertices.size() * sizeof(airfield::PavementVertex),
                                                        bytes_of(m.vertices));
    g->indices = m.indices.empty() ? gpu::make_buffer("airfield", 64, placeholder)
                                   : gpu::make_buffer("airfield", m.indices.size() * 4, bytes_of(m.indices));
    g->index_count = static_cast<std::uint32_t>(m.indices.size());
    g->runs = pavement_runs(m);
    if (!m.lights.empty()) {
        g->lights = gpu::make_buffer("airfield lights", m.lights.size() * sizeof(airfield::Light), bytes_of(m.lights));
        g->light_count = static_cast<std::uint32_t>(m.lights.size());
    }
    // Only the address is kept, which does not keep the meshes alive.
    g->source = &m;
    return g;
}

void draw_airfields(AirfieldPass& p, std::span<const AirfieldDraw> draws) {
    // Airfields past the limit are left out, as the uniform buffer has no slots for them.
    const std::size_t n = std::min(draws.size(), max_airfield_draws);
    if (n == 0) return;
    // The last slot needs only its used bytes: three draws take 2 * 256 + 48 = 560. Beyond the 16
    // bytes of offset copied per draw, the rest stays zero.
    std::vector<std::uint8_t> staging((n - 1) * slot + btile_bytes, 0);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(staging.data() + i * slot, draws[i].offset.data(), 16);
    (void)gpu::write_buffer(p.uniforms, 0, staging);
    for (std::size_t i = 0; i < n; ++i) {
        const AirfieldDraw& d = draws[i];
        // A skipped entry still occupies its slot, so i keeps matching the offsets written above.
        if (!d.mesh || d.mesh->index_count == 0) continue;
        gpu::bind_uniform(1, 0, p.uniforms.id(), i * slot, btile_bytes);
        gpu::set_mesh_buffers(p.layout, d.mesh->vertices.id(), sizeof(airfield::PavementVertex), d.mesh->indices.id());
        gpu::use(p.depth);
        gpu::draw_indexed(0, d.mesh->index_count);
        // Each run of one kind by the program of that kind, in the mesh's order, which the
        // blending keeps.
        for (const PavementRun& run : d.mesh->runs) {
            gpu::use(run.kind < pavement_kinds ? p.kinds[run.kind] : p.pipeline);
            // The cover adds up as src + dst x (1 - src): over drawn ground it stays whole, and
            // where nothing was drawn the pavement's own cover is what the resolve sees.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gpu::draw_indexed(run.first, run.count);
        }
    }
    // With the vertex array unbound, a later index buffer binding cannot alter it.
    glBindVertexArray(0);
}

}  // namespace vz::render
