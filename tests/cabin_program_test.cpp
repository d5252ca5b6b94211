// The cabins seen by the running program: for each type with a cabin, a cockpit-view picture
// at noon shows the panel where the cabin puts it and the sky through the windows, the
// airspeed needle stands elsewhere at another speed, and the type's view-blocked test agrees
// with the picture on which directions leave the cabin.
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/dr400/cabin.h"
#include "cabin_view.h"
#include "gui/image.h"
#include "process.h"
#include "program_fixture.h"

using namespace vz::test;
using vz::airframe::Vec3;

namespace {
constexpr int W = 320, H = 180;

// Where each type's cabin shows what (body frame), and sight lines in the picture's frame
// with whether the cabin blocks them.
struct Sight {
    const char* what;
    Vec3 dir;
    bool blocked;
};
struct CabinType {
    const char* alias;
    Vec3 eye, panel, sky, airspeed;
    std::vector<Sight> sights;
};

// On the second frame: the light singles' cabins, glass all round, keep the exposure they
// start with, and the needle stands at the speed given from the first frame on.
vz::gui::Image cockpit_shot(const char* alias, const char* speed) {
    TempHome home;
    quiet_settings(home);
    const auto shot = home.root() / "cockpit.png";
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--offline", "--no-hud", "--width", "320", "--height", "180", "--graphics", "low",
                        "--no-taa", "--aircraft", alias, "--cockpit", "--weather", "clear", "--time", "12", "--day", "172", "--alt",
                        "1500", "--speed", speed, "--shot", shot.string() + "@0.1"},
                       offscreen_env);
    EXPECT_EQ(child.wait(report_deadline), 0) << child.stderr_text();
    std::ifstream f(shot, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto img = vz::gui::decode_png_rgba(bytes);
    EXPECT_TRUE(img) << img.error();
    return img ? std::move(*img) : vz::gui::Image{};
}

Vec3 unit(float x, float y, float z) { return vz::airframe::normalized(Vec3{x, y, z}); }

}  // namespace

TEST(CabinProgram, CockpitShotShowsThePanelTheSkyAndTheAirspeed) {
    const CabinType types[] = {
        {"c172",
         vz::aircraft::c172::cabin::pilot_eye,
         {-0.27f, 0.148f, -1.3f},  // the dark top of the panel over the attitude indicator
         {-0.27f, 0.55f, -1.6f},   // just above straight ahead, over the cowling
         {-0.365f, 0.09f, -1.31f},
         {{"ahead through the windshield", unit(0, 0.09f, -1), false}, {"down at the panel", unit(0, -0.5f, -1), true}}},
        {"dr400",
         vz::aircraft::dr400::cabin::pilot_eye,
         {0, 0.03f, -0.531f},  // the plate between the flight and the engine instruments
         vz::aircraft::dr400::cabin::pilot_eye + unit(0, 0.08f, -1),
         {-0.44f, 0.035f, -0.54f},
         {{"ahead through the windscreen", unit(0, 0.08f, -1), false},
          {"left and up through the canopy's side", unit(-0.8f, 0.3f, -1), false},
          {"right and up through the windscreen", unit(0.7f, 0.15f, -1), false},
          {"down at the panel", unit(0, -0.35f, -1), true},
          {"low to the right, into the panel's end", unit(0.8f, -0.4f, -1), true}}},
    };
    for (const CabinType& type : types) {
        SCOPED_TRACE(type.alias);
        const vz::aircraft::Spec* spec = vz::aircraft::find_spec(type.alias);
        ASSERT_TRUE(spec && spec->view_blocked && spec->eye_point);
        // One program after the other: two at once cost more than twice one.
        const vz::gui::Image slow = cockpit_shot(type.alias, "60"), fast = cockpit_shot(type.alias, "110");
        ASSERT_EQ(slow.width, W);
        ASSERT_EQ(fast.width, W);
        auto at = [&](Vec3 p) { return cabin_pixel(p, W, H, 0, 58, type.eye); };
        for (const vz::gui::Image* picture : {&slow, &fast}) {
            const auto& px = picture->rgba;
            const Rgb panel = mean_around(px, W, H, at(type.panel), 1);
            const Rgb sky = mean_around(px, W, H, at(type.sky), 2);
            const std::string seen = fmt::format(" (panel {:.0f} {:.0f} {:.0f}, sky {:.0f} {:.0f} {:.0f})", panel.r, panel.g, panel.b, sky.r,
                                                 sky.g, sky.b);
            // The panel's plastic mirrors a little of the sky, but stays far darker than it.
            EXPECT_LT(panel.sum(), 0.6 * sky.sum()) << "no dark panel under the daylit windows" << seen;
            EXPECT_GT(sky.b, sky.r + 10) << "the windows do not show the sky" << seen;
            // The type's sight-line test says what the picture shows: sky where a line leaves.
            for (const Sight& s : type.sights) {
                const std::array<float, 3> eye{(*spec->eye_point)[0], (*spec->eye_point)[1], (*spec->eye_point)[2]};
                EXPECT_EQ(spec->view_blocked(eye, {s.dir.x, s.dir.y, s.dir.z}), s.blocked) << s.what;
                const Rgb c = mean_around(px, W, H, at(type.eye + s.dir), 1);
                const bool sky_seen = c.b > c.r + 10 && c.sum() > 0.6 * sky.sum();
                EXPECT_EQ(sky_seen, !s.blocked) << s.what << fmt::format(" ({:.0f} {:.0f} {:.0f})", c.r, c.g, c.b);
            }
        }
        // The airspeed needle turns with the speed.
        EXPECT_GT(changed_around(slow.rgba, fast.rgba, W, H, at(type.airspeed), 6), 4) << "airspeed needle";
    }
}
