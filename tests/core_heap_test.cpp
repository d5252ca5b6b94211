#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "core/heap.h"

namespace vz {

namespace {
std::size_t mapped_bytes() { return mallinfo2().hblkhd; }

void* touched(std::size_t bytes) {
    void* p = std::malloc(bytes);
    if (p) std::memset(p, 1, bytes);
    return p;
}
long file_resident_kb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long kb = -1;
    while (in >> key)
        if (key == "RssFile:" && in >> kb) break;
    return kb;
}

// Whether the page at `p` is mapped in now, from the kernel's page map.
bool mapped_in(const void* p) {
    const int fd = open("/proc/self/pagemap", O_RDONLY);
    if (fd < 0) return false;
    std::uint64_t e = 0;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const ssize_t got = pread(fd, &e, sizeof e, static_cast<off_t>(reinterpret_cast<std::uintptr_t>(p) / page * sizeof e));
    close(fd);
    return got == sizeof e && ((e >> 63) & 1) != 0;
}
}  // namespace

// Once a large block has been freed the library would serve blocks up to its size from the
// arenas; with the bounds set, every block from the threshold up still gets pages of its own,
// which go back the moment it is freed. What the process freed before may serve such a block
// from an arena's free lists whatever the bounds, so the check runs in a fresh process, whose
// heap is the one the program's start sets the bounds in; its exit status says how it went.
namespace {
int own_pages_check() {
    heap::bound_arenas();
    std::free(touched(8u << 20));
    const std::size_t before = mapped_bytes();
    void* at = touched(heap::own_pages_from);
    void* above = touched(4 * heap::own_pages_from);
    void* below = touched(heap::own_pages_from / 4);
    if (!(at && above && below)) return 2;
    const std::size_t held = mapped_bytes();
    std::free(at);
    std::free(above);
    const std::size_t after = mapped_bytes();
    std::free(below);
    const std::size_t own = 5 * static_cast<std::size_t>(heap::own_pages_from);
    if (held >= before + own && held < before + own + (64u << 10) && after <= before) return 0;
    std::fprintf(stderr, "mapped %zu bytes before, %zu with the blocks, %zu once the two large ones were freed\n", before,
                 held, after);
    return 1;
}
}  // namespace

TEST(Heap, BlocksFromTheThresholdUpKeepPagesOfTheirOwnAfterALargerOneIsFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps no C library arenas";
#endif
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a new process, not a fork of this one's heap
    EXPECT_EXIT(std::_Exit(own_pages_check()), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Blocks under the threshold freed at the top of the heap leave its end where it was, for the
// next ones (not handed back and taken again, zeroed, at each free and allocation); a give-back
// still returns them. In a fresh process, as above.
namespace {
int kept_top_check() {
    heap::bound_arenas();
    // 64 KiB blocks from the main arena until the heap's end has moved 4 MiB: the first ones fill
    // whatever free room the process's start left in it.
    const auto end_start = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::vector<void*> blocks;
    while (reinterpret_cast<std::uintptr_t>(sbrk(0)) < end_start + (4u << 20) && blocks.size() < 4096)
        blocks.push_back(touched(64u << 10));
    const auto end_held = reinterpret_cast<std::uintptr_t>(sbrk(0));
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    const auto end_freed = reinterpret_cast<std::uintptr_t>(sbrk(0));
    heap::give_back_freed(std::chrono::steady_clock::duration::zero());
    const auto end_given = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (end_freed == end_held && end_given + (3u << 20) <= end_freed) return 0;
    std::fprintf(stderr, "heap end %#zx with the blocks, %#zx once freed, %#zx once given back\n", static_cast<std::size_t>(end_held),
                 static_cast<std::size_t>(end_freed), static_cast<std::size_t>(end_given));
    return 1;
}
}  // namespace

TEST(Heap, FreedSpaceAtTheTopStaysForTheNextBlocksUntilGivenBack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps no C library arenas";
#endif
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(kept_top_check()), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Freed pieces between blocks still held stay resident until they are given back: the keeper
// gives them back once the resident set climbs again, here by a block of pages of its own.
TEST(Heap, TheKeeperGivesFreedPagesBackWhenTheResidentSetClimbs) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps no C library arenas";
#endif
    heap::bound_arenas();
    std::vector<void*> small;
    for (int i = 0; i < 16384; ++i) small.push_back(touched(4096));
    for (std::size_t i = 0; i < small.size(); ++i)
        if (i % 256 != 0) {
            std::free(small[i]);
            small[i] = nullptr;
        }
    const double held = heap::resident().mib;
    std::jthread keeper = heap::keep_freed_pages_given_back(std::chrono::milliseconds(10), 8);
    void* climb = touched(16u << 20);
    ASSERT_TRUE(climb);
    // Within a generous while on a loaded machine.
    double now = heap::resident().mib;
    for (int i = 0; i < 2000 && now > held - 32; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        now = heap::resident().mib;
    }
    EXPECT_LT(now, held - 32) << "resident " << now << " MiB, " << held << " MiB before the climb";
    keeper = {};
    std::free(climb);
    for (void* p : small) std::free(p);
}

// The code read from files is let go, and runs on (this test goes on past it); code made at
// run time keeps its bytes, and so does a file's code of which a page was written over (as a
// debugger's breakpoint leaves it), where letting go would bring the file's bytes back.
TEST(Heap, CodeReadFromFilesIsLetGoAndWhatTheProcessWroteStays) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / ("vz_code_" + std::to_string(getpid()));
    {
        std::ofstream out(file, std::ios::binary);
        out << std::string(2 * page, '\x90');
    }
    const int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    auto* made = static_cast<unsigned char*>(mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    auto* patched = static_cast<unsigned char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    auto* read = static_cast<unsigned char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0));
    ASSERT_NE(made, MAP_FAILED);
    ASSERT_NE(patched, MAP_FAILED);
    ASSERT_NE(read, MAP_FAILED);
    std::memset(made, 0xc3, page);
    patched[10] = 0xcc;
    ASSERT_EQ(patched[page], 0x90);  // the second page stays the file's
    ASSERT_EQ(mprotect(made, page, PROT_READ | PROT_EXEC), 0);
    ASSERT_EQ(mprotect(patched, 2 * page, PROT_READ | PROT_EXEC), 0);
    ASSERT_EQ(read[page + 1], 0x90);
    ASSERT_TRUE(mapped_in(read + page));

    const long before = file_resident_kb();
    EXPECT_GT(heap::let_go_of_code_pages(), 0u);
    EXPECT_LT(file_resident_kb(), before);
    EXPECT_FALSE(mapped_in(read + page));
    EXPECT_EQ(read[page + 1], 0x90);
    for (std::size_t i = 0; i < page; ++i) ASSERT_EQ(made[i], 0xc3) << "byte " << i << " of the code made at run time";
    EXPECT_EQ(patched[10], 0xcc);
    EXPECT_EQ(patched[11], 0x90);

    munmap(made, page);
    munmap(patched, 2 * page);
    munmap(read, 2 * page);
    close(fd);
    std::filesystem::remove(file);
}

}  // namespace vz
