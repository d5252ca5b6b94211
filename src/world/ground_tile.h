#pragma once
// The terrain job that the scenery workers run for a terrain tile key.
#include <expected>
#include <memory>
#include <string>

#include "scenery/terrain_tile.h"

namespace vz::sources { struct Sources; }

namespace vz::world {

// The tile's imagery (its failure fails the job), heights from the elevation grid (0 without
// one) and water from the map's water areas (else where the ground lies below -1 m).
std::expected<std::shared_ptr<sources::TerrainTile>, std::string> build_ground_tile(sources::Sources& s, TileId id);

}  // namespace vz::world
