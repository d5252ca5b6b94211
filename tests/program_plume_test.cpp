// The carrier fighter's exhaust seen by the running program at night from behind: with the
// afterburners lit a warm bright flame stands in the nozzles and behind them, where at the
// same place without the afterburners nothing glows.
#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "process.h"
#include "program_fixture.h"

using namespace vz::test;

namespace {

constexpr int W = 320, H = 180;

// A flame's pixel: bright and warm, and far brighter than the same pixel of the other picture.
bool warm(const std::uint8_t* p) { return p[0] >= 150 && p[0] >= p[2] + 50; }
int sum(const std::uint8_t* p) { return p[0] + p[1] + p[2]; }

struct Glow {
    int count = 0;
    double x = 0, y = 0;  // their centre
};
// The pixels that glow warm in `a` where `b` is dark, there and for two pixels around: the two
// runs' frames need not fall at the same instants, so the aircraft's own lamps may stand a pixel
// apart between the pictures without being a glow of their own.
Glow flame_of(const vz::sources::RgbaImage& a, const vz::sources::RgbaImage& b) {
    Glow g;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
            if (!warm(&a.pixels[i])) continue;
            int brightest = 0;
            for (int v = std::max(y - 2, 0); v <= std::min(y + 2, H - 1); ++v)
                for (int u = std::max(x - 2, 0); u <= std::min(x + 2, W - 1); ++u)
                    brightest = std::max(brightest, sum(&b.pixels[(static_cast<std::size_t>(v) * W + u) * 4]));
            if (sum(&a.pixels[i]) - brightest >= 150) {
                ++g.count;
                g.x += x;
                g.y += y;
            }
        }
    if (g.count > 0) g.x /= g.count, g.y /= g.count;
    return g;
}

}  // namespace

TEST(PlumeProgram, AfterburnersLightTheNozzlesAndTheFlameBehindThemAtNight) {
    auto args = [](const TempHome& home, std::vector<std::string> extra) {
        std::vector<std::string> a = {"--headless", "--no-mcp", "--offline", "--no-menu", "--no-hud", "--mute",
                                      "--width", std::to_string(W), "--height", std::to_string(H), "--graphics", "low",
                                      "--no-taa", "--aircraft", "fa18", "--weather", "clear", "--day", "172",
                                      "--time", "23", "--alt", "1500",
                                      // Behind and a little above, 14 m back: the nozzles face the camera.
                                      // The afterburners are lit within a frame of the boost.
                                      "--shot", (home.root() / "shot.png").string() + "@0.3@0,0.12,14"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    TempHome burner_home, dry_home;
    quiet_settings(burner_home);
    quiet_settings(dry_home);
    auto burner = spawn(burner_home.root(), args(burner_home, {"--boost-at", "0"}), home_env(burner_home, offscreen_env));
    // The second run starts once the first has compiled its programs and built its model: on a
    // cold shader cache the two would compile the same ones side by side.
    ASSERT_TRUE(burner.wait_for_log(report_deadline, "the scripted shots' clock starts")) << burner.stderr_text();
    auto dry = spawn(dry_home.root(), args(dry_home, {}), home_env(dry_home, offscreen_env));
    ASSERT_EQ(burner.wait(std::chrono::seconds(400)), 0) << burner.stderr_text();
    ASSERT_EQ(dry.wait(std::chrono::seconds(400)), 0) << dry.stderr_text();
    const auto lit = read_picture(burner_home.root() / "shot.png");
    const auto off = read_picture(dry_home.root() / "shot.png");
    ASSERT_EQ(lit.width, static_cast<std::uint32_t>(W)) << burner.stderr_text();
    ASSERT_EQ(off.width, static_cast<std::uint32_t>(W)) << dry.stderr_text();

    // Seen from behind and above, the flame runs from the nozzles in the picture's middle
    // down toward the camera.
    const Glow with = flame_of(lit, off), without = flame_of(off, lit);
    EXPECT_GE(with.count, 100) << "no flame behind the nozzles (" << with.count << " pixels)";
    EXPECT_NEAR(with.x, W / 2.0, W / 8.0);
    EXPECT_GT(with.y, H / 2.0);
    // Nothing glows in the picture without the afterburners that does not in the other.
    EXPECT_LE(without.count, 3) << "a flame without the afterburners";
}
