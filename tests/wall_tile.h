#pragma once
// One facade standing alone in a building tile of its own: the scene of the facade probes and of
// the close-up facade benchmark.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "buildings/frame.h"
#include "buildings/mesh.h"
#include "buildings/tile.h"

namespace vz::test {

// A wall `height` m tall from plan point a to b (metres in the frame), with the facade word
// `style` (seed, facade type, wealth and height bytes), in tile (14, 8795, 5295) at the frame's
// origin, with a plain 4 x 4 roof atlas. Its texture coordinates run in metres along the wall.
inline buildings::BuildingTile wall_tile(const buildings::TileFrame& f, std::array<float, 2> a, std::array<float, 2> b,
                                         float height, std::uint32_t style) {
    using namespace buildings;
    BuildingMesh m;
    const float len = std::hypot(b[0] - a[0], b[1] - a[1]);
    const std::array<Corner, 4> c{Corner{local_to_tile(f, a[0], a[1], 0), {0, 0}}, Corner{local_to_tile(f, b[0], b[1], 0), {len, 0}},
                                  Corner{local_to_tile(f, b[0], b[1], height), {len, height}},
                                  Corner{local_to_tile(f, a[0], a[1], height), {0, height}}};
    add_polygon(m, MeshList::Base, c, pack_rgba(190, 170, 150, class_wall), style);
    BuildingTile tile;
    tile.vertices = m.vertices;
    tile.indices = m.lists[0];
    tile.middle_start = tile.finest_start = tile.far_start = tile.far_tall_end = tile.base_building_end =
        static_cast<std::uint32_t>(tile.indices.size());
    tile.origin = f.origin;
    tile.key = {14, 8795, 5295};
    tile.atlas_size = 4;
    tile.atlas = {std::vector<std::uint8_t>(4 * 4 * 4, 200)};
    return tile;
}

}  // namespace vz::test
