// The fighter cockpits and the airliner's flight deck seen by the running program: a
// cockpit-view picture at noon shows each type's instrument panel where its cockpit puts it
// and the sky through the canopy or windows, the Hornet's screens and head-up display and the
// stealth fighter's screens are lit, and the view-blocked test that drives the cockpit
// exposure agrees with what the picture shows.
#include <cmath>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aircraft/b747/mod.h"
#include "aircraft/concorde/pit.h"
#include "aircraft/f4/pit.h"
#include "aircraft/f22/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"
#include "cabin_view.h"
#include "gui/image.h"
#include "main/frame/camera.h"
#include "mesh_ray.h"
#include "process.h"
#include "program_fixture.h"

using namespace vz::test;
using vz::airframe::Vec3;

namespace {

constexpr int W = 320, H = 180;
// The brightest pixel (r + g + b) round a point of a lit page is above this (about 560 on the
// stealth fighter's engine and fuel pages); a dark screen's glass stays under 260.
constexpr int LIT_SCREEN = 400;

struct Probe {
    const char* what;
    Vec3 point;        // a point of the cockpit, or null with a direction
    float az = 0, el = 0;
    bool cockpit;      // true: the cockpit's structure, false: the sky
};

// A panel area with a lit legend: an engaged mode's bar shines orange by day, which neither the
// panel nor the picture's white lettering over it is.
struct LegendProbe {
    const char* what;
    Vec3 point;
};

struct CockpitType {
    const char* alias;
    std::array<float, 3> eye;
    bool (*view_blocked)(std::array<float, 3>, std::array<float, 3>);
    std::vector<Probe> probes;
    std::vector<LegendProbe> legends = {};
    // Where the screens or the head-up display shine green (a point, or null with a direction).
    std::vector<Probe> green = {};
    // The look pitched down by this many radians.
    double down = 0;
    // Points of screens that show a lit page: something on them is bright.
    std::vector<LegendProbe> lit = {};
    // When the shot is taken, s: the shots' clock starts with the cockpit's exposure where it
    // stays, so its first frame will do.
    double shot_at = 0;
};

// The most orange pixel (red over blue, in levels), the greenest (green over the larger of red
// and blue), the darkest and the brightest (sum of r, g, b) of a square round a point.
struct Spread {
    int orange = -255, green = -255, dark = 765, bright = 0;
};
Spread spread_around(std::span<const std::uint8_t> rgba, Pixel c, int half) {
    Spread s;
    for (int y = std::max(c.y - half, 0); y <= std::min(c.y + half, H - 1); ++y)
        for (int x = std::max(c.x - half, 0); x <= std::min(c.x + half, W - 1); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
            s.orange = std::max(s.orange, rgba[i] - rgba[i + 2]);
            s.green = std::max(s.green, rgba[i + 1] - std::max(rgba[i], rgba[i + 2]));
            s.dark = std::min(s.dark, rgba[i] + rgba[i + 1] + rgba[i + 2]);
            s.bright = std::max(s.bright, rgba[i] + rgba[i + 1] + rgba[i + 2]);
        }
    return s;
}

// The centre of the stealth fighter's engine (side -1) or fuel (1) page beside its up-front
// panel.
Vec3 f22_side_screen(float side) {
    const auto& P = vz::aircraft::f22::pit::panel_frame;
    return P.point(0.125f * side, 0.112f) + 0.0098f * P.normal();
}

const CockpitType types[] = {
    {"fa18", vz::aircraft::fa18::pit::eye, &vz::aircraft::fa18::pit::view_blocked,
     {
         // Above the lit screen: its bezel and top buttons.
         {"left display's bezel", {-0.205f, 0.711f, -5.287f}, 0, 0, true},
         {"right display's screen", {0.205f, 0.635f, -5.262f}, 0, 0, true},
         {"over the windscreen arch", {0, 1.35f, -5.6f}, 0, 0, false},
         {"ahead, 10 deg up", {}, 0, 10, false},
         {"left, 5 deg up", {}, -30, 5, false},
         {"right, 5 deg up", {}, 30, 5, false},
         {"a little left, 22 deg down", {}, -12, -22, true},
         {"left, 24 deg down", {}, -25, -24, true},
         {"right, 24 deg down", {}, 25, -24, true},
     },
     {},
     {
         {"attitude page's aircraft symbol", {-0.205f, 0.635f, -5.262f}, 0, 0, true},
         {"up-front scratchpad's channel", {-0.002f, 0.734f, -5.289f}, 0, 0, true},
         // Through the combiner: the waterline at the boresight, the heading scale above.
         {"head-up waterline", {}, 0, 0, false},
         {"head-up heading scale", {}, 0, 1.5f, false},
     }},
    // The two-seater from the front seat: the radar scope and the upper gauges show under
    // the glareshield, the rest of the panel lies below the picture.
    {"f4", vz::aircraft::f4::pit::eye, &vz::aircraft::f4::pit::view_blocked,
     {
         {"radar scope", {0, 0.7703f, -5.844f}, 0, 0, true},
         {"Mach gauge", {-0.125f, 0.7596f, -5.8343f}, 0, 0, true},
         {"fuel gauge", {0.125f, 0.7596f, -5.8343f}, 0, 0, true},
         {"over the windscreen bow", {0, 1.3f, -5.9f}, 0, 0, false},
         {"ahead, 10 deg up", {}, 0, 10, false},
         {"left, 5 deg up", {}, -35, 5, false},
         {"right, 5 deg up", {}, 35, 5, false},
         {"a little right, 22 deg down", {}, 12, -22, true},
         {"left, 24 deg down", {}, -25, -24, true},
     },
     {},
     {},
     0,
     {},
     // Its look left and 5 degrees up reads near white until 1.4 s (the aircraft flies free,
     // and that sky grows bluer over the first second and a half).
     1.5},
    // The reconnaissance jet's front seat: the panel's top between the attitude indicator and
    // its neighbours shows under the glareshield; the canopy is open above it.
    {"sr71", vz::aircraft::sr71::pit::eye, &vz::aircraft::sr71::pit::view_blocked,
     {
         {"panel left of the attitude indicator", {-0.065f, 0.68057f, -15.0336f}, 0, 0, true},
         {"panel right of the attitude indicator", {0.065f, 0.68057f, -15.0336f}, 0, 0, true},
         {"ahead, 20 deg up", {}, 0, 20, false},
         {"left, 15 deg up", {}, -25, 15, false},
         {"right, 15 deg up", {}, 25, 15, false},
         {"ahead, 19 deg down", {}, 0, -19, true},
         {"a little right, 18 deg down", {}, 8, -18, true},
     }},
    // The stealth fighter's pilot looks down at the panel (the map credits cover the
    // picture's foot): the engine and fuel pages beside the up-front panel are lit, as the
    // carrier fighter's are; the up-front keypad and the standby instruments' plate lie
    // between them, the sky is seen over the glareshield.
    {"f22", vz::aircraft::f22::pit::eye, &vz::aircraft::f22::pit::view_blocked,
     {
         {"up-front keypad", {0, 0.7068f, -6.201f}, 0, 0, true},
         {"panel plate left of the up-front panel", {-0.3f, 0.66f, -6.2f}, 0, 0, true},
         {"ahead, 2 deg down", {}, 0, -2, false},
         {"left, 2 deg down", {}, -20, -2, false},
         {"right, 2 deg down", {}, 20, -2, false},
         {"ahead, 25 deg down", {}, 0, -25, true},
         {"left, 24 deg down", {}, -25, -24, true},
         {"right, 24 deg down", {}, 25, -24, true},
     },
     {},
     {},
     0.5,
     {{"engine page", f22_side_screen(-1)}, {"fuel page", f22_side_screen(1)}},
     // Its sky two degrees under the horizon is near the haze's colour: blue over red by 20-21
     // levels at the clock's first frames, growing as the aircraft settles into its flight.
     0.75},
    // The airliner's flight deck from the captain's seat.
    {"747", {vz::aircraft::b747::deck::captain_eye.x, vz::aircraft::b747::deck::captain_eye.y,
             vz::aircraft::b747::deck::captain_eye.z},
     &vz::aircraft::b747::deck::view_blocked,
     {
         // The displays lie below the picture; the autoflight row above them is in it.
         {"left display control panel", {-0.375f, 3.11f, -26.66f}, 0, 0, true},
         // Its bare plate between the altitude knob and the autopilot buttons: the
         // controls round it carry light legends.
         {"mode control panel", {0.067f, 3.0915f, -26.6532f}, 0, 0, true},
         {"ahead through the windshield", {}, 0, 0, false},
         {"ahead, 10 deg up", {}, 0, 10, false},
         {"left, 8 deg up", {}, -20, 8, false},
         {"down at the glareshield", {}, 0, -25, true},
         {"right across the deck, 20 deg down", {}, 30, -20, true},
     },
     // The engaged modes' bars shine orange: LNAV's and the centre autopilot's.
     {{"LNAV button", {-0.142f, 3.1337f, -26.6612f}}, {"centre autopilot button", {0.13f, 3.1267f, -26.6603f}}}},
    // The supersonic airliner's deck from the captain's seat, left of the centre line.
    {"concorde", vz::aircraft::concorde::pit::eye, &vz::aircraft::concorde::pit::view_blocked,
     {
         // Between the faces of the attitude and heading indicators: the faces themselves are
         // painted and lit by the deck's fill light.
         {"captain's panel under the attitude indicator", vz::aircraft::concorde::pit::main_panel_frame.point(-0.47f, 0.105f), 0, 0,
          true},
         {"engine instruments", vz::aircraft::concorde::pit::main_panel_frame.point(-0.045f, 0.131f), 0, 0, true},
         // The raised visor's frame crosses the windscreen higher up.
         {"ahead through the windscreen", {}, 0, 0, false},
         {"a little left", {}, -10, 0, false},
         {"right, 4 deg up", {}, 25, 4, false},
         {"down at the glareshield", {}, 0, -12, true},
         {"left and down at the side wall", {}, -30, -20, true},
         {"right and down across the pedestal", {}, 30, -20, true},
     }},
};

class FighterCockpitProgram : public ::testing::TestWithParam<CockpitType> {};

}  // namespace

