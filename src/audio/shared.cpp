#include "audio/shared.h"

namespace vz::audio {

void ByteLock::lock() {
    std::uint8_t expected = 0;
    if (state_.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
    for (;;) {
        std::uint8_t s = state_.load(std::memory_order_relaxed);
        if ((s & 1) == 0) {
            if (state_.compare_exchange_weak(s, static_cast<std::uint8_t>(s | 1), std::memory_order_acquire)) return;
            continue;
        }
        // Park: mark the waiter, then sleep until the byte changes.
        if ((s & 2) == 0 &&
            !state_.compare_exchange_weak(s, static_cast<std::uint8_t>(s | 2), std::memory_order_relaxed))
            continue;
        state_.wait(static_cast<std::uint8_t>(s | 2), std::memory_order_relaxed);
    }
}

bool ByteLock::try_lock() {
    std::uint8_t expected = 0;
    return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
}

void ByteLock::unlock() {
    // Freed whole (the waiter bit too): a woken waiter marks itself again if it must wait.
    if (state_.exchange(0, std::memory_order_release) & 2) state_.notify_all();
}

void push_event(SynthShared& shared, const SynthEvent& event) {
    shared.events_lock.lock();
    shared.events.push_back(event);
    shared.events_lock.unlock();
}

void write_params(SynthShared& shared, const SynthParams& params) {
    shared.params_lock.lock();
    shared.params = params;
    shared.params_lock.unlock();
}

}  // namespace vz::audio
