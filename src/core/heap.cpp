#include "core/heap.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/log.h"

namespace vz::heap {

namespace {
std::atomic<std::int64_t> last_give_back{0};  // steady-clock ticks of the last start
std::atomic<bool> giving_back{false};
}  // namespace

void bound_arenas() {
    mallopt(M_ARENA_MAX, arena_cap);
    mallopt(M_MMAP_THRESHOLD, own_pages_from);
    mallopt(M_TRIM_THRESHOLD, kept_at_top);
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

namespace {

struct CodeRange {
    std::uintptr_t from = 0, to = 0;
};

// The mappings of code read from a file (the program's own and its libraries'), not written.
std::vector<CodeRange> file_code() {
    std::vector<CodeRange> out;
    std::ifstream in("/proc/self/maps");
    std::string line;
    while (std::getline(in, line)) {
        unsigned long from = 0, to = 0;
        unsigned long long inode = 0;
        char perms[5] = {};
        int path_at = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %llu %n", &from, &to, perms, &inode, &path_at) < 4 || path_at <= 0)
            continue;
        const std::string_view path = std::string_view(line).substr(static_cast<std::size_t>(path_at));
        // Code in a memory file or on a device may have been made at run time, and a deleted
        // file's is left as well: only code that its file on disk gives back is let go.
        if (std::string_view(perms) != "r-xp" || inode == 0 || !path.starts_with('/') || path.starts_with("/memfd:") ||
            path.starts_with("/dev/") || path.ends_with("(deleted)") || to <= from)
            continue;
        out.push_back({from, to});
    }
    return out;
}

// What the range holds resident: nothing, only its file's pages, or a page of the process's own
// (written over once, as a debugger's breakpoint is; resident or swapped out), which letting go
// would turn back into the file's.
enum class CodePages { Nothing, FilePages, OwnPage };

CodePages code_pages(int pagemap, CodeRange r, std::uintptr_t page) {
    std::array<std::uint64_t, 512> entries{};
    CodePages held = CodePages::Nothing;
    for (std::uintptr_t at = r.from; at < r.to;) {
        const std::size_t n = std::min<std::size_t>(entries.size(), (r.to - at) / page);
        const ssize_t got = pread(pagemap, entries.data(), n * sizeof(std::uint64_t), static_cast<off_t>(at / page * sizeof(std::uint64_t)));
        if (got <= 0) return CodePages::OwnPage;
        const std::size_t k = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
        for (std::size_t i = 0; i < k; ++i) {
            const std::uint64_t e = entries[i];
            const bool present = (e >> 63) & 1, swapped = (e >> 62) & 1, from_file = (e >> 61) & 1;
            if (swapped || (present && !from_file)) return CodePages::OwnPage;
            if (present) held = CodePages::FilePages;
        }
        at += k * page;
    }
    return held;
}

}  // namespace

std::size_t let_go_of_code_pages() {
    const long page = sysconf(_SC_PAGESIZE);
    const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (pagemap < 0 || page <= 0) {
        if (pagemap >= 0) close(pagemap);
        return 0;
    }
    std::size_t bytes = 0;
    for (const CodeRange& r : file_code()) {
        // Each let-go costs every core running the program a flush of its address cache.
        if (code_pages(pagemap, r, static_cast<std::uintptr_t>(page)) != CodePages::FilePages) continue;
        if (madvise(reinterpret_cast<void*>(r.from), r.to - r.from, MADV_DONTNEED) == 0) bytes += r.to - r.from;
    }
    close(pagemap);
    return bytes;
}

std::jthread keep_freed_pages_given_back(std::chrono::milliseconds every, double climb_mib) {
    // The climb counts from the call, not from whenever the new thread first runs, and from a
    // resident set without the code let go of, as every later reading is.
    let_go_of_code_pages();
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
                let_go_of_code_pages();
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
