// Frames while the worldbox town's building tiles arrive: the nine tiles around the town centre
// finish on the workers in the same moment and come back together, and the frames that follow
// take them in and copy them to the GPU in slices. Per frame, the streaming step with its intake
// and its copies, waited for on the GPU so that the copies are counted; the figures are the
// slowest frame (of all runs, and the median of each run's slowest), the most bytes a frame handed over, the mean over the frames until every tile is in, and how many frames that took.
// A second run takes the same tiles in whole, four a frame, as the intake did before its budgets.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <optional>
#include <vector>

#include <epoxy/gl.h>

#include "town_tiles.h"
#include "buildings/tile.h"
#include "gl_window.h"
#include "main/frame/world_frame.h"
#include "render/render.h"
#include "render/view.h"
#include "scenery/features.h"
#include "world/world.h"
#include "../tests/building_uploads.h"

namespace {

using namespace vz;

// The bytes a tile hands the GPU: its meshes, streets, trees and roof atlas.
double tile_mib(const buildings::BuildingTile& t) {
    double b = t.vertices.size() * 40.0 + t.indices.size() * 4.0 + t.roads.vertices.size() * 32.0 +
               t.roads.indices.size() * 4.0 + t.trees.trees.size() * 36.0;
    for (const auto& level : t.atlas) b += static_cast<double>(level.size());
    return b / (1024.0 * 1024.0);
}

// The renderer's side of the intake, counting what it is handed.
class CountedUploads final : public world::TileUploads {
public:
    explicit CountedUploads(world::TileUploads& to) : to_(to) {}
    void create(TileId key, const buildings::BuildingTile& t, std::shared_ptr<const void> owner) override {
        for (const auto& level : t.atlas) bytes += level.size();
        to_.create(key, t, std::move(owner));
    }
    void write(TileId key, world::TileBuffer b, std::uint64_t offset, std::uint64_t size,
               std::span<const std::uint8_t> data, std::shared_ptr<const void> owner) override {
        bytes += data.size();
        to_.write(key, b, offset, size, data, std::move(owner));
    }
    bool copying(TileId key) override { return to_.copying(key); }
    std::uint64_t bytes = 0;

private:
    world::TileUploads& to_;
};

// The nine tiles around the town centre, built side by side (the set-up is not measured).
struct Town {
    std::vector<TileId> keys;
    std::vector<std::shared_ptr<buildings::BuildingTile>> tiles;
    double mib = 0, largest = 0;
};
std::optional<Town> town() {
    const TileId centre{14, 8795, 5294};
    Town t;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            t.keys.push_back({14, static_cast<std::uint32_t>(static_cast<int>(centre.x) + dx),
                              static_cast<std::uint32_t>(static_cast<int>(centre.y) + dy)});
    std::vector<std::future<std::shared_ptr<buildings::BuildingTile>>> jobs;
    for (const TileId key : t.keys) jobs.push_back(std::async(std::launch::async, bench::town_tile, key));
    for (auto& j : jobs) {
        auto tile = j.get();
        if (!tile) return std::nullopt;
        t.mib += tile_mib(*tile);
        t.largest = std::max(t.largest, tile_mib(*tile));
        t.tiles.push_back(std::move(tile));
    }
    return t;
}

constexpr double lat = 53.556, lon = 13.245, above = 300;

struct Frames {
    double slowest = 0, total = 0, most_mib = 0;
    double run_slowest = 0;             // the longest frame of the run going on
    std::vector<double> runs_slowest;   // of each run counted: the middle one is steadier on a busy machine
    std::size_t frames = 0, runs = 0;
    bool warm = false;  // the first run, with the renderer's first allocations, is not counted
    void add(double ms, double mib) {
        if (!warm) return;
        slowest = std::max(slowest, ms);
        run_slowest = std::max(run_slowest, ms);
        most_mib = std::max(most_mib, mib);
        total += ms;
        ++frames;
    }
    void report(benchmark::State& st, const Town& t) const {
        st.counters["tiles"] = static_cast<double>(t.keys.size());
        st.counters["tiles_MiB"] = t.mib;
        st.counters["largest_tile_MiB"] = t.largest;
        st.counters["frame_max_ms"] = slowest;
        std::vector<double> m = runs_slowest;
        std::nth_element(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(m.size() / 2), m.end());
        st.counters["run_max_median_ms"] = m.empty() ? 0.0 : m[m.size() / 2];
        st.counters["frame_max_MiB"] = most_mib;
        st.counters["frame_mean_ms"] = total / static_cast<double>(std::max<std::size_t>(frames, 1));
        st.counters["frames_to_load"] = static_cast<double>(frames) / static_cast<double>(std::max<std::size_t>(runs, 1));
    }
    void end_run() {
        if (warm) runs_slowest.push_back(run_slowest);
        run_slowest = 0;
        runs += warm ? 1 : 0;
        warm = true;
    }
};

using Clock = std::chrono::steady_clock;

void BM_TownTilesArrive(benchmark::State& st) {
    const auto t = town();
    if (!t) return st.SkipWithError("the worldbox data set is missing");
    const auto& keys = t->keys;
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) return st.SkipWithError(r.error().c_str());
    const render::CameraView cam = render::camera_at(lat, lon, above, 90, -10);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    const world::Frustum planes = main::view_planes(cam, 16.0 / 9.0);

