#pragma once
// Building tiles on the GPU: one vertex and index buffer and a roof atlas per loaded tile, drawn
// into the G-buffer with the facade and roof shading, their level of detail chosen per tile.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <expected>
#include <unordered_map>
#include <vector>

#include "buildings/chunks.h"
#include "buildings/mesh.h"
#include "gpu/gpu.h"
#include "render/shadows.h"
#include "render/globals.h"
#include "scenery/tile_id.h"

namespace vz::buildings { struct BuildingTile; }

namespace vz::render {

inline constexpr std::size_t max_building_draws = 512;

// The chunks of a tile's index list (buildings/chunks.h): the draws leave out the chunks that
// cannot reach the view or the cascade they draw into. The G-buffer draws each look with a
// program of its own, compiled without the others' code: a software rasteriser runs every
// branch of a program under a mask, whichever a fragment takes.
using buildings::BuildingChunk;
using buildings::building_chunks;
using buildings::building_look;
using buildings::chunk_reach;
using buildings::chunk_triangles;
using buildings::building_looks;
using buildings::group_by_look;
using buildings::GroupedIndices;
// The program of the walls whose every point lies beyond their windows' close-up (after the
// program of all looks at `building_looks`).
inline constexpr std::uint8_t building_far_walls = building_looks + 1;

struct BuildingGpu {
    gpu::Buffer vertices, indices;
    gpu::Texture atlas;
    gpu::BindGroup group;
    // Index runs: the full geometry, the middle and finest dressing, the far proxies.
    std::uint32_t base_count = 0, middle_start = 0, middle_count = 0, finest_start = 0, finest_count = 0,
                  far_start = 0, far_count = 0, far_tall_count = 0;
    // Bridge decks and piers: drawn at every level, after the buildings' full geometry.
    std::uint32_t always_start = 0, always_count = 0;
    // Per list (full, middle, finest, far): the ends of the 150 m, 100 m and 65 m height
    // classes, then the list's end; all zero when the tile has no classes.
    std::array<std::uint32_t, 16> class_ends{};
    const void* source = nullptr;  // the tile it was made from
    std::vector<BuildingChunk> chunks;  // over the whole index list; none: drawn by whole lists
    // The GPU's index list holds each section's triangles (between two of `list_breaks`)
    // grouped by look, each look's in the tile's order: the runs moved (buildings::MovedRun), by
    // the first; none when nothing moved. `grouped` is the GPU's list until it is written, for a
    // tile whose worker did not group it (the worker's grouped list goes up from the tile).
    std::vector<buildings::MovedRun> moved;
    std::vector<std::uint32_t> grouped;
};
// Where the tile's index range [first, first + count) lies in the GPU's list: one or more ranges
// {first, count}, appended to `out`.
void grouped_ranges(const BuildingGpu& g, std::uint32_t first, std::uint32_t count,
                    std::vector<std::array<std::uint32_t, 2>>& out);

// Where a tile's draws begin and end: the lists, the bridges, the tall far versions and the
// height classes, sorted, once each.
std::vector<std::uint32_t> list_breaks(const BuildingGpu& g, std::uint32_t index_count);

// A range of a tile's index list to draw.
struct IndexPiece {
    std::uint32_t first = 0, count = 0;
    std::uint8_t look = 0;  // its chunks' look, where the pieces are kept apart by look
    bool operator==(const IndexPiece&) const = default;
};
// The pieces of [first, first + count) whose chunks may reach inside `planes` (the side
// planes of a camera-relative projection, as side_planes gives them) with the tile's origin at
// `offset` from the camera, neighbouring chunks joined (`by_look`: only those of one look, the
// piece taking it); the whole range for a tile without chunks (of every look:
// `building_looks`). Appended to `out`.
void visible_pieces(const BuildingGpu& g, std::uint32_t first, std::uint32_t count, const Vec4& offset,
                    const std::array<Vec4, 4>& planes, std::vector<IndexPiece>& out, bool by_look = false);

// The per-tile record of the shader's `BTile`: origin minus camera, roof atlas mapping, fades.
struct BTile {
    std::array<float, 4> offset{}, ax{}, ay{}, lod{1, 1, 1, 0};
};

// The lists of one tile to draw this frame.
// Far off only the proxies of the tall buildings (12 m and more) are drawn.
enum BuildingLevels : std::uint8_t { draw_base = 1, draw_middle = 2, draw_finest = 4, draw_far = 8, draw_far_tall = 16 };

struct BuildingDraw {
    std::shared_ptr<const BuildingGpu> mesh;
    BTile u;
    std::uint8_t levels = draw_base;
    std::uint8_t cascades = 0;  // bit k: casts into sun cascade k
    bool in_view = true;        // drawn into the G-buffer (else it only casts)
    float radius = 0;           // bounding radius of the tile (m)
    // Of the height classes (tallest first), how many draw their middle and their finest
    // dressing without dissolve: faded in and wholly inside the range where nothing fades.
    std::uint8_t steady_middle = 0, steady_finest = 0;
};

// Marks the steady dressing of a tile whose farthest point is `farthest` m from the camera.
void mark_steady(BuildingDraw& b, double farthest, float city_detail);

// One indexed run of a tile's G-buffer draw: its index range, the level code the shader is
// told, and whether nothing can dissolve it this frame (drawn first, with no discard).
struct BuildingRun {
    std::uint32_t first = 0, count = 0, code = 0;
    bool steady = false;
};
// The runs of a tile in the G-buffer; `clear`: the tile stands clear of the photorealistic
// zone, so no pixel of it gives way to the mesh.
std::vector<BuildingRun> building_runs(const BuildingGpu& g, const BuildingDraw& d, bool clear);

struct Globals;
// The tile stands clear of the photorealistic zone (or none is open).
bool clear_of_photo_zone(const BuildingDraw& d, const Globals& g);

// The lists of a tile seen from `nearest` to `farthest` m (the camera's distances to the
// tile's nearest and farthest points), its largest height-class multiple and the city-detail
// factor. Where the tile spans the hand-over both the full geometry and the far versions are
// listed and every building dissolves between them by its own distance.
std::uint8_t building_levels(double nearest, double farthest, float lod_scale, float city_detail);
// The sun cascades a tile of that nearest distance reaches (bit k for cascade k).
std::uint8_t building_cascades(double nearest);
// Level codes of the draws: low 3 bits the level, above them 4 x the height-class multiple.
enum BuildingLevelCode : std::uint32_t { code_every = 0, code_middle = 1, code_finest = 2, code_full_out = 3, code_far_in = 4 };

struct BuildingPass {
    // By look, then for every look at once (the lists of a tile without chunks), then the far
    // walls: with the zone test and the dissolve, and ("whole") with no discard, made only where
    // that lets the depth test run before shading (`whole_programs`).
    std::array<gpu::Pipeline, building_far_walls + 1> pipeline, whole;
    gpu::Pipeline shadow;
    gpu::Handle layout;  // BuildingVertex
    gpu::Buffer uniforms;
    gpu::GLuint_t atlas_sampler = 0;
    std::unordered_map<TileId, std::shared_ptr<const BuildingGpu>> uploaded;
};

// `whole_programs`: the steady runs get programs of their own without discard. A software
// rasteriser gains nothing by them (the near bound's writes test depth after shading in every
// program of the G-buffer there), and each program it draws holds megabytes of compiled form:
// there the steady runs are drawn with the others' programs, which discard nothing of them.
std::expected<void, std::string> make_building_pass(BuildingPass& p, std::uint32_t samples, gpu::GLuint_t atlas_sampler,
                                                    bool whole_programs = true);
// The tile's GPU side with its roof atlas uploaded and its buffers deferred (`gpu::deferred_buffer`):
// the intake makes and writes them. Refused when an index names no vertex or the atlas's levels
// are mis-sized. With `atlas_later` the atlas is left to be made by the caller (`make_atlas`)
// before the tile is drawn.
std::expected<std::shared_ptr<BuildingGpu>, std::string> make_building_gpu(const BuildingPass& p,
                                                                           const buildings::BuildingTile& t,
                                                                           std::int32_t max_side,
                                                                           bool atlas_later = false);
// The roof atlas of a tile from its levels, or why not.
std::expected<gpu::Texture, std::string> make_atlas(std::uint32_t side, std::span<const std::span<const std::uint8_t>> levels,
                                                    std::int32_t max_side);
// Binds a tile's atlas, made later, to its bind group.
void bind_atlas(BuildingGpu& g);
// Writes the frame's tile records (before the shadows, which read them too).
void upload_buildings(BuildingPass& p, std::span<const BuildingDraw> draws);
// Records the draws of the tiles in view into the begun G-buffer pass: first every steady run
// with "build whole", then the others with "build", each look with a program of its own; of
// each run only the chunks that may reach the view.
void draw_buildings(BuildingPass& p, std::span<const BuildingDraw> draws, const Globals& g);
// Records the casters of sun cascade k into its begun pass (groups 0 and 2 bound): close by
// the full geometry with its dressing, farther out the far versions; of each only the chunks
// that reach into the cascade's square (`cascade_matrix`, its light matrix) and whose shadows
// may fall where the view sees (`reach`, as caster_reach gives it for the cascade).
void draw_building_shadows(BuildingPass& p, std::span<const BuildingDraw> draws, std::uint32_t cascade,
                           const Mat4& cascade_matrix, const CasterReach& reach);

}  // namespace vz::render
