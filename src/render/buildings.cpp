#include "render/buildings.h"

#include <cstring>

#include <epoxy/gl.h>

#include "buildings/tile.h"
#include "render/scene.h"
#include "render/shaders.h"

namespace vz::render {

namespace {
constexpr std::size_t slot = 256;  // uniform buffer offset alignment
// Where the full geometry hands over to the far proxies, and where the dressing ends (m).
constexpr double far_handover = 1000, middle_end = 1300, finest_end = 680, low_far_end = 2500;
}  // namespace

std::uint8_t building_levels(double d, float lod_scale, float city_detail) {
    const double k = std::max(lod_scale, 1.0f) * (city_detail > 0 ? city_detail : 1.0f);
    if (d > low_far_end * k) return draw_far_tall;
    if (d > far_handover * k) return draw_far;
    std::uint8_t l = draw_base;
    if (d < middle_end * k) l |= draw_middle;
    if (d < finest_end * k) l |= draw_finest;
    return l;
}

std::expected<void, std::string> make_building_pass(BuildingPass& p, std::uint32_t samples, gpu::GLuint_t atlas_sampler) {
    auto module = shaders::module_text("buildings");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    auto prog = scene_program("buildings", text, "vs", "fs", samples);
    if (!prog) return std::unexpected(prog.error());
    p.pipeline.label = "build";
    p.pipeline.program = std::move(*prog);
    p.pipeline.depth = gpu::DepthTest::GreaterEqual;
    p.pipeline.depth_write = true;
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    auto attr = [&](GLuint loc, GLint n, GLenum type, bool norm, GLuint off) {
        glEnableVertexArrayAttrib(vao, loc);
        glVertexArrayAttribFormat(vao, loc, n, type, norm ? GL_TRUE : GL_FALSE, off);
        glVertexArrayAttribBinding(vao, loc, 0);
    };
    attr(0, 3, GL_FLOAT, false, 0);
    attr(1, 3, GL_FLOAT, false, 12);
    attr(2, 2, GL_FLOAT, false, 24);
    attr(3, 4, GL_UNSIGNED_BYTE, true, 32);
    glEnableVertexArrayAttrib(vao, 4);
    glVertexArrayAttribIFormat(vao, 4, 4, GL_UNSIGNED_BYTE, 36);
    glVertexArrayAttribBinding(vao, 4, 0);
    gpu::label(GL_VERTEX_ARRAY, vao, "BuildingVertex");
    p.layout = gpu::Handle(vao, [](GLuint v) { glDeleteVertexArrays(1, &v); });
    p.uniforms = gpu::make_buffer("builds", max_building_draws * slot);
    p.atlas_sampler = atlas_sampler;
    return {};
}

std::expected<std::shared_ptr<const BuildingGpu>, std::string> make_building_gpu(const BuildingPass& p,
                                                                                 const buildings::BuildingTile& t,
                                                                                 std::int32_t max_side) {
    if (auto ok = gpu::check_indices(t.indices, t.vertices.size()); !ok) return std::unexpected(ok.error());
    auto g = std::make_shared<BuildingGpu>();
    const std::uint8_t placeholder[64] = {};
    g->vertices = t.vertices.empty() ? gpu::make_buffer("building vertices", 64, placeholder)
                                     : gpu::make_buffer("building vertices", t.vertices.size() * 40, bytes_of(t.vertices));
    g->indices = t.indices.empty() ? gpu::make_buffer("building indices", 64, placeholder)
                                   : gpu::make_buffer("building indices", t.indices.size() * 4, bytes_of(t.indices));
    std::vector<std::span<const std::uint8_t>> levels;
    for (const auto& l : t.atlas) levels.emplace_back(l);
    auto atlas = gpu::texture_with_data("atlas", t.atlas_size, gpu::Format::Rgba8Srgb, levels, max_side);
    if (!atlas) return std::unexpected(atlas.error());
    g->atlas = std::move(*atlas);
    gpu::BindEntry e;
    e.binding = 1;
    e.object = g->atlas.id();
    e.sampler = p.atlas_sampler;
    g->group = {"build", 1, {e}};
    g->base_count = t.base_building_end;
    g->middle_start = t.middle_start;
    g->middle_count = t.finest_start - t.middle_start;
    g->finest_start = t.finest_start;
    g->finest_count = t.far_start - t.finest_start;
    g->far_start = t.far_start;
    g->far_count = static_cast<std::uint32_t>(t.indices.size()) - t.far_start;
    g->far_tall_count = t.far_tall_end - t.far_start;
    g->always_start = t.base_building_end;
    g->always_count = t.middle_start - t.base_building_end;
    g->source = &t;
    return g;
}

void draw_buildings(BuildingPass& p, std::span<const BuildingDraw> draws) {
    const std::size_t n = std::min(draws.size(), max_building_draws);
    if (n == 0) return;
    std::vector<std::uint8_t> staging((n - 1) * slot + sizeof(BTile), 0);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(staging.data() + i * slot, &draws[i].u, sizeof(BTile));
    (void)gpu::write_buffer(p.uniforms, 0, staging);
    gpu::use(p.pipeline);
    for (std::size_t i = 0; i < n; ++i) {
        const BuildingDraw& d = draws[i];
        if (!d.mesh) continue;
        gpu::bind(d.mesh->group);
        gpu::bind_uniform(1, 0, p.uniforms.id(), i * slot, sizeof(BTile));
        gpu::set_mesh_buffers(p.layout, d.mesh->vertices.id(), 40, d.mesh->indices.id());
        if (d.levels & draw_base) gpu::draw_indexed(0, d.mesh->base_count);
        if (d.levels && d.mesh->always_count > 0) gpu::draw_indexed(d.mesh->always_start, d.mesh->always_count);
        if (d.levels & draw_middle) gpu::draw_indexed(d.mesh->middle_start, d.mesh->middle_count);
        if (d.levels & draw_finest) gpu::draw_indexed(d.mesh->finest_start, d.mesh->finest_count);
        if (d.levels & draw_far) gpu::draw_indexed(d.mesh->far_start, d.mesh->far_count);
        else if (d.levels & draw_far_tall) gpu::draw_indexed(d.mesh->far_start, d.mesh->far_tall_count);
    }
    glBindVertexArray(0);
}

}  // namespace vz::render
