#pragma once
// Wall-clock and process CPU time of a sequence of steps (the start, the renderer's set-up),
// logged at debug level so that a slow start can be taken apart without a profiler. The
// process CPU time counts the driver's own threads too, which is what a software rasteriser
// spends on a busy machine.
#include <chrono>
#include <ctime>
#include <string_view>

#include "core/log.h"

namespace vz::log {

class StepTimes {
public:
    explicit StepTimes(std::string_view target) : log_(get(target)) { start_ = last_ = now(); }

    // Logs the time since the previous lap (or the start) under the step's name.
    void lap(std::string_view step) {
        if (!log_->should_log(spdlog::level::debug)) return;
        Point t = now();
        log_->debug("{}: {:.0f} ms, cpu {:.0f} ms", step, (t.wall - last_.wall) * 1e3, (t.cpu - last_.cpu) * 1e3);
        last_ = t;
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
    std::shared_ptr<spdlog::logger> log_;
    Point start_, last_;
};

}  // namespace vz::log
