// The shared xorshift steps against the generators' published first outputs.
#include <cstdint>

#include <gtest/gtest.h>

#include "core/random.h"

namespace {

TEST(Xorshift, StepsMatchThePublishedSequences) {
    std::uint64_t a = 88172645463325252ull;
    EXPECT_EQ(vz::xorshift64(a), 8748534153485358512ull);
    EXPECT_EQ(a, 8748534153485358512ull);  // the state is the output
    std::uint32_t b = 2463534242u;
    EXPECT_EQ(vz::xorshift32(b), 723471715u);
    std::uint64_t zero = 0;
    EXPECT_EQ(vz::xorshift64(zero), 0u);  // why seeds are never zero
}

}  // namespace
