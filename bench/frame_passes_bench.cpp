// Whole frames of the program, stage by stage on the GPU: the worldbox town from the chase
// camera, EDBN's runway at noon from the chase camera and from the cockpit, the open sea and a
// storm, each at the Low preset and at the default one. Each scene is one program run in a home
// of its own with the stage timing on; the figures are the mean of the last frames before its
// shot, when the scenery is in. Per stage: ms of GPU time, thousands of vertex shader
// invocations ("kv") and of fragment shader invocations ("kf"), from the driver's pipeline
// statistics; and the main thread's own work per frame (the frame step and the recording) from
// the frame-time log. The iteration's time is the frame's GPU time.
//
// A software rasteriser defers its work and reads its timer queries wherever its threads are,
// so that its stage times land in the wrong stages. "split_<pass>_ms" are the same frames taken
// apart by waiting for each pass before the next (the G-buffer's draws each on their own), as
// the program's "frame by pass" lines give them: on such a renderer, the figures to compare.
//
// VZ_BENCH_SIZE=WIDTHxHEIGHT takes the frames at another size than 320 x 180; VZ_BENCH_SHOTS=DIR
// keeps each scene's shot as DIR/<scene>_low.png or _high.png, to compare two builds' pictures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_paths.h"
#include "program_home.h"
#include "../tests/process.h"
#include "../tests/worldbox.h"

namespace vz::test {
// What the tests' helpers ask of their paths, served by the bench's own.
std::filesystem::path data_dir() { return bench::source_dir() / "tests" / "data"; }
std::filesystem::path shared_data_dir() { return bench::shared_data_dir(); }
// VZ_BENCH_PROGRAM runs another build of the program, for figures before and after a change.
const char* program_path() {
    const char* other = std::getenv("VZ_BENCH_PROGRAM");
    return other && *other ? other : bench::program_path();
}
}  // namespace vz::test

