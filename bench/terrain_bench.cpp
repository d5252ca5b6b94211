// The terrain tile build from inputs already on disk and in memory (budget: one build under
// 20 ms on one core), the worker pool's throughput with 1, 2 and all workers, the frame
// step's terrain draw list at 300 live tiles and the GPU upload of one built tile.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <thread>

#include <SDL.h>

#include "bench_paths.h"
#include "core/geo.h"
#include "main/frame/world_frame.h"
#include "render/render.h"
#include "world/world.h"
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

// The draw list of one frame over 300 ready, uploaded tiles (zoom 12..14 around the town).
void BM_TerrainDrawList(benchmark::State& st) {
    auto w = world::new_world(sources::TilePool{}, 17);
    std::unordered_map<TileId, std::shared_ptr<const render::TerrainTileGpu>> gpu;
    const V3 origin = geo::ecef(0.9346, 0.2314, 0);
    for (std::uint32_t i = 0; w.visible_tiles.size() < 300; ++i) {
        TileId k{static_cast<std::uint8_t>(12 + i % 3), 2190 + i % 20, 1320 + i / 20};
        auto e = std::make_unique<world::TerrainEntry>();
        e->origin = origin;
        w.terrain[k] = world::TerrainSlot{world::SlotState::Ready, std::move(e)};
        gpu[k] = std::make_shared<render::TerrainTileGpu>();
        w.visible_tiles.push_back(k);
    }
    const V3 cam = geo::ecef(0.93462, 0.23143, 120);
    main::GpuTileLookup lookup = [&](TileId k) -> std::shared_ptr<const render::TerrainTileGpu> {
        auto it = gpu.find(k);
        return it == gpu.end() ? nullptr : it->second;
    };
    for (auto _ : st) {
        auto f = main::terrain_frame(w, lookup, cam);
        benchmark::DoNotOptimize(f.draws.data());
    }
}
BENCHMARK(BM_TerrainDrawList)->Unit(benchmark::kMicrosecond);

// The light cover of a town of 300 faded-in building tiles.
void BM_TerrainLightCover(benchmark::State& st) {
    std::vector<render::CoverTile> built;
    for (std::uint32_t i = 0; i < 300; ++i) built.push_back({8780 + i % 20, 5285 + i / 20, 1.0f});
    for (auto _ : st) {
        auto c = render::light_cover(built, 8790, 5292);
        benchmark::DoNotOptimize(c.data());
    }
}
BENCHMARK(BM_TerrainLightCover)->Unit(benchmark::kMicrosecond);

// One built zoom-14 tile of the town into GPU tiles (vertex buffer, imagery, mask and lights).
void BM_TerrainTileUpload(benchmark::State& st) {
    auto s = worldbox_sources();
    if (!s) return st.SkipWithError("no worldbox data");
    auto tile = sources::build_terrain_tile(*s, TileId{14, 8795, 5294});
    if (!tile) return st.SkipWithError(tile.error().c_str());
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* win = SDL_CreateWindow("terrain bench", 0, 0, 320, 180, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (win == nullptr) return st.SkipWithError("no offscreen window");
    auto r = render::setup(win, 4, false, false);
    if (!r) return st.SkipWithError(r.error().c_str());
    for (auto _ : st) {
        auto ok = render::upload_terrain_tile(**r, (*tile)->id, **tile);
        if (!ok) return st.SkipWithError(ok.error().c_str());
    }
    st.counters["imagery"] = (*tile)->imagery_size;
    r->reset();
    SDL_DestroyWindow(win);
    fs::remove_all(s->client->cache_dir);
}
BENCHMARK(BM_TerrainTileUpload)->Unit(benchmark::kMillisecond);

}  // namespace
