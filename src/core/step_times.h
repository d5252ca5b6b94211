#pragma once
// Wall-clock and process CPU time of a sequence of steps (the start, the renderer's set-up),
// logged at debug level so that a slow start can be taken apart without a profiler, and one
// line of all the steps at the end. The process CPU time counts the driver's own threads too,
// which is what a software rasteriser spends on a busy machine.
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <optional>
#include <unistd.h>

#include "core/log.h"

namespace vz::log {

// Seconds since this process was started (its launch, before any of its libraries loaded);
// none where the system does not say.
inline std::optional<double> process_age_seconds() {
    std::ifstream f("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    // The start time is the 22nd field (the state after the name is the 3rd), in clock ticks
    // since boot.
    for (int i = 0; i < 19 && rest >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(rest >> ticks)) return std::nullopt;
    timespec boot{};
    if (clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
    const long hz = sysconf(_SC_CLK_TCK);
    if (hz <= 0) return std::nullopt;
    return static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) * 1e-9 -
           static_cast<double>(ticks) / static_cast<double>(hz);
}

class StepTimes {
public:
    // `prefix` goes before each step's name in its debug line ("start: " gives "start: renderer").
    explicit StepTimes(std::string_view target, std::string_view prefix = {}) : log_(get(target)), prefix_(prefix) {
        start_ = last_ = now();
    }

    // Logs the time since the previous lap (or the start) under the step's name.
    void lap(std::string_view step) {
        Point t = now();
        laps_.push_back({std::string(step), t.wall - last_.wall});
        log_->debug("{}{}: {:.0f} ms, cpu {:.0f} ms", prefix_, step, (t.wall - last_.wall) * 1e3, (t.cpu - last_.cpu) * 1e3);
        last_ = t;
    }
    // The steps so far with their wall-clock milliseconds, "a 12, b 340".
    std::string laps_text() const {
        std::string out;
        for (const Lap& l : laps_) {
            if (!out.empty()) out += ", ";
            out += fmt::format("{} {:.0f}", l.step, l.seconds * 1e3);
        }
        return out;
    }
    // One information line: the whole sequence and each step, "what: 812 ms (a 12, b 340)".
    void summary(std::string_view what) const {
        log_->info("{}: {:.0f} ms ({})", what, (now().wall - start_.wall) * 1e3, laps_text());
    }
    // The whole sequence since construction.
    void total(std::string_view what) {
        if (!log_->should_log(spdlog::level::debug)) return;
        Point t = now();
        log_->debug("{}: {:.0f} ms, cpu {:.0f} ms", what, (t.wall - start_.wall) * 1e3, (t.cpu - start_.cpu) * 1e3);
    }

private:
    struct Point {
        double wall = 0, cpu = 0;
    };
    static Point now() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9};
    }
    struct Lap {
        std::string step;
        double seconds = 0;
    };
    std::shared_ptr<spdlog::logger> log_;
    std::string prefix_;
    Point start_, last_;
    std::vector<Lap> laps_;
};

}  // namespace vz::log
