// Start-up to the first presented frame, and how closely the pacer holds a frame cap.
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "frame_pacer.h"
#include "main/app.h"
#include "main/cmdline.h"

namespace {

// From SDL's start to the first frame presented by the empty shell, on a hidden window; with
// the default aircraft, and with the airliner (the largest build) flown from the start. Both
// run offline: the start's downloads (the ground scans, the tiles) would otherwise make the
// figure a measure of the network.
void start_to_first_frame(benchmark::State& state, std::vector<std::string> args) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    for (auto _ : state) {
        vz::main::App app;
        app.config = vz::main::parse_args(args, std::nullopt).config;
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            state.SkipWithError(SDL_GetError());
            return;
        }
        vz::main::resume(app);
        if (!app.state) {
            state.SkipWithError("the start failed");
            SDL_Quit();
            return;
        }
        vz::main::run_frame(*app.state);
        SDL_Window* w = app.state->window;
        app.state.reset();
        SDL_DestroyWindow(w);
        SDL_Quit();
    }
}
void BM_StartToFirstFrame(benchmark::State& state) { start_to_first_frame(state, {"--headless", "--no-mcp", "--offline"}); }
void BM_StartToFirstFrameAirliner(benchmark::State& state) {
    start_to_first_frame(state, {"--headless", "--no-mcp", "--offline", "--aircraft", "747"});
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartToFirstFrameAirliner)->Unit(benchmark::kMillisecond)->Iterations(3);

// The pacer at a cap of 60: the error of each frame's start against its due time.
void BM_PacingError60(benchmark::State& state) {
    namespace fp = vz::frame_pacer;
    double worst = 0, sum = 0;
    long n = 0;
    fp::Pacer p;
    fp::begin_frame(p, 60, fp::Clock::now());
    for (auto _ : state) {
        auto due = fp::next_due(p, 60, fp::Clock::now());
        if (due) fp::sleep_until_precise(*due);
        auto now = fp::Clock::now();
        if (due) {
            double late = std::chrono::duration<double, std::milli>(now - *due).count();
            worst = std::max(worst, late);
            sum += late;
            ++n;
        }
        fp::begin_frame(p, 60, now);
    }
    state.counters["worst_late_ms"] = worst;
    state.counters["mean_late_ms"] = n ? sum / static_cast<double>(n) : 0;
}
BENCHMARK(BM_PacingError60)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
