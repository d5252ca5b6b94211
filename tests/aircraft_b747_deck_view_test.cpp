// The airliner's flight-deck sight-line test: what the captain sees out of and what the deck
// hides, the lining it marches inside, and its symmetry and thread safety.
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/b747/mod.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_b747_deck_view_test {

using namespace vz::aircraft;
using vz::airframe::Vec3;

namespace {

std::array<float, 3> unit(float x, float y, float z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}
const std::array<float, 3> eye{b747::deck::captain_eye.x, b747::deck::captain_eye.y, b747::deck::captain_eye.z};

}  // namespace

TEST(B747DeckView, BlockedAndOpenDirectionsFromTheCaptainsEye) {
    struct Case {
        const char* what;
        std::array<float, 3> origin, dir;
        bool blocked;
    };
    const Case cases[] = {
        {"straight down into the floor", eye, {0, -1, 0}, true},
        {"straight up into the roof", eye, {0, 1, 0}, true},
        {"ahead through the windscreen", eye, unit(0, -0.05f, -1), false},
        {"down at the panel", eye, unit(0, -0.6f, -1), true},
        {"left through the first side window", eye, unit(-0.82f, -0.3f, -0.15f), false},
        {"level over the glareshield", {-0.53f, 3.30f, -26.0f}, {0, 0, -1}, false},
        {"level into the glareshield", {-0.53f, 3.15f, -26.0f}, {0, 0, -1}, true},
        {"aft along the deck", eye, {0, 0, 1}, true},
        {"down at the pedestal from above it", {0, 3.0f, -25.5f}, {0, -1, 0}, true},
        {"up into the overhead panel", {0, 3.4f, -25.5f}, {0, 1, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(b747::deck::view_blocked(c.origin, c.dir), c.blocked) << c.what;
        // The deck is symmetric: the mirror image of a ray gets the same answer.
        EXPECT_EQ(b747::deck::view_blocked({-c.origin[0], c.origin[1], c.origin[2]}, {-c.dir[0], c.dir[1], c.dir[2]}), c.blocked)
            << c.what << " mirrored";
    }
    // From further aft, level over the glareshield and out of the windscreen.
    EXPECT_FALSE(b747::deck::view_blocked({-0.53f, 3.30f, -25.0f}, {0, 0, -1}));
    EXPECT_EQ(find_spec("747")->view_blocked, &b747::deck::view_blocked);
}

TEST(B747DeckView, Lining) {
    // The lining lies 0.1 m inside the skin's half-width at the waist and closes at its crown.
    const b747::Section c = b747::section(-25.6f + 31.6f);
    EXPECT_NEAR(b747::deck::lining_half_width(-25.6f, c.waist), c.half_width - 0.1f, 2e-3f);
    EXPECT_EQ(b747::deck::lining_half_width(-25.6f, c.top - 0.1f), 0.0f);
    EXPECT_NEAR(b747::deck::lining_half_width(-25.6f, c.bottom + 0.1f), 0.0f, 1e-3f);
    // Any number of threads get the same answers.
    std::vector<int> answers(8, -1);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] { answers[t] = b747::deck::view_blocked(eye, unit(0, -0.05f, -1)) ? 1 : 0; });
    }
    for (int a : answers) EXPECT_EQ(a, 0);
}

}  // namespace aircraft_b747_deck_view_test
