#pragma once
// When a download that failed is asked for again, in seconds of a clock rather than in frames:
// a computer without a graphics card draws one frame a second or two, and a wait of thousands of
// frames there is an hour without ground.
//
// Each thing that failed waits 2 s, then twice as long after each further failure, at most 60 s.
// A whole service that fails (no answer has come for a while) is still tried now and then: one
// waiting thing every 5 s is asked whatever its own wait, and the first answer after such an
// outage frees every wait at once, so that the flight recovers within seconds of the service
// coming back, however long it was away. Waits grown over the outage never outlast it: a thing
// that fails after the release (the late answer to a request sent before the service came back)
// is asked again at once and starts its waits anew, and when the service fails again after the
// answer that freed them (a false dawn), its next answer frees them again.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vz::retry {

using Clock = std::chrono::steady_clock;
// The clock the waits are measured on; none: the computer's own.
using TimeSource = std::function<Clock::time_point()>;
inline Clock::time_point now(const TimeSource& t) { return t ? t() : Clock::now(); }

inline constexpr std::chrono::seconds first_wait{2}, longest_wait{60};
// No answer for this long while things fail is an outage.
inline constexpr std::chrono::seconds outage{10};
inline constexpr std::chrono::seconds probe_every{5};

// The wait after the n-th failure in a row (n from 1).
inline Clock::duration wait_after(std::uint32_t failures) {
    const std::uint32_t doublings = std::min<std::uint32_t>(failures > 0 ? failures - 1 : 0, 6);
    return std::min<Clock::duration>(first_wait * (std::int64_t{1} << doublings), longest_wait);
}

// How one service is faring.
struct Health {
    std::optional<Clock::time_point> last_success, last_failure;
    Clock::time_point next_probe{};
    std::uint64_t releases = 0;  // grows when an answer after an outage frees every wait
    bool last_success_released = false;  // the last answer was one that freed every wait

    bool failing() const { return last_failure && (!last_success || *last_failure > *last_success); }
    void failed(Clock::time_point t) {
        if (!failing()) next_probe = t + probe_every;  // an outage is no outage before that
        last_failure = t;
    }
    void succeeded(Clock::time_point t) {
        bool release = false;
        if (failing()) {
            const bool after_outage = !last_success || t - *last_success >= outage;
            // The answer that last freed the waits was followed by failures only: the outage
            // went on, and this answer ends it. Not sooner than a probe's interval after it, so
            // that a service failing every other answer does not free every wait each time.
            const bool after_false_dawn = last_success_released && t - *last_success >= probe_every;
            release = after_outage || after_false_dawn;
        }
        if (release) ++releases;
        last_success_released = release;
        last_success = t;
    }
    // Whether a waiting thing may be asked now as the service's probe; taking it starts the next
    // probe's wait.
    bool take_probe(Clock::time_point t) {
        if (!failing() || t < next_probe || (last_success && t - *last_success < probe_every)) return false;
        next_probe = t + probe_every;
        return true;
    }
};

// One thing that failed: how often in a row, and from when it may be asked again.
struct Backoff {
    std::uint32_t failures = 0;
    Clock::time_point retry_at{};
    std::uint64_t releases = 0;  // the service's count when it failed

    void failed(Clock::time_point t, const Health& h) {
        if (failures > 0 && releases != h.releases) {
            // The service came back from an outage since this thing last failed: this failure
            // may answer a request sent before that. Asked again at once, with its waits anew.
            failures = 1;
            retry_at = t;
        } else {
            ++failures;
            retry_at = t + wait_after(failures);
        }
        releases = h.releases;
    }
    bool waiting(Clock::time_point t, const Health& h) const {
        return failures > 0 && t < retry_at && releases == h.releases;
    }
};

}  // namespace vz::retry
