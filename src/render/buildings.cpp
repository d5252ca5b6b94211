#include "render/buildings.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string_view>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "buildings/tile.h"
#include "render/globals.h"
#include "render/meshes.h"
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

// Hands `f` the runs of list l at `level`, one per height class; the first `steady` classes
// (all four for a tile without classes) are marked steady; nothing past `limit`.
template <class F>
void each_run(const BuildingGpu& g, int l, std::uint32_t level, int steady, std::uint32_t limit, F&& f) {
    const std::uint32_t starts[4] = {0, g.middle_start, g.finest_start, g.far_start};
    const std::uint32_t ends[4] = {g.base_count, g.middle_start + g.middle_count, g.finest_start + g.finest_count,
                                   g.far_start + g.far_count};
    const bool classed = g.class_ends[15] != 0 || g.class_ends[3] != 0;
    std::uint32_t from = starts[l];
    for (int k = 0; k < 4; ++k) {
        std::uint32_t to = classed ? std::min(std::max(g.class_ends[l * 4 + k], from), ends[l]) : ends[l];
        if (k == 3) to = ends[l];
        const std::uint32_t stop = std::min(to, std::max(limit, from));
        if (stop > from)
            f(BuildingRun{from, stop - from, level | (classed ? class_code[k] : 4u) << 3, classed ? k < steady : steady >= 4});
        from = to;
        if (!classed) break;
    }
}

// Draws the pieces of [first, first + count) that reach inside the planes and, given a cascade's
// reach, whose shadows may fall where the view sees.
void draw_pieces(const BuildingGpu& g, std::uint32_t first, std::uint32_t count, const Vec4& offset,
                 const std::array<Vec4, 4>& planes, std::vector<IndexPiece>& scratch, const CasterReach* reach = nullptr) {
    scratch.clear();
    if (reach && reach->on && !g.chunks.empty() && count > 0) {
        const Mat4 at = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, offset[0], offset[1], offset[2], 1};
        const std::uint32_t end = first + count;
        auto it = std::partition_point(g.chunks.begin(), g.chunks.end(),
                                       [&](const BuildingChunk& c) { return c.first + c.count <= first; });
        for (; it != g.chunks.end() && it->first < end; ++it) {
            const auto& c = it->sphere;
            if (!sphere_in_view(planes, at, c)) continue;
            if (!casts_into_view(*reach, {double(c[0]) + offset[0], double(c[1]) + offset[1], double(c[2]) + offset[2]},
                                 double(c[3]) * 1.001 + 0.01))
                continue;
            const std::uint32_t a = std::max(it->first, first), z = std::min(it->first + it->count, end);
            if (!scratch.empty() && scratch.back().first + scratch.back().count == a) scratch.back().count += z - a;
            else scratch.push_back({a, z - a, 0});
        }
    } else {
        visible_pieces(g, first, count, offset, planes, scratch);
    }
    for (const IndexPiece& q : scratch) gpu::draw_indexed(q.first, q.count);
}

// Draws list l (0 full, 1 middle, 2 finest, 3 far) of a tile at `level`, one draw per height
// class so that each dissolves at its own distance (told to `prog`; 0 for the shadow program,
// which has no levels); nothing past `limit`; only what reaches inside the planes.
void draw_list(const BuildingGpu& g, int l, std::uint32_t level, gpu::GLuint_t prog, const Vec4& offset,
               const std::array<Vec4, 4>& planes, std::vector<IndexPiece>& scratch, std::uint32_t limit = ~0u,
               const CasterReach* reach = nullptr) {
    each_run(g, l, level, 0, limit, [&](const BuildingRun& r) {
        if (prog != 0) glProgramUniform1ui(prog, 0, r.code);
        draw_pieces(g, r.first, r.count, offset, planes, scratch, reach);
    });
}

