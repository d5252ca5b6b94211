// The main thread's share of the scenery while the aircraft flies into new tiles over the
// worldbox town: 100 s of flight at 60 m/s and 350 m from the west of the region into the town
// centre, at 30 frames a second of the wall clock, with the program's own scenery jobs on its
// workers (from the data set's folders through an offline disk cache) and a renderer taking the
// tiles in. Per frame, the work the frame step does for the scenery on the main thread: the
// streaming step with its intake and its building copies, the terrain tiles' uploads, the
// airfields' meshes and the dropping of what left the rings (the GPU's own work is not waited
// for: the main thread does not wait for it either). Figures of the main thread's CPU time per
// frame (they hold when the workers share its cores) and of the wall clock: the median, the
// 99th percentile, the slowest frame and the frames over 16 ms; and when the nine building tiles
// around the town centre were all in, in seconds of flight (the time a pupil waits for the town).
// Argument: the graphics preset (1 Low, 2 Medium, 3 High).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "bench_paths.h"
#include "gl_window.h"
#include "main/frame/world_frame.h"
#include "render/render.h"
#include "render/view.h"
#include "scenery/sources.h"
#include "settings.h"
#include "world/world.h"

namespace {

using namespace vz;

double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

std::shared_ptr<sources::Sources> offline_worldbox(const std::filesystem::path& box) {
    auto cache = std::filesystem::temp_directory_path() / "vz-bench-worldbox-intake";
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    std::filesystem::create_directory_symlink(box / "vector", cache / "vec");
    std::filesystem::create_directory_symlink(box / "terrarium", cache / "elev");
    std::filesystem::create_directory_symlink(box / "imagery", cache / "img");
    return sources::new_without_maptiles(net::new_client(cache, true), "");
}

// What the frame step does with the scenery on the main thread (main::world_frame and
// main::upload_world_tiles, without the rest of the running state).
void scenery_frame(world::World& w, render::Renderer& r, V3 eye, const world::Frustum& planes) {
    world::update_streaming(w, eye, planes, &render::building_uploads(r));
    for (world::TerrainUpload& u : w.terrain_uploads) {
        if (u.tile) (void)render::upload_terrain_tile(r, u.key, *u.tile);
        u.tile.reset();
    }
    w.terrain_uploads.clear();
    std::vector<std::pair<std::uint32_t, const airfield::AirfieldMeshes*>> fields;
    for (const auto& [index, slot] : w.airfields)
        if (slot.state == world::SlotState::Ready && slot.entry && slot.entry->mesh) fields.emplace_back(index, slot.entry->mesh.get());
    render::sync_airfields(r, fields);
    render::drop_building_tiles(r, [&w](TileId key) {
        auto it = w.buildings.find(key);
        return (it != w.buildings.end() && it->second) || world::uploading(w, key);
    });
    render::drop_terrain_tiles(r, [&w](TileId key) {
        auto it = w.terrain.find(key);
        return it == w.terrain.end() || it->second.state != world::SlotState::Ready;
    });
}

double at_share(std::vector<double> v, double share) {
    if (v.empty()) return 0;
    const auto k = static_cast<std::ptrdiff_t>(std::min(v.size() - 1, static_cast<std::size_t>(share * static_cast<double>(v.size()))));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[static_cast<std::size_t>(k)];
}

void BM_FlightIntoTown(benchmark::State& st) {
    auto box = bench::shared_data_dir() / "worldbox";
    if (!std::filesystem::exists(box / "vector" / "14")) return st.SkipWithError("no worldbox data (../shared/data/worldbox)");
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) return st.SkipWithError(r.error().c_str());
    settings::GraphicsSettings g;
    settings::apply_preset(g, static_cast<settings::GraphicsLevel>(st.range(0)));
    st.SetLabel(std::string(settings::level_name(static_cast<settings::GraphicsLevel>(st.range(0)))));

    constexpr double frame_dt = 1.0 / 30.0, seconds = 100, speed = 60;
    constexpr double lat = 53.556, lon_start = 13.19, alt = 350;
    const double metres_per_degree = 111320.0 * std::cos(lat * 3.14159265358979 / 180);
    const int frames = static_cast<int>(seconds / frame_dt);
    const TileId centre{14, 8795, 5294};
    std::vector<TileId> town;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            town.push_back({14, static_cast<std::uint32_t>(static_cast<int>(centre.x) + dx), static_cast<std::uint32_t>(static_cast<int>(centre.y) + dy)});

    std::vector<double> cpu, wall;
    double town_in_s = 0, town_tiles_in = 0;
    for (auto _ : st) {
        world::World w = world::new_world(sources::start_tile_workers(offline_worldbox(box), main::scenery_workers, main::job_runners()), 17);
        w.release_uploaded_copies = true;
        main::apply_detail_levels(w, g);
        std::vector<bool> in(town.size(), false);
        std::size_t count_in = 0;
        double last_in = 0;
        auto next = std::chrono::steady_clock::now();
        for (int f = 0; f < frames; ++f) {
            const double lon = lon_start + speed * f * frame_dt / metres_per_degree;
            const render::CameraView cam = render::camera_at(lat, lon, alt, 90, -10);
            const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = thread_ms();
            scenery_frame(w, **r, eye, main::view_planes(cam, 16.0 / 9.0));
            cpu.push_back(thread_ms() - c0);
            wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            for (std::size_t i = 0; i < town.size(); ++i) {
                auto it = w.buildings.find(town[i]);
                if (!in[i] && it != w.buildings.end() && it->second) {
                    in[i] = true;
                    ++count_in;
                    last_in = f * frame_dt;
                }
            }
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(frame_dt));
            std::this_thread::sleep_until(next);
        }
        town_in_s += last_in;
        town_tiles_in += static_cast<double>(count_in);
        world::release_pool(w);
        render::drop_building_tiles(**r, [](TileId) { return false; });
        render::drop_terrain_tiles(**r, [](TileId) { return true; });
        render::sync_airfields(**r, {});
    }
    const double runs = static_cast<double>(st.iterations());
    st.counters["cpu_median_ms"] = at_share(cpu, 0.5);
    st.counters["cpu_p99_ms"] = at_share(cpu, 0.99);
    st.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    st.counters["cpu_over_16ms"] = static_cast<double>(std::count_if(cpu.begin(), cpu.end(), [](double v) { return v > 16; })) / runs;
    st.counters["wall_median_ms"] = at_share(wall, 0.5);
    st.counters["wall_p99_ms"] = at_share(wall, 0.99);
    st.counters["wall_max_ms"] = *std::max_element(wall.begin(), wall.end());
    st.counters["wall_over_16ms"] = static_cast<double>(std::count_if(wall.begin(), wall.end(), [](double v) { return v > 16; })) / runs;
    st.counters["town_tiles_in"] = town_tiles_in / runs;
    st.counters["town_in_s"] = town_in_s / runs;
}
BENCHMARK(BM_FlightIntoTown)->DenseRange(1, 3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
