// The ocean's CPU side in the frame: the every-frame step (offsets, easing, spectrum, wave
// height and the 64 x 64 long-wave FFT), the slope rebuild that runs when the sea changed,
// and the wave-noise texture made once at set-up. The frame step's whole CPU budget is 4 ms.
// And its GPU side: one frame's simulation of the three cascades, timed to its end.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include "gl_window.h"
#include "render/render.h"

#include "render/ocean.h"
#include "world/ocean.h"

namespace {

using namespace vz;

void BM_OceanFrameStep(benchmark::State& state) {
    auto noise = ocean::spectrum_noise();
    std::vector<ocean::WaveSample> grid;
    ocean::State st;
    ocean::StepInput in{{6371009.0, 0, 0}, 10, 250, 100, 1.0 / 60};
    ocean::step(st, noise, grid, in);
    for (auto _ : state) {
        in.camera.y += 1.0;  // 60 m/s
        in.sim_seconds += in.dt;
        ocean::step(st, noise, grid, in);
        benchmark::DoNotOptimize(grid.data());
    }
    state.counters["rebuilds"] = static_cast<double>(st.rebuilds);
}
BENCHMARK(BM_OceanFrameStep)->Unit(benchmark::kMicrosecond);

// The long-wave grid alone, its sea state held (the modes kept) and made afresh each call.
void BM_OceanWaveField(benchmark::State& state) {
    auto noise = ocean::spectrum_noise();
    const ocean::Spectrum sp = ocean::spectrum_for(10, 0.6, 0.8, 0.8, 0.6, 0.7);
    std::vector<ocean::WaveSample> grid;
    ocean::WaveModes modes;
    double t = 100;
    for (auto _ : state) {
        t += 1.0 / 60;
        if (state.range(0) == 0) ocean::wave_field(sp.sea, noise, t, grid, modes);
        else ocean::wave_field(sp.sea, noise, t, grid);
        benchmark::DoNotOptimize(grid.data());
    }
}
BENCHMARK(BM_OceanWaveField)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_OceanSlopeRebuild(benchmark::State& state) {
    auto sea = ocean::spectrum_for(10, 1, 0, 0.8, 0.6, 0.3).sea;
    for (auto _ : state) benchmark::DoNotOptimize(ocean::slope_stats(sea));
}
BENCHMARK(BM_OceanSlopeRebuild)->Unit(benchmark::kMillisecond);

void BM_OceanWaveNoiseImage(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(render::wave_noise_image());
}
BENCHMARK(BM_OceanWaveNoiseImage)->Unit(benchmark::kMillisecond);

// One simulated frame of the sea on the GPU (the waves moving on, the sea state held), and the
// CPU time of the whole process it takes: a software rasteriser's threads do the work.
void BM_OceanGpuStep(benchmark::State& state) {
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 1, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) return state.SkipWithError(r.error().c_str());
    auto made = render::make_ocean();
    if (!made) return state.SkipWithError(made.error().c_str());
    auto sp = ocean::spectrum_for(12, 0.6, 0.8, 0.9, -0.43, 0.3);
    render::OceanUniform u = render::ocean_uniform_base();
    u.sea = {12, static_cast<float>(sp.sea.sea_peak), static_cast<float>(sp.sea.sea_alpha), static_cast<float>(sp.sea.sea_gamma)};
    u.dir = {static_cast<float>(sp.sea.wind_dir_x), static_cast<float>(sp.sea.wind_dir_y), 0, 0};
    u.t = {10, u.t[1], static_cast<float>(sp.sea.tail), 1.0f / 30};
    render::simulate_ocean(*made, u);
    glFinish();
    for (auto _ : state) {
        u.t[0] += 1.0f / 30;
        render::simulate_ocean(*made, u);
        glFinish();
    }
}
BENCHMARK(BM_OceanGpuStep)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(10);

}  // namespace
