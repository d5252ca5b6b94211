// Renderer set-up (every module compiled, the tables built) and the frame time of the start
// screen and of the empty world at 640 x 360, offscreen.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <SDL.h>

#include "render/render.h"
#include "render/view.h"

namespace {

using namespace vz;

SDL_Window* bench_window() {
    static SDL_Window* w = [] {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        return SDL_CreateWindow("render bench", 0, 0, 640, 360, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }();
    return w;
}

void BM_RenderSetup(benchmark::State& state) {
    SDL_Window* w = bench_window();
    if (w == nullptr) {
        state.SkipWithError("no offscreen window");
        return;
    }
    for (auto _ : state) {
        auto r = render::setup(w, 4, false, false);
        if (!r) {
            state.SkipWithError(r.error().c_str());
            return;
        }
        benchmark::DoNotOptimize(r->get());
    }
}
BENCHMARK(BM_RenderSetup)->Unit(benchmark::kMillisecond)->Iterations(2);

void frames(benchmark::State& state, bool start_screen) {
    SDL_Window* w = bench_window();
    auto r = w ? render::setup(w, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return;
    }
    render::FrameInputs in;
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.render_w = 640;
    vi.render_h = 360;
    if (start_screen) {
        vi.camera.position = {3.2 * render::planet_radius, 0, 0};
        vi.camera.forward = {0, 1, 0};
    } else {
        vi.camera = render::camera_at(39.6, 27.9, 450, 130, 0);
    }
    std::uint64_t n = 0;
    for (auto _ : state) {
        in.globals = render::initial_globals();
        vi.frame_counter = n++;
        render::fill_view(in.globals, vi, prev);
        auto sun = render::sun_direction(14.0, 170);
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        in.globals.time[2] = 1;
        in.globals.start[0] = start_screen ? 1.0f : 0.0f;
        in.title = start_screen && std::getenv("VZ_BENCH_NO_TITLE") == nullptr;
        render::render_frame(**r, in);
        benchmark::DoNotOptimize(in.globals.time[0]);
    }
    // Wait for the GPU so the last frame is counted too.
    (void)render::read_final_image(**r);
}

void BM_RenderStartScreen640(benchmark::State& s) { frames(s, true); }
void BM_RenderEmptyWorld640(benchmark::State& s) { frames(s, false); }
BENCHMARK(BM_RenderStartScreen640)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RenderEmptyWorld640)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
