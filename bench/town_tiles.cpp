#include "town_tiles.h"

#include <fstream>
#include <iterator>
#include <string>

#include "bench_paths.h"
#include "mvt/mvt.h"
#include "scenery/features.h"

namespace vz::bench {

std::shared_ptr<buildings::BuildingTile> town_tile(TileId key) {
    std::ifstream in(shared_data_dir() / "worldbox/vector/14" / std::to_string(key.x) / (std::to_string(key.y) + ".pbf"),
                     std::ios::binary);
    if (!in) return nullptr;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = mvt::decode_tile(bytes, sources::feature_layers);
    const sources::TileFeatures f = sources::reduce_features(decoded, key, nullptr);
    return std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(key, f, nullptr, {}));
}

}  // namespace vz::bench