// The runs of list l at `level` as draw_list draws them, the first `steady` classes marked.
void list_runs(const BuildingGpu& g, int l, std::uint32_t level, int steady, std::vector<BuildingRun>& out,
               std::uint32_t limit = ~0u) {
    each_run(g, l, level, steady, limit, [&](const BuildingRun& r) { out.push_back(r); });
}

// Bridge decks and piers, between the buildings' full geometry and the middle list: at every
// level, with no height class.
void draw_always(const BuildingGpu& g, gpu::GLuint_t prog, const Vec4& offset, const std::array<Vec4, 4>& planes,
                 std::vector<IndexPiece>& scratch, const CasterReach* reach = nullptr) {
    if (g.always_count == 0) return;
    if (prog != 0) glProgramUniform1ui(prog, 0, code_every | 4u << 3);
    draw_pieces(g, g.always_start, g.always_count, offset, planes, scratch, reach);
}

// 4 x the distance multiples of the height classes, tallest first, as the shader scales them.
constexpr double class_multiple[4] = {3.0, 2.0, 1.5, 1.0};
// Where the middle and the finest dressing begin to fade (m, before the multiples).
constexpr double middle_steady = far0, finest_steady = 0.6 * finest_end;

void bind_tile(const BuildingPass& p, const BuildingGpu& g, std::size_t i) {
    gpu::bind(g.group);
    gpu::bind_uniform(1, 0, p.uniforms.id(), i * slot, sizeof(BTile));
    gpu::set_mesh_buffers(p.layout, g.vertices.id(), sizeof(buildings::BuildingVertex), g.indices.id());
}
}  // namespace

void grouped_ranges(const BuildingGpu& g, std::uint32_t first, std::uint32_t count,
                    std::vector<std::array<std::uint32_t, 2>>& out) {
    if (count == 0) return;
    const std::uint64_t end = std::uint64_t{first} + count;
    // What no run covers stays where it was.
    std::uint64_t at = first;
    auto keep = [&](std::uint64_t a, std::uint64_t z) {
        if (z > a) out.push_back({static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(z - a)});
    };
    auto it = std::partition_point(g.moved.begin(), g.moved.end(),
                                   [&](const auto& m) { return std::uint64_t{m[0]} + m[2] <= first; });
    for (; it != g.moved.end() && (*it)[0] < end; ++it) {
        const std::uint64_t a = std::max<std::uint64_t>((*it)[0], first), z = std::min<std::uint64_t>(std::uint64_t{(*it)[0]} + (*it)[2], end);
        keep(at, a);
        keep(a - (*it)[0] + (*it)[1], z - (*it)[0] + (*it)[1]);
        at = z;
    }
    keep(at, end);
}

std::vector<std::uint32_t> list_breaks(const BuildingGpu& g, std::uint32_t index_count) {
    std::vector<std::uint32_t> b = {0,
                                    g.base_count,
                                    g.always_start,
                                    g.always_start + g.always_count,
                                    g.middle_start,
                                    g.middle_start + g.middle_count,
                                    g.finest_start,
                                    g.finest_start + g.finest_count,
                                    g.far_start,
                                    g.far_start + g.far_tall_count,
                                    g.far_start + g.far_count,
                                    index_count};
    b.insert(b.end(), g.class_ends.begin(), g.class_ends.end());
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

void visible_pieces(const BuildingGpu& g, std::uint32_t first, std::uint32_t count, const Vec4& offset,
                    const std::array<Vec4, 4>& planes, std::vector<IndexPiece>& out, bool by_look) {
    if (count == 0) return;
    const std::uint32_t end = first + count;
    if (g.chunks.empty()) {
        out.push_back({first, count, by_look ? building_looks : std::uint8_t{0}});
        return;
    }
    const Mat4 at = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, offset[0], offset[1], offset[2], 1};
    // The first chunk that ends after `first`.
    auto it = std::partition_point(g.chunks.begin(), g.chunks.end(),
                                   [&](const BuildingChunk& c) { return c.first + c.count <= first; });
    const std::size_t before = out.size();
    for (; it != g.chunks.end() && it->first < end; ++it) {
        if (!sphere_in_view(planes, at, it->sphere)) continue;
        // Clipped to the range, should a range not fall on the chunks' ends.
        const std::uint32_t a = std::max(it->first, first), z = std::min(it->first + it->count, end);
        const std::uint8_t look = by_look ? it->look : 0;
        if (out.size() > before && out.back().first + out.back().count == a && out.back().look == look) out.back().count += z - a;
        else out.push_back({a, z - a, look});
    }
}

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