TEST_P(FighterCockpitProgram, CockpitShotShowsThePanelTheSkyAndAgreesWithTheViewTest) {
    const CockpitType& type = GetParam();
    TempHome home;
    const std::filesystem::path shot = home.root() / "cockpit.png";
    quiet_settings(home);
    std::vector<std::string> args = {"--headless", "--no-mcp", "--offline", "--no-hud", "--width", "320", "--height", "180",
                                     "--graphics", "low", "--no-taa", "--aircraft", type.alias, "--cockpit", "--weather", "clear",
                                     "--time", "12", "--day", "172", "--alt", "1500", "--speed", "250", "--shot",
                                     fmt::format("{}@{}", shot.string(), type.shot_at)};
    if (type.down != 0) {
        args.push_back("--cam");
        args.push_back(fmt::format("0,{},5", type.down));
    }
    Child child = spawn(home.root(), args, offscreen_env);
    ASSERT_EQ(child.wait(report_deadline), 0) << type.alias << ": " << child.stderr_text();
    std::ifstream f(shot, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto img = vz::gui::decode_png_rgba(bytes);
    ASSERT_TRUE(img) << img.error();
    ASSERT_EQ(img->width, W);
    // The head leans into a look down at the panel: the picture is seen from there.
    const vz::V3 lean = vz::main::head_offset_target(0, -type.down);
    const Vec3 eye{type.eye[0] + static_cast<float>(lean.x), type.eye[1] + static_cast<float>(lean.y),
                   type.eye[2] + static_cast<float>(lean.z)};

    struct Seen {
        const Probe* probe;
        Rgb colour;
    };
    std::vector<Seen> seen;
    double sky_sum = 0;
    int skies = 0;
    for (const Probe& p : type.probes) {
        Vec3 at = p.point;
        if (at.x == 0 && at.y == 0 && at.z == 0) {
            const auto d = look(p.az, p.el);
            // The table of blocked views says the same as the picture must.
            EXPECT_EQ(type.view_blocked(type.eye, d), p.cockpit) << type.alias << ", " << p.what;
            at = eye + Vec3{d[0], d[1], d[2]};
        }
        const Pixel c = view_pixel(at, eye, W, H, type.down);
        ASSERT_TRUE(c.x >= 1 && c.x < W - 1 && c.y >= 1 && c.y < H - 1) << type.alias << ", " << p.what << " is off the picture";
        seen.push_back({&p, mean_around(img->rgba, W, H, c, 1)});
        if (!p.cockpit) sky_sum += seen.back().colour.sum(), ++skies;
    }
    ASSERT_GT(skies, 0);
    sky_sum /= skies;
    for (const LegendProbe& l : type.legends) {
        const Pixel c = view_pixel(l.point, eye, W, H, type.down);
        ASSERT_TRUE(c.x >= 3 && c.x < W - 3 && c.y >= 3 && c.y < H - 3) << type.alias << ", " << l.what << " is off the picture";
        const Spread sp = spread_around(img->rgba, c, 3);
        const std::string got = fmt::format(" (red over blue {}, darkest {})", sp.orange, sp.dark);
        EXPECT_GT(sp.orange, 30) << type.alias << ", " << l.what << ": no lit legend" << got;
        EXPECT_LT(sp.dark, 0.6 * sky_sum) << type.alias << ", " << l.what << ": not on a dark panel" << got;
    }
    for (const Probe& g : type.green) {
        Vec3 at = g.point;
        if (at.x == 0 && at.y == 0 && at.z == 0) {
            const auto d = look(g.az, g.el);
            at = eye + Vec3{d[0], d[1], d[2]};
        }
        const Pixel c = view_pixel(at, eye, W, H, type.down);
        ASSERT_TRUE(c.x >= 3 && c.x < W - 3 && c.y >= 3 && c.y < H - 3) << type.alias << ", " << g.what << " is off the picture";
        const Spread sp = spread_around(img->rgba, c, 3);
        EXPECT_GT(sp.green, 25) << type.alias << ", " << g.what << ": no green (green over red and blue " << sp.green << ")";
    }
    for (const LegendProbe& l : type.lit) {
        const Pixel c = view_pixel(l.point, eye, W, H, type.down);
        ASSERT_TRUE(c.x >= 3 && c.x < W - 3 && c.y >= 3 && c.y < H - 3) << type.alias << ", " << l.what << " is off the picture";
        const Spread sp = spread_around(img->rgba, c, 3);
        EXPECT_GT(sp.bright, LIT_SCREEN) << type.alias << ", " << l.what << ": a dark screen (brightest " << sp.bright << ")";
    }
    for (const Seen& s : seen) {
        const std::string got = fmt::format(" ({:.0f} {:.0f} {:.0f})", s.colour.r, s.colour.g, s.colour.b);
        if (s.probe->cockpit) {
            EXPECT_LT(s.colour.sum(), 0.6 * sky_sum) << type.alias << ", " << s.probe->what << ": no dark cockpit" << got;
        } else {
            EXPECT_GT(s.colour.b, s.colour.r + 20) << type.alias << ", " << s.probe->what << ": no sky" << got;
            EXPECT_GT(s.colour.sum(), 400) << type.alias << ", " << s.probe->what << ": no daylit sky" << got;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FighterCockpitProgram, ::testing::ValuesIn(types),
                         [](const ::testing::TestParamInfo<CockpitType>& info) { return std::string(info.param.alias); });
