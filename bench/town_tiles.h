#pragma once
// The worldbox town's building tiles, built as the scenery workers build them, for the benches
// that feed the World and the renderer with them.
#include <memory>

#include "buildings/tile.h"
#include "scenery/tile_id.h"

namespace vz::bench {
// The building tile made from the region's zoom-14 vector tile `key` (null where it is absent).
std::shared_ptr<buildings::BuildingTile> town_tile(TileId key);
}  // namespace vz::bench
