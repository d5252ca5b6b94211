// The even-odd ring test the destruction, the fire and the photo cuts share.
#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "core/ring.h"

namespace {

TEST(Ring, InsideByTheEvenOddRuleOnAConcaveRing) {
    // A U open at the top: 0..3 wide, 0..3 high, the notch 1..2 wide down to y = 1.
    const std::vector<std::array<double, 2>> u = {{0, 0}, {3, 0}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    struct Case {
        double x, y;
        bool in;
    };
    for (Case c : {Case{0.5, 2.5, true}, {2.5, 2.5, true}, {1.5, 0.5, true}, {1.5, 2.0, false}, {-0.5, 1.0, false},
                   {3.5, 1.0, false}, {1.5, 3.5, false}, {1.5, -0.1, false}}) {
        EXPECT_EQ(vz::inside_ring(u, c.x, c.y), c.in) << c.x << ", " << c.y;
    }
    // Float points read the same, and rings with fewer than three points hold nothing.
    const std::vector<std::array<float, 2>> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_TRUE(vz::inside_ring(square, 0.5, 0.5));
    EXPECT_FALSE(vz::inside_ring(square, 1.5, 0.5));
    EXPECT_FALSE(vz::inside_ring(std::vector<std::array<double, 2>>{}, 0, 0));
    EXPECT_FALSE(vz::inside_ring(std::vector<std::array<double, 2>>{{0, 0}, {1, 1}}, 0.5, 0.5));
}

}  // namespace
