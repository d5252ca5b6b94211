#include "core/heap.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>

#include <malloc.h>

#include "core/log.h"

namespace vz::heap {

namespace {
std::atomic<std::int64_t> last_give_back{0};  // steady-clock ticks of the last start
std::atomic<bool> giving_back{false};
}  // namespace

void bound_arenas() {
    mallopt(M_ARENA_MAX, arena_cap);
    mallopt(M_MMAP_THRESHOLD, own_pages_from);
}

bool give_back_freed(std::chrono::steady_clock::duration gap) {
    const auto now = std::chrono::steady_clock::now();
    const std::int64_t ticks = now.time_since_epoch().count();
    std::int64_t last = last_give_back.load();
    if (last != 0 && ticks - last < gap.count()) return false;
    if (giving_back.exchange(true)) return false;
    last_give_back = ticks;
    malloc_trim(0);
    giving_back = false;
    log::get("verozeraz::memory")
        ->debug("freed heap pages given back in {:.1f} ms",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - now).count());
    return true;
}

std::jthread keep_freed_pages_given_back(std::chrono::milliseconds every, double climb_mib) {
    // The climb counts from the call, not from whenever the new thread first runs.
    const double start = resident().mib;
    return std::jthread([every, climb_mib, start](std::stop_token stop) {
        try {
            std::mutex m;
            std::condition_variable_any woken;
            double from = start;
            std::unique_lock lock(m);
            for (;;) {
                // Wakes early only when asked to stop.
                (void)woken.wait_for(lock, stop, every, [] { return false; });
                if (stop.stop_requested()) return;
                const double now = resident().mib;
                if (now < from) {
                    from = now;
                } else if (now >= from + climb_mib) {
                    give_back_freed(std::chrono::steady_clock::duration::zero());
                    from = resident().mib;
                }
            }
        } catch (const std::exception& e) {
            log::get("verozeraz::memory")->error("the heap's keeper stopped: {}", e.what());
        } catch (...) {
            log::get("verozeraz::memory")->error("the heap's keeper stopped");
        }
    });
}

Held held() {
    const struct mallinfo2 m = mallinfo2();
    constexpr double mib = 1 << 20;
    return {static_cast<double>(m.uordblks + m.hblkhd) / mib, static_cast<double>(m.arena + m.hblkhd) / mib};
}

Resident resident() {
    Resident r;
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        double kb = 0;
        if (key == "VmRSS:" && in >> kb) r.mib = kb / 1024;
        else if (key == "VmHWM:" && in >> kb) r.peak_mib = kb / 1024;
    }
    return r;
}

}  // namespace vz::heap
