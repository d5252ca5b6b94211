#pragma once
// A tile's index list cut into chunks of nearby triangles, each with the sphere round it. The
// draws leave out the chunks that cannot reach the view or the shadow cascade they draw into.
// The chunks are cut on the scenery worker with the tile, so that taking a tile in on the main
// thread only copies them.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "buildings/mesh.h"

namespace vz::buildings {

struct BuildingTile;

// A stretch of consecutive triangles of a tile's index list and the sphere round them (the
// tile's frame). The builder lays out a tile feature by feature, neighbours mostly together, so
// a chunk holds a few buildings of a block. A tile is a kilometre and more across, and at most
// a part of it is ever in view.
struct BuildingChunk {
    std::array<float, 4> sphere{};
    std::uint32_t first = 0, count = 0;  // indices
    std::uint8_t look = 0;               // of all its triangles (`building_look`)
};
// How a triangle is shaded, by the surface class of its vertices: 0 walls, 1 flat roofs,
// 2 fittings and lamps, 3 pitched roofs, 4 bridge decks.
std::uint8_t building_look(const BuildingVertex& v);
// At most `chunk_triangles` each, all of one look; a new chunk starts before one would pass
// `chunk_reach` (m) from its box's middle to a corner, where the look changes, and at every
// break (sorted index positions: the lists' and the height classes' ends), so that each list
// the draws ask for is whole chunks.
inline constexpr std::uint32_t chunk_triangles = 256;
inline constexpr float chunk_reach = 30.0f;
std::vector<BuildingChunk> building_chunks(std::span<const BuildingVertex> vertices, std::span<const std::uint32_t> indices,
                                           std::span<const std::uint32_t> breaks);
// Where a tile's draws begin and end, sorted, once each: the full geometry, the bridges, the
// middle and finest dressing, the far proxies with their tall ones, and the height classes.
std::vector<std::uint32_t> tile_breaks(const BuildingTile& t);
// How many looks there are (`building_look`'s values).
inline constexpr std::uint8_t building_looks = 5;
// A run of triangles that grouping moved: {first in the tile's list, first in the grouped list,
// count}.
using MovedRun = std::array<std::uint32_t, 3>;
// The tile's index list with each section's triangles (between two breaks) grouped by look
// (`building_look` of each triangle's first vertex, in look order, each look's in the tile's
// order), and the runs moved, by their first; none moved: `moved` is empty.
struct GroupedIndices {
    std::vector<std::uint32_t> indices;
    std::vector<MovedRun> moved;
};
GroupedIndices group_by_look(std::span<const BuildingVertex> vertices, std::span<const std::uint32_t> indices,
                             std::span<const std::uint32_t> breaks);
// A built tile's indices grouped by look, and its chunks over them: `t.chunks`, `t.moved` and,
// when anything moved, `t.gpu_indices`, the list the GPU gets in place of `t.indices`.
void group_and_cut(BuildingTile& t);

}  // namespace vz::buildings
