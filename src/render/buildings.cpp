#include "render/buildings.h"

#include <cstring>

#include <epoxy/gl.h>

#include "buildings/tile.h"
#include "render/scene.h"
#include "render/shadows.h"
#include "render/shaders.h"

namespace vz::render {

namespace {
constexpr std::size_t slot = 256;  // uniform buffer offset alignment
// Where the full geometry dissolves into the far versions (as the shader), the margin the
// vertex stage drops a level by, where the dressing ends (m) and beyond which only the tall
// far versions are drawn.
constexpr double far0 = 1000, far1 = 1300, margin = 250, middle_end = 1300, finest_end = 680, low_far_end = 2500;
// 4 x the distance multiples of the height classes (150 m, 100 m, 65 m, lower) in the codes.
constexpr std::uint32_t class_code[4] = {12, 8, 6, 4};

// Draws list l (0 full, 1 middle, 2 finest, 3 far) of a tile at `level`, one draw per height
// class so that each dissolves at its own distance (told to `prog`; 0 for the shadow program,
// which has no levels); nothing past `limit`.
void draw_list(const BuildingGpu& g, int l, std::uint32_t level, gpu::GLuint_t prog, std::uint32_t limit = ~0u) {
    const std::uint32_t starts[4] = {0, g.middle_start, g.finest_start, g.far_start};
    const std::uint32_t ends[4] = {g.base_count, g.middle_start + g.middle_count, g.finest_start + g.finest_count,
                                   g.far_start + g.far_count};
    const bool classed = g.class_ends[15] != 0 || g.class_ends[3] != 0;
    std::uint32_t from = starts[l];
    for (int k = 0; k < 4; ++k) {
        std::uint32_t to = classed ? std::min(std::max(g.class_ends[l * 4 + k], from), ends[l]) : ends[l];
        if (k == 3) to = ends[l];
        const std::uint32_t stop = std::min(to, std::max(limit, from));
        if (stop > from) {
            if (prog != 0) glProgramUniform1ui(prog, 0, level | (classed ? class_code[k] : 4u) << 3);
            gpu::draw_indexed(from, stop - from);
        }
        from = to;
        if (!classed) break;
    }
}

// Bridge decks and piers, between the buildings' full geometry and the middle list: at every
// level, with no height class.
void draw_always(const BuildingGpu& g, gpu::GLuint_t prog) {
    if (g.always_count == 0) return;
    if (prog != 0) glProgramUniform1ui(prog, 0, code_every | 4u << 3);
    gpu::draw_indexed(g.always_start, g.always_count);
}

void bind_tile(const BuildingPass& p, const BuildingGpu& g, std::size_t i) {
    gpu::bind(g.group);
    gpu::bind_uniform(1, 0, p.uniforms.id(), i * slot, sizeof(BTile));
    gpu::set_mesh_buffers(p.layout, g.vertices.id(), 40, g.indices.id());
}
}  // namespace

std::uint8_t building_levels(double nearest, double farthest, float lod_scale, float city_detail) {
    const double k = city_detail > 0 ? city_detail : 1.0;
    const double kt = std::max(lod_scale, 1.0f) * k;
    if (nearest > low_far_end * kt) return draw_far_tall;
    std::uint8_t l = 0;
    // The tallest class keeps its full geometry farthest, the lowest takes its far version first.
    if (nearest < (far1 + margin) * kt) l |= draw_base;
    if (farthest > (far0 - margin) * k) l |= draw_far;
    if (nearest < middle_end * kt) l |= draw_middle;
    if (nearest < finest_end * kt) l |= draw_finest;
    return l;
}

std::uint8_t building_cascades(double d) {
    return static_cast<std::uint8_t>((d < 377 ? 1 : 0) | (d < 2175 ? 2 : 0) | (d < 12325 ? 4 : 0));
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
    auto shadow = scene_program("build shadow", text, "vs_shadow", "", samples);
    if (!shadow) return std::unexpected(shadow.error());
    p.shadow.label = "build shadow";
    p.shadow.program = std::move(*shadow);
    shadow_pipeline_state(p.shadow);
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
    g->class_ends = t.lod_ends;
    g->source = &t;
    return g;
}

void upload_buildings(BuildingPass& p, std::span<const BuildingDraw> draws) {
    const std::size_t n = std::min(draws.size(), max_building_draws);
    if (n == 0) return;
    std::vector<std::uint8_t> staging((n - 1) * slot + sizeof(BTile), 0);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(staging.data() + i * slot, &draws[i].u, sizeof(BTile));
    (void)gpu::write_buffer(p.uniforms, 0, staging);
}

void draw_buildings(BuildingPass& p, std::span<const BuildingDraw> draws) {
    const std::size_t n = std::min(draws.size(), max_building_draws);
    if (n == 0) return;
    gpu::use(p.pipeline);
    const gpu::GLuint_t prog = p.pipeline.id();
    for (std::size_t i = 0; i < n; ++i) {
        const BuildingDraw& d = draws[i];
        if (!d.mesh || !d.in_view) continue;
        const BuildingGpu& g = *d.mesh;
        bind_tile(p, g, i);
        // Where both are listed, the full geometry hands over to the far version pixel by pixel.
        const bool both = (d.levels & draw_base) && (d.levels & draw_far);
        if (d.levels & draw_base) draw_list(g, 0, both ? code_full_out : code_every, prog);
        if (d.levels) draw_always(g, prog);
        if (d.levels & draw_middle) draw_list(g, 1, code_middle, prog);
        if (d.levels & draw_finest) draw_list(g, 2, code_finest, prog);
        if (d.levels & draw_far) draw_list(g, 3, both ? code_far_in : code_every, prog);
        else if (d.levels & draw_far_tall) draw_list(g, 3, code_every, prog, g.far_start + g.far_tall_count);
    }
    glBindVertexArray(0);
}

void draw_building_shadows(BuildingPass& p, std::span<const BuildingDraw> draws, std::uint32_t cascade) {
    const std::size_t n = std::min(draws.size(), max_building_draws);
    if (n == 0 || cascade > 2) return;
    gpu::use(p.shadow);
    const gpu::GLuint_t prog = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const BuildingDraw& d = draws[i];
        if (!d.mesh || !(d.cascades >> cascade & 1)) continue;
        const BuildingGpu& g = *d.mesh;
        bind_tile(p, g, i);
        const bool has_far = d.levels & (draw_far | draw_far_tall);
        // The nearest cascade takes the full geometry and its dressing; the wider ones the far
        // versions where the tile has them listed, which their coarser texels cannot tell apart.
        const bool full = cascade == 0 ? (d.levels & draw_base) || !has_far : !has_far;
        if (full) {
            draw_list(g, 0, code_every, prog);
            if (cascade == 0) draw_always(g, prog);
            if (cascade == 0 && (d.levels & draw_middle)) draw_list(g, 1, code_every, prog);
            if (cascade == 0 && (d.levels & draw_finest)) draw_list(g, 2, code_every, prog);
        } else if (d.levels & draw_far) {
            draw_list(g, 3, code_every, prog);
        } else {
            draw_list(g, 3, code_every, prog, g.far_start + g.far_tall_count);
        }
    }
    glBindVertexArray(0);
}

}  // namespace vz::render
