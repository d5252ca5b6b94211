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
//
// BM_FlightIntoTownProgram: the same flight in the program itself, with every phase of its frame
// step (the flight, the traffic, the weather, the GUI, the scene lists) and the renderer's
// recording of the frame's GL calls: the whole of the main thread's work per frame, without the
// wait for the GPU (the swap), from the program's per-frame timing lines. The light single
// flies east from the region's west at 350 m over the sea, over the town centre at about 80 s,
// in a window of 320 x 180 (VZ_BENCH_SIZE=WIDTHxHEIGHT for another), for 90 s of the computer's
// clock from the scenery's arrival at the start. VZ_BENCH_PROGRAM runs another build.
// Figures over the flying frames: the median, the 99th percentile and the slowest of the frame
// step ("game"), the frames over 16 ms, and the same of the step plus the recording of the GL
// calls ("encode": on a software rasteriser it holds the driver's vertex work and its waits, so
// it is mostly the GPU's); the main thread's own CPU time over the whole frame ("cpu": its
// waits for the driver's threads left out, the driver's vertex work on it counted); the first
// frame's own work apart (it compiles, and is the start's); and the resident set's peak
// (VmHWM) at the end of the flight.
#include <benchmark/benchmark.h>
#include <time.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../tests/process.h"
#include "program_home.h"
#include "../tests/worldbox.h"
#include "bench_paths.h"
#include "worldbox_cache.h"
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
        world::World w = world::new_world(sources::start_tile_workers(bench::offline_worldbox(box, "vz-bench-worldbox-intake"), main::scenery_workers, main::job_runners()), 17);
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

void BM_FlightIntoTownProgram(benchmark::State& st) {
    static const char* const presets[] = {"", "low", "medium", "high"};
    const char* preset = presets[st.range(0)];
    st.SetLabel(preset);
    const auto picked = bench::bench_size();
    if (!picked) return st.SkipWithError("VZ_BENCH_SIZE is not WIDTHxHEIGHT");
    const std::pair<std::string, std::string>& size = *picked;
    if (!test::Worldbox::folder()) return st.SkipWithError("no worldbox data (../shared/data/worldbox) or no python3");
    constexpr std::chrono::seconds flight{90};
    std::vector<double> work, game, encode, cpu;
    double first = 0, peak_kb = 0;
    for (auto _ : st) {
        test::TempHome home;
        test::Worldbox box(*test::Worldbox::folder(), home.root() / "requests.log");
        if (box.base().empty()) return st.SkipWithError("the worldbox server did not start");
        bench::write_quiet_settings(home.roaming(), box.base());
        const std::vector<std::string> args = {
            "--headless", "--no-mcp", "--no-menu", "--mute", "--width", size.first, "--height", size.second, "--aircraft", "c172",
            "--time", "12", "--weather", "clear", "--graphics", preset, "--imagery", box.imagery_template(), "--max-zoom", "14",
            "--lat", "53.556", "--lon", "13.19", "--alt", "350", "--heading", "90", "--speed", "115"};
        const std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                                                        {"QUORL_NO_PAD", "1"},           {"LANG", "-"},
                                                        {"LC_ALL", "-"},                 {"LP_NUM_THREADS", "2"},
                                                        {"VEROZERAZ_LOG", "warn,verozeraz=info,verozeraz::frametime=trace"}};
        test::Child child = test::spawn(home.root(), args, env);
        // The flight runs on the computer's clock from the first flying frame (the loading
        // screen's frames before it are the start's); it is ended after `flight` of it.
        if (!child.wait_for_log(std::chrono::minutes(10), "scenery in view arrived") || child.ended())
            return st.SkipWithError("the program did not start flying");
        std::this_thread::sleep_for(flight);
        // The resident set's peak over the flight, past the town centre now.
        std::ifstream status("/proc/" + std::to_string(child.pid) + "/status");
        double kb = 0;
        for (std::string key; status >> key;)
            if (key == "VmHWM:" && status >> kb) break;
        peak_kb = std::max(peak_kb, kb);
        kill(child.pid, SIGTERM);
        if (const int exit = child.wait(std::chrono::minutes(2)); exit != 128 + SIGTERM && exit != 0)
            return st.SkipWithError(("the program ended with " + std::to_string(exit)).c_str());
        std::istringstream lines(child.stderr_text());
        bool seen_first = false, flying = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("scenery in view arrived") != std::string::npos) flying = true;
            const auto at = line.find("main thread: game ");
            double g = 0, e = 0, s = 0, c = 0;
            if (at == std::string::npos ||
                std::sscanf(line.c_str() + at, "main thread: game %lf encode %lf submit %lf cpu %lf", &g, &e, &s, &c) != 4)
                continue;
            if (!seen_first) {
                seen_first = true;
                first = std::max(first, g + e);
            }
            if (!flying) continue;
            work.push_back(g + e);
            game.push_back(g);
            encode.push_back(e);
            cpu.push_back(c);
        }
    }
    if (work.empty()) return st.SkipWithError("no per-frame timing lines in the program's log");
    const double runs = static_cast<double>(st.iterations());
    const auto over = [&](const std::vector<double>& v) {
        return static_cast<double>(std::count_if(v.begin(), v.end(), [](double ms) { return ms > 16; })) / runs;
    };
    st.counters["game_median_ms"] = at_share(game, 0.5);
    st.counters["game_p99_ms"] = at_share(game, 0.99);
    st.counters["game_max_ms"] = *std::max_element(game.begin(), game.end());
    st.counters["game_over_16ms"] = over(game);
    st.counters["main_median_ms"] = at_share(work, 0.5);
    st.counters["main_p99_ms"] = at_share(work, 0.99);
    st.counters["main_max_ms"] = *std::max_element(work.begin(), work.end());
    st.counters["main_over_16ms"] = over(work);
    st.counters["encode_median_ms"] = at_share(encode, 0.5);
    st.counters["cpu_median_ms"] = at_share(cpu, 0.5);
    st.counters["cpu_p99_ms"] = at_share(cpu, 0.99);
    st.counters["cpu_max_ms"] = *std::max_element(cpu.begin(), cpu.end());
    st.counters["first_frame_ms"] = first;
    st.counters["vmhwm_bytes"] = peak_kb * 1024;
    st.counters["frames"] = static_cast<double>(work.size()) / runs;
}
BENCHMARK(BM_FlightIntoTownProgram)->DenseRange(1, 3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
