// What the fighter canopies and the supersonic airliner's windows let the pilot see from the
// design eye: the sill and headrest shape, the deck's ray march, and the registry's wiring.
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/concorde/pit.h"
#include "aircraft/f22/pit.h"
#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"
#include "render/skyvis.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_pit_view_test {

using namespace vz::aircraft;
using F = std::array<float, 3>;

namespace {

F level(float azimuth_deg, float elevation_deg = 0) {
    const float a = azimuth_deg * std::numbers::pi_v<float> / 180, e = elevation_deg * std::numbers::pi_v<float> / 180;
    return {std::cos(e) * std::sin(a), std::sin(e), -std::cos(e) * std::cos(a)};
}

struct Case {
    const char* what;
    bool (*test)(F, F);
    F eye;
    F dir;
    bool blocked;
};

}  // namespace

TEST(PitView, FighterSillAndHeadrestDecideTheView) {
    const Case cases[] = {
        {"f4 straight aft, level: headrest", f4::pit::view_blocked, f4::pit::eye, {0, 0, 1}, true},
        {"f4 straight up", f4::pit::view_blocked, f4::pit::eye, {0, 1, 0}, false},
        {"f4 straight down", f4::pit::view_blocked, f4::pit::eye, {0, -1, 0}, true},
        // Sill 0.87 high 0.7 ahead of a 1.08 eye: a slope of -0.3 (about 16.7 degrees down).
        {"f4 ahead 10 deg down", f4::pit::view_blocked, f4::pit::eye, level(0, -10), false},
        {"f4 ahead 20 deg down", f4::pit::view_blocked, f4::pit::eye, level(0, -20), true},
        {"f4 aft but above the headrest", f4::pit::view_blocked, f4::pit::eye, {0, 0.6f, 0.8f}, false},
        {"fa18 abeam level", fa18::pit::view_blocked, fa18::pit::eye, {1, 0, 0}, false},
        {"fa18 abeam 60 deg down", fa18::pit::view_blocked, fa18::pit::eye, level(90, -60), true},
        {"fa18 ahead 15 deg down", fa18::pit::view_blocked, fa18::pit::eye, level(0, -15), false},
        {"fa18 ahead 25 deg down", fa18::pit::view_blocked, fa18::pit::eye, level(0, -25), true},
        {"f22 ahead level", f22::pit::view_blocked, f22::pit::eye, level(0), false},
        {"f22 aft level", f22::pit::view_blocked, f22::pit::eye, level(180), true},
        // 30 degrees off aft is outside the wider headrest sector: the sill alone decides.
        {"sr71 30 deg off aft, level", sr71::pit::view_blocked, sr71::pit::eye, level(150), false},
        {"sr71 30 deg off aft, down", sr71::pit::view_blocked, sr71::pit::eye, level(-150, -60), true},
        {"sr71 20 deg off aft, level", sr71::pit::view_blocked, sr71::pit::eye, level(160), true},
        {"NaN direction is open", fa18::pit::view_blocked, fa18::pit::eye, {NAN, NAN, NAN}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(c.eye, c.dir), c.blocked) << c.what;
}

TEST(PitView, DeckSectionInterpolatesAndHoldsItsEnds) {
    const auto nose = concorde::pit::section_at(-40), tail = concorde::pit::section_at(30);
    EXPECT_EQ(nose.half_breadth, 0);
    EXPECT_FLOAT_EQ(nose.y_crown, -0.8f);
    EXPECT_FLOAT_EQ(tail.y_breadth, 1.05f);
    EXPECT_FLOAT_EQ(concorde::pit::section_at(NAN).y_keel, 1.05f);
    // A breakpoint gives its own row; between rows the values are linear.
    EXPECT_FLOAT_EQ(concorde::pit::section_at(-24).half_breadth, 1.04f);
    EXPECT_FLOAT_EQ(concorde::pit::section_at(-23.5f).y_crown, 0.89f);
    EXPECT_FLOAT_EQ(concorde::pit::section_at(0).half_breadth, 1.44f);
}

TEST(PitView, DeckRayMarchOpensOnlyThroughTheWindows) {
    const F eye = concorde::pit::eye;
    const Case cases[] = {
        {"ahead: windscreen", concorde::pit::view_blocked, eye, {0, 0, -1}, false},
        {"ahead, unnormalised", concorde::pit::view_blocked, eye, {0, 0, -7}, false},
        {"aft: out of the deck", concorde::pit::view_blocked, eye, {0, 0, 1}, true},
        {"up: roof above the side window", concorde::pit::view_blocked, eye, {0, 1, 0}, true},
        {"down: floor", concorde::pit::view_blocked, eye, {0, -1, 0}, true},
        {"zero direction", concorde::pit::view_blocked, eye, {0, 0, 0}, true},
        // Out to the left from a station of the first side window (-23.45 to -23.02): level
        // meets the skin about 0.8 rad above the breadth line, inside the window's band.
        {"left, level: side window", concorde::pit::view_blocked, eye, {-1, 0, 0}, false},
        {"left, 30 deg up: above the window", concorde::pit::view_blocked, eye, level(-90, 30), true},
        {"left, 45 deg down: wall below it", concorde::pit::view_blocked, eye, level(-90, -45), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(c.eye, c.dir), c.blocked) << c.what;
}

TEST(PitView, TypesCarryTheirTestsAndTheTableSeesSkyAboveAndPitBelow) {
    const std::pair<const char*, bool (*)(F, F)> types[] = {
        {"fa18", fa18::pit::view_blocked}, {"f4", f4::pit::view_blocked}, {"f22", f22::pit::view_blocked},
        {"sr71", sr71::pit::view_blocked}, {"concorde", concorde::pit::view_blocked}};
    for (const auto& [name, fn] : types) {
        const Spec* s = find_spec(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->view_blocked, fn) << name;
    }
    // Built from several threads, the table agrees with the test called directly.
    const auto table = vz::skyvis::build_table(fa18::pit::view_blocked, fa18::pit::eye);
    EXPECT_LT(vz::skyvis::lookup(table, {0, 0.5, -0.866}), 0.01f);  // ahead and up: canopy
    EXPECT_GT(vz::skyvis::lookup(table, {0, -0.9, -0.436}), 0.99f); // ahead and down: panel
    EXPECT_GT(vz::skyvis::lookup(table, {0, -0.1, 0.995}), 0.99f);  // aft: headrest
}

}  // namespace aircraft_pit_view_test