void mark_steady(BuildingDraw& b, double farthest, float city_detail) {
    const double k = city_detail > 0 ? city_detail : 1.0;
    // The classes are tallest first and reach farthest first: the steady ones are a prefix.
    auto classes = [&](double start) {
        std::uint8_t n = 0;
        while (n < 4 && farthest <= start * class_multiple[n] * k) ++n;
        return n;
    };
    const bool shown = b.u.lod[2] >= 1;
    b.steady_middle = shown && b.u.lod[0] >= 1 ? classes(middle_steady) : 0;
    b.steady_finest = shown && b.u.lod[1] >= 1 ? classes(finest_steady) : 0;
}

bool clear_of_photo_zone(const BuildingDraw& d, const Globals& g) {
    if (!(g.photo[0] > 0 && g.photo[2] > 0)) return true;
    const V3 c{g.photo_c[0], g.photo_c[1], g.photo_c[2]}, planet{g.planet[0], g.planet[1], g.planet[2]};
    const V3 up = normalize(c - planet);
    const V3 q = V3{d.u.offset[0], d.u.offset[1], d.u.offset[2]} - c;
    const double across = length(q - up * dot(q, up));
    return across >= double(g.photo[0]) + d.radius + 50;
}

std::vector<BuildingRun> building_runs(const BuildingGpu& g, const BuildingDraw& d, bool clear) {
    std::vector<BuildingRun> out;
    if (!d.levels) return out;
    // Nothing dissolves a tile that has faded in and stands clear of the photorealistic zone,
    // but the levels handing over and the dressing near the end of its range.
    const bool s = clear && d.u.lod[2] >= 1;
    const int all = s ? 4 : 0;
    const bool both = (d.levels & draw_base) && (d.levels & draw_far);
    if (d.levels & draw_base) list_runs(g, 0, both ? code_full_out : code_every, both ? 0 : all, out);
    if (g.always_count > 0) out.push_back({g.always_start, g.always_count, code_every | 4u << 3, s});
    if (d.levels & draw_middle) list_runs(g, 1, code_middle, s ? d.steady_middle : 0, out);
    if (d.levels & draw_finest) list_runs(g, 2, code_finest, s ? d.steady_finest : 0, out);
    if (d.levels & draw_far) list_runs(g, 3, both ? code_far_in : code_every, both ? 0 : all, out);
    else if (d.levels & draw_far_tall) list_runs(g, 3, code_every, all, out, g.far_start + g.far_tall_count);
    return out;
}

std::uint8_t building_cascades(double d) {
    return static_cast<std::uint8_t>((d < 377 ? 1 : 0) | (d < 2175 ? 2 : 0) | (d < 12325 ? 4 : 0));
}

