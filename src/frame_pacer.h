#pragma once
// Frame pacing: holds the frame rate to the graphics settings' cap. The idle point waits until
// the next frame is due; a redraw that comes early is dropped.
#include <chrono>
#include <cstdint>
#include <optional>

namespace vz::frame_pacer {

using Clock = std::chrono::steady_clock;

struct Pacer {
    std::optional<Clock::time_point> last_frame;  // moment of the last frame step
};

// The moment the next frame is due, or none when one may run now (no cap, or no frame yet).
std::optional<Clock::time_point> next_due(const Pacer& p, std::uint16_t cap, Clock::time_point now);

// A redraw at `now`: true when the frame step runs (and the moment is recorded), false when the
// redraw comes before the cap allows and is dropped.
bool begin_frame(Pacer& p, std::uint16_t cap, Clock::time_point now);

// Sleeps until `until` with sub-millisecond precision: the thread sleeps to just before the
// moment and then yields until it has passed.
void sleep_until_precise(Clock::time_point until);

}  // namespace vz::frame_pacer
