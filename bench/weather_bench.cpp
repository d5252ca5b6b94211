// The weather's per-frame work on the main thread: the step at the aircraft and the one at the
// camera with storm picking, 16 cells.
#include <benchmark/benchmark.h>

#include "weather/storm.h"
#include "weather/weather.h"

namespace {

using namespace vz::weather;

Weather storm_weather(Vec3 p) {
    Weather w;
    StartOptions o;
    o.weather_word = "storm";
    o.rain = 0.5f;
    o.squall_at.push_back({60, 250, 150});
    start_up(w, o, p);
    w.storms = 0.9f;  // all three procedural families
    w.cloud_cover = 0.8f;
    pick_storm_cells(w, p);
    return w;
}

void BM_WeatherFrame(benchmark::State& state) {
    Vec3 p = vz::geo::ecef_deg(39.6453, 27.8833, 1200);
    Weather w = storm_weather(p);
    FrameInputs in;
    in.position = p;
    in.dt = 1.0 / 60;
    in.hour = 13;
    in.day = 170;
    CameraInputs cam;
    cam.camera = cam.aircraft = p;
    cam.dt = in.dt;
    double t = 0;
    for (auto _ : state) {
        in.sim_seconds = cam.sim_seconds = t;
        t += in.dt;
        frame_step(w, in);
        camera_step(w, cam);
        w.lightning.thunder.clear();
        benchmark::DoNotOptimize(w.aircraft_air);
    }
    state.counters["cells"] = static_cast<double>(w.storm_cells.size());
}
BENCHMARK(BM_WeatherFrame)->Unit(benchmark::kMicrosecond);

void BM_StormPicking(benchmark::State& state) {
    Vec3 p = vz::geo::ecef_deg(39.6453, 27.8833, 1200);
    Weather w = storm_weather(p);
    for (auto _ : state) {
        pick_storm_cells(w, p);
        benchmark::DoNotOptimize(w.storm_cells.data());
    }
}
BENCHMARK(BM_StormPicking)->Unit(benchmark::kMicrosecond);

void BM_CellEffects(benchmark::State& state) {
    Vec3 p = vz::geo::ecef_deg(39.6453, 27.8833, 1200);
    Weather w = storm_weather(p);
    for (auto _ : state) benchmark::DoNotOptimize(vz::storm::cell_effects(w, p, 1200, 10));
}
BENCHMARK(BM_CellEffects)->Unit(benchmark::kMicrosecond);

}  // namespace
