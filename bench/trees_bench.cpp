// Tree placement of one wooded zoom-14 worldbox tile (north-west of the town, 34 woods) on
// one core: class and keep-out masks, the density map, the tree and undergrowth grids, the
// limits, sorting and grouping. No buildings or roads are masked, so every admissible
// candidate of the wood is examined.
#include <fstream>
#include <iterator>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "buildings/frame.h"
#include "mvt/mvt.h"
#include "scenery/features.h"
#include "trees/placement.h"

namespace {

using namespace vz;

void BM_TreePlacementWoodedTile(benchmark::State& state) {
    const TileId key{14, 8794, 5293};
    std::ifstream in(bench::shared_data_dir() / "worldbox/vector/14/8794/5293.pbf", std::ios::binary);
    if (!in) {
        state.SkipWithError("the worldbox data set is missing");
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = mvt::decode_tile(bytes, sources::feature_layers);
    const sources::TileFeatures f = sources::reduce_features(decoded, key, nullptr);
    const buildings::TileFrame frame = buildings::make_frame(key, f.extent, nullptr, std::vector<std::uint8_t>(512 * 512 * 4, 110));
    const buildings::DistrictGrid districts{};
    const std::vector<std::uint8_t> none(trees::mask_side * trees::mask_side, 0);
    std::size_t count = 0, plants = 0;
    for (auto _ : state) {
        trees::TreePlacement p = trees::place_trees(frame, f, districts, none, none);
        count = p.trees.size();
        plants = p.undergrowth.size();
        benchmark::DoNotOptimize(p.trees.data());
    }
    state.counters["trees"] = static_cast<double>(count);
    state.counters["plants"] = static_cast<double>(plants);
}
BENCHMARK(BM_TreePlacementWoodedTile)->Unit(benchmark::kMillisecond);

}  // namespace
