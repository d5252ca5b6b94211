// The runs a building tile is drawn in and which of them nothing can dissolve this frame (those
// go first through the pipeline without discard): by the tile's fade, its dressing's fades, its
// distance per height class, the hand-over to far versions and the photorealistic zone.
#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "render/buildings.h"
#include "render/globals.h"

using namespace vz;
using namespace vz::render;

namespace {
// Full geometry in four height classes [0, 400), bridges [400, 420), the middle dressing
// [420, 500), the finest [500, 600), the far versions [600, 640), of which the tall [600, 620).
BuildingGpu sections() {
    BuildingGpu g;
    g.base_count = 400;
    g.always_start = 400;
    g.always_count = 20;
    g.middle_start = 420;
    g.middle_count = 80;
    g.finest_start = 500;
    g.finest_count = 100;
    g.far_start = 600;
    g.far_count = 40;
    g.far_tall_count = 20;
    g.class_ends = {100, 200, 300, 400, 440, 460, 480, 500, 525, 550, 575, 600, 610, 620, 630, 640};
    return g;
}

BuildingDraw draw(std::uint8_t levels, float fade, float middle, float finest, double farthest, float city = 1) {
    BuildingDraw d;
    d.levels = levels;
    d.u.lod = {middle, finest, fade, 0};
    mark_steady(d, farthest, city);
    return d;
}

// "s" steady, "-" not, per run in draw order; with the level codes.
std::string marks(const std::vector<BuildingRun>& runs) {
    std::string s;
    for (const auto& r : runs) s += r.steady ? 's' : '-';
    return s;
}
}  // namespace

TEST(BuildingRuns, SteadyRunsByFadeDistanceAndLevel) {
    const BuildingGpu g = sections();
    const std::uint8_t near = draw_base | draw_middle | draw_finest;
    struct Row {
        const char* what;
        BuildingDraw d;
        bool clear;
        std::string expect;  // full x4, bridges, middle x4, finest x4 (or what the levels list)
    };
    const Row rows[] = {
        {"faded in, close by", draw(near, 1, 1, 1, 300), true, "sssss" "ssss" "ssss"},
        {"still fading in", draw(near, 0.9f, 1, 1, 300), true, "-----" "----" "----"},
        {"middle dressing fading in", draw(near, 1, 0.99f, 1, 300), true, "sssss" "----" "ssss"},
        {"finest dressing fading in", draw(near, 1, 1, 0.5f, 300), true, "sssss" "ssss" "----"},
        // At 900 m the finest dressing of the lowest classes is in its fade (408 m x 1, x 1.5,
        // x 2 = 816 m), the tallest class's reaches 1224 m.
        {"finest fading with distance", draw(near, 1, 1, 1, 900), true, "sssss" "ssss" "s---"},
        // At 1800 m the middle dressing of the classes below 100 m is in its fade.
        {"middle fading with distance", draw(draw_base | draw_middle, 1, 1, 1, 1800), true, "sssss" "ss--"},
        {"city detail doubles the range", draw(draw_base | draw_middle, 1, 1, 1, 1800, 2), true, "sssss" "ssss"},
        {"in the photorealistic zone", draw(near, 1, 1, 1, 300), false, "-----" "----" "----"},
        // Handing over to the far versions: both sides dissolve, the bridges do not.
        {"handing over", draw(draw_base | draw_far, 1, 1, 1, 1200), true, "----" "s" "----"},
        {"far versions only", draw(draw_far, 1, 1, 1, 2000), true, "s" "ssss"},
        {"far, tall ones only", draw(draw_far_tall, 1, 1, 1, 3000), true, "s" "ss"},
    };
    for (const Row& r : rows) {
        const auto runs = building_runs(g, r.d, r.clear);
        EXPECT_EQ(marks(runs), r.expect) << r.what;
        // Whatever is steady or not, the same ranges are drawn, each index once.
        std::vector<int> seen(640, 0);
        for (const auto& run : runs)
            for (std::uint32_t k = run.first; k < run.first + run.count; ++k) ++seen[k];
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n <= 1; })) << r.what;
    }
    // The codes: the level in the low bits, the class multiple above; the bridges every level.
    const auto runs = building_runs(g, draw(draw_base | draw_far, 1, 1, 1, 1200), true);
    ASSERT_EQ(runs.size(), 9u);
    EXPECT_EQ(runs[0].code, code_full_out | 12u << 3);
    EXPECT_EQ(runs[3].code, code_full_out | 4u << 3);
    EXPECT_EQ(runs[4].code, code_every | 4u << 3);
    EXPECT_EQ(runs[5].code, code_far_in | 12u << 3);
}

// A tile without height classes is one run per list, steady only when every class would be.
TEST(BuildingRuns, TileWithoutClasses) {
    BuildingGpu g = sections();
    g.class_ends = {};
    EXPECT_EQ(marks(building_runs(g, draw(draw_base | draw_middle, 1, 1, 1, 900), true)), "sss");
    EXPECT_EQ(marks(building_runs(g, draw(draw_base | draw_middle, 1, 1, 1, 1800), true)), "ss-");
    EXPECT_TRUE(building_runs(g, draw(0, 1, 1, 1, 100), true).empty()) << "no levels, nothing drawn";
}

TEST(BuildingRuns, PhotorealisticZone) {
    Globals g{};
    g.planet = {0, -6371000, 0, 0};
    BuildingDraw d;
    d.radius = 300;
    d.u.offset = {900, 0, 0, 0};
    EXPECT_TRUE(clear_of_photo_zone(d, g)) << "no zone open";
    g.photo = {600, 100, 1, 0};  // a zone of 600 m round the camera
    g.photo_c = {0, 0, 0, 0};
    EXPECT_FALSE(clear_of_photo_zone(d, g)) << "900 m out, but 600 + 300 + 50 m needed";
    d.u.offset = {900, 5000, 0, 0};  // straight above: only the distance across counts
    EXPECT_FALSE(clear_of_photo_zone(d, g));
    d.u.offset = {951, 0, 0, 0};
    EXPECT_TRUE(clear_of_photo_zone(d, g));
    g.photo_c = {500, 0, 0, 0};
    EXPECT_FALSE(clear_of_photo_zone(d, g));
}
