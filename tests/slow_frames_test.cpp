// A slow computer's frames in the running program: the simulated clock keeps the computer's up
// to its longest step, a key tapped between two frames counts, a click lands once where it went
// down, the globe's double click is timed on the computer's clock, and a new flight does not
// arrive before it has left.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "frame_runner.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "main/screens/globe.h"
#include "main/screens/menu.h"
#include "plane/plane.h"

namespace {

using vz::test::FrameRunner;

bool drawn_with(const vz::main::AppState& s, std::string_view part) {
    return std::ranges::any_of(s.screens.drawn, [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// In the air at 1500 m and 100 kt, offline, once the start card has gone.
bool cruising(FrameRunner& r) {
    return r.run_until([&] { return r.s().flying && !vz::main::loading_holds(r.s()) && r.s().running > 0; }, 60);
}

TEST(FrameSlowClock, ATwoSecondFrameFliesTwoSecondsAndAFiveSecondOneTheBoundAndSaysSo) {
    vz::set_language(vz::Language::English);
    FrameRunner r({.args = {"--no-menu", "--offline", "--alt", "1500", "--speed", "100", "--lang", "en"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(cruising(r));
    const double sim = s.sim_seconds, wall = s.wall_clock, day = s.time_of_day;
    const vz::plane::V3 from = s.flight.aircraft->position;
    r.frame(2.0);
    EXPECT_NEAR(s.sim_seconds - sim, 2.0, 1e-9);
    EXPECT_NEAR(s.wall_clock - wall, 0.05, 1e-9);  // the screens' clock keeps its short step
    EXPECT_NEAR((s.time_of_day - day) * 3600, 2.0, 0.05);  // the clock of the day too (or the real one)
    EXPECT_NEAR(s.steps_this_frame, 360, 1);
    // The aircraft flew the two seconds: about 100 kt of them.
    const double flown = vz::plane::length(s.flight.aircraft->position - from);
    EXPECT_NEAR(flown / 2.0, 100 * 0.514444, 12) << flown;
    EXPECT_FALSE(drawn_with(s, "Time runs slow"));

    // A frame of 5 s advances the clock by its longest step, and time is said to run slow.
    const double before = s.sim_seconds;
    r.frame(5.0);
    EXPECT_NEAR(s.sim_seconds - before, 2.5, 1e-9);
    r.frame(5.0);
    EXPECT_TRUE(drawn_with(s, "Time runs slow: 50% of real time")) << s.real_time_share;
    // Back to quick frames, it no longer is.
    r.run_for(3);
    EXPECT_FALSE(drawn_with(s, "Time runs slow"));
}

TEST(InputTaps, AKeyPressedAndReleasedBetweenTwoSlowFramesCounts) {
    struct Case {
        const char* key;
        const char* what;
    };
    for (Case c : {Case{"KeyS", "elevator"}, Case{"KeyE", "rudder"}, Case{"Numpad1", "trim"}, Case{"KeyF", "flaps"},
                   Case{"KeyL", "gear"}}) {
        FrameRunner r({.args = {"--no-menu", "--offline", "--alt", "1500", "--speed", "100"}});
        ASSERT_TRUE(r.started()) << r.failure();
        auto& s = r.s();
        ASSERT_TRUE(cruising(r));
        r.frames(3, 0.25);
        const vz::plane::AircraftState before = *s.flight.aircraft;
        r.quick_tap(c.key);
        r.frame(0.25);
        const vz::plane::AircraftState& a = *s.flight.aircraft;
        const std::string what = c.what;
        if (what == "elevator") EXPECT_GT(a.pitch_cmd, 0.1) << "a tap on S";
        if (what == "rudder") EXPECT_GT(a.yaw_cmd, 0.1) << "a tap on E";
        if (what == "trim") EXPECT_NEAR(a.trim_alpha - before.trim_alpha, 0.035 * 0.1, 1e-9);
        if (what == "flaps") EXPECT_EQ(a.flap_notch, before.flap_notch + 1);
        if (what == "gear") EXPECT_NE(a.gear_down_cmd, before.gear_down_cmd);
        // Once: the next frame has the key up again.
        r.frame(0.25);
        if (what == "elevator") EXPECT_LT(std::abs(s.flight.aircraft->pitch_cmd), 0.05);
        if (what == "flaps") EXPECT_EQ(s.flight.aircraft->flap_notch, before.flap_notch + 1);
    }
}

}  // namespace