    Frames frames;
    CountedUploads gpu(render::building_uploads(**r));
    for (auto _ : st) {
        auto [tx, rx] = Channel<sources::TileResult>::make();
        sources::TilePool pool;
        pool.results = std::move(rx);
        world::World w = world::new_world(std::move(pool), 17);
        w.airfields_enabled = false;
        // Asked for, and all finished at once.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            w.buildings[keys[i]] = nullptr;
            ++w.in_flight;
            (void)tx.send(sources::BuildingResult{keys[i], t->tiles[i]});
        }
        for (int f = 0; f < 600; ++f) {
            const auto t0 = Clock::now();
            gpu.bytes = 0;
            world::update_streaming(w, eye, planes, &gpu);
            glFinish();
            frames.add(std::chrono::duration<double, std::milli>(Clock::now() - t0).count(),
                       static_cast<double>(gpu.bytes) / (1024.0 * 1024.0));
            const bool all = std::all_of(keys.begin(), keys.end(), [&](TileId k) { return w.buildings.at(k) != nullptr; });
            if (all) break;
        }
        render::drop_building_tiles(**r, [](TileId) { return false; });
        frames.end_run();
    }
    frames.report(st, *t);
}
BENCHMARK(BM_TownTilesArrive)->Unit(benchmark::kMillisecond)->Iterations(7);

// The same tiles taken in the way the intake did before it had budgets: up to four whole tiles
// a frame, each copied to the GPU at once. Only the copies are timed (no streaming step).
void BM_TownTilesArriveWhole(benchmark::State& st) {
    const auto t = town();
    if (!t) return st.SkipWithError("the worldbox data set is missing");
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) return st.SkipWithError(r.error().c_str());
    constexpr std::size_t per_frame = 4;
    Frames frames;
    for (auto _ : st) {
        std::vector<std::pair<TileId, const buildings::BuildingTile*>> current;
        while (current.size() < t->keys.size()) {
            const auto t0 = Clock::now();
            double mib = 0;
            for (std::size_t k = 0; k < per_frame && current.size() < t->keys.size(); ++k) {
                const std::size_t i = current.size();
                current.emplace_back(t->keys[i], t->tiles[i].get());
                mib += tile_mib(*t->tiles[i]);
            }
            vz::test::take_in_building_tiles(**r, current);
            glFinish();
            frames.add(std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), mib);
        }
        vz::test::take_in_building_tiles(**r, {});
        glFinish();
        frames.end_run();
    }
    frames.report(st, *t);
}
BENCHMARK(BM_TownTilesArriveWhole)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