std::expected<void, std::string> make_building_pass(BuildingPass& p, std::uint32_t samples, gpu::GLuint_t atlas_sampler,
                                                    bool whole_programs) {
    auto module = shaders::module_text("buildings");
    if (!module) return std::unexpected(module.error());
    const std::string& text = *module;
    // Each look's programs, with and without the discard of the zone test and the dissolve
    // (without it the hardware tests depth before shading).
    // The far walls' program is the walls' without their windows' close-up.
    for (std::uint8_t k = 0; k <= building_far_walls; ++k) {
        std::string looked = text;
        constexpr std::string_view every = "const uint LOOK = 9u;";
        if (const auto at = looked.find(every); at != std::string::npos && k != building_looks)
            looked.replace(at, every.size(), fmt::format("const uint LOOK = {}u;", k == building_far_walls ? 0 : k));
        constexpr std::string_view plane = "const bool PLANE_SHADOW = true;";
        if (const auto at = looked.find(plane); at != std::string::npos && k != building_looks)
            looked.replace(at, plane.size(), "const bool PLANE_SHADOW = false;");
        constexpr std::string_view near = "const bool CLOSE_UP = true;";
        if (const auto at = looked.find(near); at != std::string::npos && k == building_far_walls)
            looked.replace(at, near.size(), "const bool CLOSE_UP = false;");
        for (const bool whole : {false, true}) {
            if (whole && !whole_programs) continue;
            auto prog = scene_program(whole ? "build whole" : "buildings", looked, "vs", whole ? "fs_whole" : "fs", samples);
            if (!prog) return std::unexpected(prog.error());
            gpu::Pipeline& pipe = whole ? p.whole[k] : p.pipeline[k];
            pipe.label = whole ? "build whole" : "build";
            pipe.program = std::move(*prog);
            pipe.depth = gpu::DepthTest::GreaterEqual;
            pipe.depth_write = true;
        }
    }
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
    using V = buildings::BuildingVertex;
    attr(0, 3, GL_FLOAT, false, offsetof(V, pos));
    // The packed normal: the shader reads its x, y and z as a vec3.
    attr(1, 4, GL_INT_2_10_10_10_REV, true, offsetof(V, nrm));
    attr(2, 2, GL_FLOAT, false, offsetof(V, uv));
    attr(3, 4, GL_UNSIGNED_BYTE, true, offsetof(V, col));
    glEnableVertexArrayAttrib(vao, 4);
    glVertexArrayAttribIFormat(vao, 4, 4, GL_UNSIGNED_BYTE, offsetof(V, sty));
    glVertexArrayAttribBinding(vao, 4, 0);
    gpu::label(GL_VERTEX_ARRAY, vao, "BuildingVertex");
    p.layout = gpu::Handle(vao, [](GLuint v) { glDeleteVertexArrays(1, &v); });
    p.uniforms = gpu::make_buffer("builds", max_building_draws * slot);
    p.atlas_sampler = atlas_sampler;
    return {};
}

std::expected<std::shared_ptr<BuildingGpu>, std::string> make_building_gpu(const BuildingPass& p,
                                                                           const buildings::BuildingTile& t,
                                                                           std::int32_t max_side, bool atlas_later) {
    if (auto ok = gpu::check_indices(t.indices, t.vertices.size()); !ok) return std::unexpected(ok.error());
    auto g = std::make_shared<BuildingGpu>();
    g->vertices = gpu::deferred_buffer("building vertices", t.vertices.size() * sizeof(buildings::BuildingVertex));
    g->indices = gpu::deferred_buffer("building indices", t.indices.size() * 4);
    std::vector<std::span<const std::uint8_t>> levels;
    for (const auto& l : t.atlas) levels.emplace_back(l);
    if (atlas_later) {
        if (auto ok = gpu::check_square_levels(t.atlas_size, 4, levels, max_side); !ok) return std::unexpected(ok.error());
    } else {
        auto atlas = make_atlas(t.atlas_size, levels, max_side);
        if (!atlas) return std::unexpected(atlas.error());
        g->atlas = std::move(*atlas);
    }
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
    // The worker cut the chunks of a tile it built, over its indices grouped by look, and keeps
    // that list for the uploads; a tile made otherwise is grouped and cut here, its list kept with
    // the GPU's record until it is written. Grouped, a look's program draws long runs of a tile in
    // a few calls (a software rasteriser pays for every call); each look keeps its triangles' order.
    if (!t.chunks.empty() || t.indices.empty()) {
        g->chunks = t.chunks;
        g->moved = t.moved;
    } else {
        const std::vector<std::uint32_t> breaks = list_breaks(*g, static_cast<std::uint32_t>(t.indices.size()));
        buildings::GroupedIndices grouped = buildings::group_by_look(t.vertices, t.indices, breaks);
        g->chunks = building_chunks(t.vertices, grouped.indices, breaks);
        if (!grouped.moved.empty()) {
            g->moved = std::move(grouped.moved);
            g->grouped = std::move(grouped.indices);
        }
    }
    return g;
}

