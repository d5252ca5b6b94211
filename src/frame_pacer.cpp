#include "frame_pacer.h"

#include <thread>

namespace vz::frame_pacer {

namespace {
Clock::duration interval(std::uint16_t cap) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / cap));
}
}  // namespace

std::optional<Clock::time_point> next_due(const Pacer& p, std::uint16_t cap, Clock::time_point now) {
    if (cap == 0 || !p.last_frame) return std::nullopt;
    auto due = *p.last_frame + interval(cap);
    if (now >= due) return std::nullopt;
    return due;
}

bool begin_frame(Pacer& p, std::uint16_t cap, Clock::time_point now) {
    if (next_due(p, cap, now)) return false;
    p.last_frame = now;
    return true;
}

void sleep_until_precise(Clock::time_point until) {
    using namespace std::chrono_literals;
    // The scheduler may oversleep by up to a few hundred microseconds; stop short of that.
    auto now = Clock::now();
    if (until - now > 1500us) std::this_thread::sleep_until(until - 1000us);
    while (Clock::now() < until) {
        if (until - Clock::now() > 200us) std::this_thread::sleep_for(100us);
        else std::this_thread::yield();
    }
}

}  // namespace vz::frame_pacer
