// One zoom-14 building tile of the worldbox town centre (its densest district, about a
// thousand buildings) built from its decoded features on one core: reconciliation, styles,
// walls, roofs, far proxies and the finishing.
#include <fstream>
#include <iterator>

#include <benchmark/benchmark.h>

#include "bench_paths.h"
#include "buildings/tile.h"
#include "mvt/mvt.h"
#include "scenery/features.h"

namespace {

using namespace vz;

void BM_BuildingTileTownCentre(benchmark::State& state) {
    const TileId key{14, 8795, 5294};
    std::ifstream in(bench::shared_data_dir() / "worldbox/vector/14/8795/5294.pbf", std::ios::binary);
    if (!in) {
        state.SkipWithError("the worldbox data set is missing");
        return;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = mvt::decode_tile(bytes, sources::feature_layers);
    const sources::TileFeatures f = sources::reduce_features(decoded, key, nullptr);
    std::size_t vertices = 0;
    for (auto _ : state) {
        buildings::BuildingTile t = buildings::build_tile_from(key, f, nullptr, {});
        vertices = t.vertices.size();
        benchmark::DoNotOptimize(t.indices.data());
    }
    state.counters["buildings"] = static_cast<double>(f.buildings.size());
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_BuildingTileTownCentre)->Unit(benchmark::kMillisecond);

}  // namespace
