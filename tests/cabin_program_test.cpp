// The light single's cabin seen by the running program: a cockpit-view picture at noon shows
// the panel where the cabin puts it and the sky through the windshield, and the airspeed
// needle stands elsewhere at another speed.
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "cabin_view.h"
#include "gui/image.h"
#include "process.h"
#include "program_fixture.h"

using namespace vz::test;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LP_NUM_THREADS", "2"}, {"LANG", "-"},
    {"LC_ALL", "-"}, {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}};
constexpr int W = 320, H = 180;
}  // namespace

TEST(CabinProgram, CockpitShotShowsThePanelTheSkyAndTheAirspeed) {
    struct Run {
        const char* speed;
        vz::gui::Image picture;
    };
    Run runs[] = {{"60", {}}, {"110", {}}};
    for (Run& run : runs) {
        TempHome home;
        quiet_settings(home);
        const auto shot = home.root() / "cockpit.png";
        auto child = spawn(home.root(),
                           {"--headless", "--no-mcp", "--offline", "--no-hud", "--width", "320", "--height", "180", "--graphics",
                            "low", "--no-taa", "--aircraft", "c172", "--cockpit", "--weather", "clear", "--time", "12", "--day", "172", "--alt", "1500",
                            "--speed", run.speed, "--shot", shot.string() + "@1.5"},
                           headless_env);
        ASSERT_EQ(child.wait(report_deadline), 0) << child.stderr_text();
        std::ifstream f(shot, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        auto img = vz::gui::decode_png_rgba(bytes);
        ASSERT_TRUE(img) << img.error();
        ASSERT_EQ(img->width, W);
        run.picture = std::move(*img);
    }
    for (const Run& run : runs) {
        const auto& px = run.picture.rgba;
        // The dark top of the panel over the attitude indicator, under the glareshield's lip.
        const Rgb panel = mean_around(px, W, H, cabin_pixel({-0.27f, 0.148f, -1.3f}, W, H), 1);
        // Just above straight ahead, over the cowling: the sky through the windshield.
        const Rgb sky = mean_around(px, W, H, cabin_pixel({-0.27f, 0.55f, -1.6f}, W, H), 2);
        const std::string seen = fmt::format(" (panel {:.0f} {:.0f} {:.0f}, sky {:.0f} {:.0f} {:.0f})", panel.r, panel.g, panel.b,
                                             sky.r, sky.g, sky.b);
        // The panel's plastic mirrors a little of the sky, but stays far darker than it.
        EXPECT_LT(panel.sum(), 0.6 * sky.sum()) << run.speed << " kt: no dark panel under the daylit windshield" << seen;
        EXPECT_GT(sky.b, sky.r + 10) << run.speed << " kt: the windshield does not show the sky" << seen;
    }
    // The airspeed needle turns with the speed.
    const auto& a = runs[0].picture.rgba;
    const auto& b = runs[1].picture.rgba;
    EXPECT_GT(changed_around(a, b, W, H, cabin_pixel({-0.365f, 0.09f, -1.31f}, W, H), 6), 4);
}
