// Ten minutes of flight across the worldbox region and back with the program's own scenery
// jobs (terrain, buildings with roads and trees, airfields) on its 14 workers: how far the
// resident memory and the World's tile counts grow, and what the streaming step costs on the
// main thread. The tiles come from the data set's folders through an offline disk cache, so the
// workers build as fast as the machine lets them and nothing waits on a network.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "bench_paths.h"
#include "worldbox_cache.h"
#include "buildings/tile.h"
#include "core/heap.h"
#include "main/frame/world_frame.h"
#include "render/view.h"
#include "scenery/sources.h"
#include "world/world.h"

namespace {

using namespace vz;
using namespace std::chrono_literals;

// The resident set and its peak, in MiB, from the kernel's account of this process.
std::pair<double, double> rss_mib() {
    const heap::Resident r = heap::resident();
    return {r.mib, r.peak_mib};
}

// The building ring's own data on the CPU, in MiB: meshes, roof atlases, footprints, streets
// and trees of every building tile the World holds.
double building_ring_mib(const world::World& w) {
    auto bytes = [](const auto& v) { return static_cast<double>(v.size() * sizeof(v[0])); };
    double sum = 0;
    for (const auto& [key, e] : w.buildings) {
        if (!e || !e->tile) continue;
        const buildings::BuildingTile& t = *e->tile;
        sum += bytes(t.vertices) + bytes(t.indices) + bytes(t.footprints) + bytes(t.parked_cars);
        for (const auto& level : t.atlas) sum += bytes(level);
        for (const auto& f : t.footprints) sum += bytes(f.outline) + bytes(f.tiers);
        sum += bytes(t.roads.vertices) + bytes(t.roads.indices) + bytes(t.roads.raster);
        sum += bytes(t.trees.trees) + bytes(t.trees.species) + bytes(t.trees.clusters) + bytes(t.trees.undergrowth) +
               bytes(t.trees.ground_clusters) + bytes(t.trees.tree_order);
    }
    return sum / (1024.0 * 1024.0);
}

// Argument: how many times faster than real time the flight's frames are stepped (30 frames
// per simulated second).
void BM_WorldFlightMemory(benchmark::State& st) {
    auto box = bench::shared_data_dir() / "worldbox";
    if (!std::filesystem::exists(box / "vector" / "14")) {
        st.SkipWithError("no worldbox data (../shared/data/worldbox)");
        return;
    }
    const double speedup = static_cast<double>(st.range(0));
    const double frame_dt = 1.0 / 30.0;
    const auto frame_wall = std::chrono::duration<double>(frame_dt / speedup);
    // 60 m/s at 350 m: west to east across the region (about 18 km) and back, ten minutes.
    const double lat = 53.555, lon_west = 13.125, lon_east = 13.395, alt = 350;
    const double metres_per_degree = 111320.0 * std::cos(lat * 3.14159265358979 / 180);
    const double leg = (lon_east - lon_west) * metres_per_degree;
    const int frames = 10 * 60 * 30;

    for (auto _ : st) {
        auto [rss0, hwm0] = rss_mib();
        auto src = bench::offline_worldbox(box, "vz-bench-worldbox-flight");
        world::World w = world::new_world(sources::start_tile_workers(src, main::scenery_workers, main::job_runners()), 17);
        std::size_t max_terrain = 0, max_buildings = 0, max_airfields = 0, max_ready = 0;
        double step_total = 0, step_max = 0, peak_rss = 0, peak_ring = 0;
        auto next = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            double along = 60.0 * f * frame_dt;
            bool back = along > leg;
            double d = back ? 2 * leg - along : along;
            double lon = lon_west + std::clamp(d, 0.0, leg) / metres_per_degree;
            render::CameraView cam = render::camera_at(lat, lon, alt, back ? 270 : 90, -10);
            V3 eye{cam.position[0], cam.position[1], cam.position[2]};
            auto t0 = std::chrono::steady_clock::now();
            world::update_streaming(w, eye, main::view_planes(cam, 16.0 / 9.0));
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            step_total += ms;
            step_max = std::max(step_max, ms);
            max_terrain = std::max(max_terrain, w.terrain.size());
            max_buildings = std::max(max_buildings, w.buildings.size());
            max_airfields = std::max(max_airfields, w.airfields.size());
            if (f % 300 == 0) {
                std::size_t ready = 0;
                for (const auto& [k, slot] : w.terrain) ready += slot.state == world::SlotState::Ready;
                max_ready = std::max(max_ready, ready);
                peak_rss = std::max(peak_rss, rss_mib().first);
                peak_ring = std::max(peak_ring, building_ring_mib(w));
            }
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(frame_wall);
            std::this_thread::sleep_until(next);
        }
        auto [rss1, hwm1] = rss_mib();
        st.counters["rss_start_MiB"] = rss0;
        st.counters["rss_peak_MiB"] = std::max(peak_rss, rss1);
        st.counters["rss_end_MiB"] = rss1;
        st.counters["terrain_max"] = static_cast<double>(max_terrain);
        st.counters["terrain_ready_max"] = static_cast<double>(max_ready);
        st.counters["terrain_end"] = static_cast<double>(w.terrain.size());
        st.counters["building_tiles_max"] = static_cast<double>(max_buildings);
        st.counters["building_tiles_end"] = static_cast<double>(w.buildings.size());
        st.counters["building_ring_peak_MiB"] = std::max(peak_ring, building_ring_mib(w));
        st.counters["building_ring_end_MiB"] = building_ring_mib(w);
        st.counters["airfields_max"] = static_cast<double>(max_airfields);
        st.counters["step_mean_ms"] = step_total / frames;
        st.counters["step_max_ms"] = step_max;
        world::release_pool(w);
    }
}
BENCHMARK(BM_WorldFlightMemory)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
