// The fire grid at its full 96 x 96 x 128 cells: one frame's GPU work (uploads, two substeps of
// advection, burning, the pressure solve and vorticity, then the lighting and the readback
// copy) over a burning crash site, and the drawing at 640 x 360; and the CPU's share of the
// frame (sources, bins, uniform) with a full list of sources.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>
#include <SDL.h>

#include "../tests/fire_site.h"
#include "core/geo.h"
#include "fluid/fire.h"
#include "fluid/grid.h"
#include "gl_window.h"
#include "plane/world.h"
#include "render/render.h"

namespace {

using namespace vz;

crash::Crash burning_site(int sources) {
    crash::Crash c = test::crash_with_box(0.802);
    c.grid_running = false;
    for (int i = 0; i < sources; ++i) {
        crash::FireSource s;
        s.p = {0.6f, static_cast<float>(i % 8) - 4.0f, static_cast<float>(i / 8) - 4.0f, 3.4f};
        s.v = {1.5f, 0, 0, 0.6f};
        s.k = {2.5f, 0.45f, 0, 1.35f};
        s.m = {2, 6, 1, 0};
        c.sources.push_back(s);
    }
    return c;
}

// The grid's GPU work per frame, after `state.range(0)` frames of burning (the fire spreads,
// so more cells are busy later).
void BM_FireGridFrame(benchmark::State& state) {
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    auto grid = fluid::create(0);
    if (!grid) {
        state.SkipWithError(grid.error().c_str());
        return;
    }
    crash::Crash c = burning_site(16);
    const plane::FlatWorld ground(0);
    auto one = [&] {
        fluid::harvest(*grid);
        fluid::simulate(*grid, fluid::build_frame(c, ground, {.dt = 1.0 / 30}, {}));
        fluid::request_map(*grid);
        glFinish();
    };
    for (int i = 0; i < state.range(0); ++i) one();
    for (auto _ : state) one();
    state.counters["cells"] = static_cast<double>(fluid::cells);
}
BENCHMARK(BM_FireGridFrame)->Arg(4)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(5);

// The renderer's whole frame at 640 x 360 with and without a burning grid in front of the
// camera: the difference is what the fire costs a frame.
void BM_FireFrame640(benchmark::State& state) {
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    crash::Crash c = burning_site(16);
    const plane::FlatWorld ground(0);
    render::CameraView cam = render::camera_at(0, -100.0 / geo::earth_radius / geo::deg, 16, 90, 0);
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = cam;
    vi.render_w = (*r)->render_width;
    vi.render_h = (*r)->render_height;
    vi.taa = false;
    render::Globals g = render::initial_globals();
    render::fill_view(g, vi, prev);
    g.sun_dir = {0.3f, 0.3f, 0.9f, 10};
    const bool fire = state.range(0) != 0;
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    auto one = [&] {
        render::FrameInputs in;
        in.globals = g;
        if (fire) in.fire = fluid::build_frame(c, ground, {.dt = 1.0 / 30, .camera = eye}, {});
        render::render_frame(**r, in);
        glFinish();
    };
    for (int i = 0; i < 20; ++i) one();
    for (auto _ : state) one();
}
BENCHMARK(BM_FireFrame640)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FireFrameCpu(benchmark::State& state) {
    crash::Crash c = burning_site(128);
    const plane::FlatWorld ground(0);
    fluid::build_frame(c, ground, {.dt = 1.0 / 60}, {});  // the columns, once
    for (auto _ : state) {
        c.domain.refresh = 1;
        benchmark::DoNotOptimize(fluid::build_frame(c, ground, {.dt = 1.0 / 60}, {}));
    }
}
BENCHMARK(BM_FireFrameCpu)->Unit(benchmark::kMicrosecond);

}  // namespace
