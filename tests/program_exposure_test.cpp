// The exposure in the running program: a noon chase shot over the worldbox region comes out
// normally exposed, neither murky nor washed out, with the sky above brighter than the ground.
#include <gtest/gtest.h>

#include "worldbox_run.h"

namespace {

// The mean luma (display values 0..255) of rows y0..y1 of a picture.
double mean_luma(const vz::sources::RgbaImage& im, std::uint32_t y0, std::uint32_t y1) {
    double sum = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = 0; x < im.width; ++x) {
            const std::uint8_t* p = vz::test::pixel(im, x, y);
            sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        }
    return sum / std::max(1.0, static_cast<double>(im.width) * (y1 - y0));
}

}  // namespace

TEST(ProgramExposure, ANoonChaseShotOverTheRegionIsNormallyExposed) {
    auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    // 600 m over fields and the town's edge at noon in March, looking east along the flight,
    // as soon as the region's tiles in view have come.
    const vz::test::WorldboxRun run = vz::test::run_over_worldbox(
        *dir,
        {"--width", "320", "--height", "180", "--time", "12", "--lat", "53.55", "--lon", "13.26", "--alt", "600",
         "--heading", "90"},
        {"0"}, "terrain drawn");
    vz::test::expect_shots_after(run, "terrain drawn", 320);
    if (HasFatalFailure()) return;
    const auto& img = run.shots.at(0);
    const double all = mean_luma(img, 0, 180), sky = mean_luma(img, 0, 90), ground = mean_luma(img, 90, 180);
    // About 110 with the full-day exposure of 0.5; a stop less gives about 80, a stop more 145,
    // two more 175: the band takes the day's law and the one above it, and refuses a picture
    // exposed twice or not at all.
    EXPECT_GT(all, 95) << "the noon picture is murky";
    EXPECT_LT(all, 185) << "the noon picture is washed out";
    EXPECT_GT(sky, ground + 20) << "the sky is brighter than the sunlit ground";
    EXPECT_GT(ground, 50) << "the sunlit ground is not in the dark";
}
