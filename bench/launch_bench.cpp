// From the launch of the program to its first flight frame on the screen, warm: a direct start
// on EDBN's runway 27 at 960x540 on two rasteriser threads, run as a user runs it, a process of
// its own, in a home that an untimed run of the same start filled first (the driver's shader
// cache, the downloads, the program's generated textures). The iteration's time runs from the
// moment before the process is started to the log's stamp of "first frame shown", which the
// program logs once that frame has been drawn; at the info level, so that the frame is drawn as
// a user's is (the debug level takes the first frame apart pass by pass, each waited for). Run it
// on the cores to measure, e.g. `taskset -c 8,9`.
//
// Arguments: where the scenery comes from (0 the worldbox region's loopback server, as the frame
// benches' EDBN scenes take it; 1 none: --offline) and the sky (0 the cloud shadow map the run
// before kept for this sun and these clouds; 1 none kept, as a start an hour later or under other
// clouds finds: its first frame draws the map whole). Counters: the start's own steps ("start: N
// ms") and the first frame, from the start's end to the frame shown, from the log's stamps.
// VZ_BENCH_PROGRAM runs another build (see frame_passes_bench.cpp).
#include <benchmark/benchmark.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/process.h"
#include "../tests/program_fixture.h"
#include "../tests/worldbox.h"

namespace {

using namespace vz;
using SysClock = std::chrono::system_clock;

// "2027-01-01T18:35:24.764Z debug verozeraz: first frame: ..." -> the stamp; none for another
// line.
std::optional<SysClock::time_point> stamp_of(const std::string& line) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    if (std::sscanf(line.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3dZ", &y, &mo, &d, &h, &mi, &s, &ms) != 7) return std::nullopt;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return SysClock::from_time_t(timegm(&t)) + std::chrono::milliseconds(ms);
}

// The first line of `log` that holds `text` followed by a number, and the number.
std::optional<std::pair<std::string, double>> line_with(const std::string& log, const std::string& text) {
    auto at = log.find(text);
    while (at != std::string::npos && !std::isdigit(static_cast<unsigned char>(log[at + text.size()]))) at = log.find(text, at + 1);
    if (at == std::string::npos) return std::nullopt;
    const auto begin = log.rfind('\n', at);
    const auto end = log.find('\n', at);
    std::string line = log.substr(begin == std::string::npos ? 0 : begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
    return std::pair{line, std::strtod(log.c_str() + at + text.size(), nullptr)};
}

void drop_kept_cloud_shadows(const std::filesystem::path& generated) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(generated, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->path().filename().string().starts_with("cloud shadow ")) std::filesystem::remove(it->path(), ec);
}

struct LaunchRun {
    bool shown = false;
    double launch_to_first_s = 0, start_ms = 0, first_frame_ms = 0;
    std::string log;
};

// One start in `home` to its first frame; the program is then closed as a user closes it.
LaunchRun launch_once(const test::TempHome& home, const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
    LaunchRun run;
    const auto launched = SysClock::now();
    test::Child child = test::spawn(home.root(), args, env);
    run.shown = child.wait_for_log(test::report_deadline, "first frame shown");
    run.log = child.stderr_text();
    kill(child.pid, SIGTERM);
    child.wait(std::chrono::seconds(60));
    const auto shown = line_with(run.log, " verozeraz: first frame shown ");
    const auto start = line_with(run.log, " verozeraz: start: ");
    const auto shown_at = shown ? stamp_of(shown->first) : std::nullopt;
    const auto started_at = start ? stamp_of(start->first) : std::nullopt;
    if (!run.shown || !shown_at || !started_at) {
        run.shown = false;
        return run;
    }
    run.launch_to_first_s = std::chrono::duration<double>(*shown_at - launched).count();
    run.first_frame_ms = std::chrono::duration<double, std::milli>(*shown_at - *started_at).count();
    run.start_ms = start->second;
    return run;
}

void BM_LaunchToFirstFlightFrame(benchmark::State& state) {
    const bool offline = state.range(0) == 1;
    const bool new_sky = state.range(1) == 1;
    state.SetLabel(std::string(offline ? "offline" : "worldbox") + (new_sky ? ", new sky" : ", kept sky"));
    test::TempHome home;
    std::optional<test::Worldbox> box;
    if (!offline) {
        auto dir = test::Worldbox::folder();
        if (!dir) return state.SkipWithError("no worldbox data (../shared/data/worldbox) or no python3");
        box.emplace(*dir, home.root() / "requests.log");
        if (box->base().empty()) return state.SkipWithError("the worldbox server did not start");
    }
    test::quiet_settings(home, box ? box->base() : "");
    std::vector<std::string> args = {"--headless", "--no-mcp", "--mute", "--no-menu", "--airport", "EDBN", "--runway", "27",
                                     "--width", "960", "--height", "540", "--time", "12"};
    if (box) args.insert(args.end(), {"--imagery", box->imagery_template(), "--max-zoom", "14"});
    else args.push_back("--offline");
    auto env = test::home_env(home, test::offscreen_env);
    env["XDG_CACHE_HOME"] = (home.root() / "cache").string();
    env["MESA_SHADER_CACHE_DIR"] = (home.root() / "cache" / "mesa").string();
    env["MESA_SHADER_CACHE_DISABLE"] = "-";
    env["QUORL_NO_PAD"] = "1";
    env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
    env["VEROZERAZ_LOG_STYLE"] = "never";
    std::filesystem::create_directories(home.root() / "cache" / "mesa");
    // The run that fills the home, as the user's earlier one did.
    if (LaunchRun warming = launch_once(home, args, env); !warming.shown)
        return state.SkipWithError(("the warming run showed no first frame: " + warming.log.substr(0, 2000)).c_str());
    double start_ms = 0, first_frame_ms = 0;
    int runs = 0;
    for (auto _ : state) {
        if (new_sky) drop_kept_cloud_shadows(home.local() / "generated");
        const LaunchRun run = launch_once(home, args, env);
        if (!run.shown) return state.SkipWithError(("no first frame: " + run.log.substr(0, 2000)).c_str());
        state.SetIterationTime(run.launch_to_first_s);
        start_ms += run.start_ms;
        first_frame_ms += run.first_frame_ms;
        ++runs;
    }
    if (runs > 0) {
        state.counters["start_ms"] = start_ms / runs;
        state.counters["first_frame_ms"] = first_frame_ms / runs;
    }
}
BENCHMARK(BM_LaunchToFirstFlightFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
