#pragma once
// A worker thread's pause that ends early when the thread is asked to stop.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace vz {

template <class Rep, class Period>
void sleep_for(std::stop_token stop, std::chrono::duration<Rep, Period> d) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, d, [] { return false; });
}

}  // namespace vz
