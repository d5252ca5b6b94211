// Start-up to the first presented frame (also with a cold and a warm shader cache), and how
// closely the pacer holds a frame cap.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "core/log.h"
#include "frame_pacer.h"
#include "main/app.h"
#include "main/shell/cmdline.h"
#include "render/render.h"

namespace {

// The start and the first frame of the timed starts, apart: the first frame's drawing is the
// GPU's (on a software rasteriser, seconds of it), the start is ours.
struct StartSplit {
    double start_s = 0, first_frame_s = 0;
    int runs = 0;
};
StartSplit g_split;

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// One start of the shell to its first presented frame on a hidden window; false when it failed.
bool start_once(benchmark::State& state, const std::vector<std::string>& args, bool timed = true) {
    vz::log::init();  // VEROZERAZ_LOG=verozeraz=debug shows the start's steps with their times
    vz::main::App app;
    app.config = vz::main::parse_args(args, std::nullopt).config;
    // Every start opens the display afresh (so that the driver reads its shader cache folder
    // then), also after a bench that kept SDL up for its window.
    if (SDL_WasInit(0) != 0) SDL_Quit();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        state.SkipWithError(SDL_GetError());
        return false;
    }
    const auto t0 = std::chrono::steady_clock::now();
    vz::main::resume(app);
    const double start_s = seconds_since(t0);
    if (!app.state) {
        state.SkipWithError("the start failed");
        SDL_Quit();
        return false;
    }
    const auto t1 = std::chrono::steady_clock::now();
    vz::main::run_frame(*app.state);
    // The frame is on the screen once the GPU has drawn it (the offscreen driver's swap does
    // not wait); the tear-down after it is not part of the start.
    vz::render::wait_idle(*app.state->renderer);
    if (timed) {
        g_split.first_frame_s += seconds_since(t1);
        g_split.start_s += start_s;
        g_split.runs += 1;
    }
    if (timed) state.PauseTiming();
    SDL_Window* w = app.state->window;
    app.state.reset();
    SDL_DestroyWindow(w);
    SDL_Quit();
    if (timed) state.ResumeTiming();
    return true;
}

void report_split(benchmark::State& state) {
    if (g_split.runs == 0) return;
    state.counters["start_ms"] = g_split.start_s * 1e3 / g_split.runs;
    state.counters["first_frame_ms"] = g_split.first_frame_s * 1e3 / g_split.runs;
}

// From SDL's start to the first frame presented by the empty shell, on a hidden window; with
// the default aircraft, and with the airliner (the largest build) flown from the start. Both
// run offline: the start's downloads (the ground scans, the tiles) would otherwise make the
// figure a measure of the network.
void start_to_first_frame(benchmark::State& state, std::vector<std::string> args) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    g_split = {};
    for (auto _ : state)
        if (!start_once(state, args)) return;
    report_split(state);
}

std::size_t files_in(const std::filesystem::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::end(it); it.increment(ec))
        n += it->is_regular_file(ec);
    return n;
}

// The same start with the driver's shader cache in a folder of its own: emptied before every
// cold start, filled by one untimed start before the warm ones. Every program of the renderer is
// built before the first frame (on the compiler threads and the main thread, which also draws the
// first screen once unseen), so the difference is the compilation.
void start_with_shader_cache(benchmark::State& state, bool warm) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("vz-bench-shader-cache-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Mesa's cache; the folder is read when the display is opened, that is at every SDL_Init here.
    setenv("MESA_SHADER_CACHE_DIR", dir.c_str(), 1);
    setenv("MESA_GLSL_CACHE_DIR", dir.c_str(), 1);
    const std::vector<std::string> args = {"--headless", "--no-mcp", "--offline"};
    if (warm && !start_once(state, args, false)) return;
    g_split = {};
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            fs::remove_all(dir);
            fs::create_directories(dir);
            state.ResumeTiming();
        }
        if (!start_once(state, args)) return;
    }
    report_split(state);
    state.counters["cache_files"] = static_cast<double>(files_in(dir));
    if (files_in(dir) == 0) state.SkipWithError("the driver kept no shader cache in the folder");
    fs::remove_all(dir);
    unsetenv("MESA_SHADER_CACHE_DIR");
    unsetenv("MESA_GLSL_CACHE_DIR");
}
void BM_StartColdShaderCache(benchmark::State& state) { start_with_shader_cache(state, false); }
void BM_StartWarmShaderCache(benchmark::State& state) { start_with_shader_cache(state, true); }
BENCHMARK(BM_StartColdShaderCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_StartWarmShaderCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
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
