// The clouds: the three cloud passes (march, accumulation, apply) at 640 x 360 under broken
// cumulus and under a storm, per graphics level's cloud step, offscreen; and the CPU cost of
// handing the weather to the renderer each frame (budget 0.2 ms) with a full list of cells.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <SDL.h>

#include "main/frame/cloud_handoff.h"
#include "render/clouds.h"
#include "render/render.h"
#include "render/view.h"
#include "gl_window.h"
#include "weather/weather.h"

namespace {

using namespace vz;


weather::Weather bench_weather(bool storm, V3 at) {
    weather::Weather w;
    w.cloud_cover = 0.45f;
    if (storm) weather::place_storm_cells(w, at, 15, 0, 8, weather::Severe);
    w.storm_cells = w.cells;
    return w;
}

// state.range(0): the graphics level (0 low .. 3 ultra); range(1): 1 with a storm cell ahead.
void BM_CloudPasses640(benchmark::State& state) {
    static constexpr float steps[4] = {1.8f, 1.35f, 1.0f, 0.7f};
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    (*r)->cloud_step_scale = steps[state.range(0)];
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.render_w = 640;
    vi.render_h = 360;
    vi.camera = render::camera_at(39.6, 27.9, 450, 0, 8);
    render::FrameInputs in;
    in.globals = render::initial_globals();
    render::fill_view(in.globals, vi, prev);
    auto sun = render::sun_direction(11.0, 170);
    in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    in.globals.time[2] = 1;
    const auto& p = vi.camera.position;
    main::cloud_globals(in.globals, bench_weather(state.range(1) != 0, V3{p[0], p[1], p[2]}), V3{p[0], p[1], p[2]}, true);
    for (int i = 0; i < 2; ++i) render::render_frame(**r, in);  // the shadow map drawn, the history filled
    for (auto _ : state) {
        render::redraw_clouds(**r);
        glFinish();
    }
}
BENCHMARK(BM_CloudPasses640)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"level", "storm"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void BM_CloudHandoff(benchmark::State& state) {
    render::CameraView cam = render::camera_at(39.6, 27.9, 1500, 0, 0);
    V3 at{cam.position[0], cam.position[1], cam.position[2]};
    weather::Weather w;
    for (int i = 0; i < 16; ++i) weather::place_storm_cells(w, at, 20 + 10 * i, 22.5 * i, 6, weather::Ordinary);
    w.storm_cells = w.cells;
    w.rain = 0.6f;
    w.rain_deck = at / 1000.0;
    render::Globals g = render::initial_globals();
    for (auto _ : state) {
        main::cloud_globals(g, w, at, true);
        benchmark::DoNotOptimize(g.storm_cells[0][0]);
    }
}
BENCHMARK(BM_CloudHandoff)->Unit(benchmark::kMicrosecond);

}  // namespace