namespace {

using namespace vz;

struct Scene {
    const char* name;
    bool worldbox;
    std::vector<std::string> args;
};

const Scene scenes[] = {
    {"town_chase", true, {"--lat", "53.5565", "--lon", "13.2605", "--alt", "200", "--heading", "0"}},
    {"edbn_chase", true, {"--airport", "EDBN", "--runway", "27"}},
    {"edbn_cockpit", true, {"--airport", "EDBN", "--runway", "27", "--cockpit"}},
    {"sea", false, {"--offline", "--lat", "45", "--lon", "-4", "--alt", "300", "--heading", "270"}},
    {"storm", false,
     {"--offline", "--lat", "45", "--lon", "-4", "--alt", "600", "--heading", "180", "--clouds", "0.2", "--storms", "0",
      "--storm-at", "15,180,8,severe"}},
};

// One stage's figures of one frame.
struct StageFigures {
    double ms = 0, vertices = 0, fragments = 0;
};
using Frame = std::vector<std::pair<std::string, StageFigures>>;

// "frame by pass: compute 6, prep: sky 4, gbuffer: buildings 586, ..."
std::optional<std::vector<std::pair<std::string, double>>> parse_split(const std::string& line) {
    auto at = line.find("frame by pass: ");
    if (at == std::string::npos || line.find("first frame by pass") != std::string::npos) return std::nullopt;
    std::vector<std::pair<std::string, double>> out;
    std::stringstream all(line.substr(at + 15));
    std::string item;
    while (std::getline(all, item, ',')) {
        const auto last = item.find_last_of(' ');
        if (last == std::string::npos) return std::nullopt;
        std::string label = item.substr(0, last);
        label.erase(0, label.find_first_not_of(' '));
        for (std::size_t colon = label.find(": "); colon != std::string::npos; colon = label.find(": ")) label.erase(colon, 1);
        for (char& c : label)
            if (c == ' ' || c == '+') c = '_';
        char* end = nullptr;
        const std::string number = item.substr(last + 1);
        const double ms = std::strtod(number.c_str(), &end);
        if (end == number.c_str()) return std::nullopt;
        out.emplace_back(label, ms);
    }
    return out;
}

// "gpu frame: compute 0.10 0 0 64, prep 2.31 12 40960 0, ..."
std::optional<Frame> parse_frame(const std::string& line) {
    auto at = line.find("gpu frame: ");
    if (at == std::string::npos) return std::nullopt;
    Frame f;
    std::stringstream all(line.substr(at + 11));
    std::string item;
    while (std::getline(all, item, ',')) {
        std::istringstream in(item);
        std::string label;
        StageFigures s;
        double compute = 0;
        if (!(in >> label >> s.ms)) return std::nullopt;
        in >> s.vertices >> s.fragments >> compute;
        f.emplace_back(label, s);
    }
    return f;
}

// Arguments: the scene, and the preset (0 Low, 1 the default: High, which a first run on a
// software or integrated adapter would not choose by itself).
void BM_FramePasses(benchmark::State& state) {
    const Scene& scene = scenes[state.range(0)];
    const bool low = state.range(1) == 0;
    state.SetLabel(std::string(scene.name) + (low ? " low" : " high"));
    // VZ_BENCH_SIZE=640x360 takes the frames at another size than 320 x 180.
    const auto picked = bench::bench_size();
    if (!picked) return state.SkipWithError("VZ_BENCH_SIZE is not WIDTHxHEIGHT");
    const std::pair<std::string, std::string>& size = *picked;
    std::optional<test::Worldbox> box;
    if (scene.worldbox) {
        auto dir = test::Worldbox::folder();
        if (!dir) return state.SkipWithError("no worldbox data (../shared/data/worldbox) or no python3");
    }
    for (auto _ : state) {
        test::TempHome home;
        if (scene.worldbox) {
            box.emplace(*test::Worldbox::folder(), home.root() / "requests.log");
            if (box->base().empty()) return state.SkipWithError("the worldbox server did not start");
        }
        bench::write_quiet_settings(home.roaming(), box ? box->base() : "");
        std::vector<std::string> args = {"--headless", "--no-mcp", "--no-menu", "--mute", "--width", size.first, "--height", size.second,
                                         "--no-hud", "--hold", "60", "--aircraft", "c172", "--time", "12", "--weather",
                                         "clear", "--fps-log", "--shot", (home.root() / "shot.png").string() + "@1.2"};
        args.insert(args.end(), {"--graphics", low ? "low" : "high"});
        if (box) args.insert(args.end(), {"--imagery", box->imagery_template(), "--max-zoom", "14"});
        args.insert(args.end(), scene.args.begin(), scene.args.end());
        std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                                                  {"QUORL_NO_PAD", "1"},           {"QUORL_GPU_TIMES", "1"},
                                                  {"VEROZERAZ_LOG", "warn,verozeraz=info,verozeraz::gputime=debug,verozeraz::passes=trace"},
                                                  {"LANG", "-"},                    {"LC_ALL", "-"},
                                                  {"LP_NUM_THREADS", "2"}};
        test::Child child = test::spawn(home.root(), args, env);
        const int exit = child.wait(std::chrono::minutes(20));
        const std::string err = child.stderr_text();
        // VZ_BENCH_SHOTS=DIR keeps each scene's shot there, to compare the pictures of two builds.
        if (const char* keep = std::getenv("VZ_BENCH_SHOTS"); keep && *keep) {
            std::error_code ec;
            std::filesystem::create_directories(keep, ec);
            std::filesystem::copy_file(home.root() / "shot.png", std::filesystem::path(keep) / (std::string(scene.name) + (low ? "_low.png" : "_high.png")),
                                       std::filesystem::copy_options::overwrite_existing, ec);
        }
        box.reset();
        if (exit != 0) return state.SkipWithError(("the program ended with " + std::to_string(exit)).c_str());
        std::vector<Frame> frames;
        std::vector<std::vector<std::pair<std::string, double>>> splits;
        // The main thread's own work per frame: the frame step ("game") and the recording.
        std::vector<std::pair<double, double>> cpu;
        std::istringstream lines(err);
        for (std::string line; std::getline(lines, line);) {
            if (auto f = parse_frame(line)) frames.push_back(std::move(*f));
            if (auto f = parse_split(line)) splits.push_back(std::move(*f));
            double game = 0, wait = 0, encode = 0;
            if (auto at = line.find("| game "); at != std::string::npos &&
                std::sscanf(line.c_str() + at, "| game %lf wait-gpu %lf encode %lf", &game, &wait, &encode) == 3)
                cpu.emplace_back(game, encode);
        }
        if (!cpu.empty()) {
            const std::size_t from = cpu.size() > 3 ? cpu.size() - 3 : 0;
            double game = 0, encode = 0;
            for (std::size_t i = from; i < cpu.size(); ++i) {
                game += cpu[i].first / static_cast<double>(cpu.size() - from);
                encode += cpu[i].second / static_cast<double>(cpu.size() - from);
            }
            state.counters["main_game_ms"] = game;
            state.counters["main_encode_ms"] = encode;
        }
        // The last frames, once what fades in has come.
        constexpr std::size_t kept = 4;
        if (frames.size() < kept + 4) return state.SkipWithError("too few timed frames");
        std::map<std::string, StageFigures> mean;
        std::vector<std::string> order;
        double total = 0;
        for (std::size_t i = frames.size() - kept; i < frames.size(); ++i)
            for (const auto& [label, s] : frames[i]) {
                if (!mean.contains(label)) order.push_back(label);
                StageFigures& m = mean[label];
                m.ms += s.ms / kept;
                m.vertices += s.vertices / kept;
                m.fragments += s.fragments / kept;
                total += s.ms / kept;
            }
        for (const auto& label : order) {
            const StageFigures& m = mean[label];
            state.counters[label + "_ms"] = m.ms;
            state.counters[label + "_kv"] = m.vertices / 1e3;
            state.counters[label + "_kf"] = m.fragments / 1e3;
        }
        if (splits.size() >= kept) {
            std::map<std::string, double> split_mean;
            double split_total = 0;
            for (std::size_t i = splits.size() - kept; i < splits.size(); ++i)
                for (const auto& [label, ms] : splits[i]) {
                    split_mean[label] += ms / kept;
                    split_total += ms / kept;
                }
            for (const auto& [label, ms] : split_mean) state.counters["split_" + label + "_ms"] = ms;
            state.counters["split_ms"] = split_total;
        }
        state.counters["frames"] = static_cast<double>(frames.size());
        state.SetIterationTime(total / 1e3);
    }
}
BENCHMARK(BM_FramePasses)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
