// The program's first picture, started with nothing downloaded: the aircraft over the sea under
// the sky. ctest runs it before every other test (see tests/CMakeLists.txt): on a cold driver
// cache it compiles the programs a flight draws with once, where the first tests started at the
// same time would each compile them all again.
#include <gtest/gtest.h>

#include "process.h"
#include "program_fixture.h"

using namespace vz::test;

TEST(ProgramFirstPicture, AStartWithNothingDownloadedShowsTheAircraftOverTheSeaUnderTheSky) {
    constexpr std::uint32_t W = 320, H = 180;
    TempHome home;
    quiet_settings(home);
    const auto shot = home.root() / "shot.png";
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--offline", "--no-menu", "--no-hud", "--mute", "--width", std::to_string(W),
                        "--height", std::to_string(H), "--graphics", "low", "--weather", "clear", "--day", "172", "--time", "12",
                        "--shot", shot.string() + "@0"},
                       home_env(home, offscreen_env));
    ASSERT_EQ(child.wait(std::chrono::seconds(400)), 0) << child.stderr_text();
    const vz::sources::RgbaImage im = read_picture(shot);
    ASSERT_EQ(im.width, W) << child.stderr_text();
    ASSERT_EQ(im.height, H);
    struct Mean {
        double r = 0, g = 0, b = 0;
    };
    // The mean colour of the rows [y0, y1).
    auto rows = [&](std::uint32_t y0, std::uint32_t y1) {
        Mean m;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const std::uint8_t* p = &im.pixels[(std::size_t{y} * W + x) * 4];
                m.r += p[0], m.g += p[1], m.b += p[2];
            }
        const double n = static_cast<double>(y1 - y0) * W;
        return Mean{m.r / n, m.g / n, m.b / n};
    };
    // The sky over the top rows, the sea under the bottom ones: both blue, the sky the lighter.
    const Mean sky = rows(0, H / 10), sea = rows(H - H / 10, H);
    EXPECT_GT(sky.b, sky.r + 10) << "the sky";
    EXPECT_GT(sea.b, sea.r + 20) << "the sea";
    EXPECT_GT(sky.r + sky.g + sky.b, sea.r + sea.g + sea.b + 60) << "the sky lighter than the sea";
    // The aircraft in the middle: light pixels among the sea's.
    int light = 0;
    for (std::uint32_t y = H / 3; y < 2 * H / 3; ++y)
        for (std::uint32_t x = W / 4; x < 3 * W / 4; ++x) {
            const std::uint8_t* p = &im.pixels[(std::size_t{y} * W + x) * 4];
            light += p[0] > 180 && p[1] > 180 && p[2] > 180;
        }
    EXPECT_GT(light, 20) << "the aircraft in the middle of the picture";
}
