#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <malloc.h>

#include "core/heap.h"

namespace vz {

namespace {
std::size_t mapped_bytes() { return mallinfo2().hblkhd; }

void* touched(std::size_t bytes) {
    void* p = std::malloc(bytes);
    if (p) std::memset(p, 1, bytes);
    return p;
}
}  // namespace

// Once a large block has been freed the library would serve blocks up to its size from the
// arenas; with the bounds set, every block from the threshold up still gets pages of its own,
// which go back the moment it is freed.
TEST(Heap, BlocksFromTheThresholdUpKeepPagesOfTheirOwnAfterALargerOneIsFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps no C library arenas";
#endif
    heap::bound_arenas();
    std::free(touched(8u << 20));

    const std::size_t before = mapped_bytes();
    void* at = touched(heap::own_pages_from);
    void* above = touched(4 * heap::own_pages_from);
    void* below = touched(heap::own_pages_from / 4);
    ASSERT_TRUE(at && above && below);
    EXPECT_GE(mapped_bytes(), before + 5 * static_cast<std::size_t>(heap::own_pages_from));
    EXPECT_LT(mapped_bytes(), before + 5 * static_cast<std::size_t>(heap::own_pages_from) + (64u << 10));

    std::free(at);
    std::free(above);
    EXPECT_LE(mapped_bytes(), before);
    std::free(below);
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

}  // namespace vz