std::expected<gpu::Texture, std::string> make_atlas(std::uint32_t side, std::span<const std::span<const std::uint8_t>> levels,
                                                    std::int32_t max_side) {
    return gpu::texture_with_data("atlas", side, gpu::Format::Rgba8Srgb, levels, max_side);
}

void bind_atlas(BuildingGpu& g) {
    for (gpu::BindEntry& e : g.group.entries)
        if (e.binding == 1) e.object = g.atlas.id();
}

void upload_buildings(BuildingPass& p, std::span<const BuildingDraw> draws) {
    const std::size_t n = std::min(draws.size(), max_building_draws);
    if (n == 0) return;
    std::vector<std::uint8_t> staging((n - 1) * slot + sizeof(BTile), 0);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(staging.data() + i * slot, &draws[i].u, sizeof(BTile));
    (void)gpu::write_buffer(p.uniforms, 0, staging);
}

void draw_buildings(BuildingPass& p, std::span<const BuildingDraw> draws, const Globals& globals) {
    const std::size_t n = std::min(draws.size(), max_building_draws);
    if (n == 0) return;
    std::vector<std::vector<BuildingRun>> runs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const BuildingDraw& d = draws[i];
        if (d.mesh && d.in_view) runs[i] = building_runs(*d.mesh, d, clear_of_photo_zone(d, globals));
    }
    const std::array<Vec4, 4> planes = side_planes(globals.view_proj);
    // Where the windows' close-up has faded out (as the shader: 750 m by the city level), with
    // a metre for the rounding of the chunks' spheres.
    const float wall_far = 750.0f * (globals.detail[0] > 0 ? globals.detail[0] : 1.0f) + 1.0f;
    // The chunks that may reach into the aircraft's shadow map take the program of all looks,
    // the only one that looks it up; its lookups reach 2.5 of its texels off the surface.
    const bool plane_shadow = globals.csm[3] > 0 && globals.pshadow[3] > 0;
    const std::array<Vec4, 4> plane_box = side_planes(globals.pshadow_vp);
    const float plane_reach = 2.5f * globals.pshadow[0] + 1.0f;
    // Steady runs first, through the programs without discard, so that the facades they hide
    // are rejected before shading; then whatever may dissolve. Each look with its own program,
    // all tiles' pieces of it together, the roofs first: from above they hide the walls behind.
    // The walls that lie wholly beyond the close-up of their windows take the program without it.
    // Only the program of all looks carries the aircraft's shadow.
    struct Piece {
        std::size_t tile;
        std::uint32_t code, first, count;
        std::uint8_t look;
    };
    std::vector<Piece> list;
    for (const bool steady : {true, false}) {
        list.clear();
        for (std::size_t i = 0; i < n; ++i)
            for (const BuildingRun& r : runs[i]) {
                if (r.steady != steady) continue;
                const BuildingGpu& g = *draws[i].mesh;
                const Vec4& o = draws[i].u.offset;
                if (g.chunks.empty()) {
                    list.push_back({i, r.code, r.first, r.count, building_looks});
                    continue;
                }
                const Mat4 at = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, o[0], o[1], o[2], 1};
                const std::uint32_t end = r.first + r.count;
                auto it = std::partition_point(g.chunks.begin(), g.chunks.end(),
                                               [&](const BuildingChunk& c) { return c.first + c.count <= r.first; });
                const std::size_t before = list.size();
                for (; it != g.chunks.end() && it->first < end; ++it) {
                    if (!sphere_in_view(planes, at, it->sphere)) continue;
                    const std::uint32_t a = std::max(it->first, r.first), z = std::min(it->first + it->count, end);
                    const auto& c = it->sphere;
                    const float dx = c[0] + o[0], dy = c[1] + o[1], dz = c[2] + o[2];
                    const float near = std::sqrt(dx * dx + dy * dy + dz * dz) - c[3] * 1.001f;
                    std::uint8_t look = it->look == 0 && near > wall_far ? building_far_walls : it->look;
                    if (plane_shadow && sphere_in_view(plane_box, at, {c[0], c[1], c[2], c[3] + plane_reach})) look = building_looks;
                    if (list.size() > before && list.back().first + list.back().count == a && list.back().look == look) {
                        list.back().count += z - a;
                    } else {
                        list.push_back({i, r.code, a, z - a, look});
                    }
                }
            }
        for (const std::uint8_t k : {std::uint8_t{1}, std::uint8_t{3}, std::uint8_t{0}, building_far_walls, std::uint8_t{2}, std::uint8_t{4}, building_looks}) {
            const gpu::Pipeline& pipe = steady && p.whole[k].program ? p.whole[k] : p.pipeline[k];
            bool used = false;
            std::size_t bound = n;
            std::uint32_t code = ~0u;
            for (const Piece& s : list) {
                if (s.look != k) continue;
                if (!used) gpu::use(pipe);
                used = true;
                if (s.tile != bound) bind_tile(p, *draws[s.tile].mesh, s.tile);
                bound = s.tile;
                if (s.code != code) glProgramUniform1ui(pipe.id(), 0, s.code);
                code = s.code;
                gpu::draw_indexed(s.first, s.count);
            }
        }
    }
    glBindVertexArray(0);
}

