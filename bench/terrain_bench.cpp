// The terrain tile build from inputs already on disk and in memory (budget: one build under
// 20 ms on one core), and the worker pool's throughput with 1, 2 and all workers.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <thread>

#include "bench_paths.h"
#include "scenery/pool.h"
#include "scenery/sources.h"
#include "scenery/terrain_tile.h"

namespace {

namespace fs = std::filesystem;
using namespace vz;

// Sources over the Neubrandenburg tiles as the disk cache of an offline client.
std::shared_ptr<sources::Sources> worldbox_sources() {
    fs::path box = bench::shared_data_dir() / "worldbox";
    if (!fs::exists(box / "terrarium")) return nullptr;
    std::random_device rd;
    fs::path cache = fs::temp_directory_path() / ("vz-bench-" + std::to_string(rd()));
    fs::create_directories(cache);
    fs::create_directory_symlink(box / "terrarium", cache / "elev");
    fs::create_directory_symlink(box / "imagery", cache / "img");
    fs::create_directory_symlink(box / "vector", cache / "vec");
    return sources::new_without_maptiles(net::new_client(cache, true), "");
}

void BM_TerrainTileBuild(benchmark::State& st) {
    auto s = worldbox_sources();
    if (!s) return st.SkipWithError("no worldbox data");
    const TileId town{14, 8795, 5294};
    if (auto r = sources::build_terrain_tile(*s, town); !r) return st.SkipWithError(r.error().c_str());
    for (auto _ : st) {
        auto r = sources::build_terrain_tile(*s, town);
        benchmark::DoNotOptimize(r);
    }
    fs::remove_all(s->client->cache_dir);
}
BENCHMARK(BM_TerrainTileBuild)->Unit(benchmark::kMillisecond);

// Tile builds per second of the pool over the 210 zoom-14 tiles of the box (caches warm).
void BM_TerrainPool(benchmark::State& st) {
    auto s = worldbox_sources();
    if (!s) return st.SkipWithError("no worldbox data");
    int workers = static_cast<int>(st.range(0));
    if (workers == 0) workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<TileId> keys;
    for (std::uint32_t y = 5290; y <= 5303; ++y)
        for (std::uint32_t x = 8788; x <= 8802; ++x) keys.push_back({14, x, y});
    auto pool = sources::start_tile_workers(s, workers);
    auto run = [&] {
        for (auto k : keys) sources::push_tile_job(*pool.queue, 0, 0, k);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            sources::TileResult r;
            pool.results.recv_for(r, std::chrono::minutes(1));
        }
    };
    run();  // warm the grids and features
    for (auto _ : st) run();
    st.counters["tiles/s"] = benchmark::Counter(static_cast<double>(keys.size()) * st.iterations(), benchmark::Counter::kIsRate);
    st.counters["workers"] = workers;
    fs::remove_all(s->client->cache_dir);
}
BENCHMARK(BM_TerrainPool)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