void draw_building_shadows(BuildingPass& p, std::span<const BuildingDraw> draws, std::uint32_t cascade,
                           const Mat4& cascade_matrix, const CasterReach& reach) {
    const std::size_t n = std::min(draws.size(), max_building_draws);
    if (n == 0 || cascade > 2) return;
    const gpu::GLuint_t prog = 0;
    // Nothing outside the cascade's square lands in its map, whatever its depth.
    const std::array<Vec4, 4> planes = side_planes(cascade_matrix);
    std::vector<IndexPiece> scratch;
    bool used = false;
    for (std::size_t i = 0; i < n; ++i) {
        const BuildingDraw& d = draws[i];
        if (!d.mesh || !(d.cascades >> cascade & 1)) continue;
        const Vec4& at = d.u.offset;
        if (d.radius > 0 && !casts_into_view(reach, {at[0], at[1], at[2]}, d.radius)) continue;
        if (!used) gpu::use(p.shadow);
        used = true;
        const BuildingGpu& g = *d.mesh;
        bind_tile(p, g, i);
        const bool has_far = d.levels & (draw_far | draw_far_tall);
        // The nearest cascade takes the full geometry and its dressing; the wider ones the far
        // versions where the tile has them listed, which their coarser texels cannot tell apart.
        const bool full = cascade == 0 ? (d.levels & draw_base) || !has_far : !has_far;
        const CasterReach* r = &reach;
        if (full) {
            draw_list(g, 0, code_every, prog, at, planes, scratch, ~0u, r);
            if (cascade == 0) draw_always(g, prog, at, planes, scratch, r);
            if (cascade == 0 && (d.levels & draw_middle)) draw_list(g, 1, code_every, prog, at, planes, scratch, ~0u, r);
            if (cascade == 0 && (d.levels & draw_finest)) draw_list(g, 2, code_every, prog, at, planes, scratch, ~0u, r);
        } else if (d.levels & draw_far) {
            draw_list(g, 3, code_every, prog, at, planes, scratch, ~0u, r);
        } else {
            draw_list(g, 3, code_every, prog, at, planes, scratch, g.far_start + g.far_tall_count, r);
        }
    }
    glBindVertexArray(0);
}

}  // namespace vz::render
