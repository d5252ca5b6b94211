// Whole flights through the program's own start and frame step, as a pupil flies them: no
// window and no GPU, the scenery from the worldbox region (or none, offline), the pilot's keys
// through the event handler and the copilot's calls through the tool pump.
#include <gtest/gtest.h>

#include "frame_runner.h"
#include "key_pilot.h"
#include "main/world_frame.h"
#include "plane/plane.h"

namespace {

using vz::test::FrameRunner;
using vz::test::RunnerOptions;

// The flight is on and the start's loading has finished: the simulation runs.
bool flying_free(vz::main::AppState& s) {
    return s.flying && s.flight.aircraft && !vz::main::loading_holds(s) && !s.start_pending && !s.airport_loading &&
           !s.pending_airport_start;
}

TEST(Flights, ARunwayStartRollsAtFullThrottle) {
    FrameRunner r({.args = {"--airport", "EDBN", "--hold-controls", "0,0,0,1"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 120)) << "the start never let the flight run";
    ASSERT_TRUE(r.s().flight.aircraft->on_ground);
    r.run_for(15);
    EXPECT_FALSE(r.s().flight.aircraft->held);
    EXPECT_GT(vz::plane::flight_data(*r.s().flight.aircraft).ground_speed * 1.94384, 30)
        << "the aircraft did not roll at full throttle";
}

}  // namespace

namespace {

using vz::test::KeyPilot;
using vz::test::read_flight;

// The start menu as a pupil meets it: the airport typed into the search, TAKE OFF pressed; the
// flight is on once the start has loaded.
void take_off_from_the_menu(FrameRunner& r, const std::string& airport) {
    ASSERT_TRUE(r.run_until([&] { return r.items().contains("search field"); }, 10)) << "no start menu";
    r.frames(4);  // the panels fit their contents over their first frames
    r.click("search field");
    r.type(airport);
    EXPECT_EQ(r.s().menu.search_text, airport);
    r.tap("Enter");
    r.frames(2);
    ASSERT_TRUE(r.s().menu.chosen_airport) << "the search did not choose " << airport;
    r.click("take off");
    ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 120)) << "the start never let the flight run";
}

// Full power on the runway's heading, rotation at `rotate_kt`, a climb at `climb_kt` until
// `agl_ft` above the field; the simulated seconds it took.
void climb_out(FrameRunner& r, KeyPilot& p, double rotate_kt, double climb_kt, double agl_ft, double pitch_deg = 8) {
    const double runway = read_flight(r.s()).heading;
    const double start = r.s().sim_seconds;
    while (r.s().flight.aircraft->throttle_lever < 0.99 && r.s().sim_seconds - start < 10) {
        p.throttle(1);
        p.fly(std::nullopt, std::nullopt, runway);
    }
    p.throttle(0);
    while (r.s().sim_seconds - start < 300 && !r.s().crashed) {
        const auto now = read_flight(r.s());
        if (!now.on_ground && now.agl_ft > agl_ft) break;
        if (now.on_ground && now.ias < rotate_kt) {
            p.fly(0, 0, runway);
        } else if (now.agl_ft < 50) {
            p.fly(pitch_deg + 2, 0, runway);
        } else {
            // The speed is held with the pitch: nose up when fast, down when slow.
            p.fly(std::clamp(pitch_deg + 0.6 * (now.ias - climb_kt), -2.0, pitch_deg + 6), KeyPilot::bank_for(runway, now));
        }
    }
}

}  // namespace

// The flight every pupil flies first: from the start menu, the light single takes off from a
// runway at full power, climbs through 1,000 ft above the field and is levelled by the
// autopilot's altitude hold.
TEST(Flights, TheFirstFlightFromTheStartMenuTakesOffClimbsAndHoldsItsAltitude) {
    FrameRunner r({.args = {"--menu", "--lang", "en"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    take_off_from_the_menu(r, "EDBN");
    if (HasFatalFailure()) return;
    auto& s = r.s();
    EXPECT_EQ(s.flight.spec->aliases.front(), "c172");
    r.run_for(2);
    ASSERT_TRUE(s.flight.aircraft->on_ground) << "the menu's default start is on the runway";
    EXPECT_LT(read_flight(s).ground_kt, 1) << "it stands still at idle";
    EXPECT_NEAR(s.flight.aircraft->fuel, 0.5 * s.flight.spec->fuel_capacity, 0.5) << "half tanks by default";
    KeyPilot p(r);
    climb_out(r, p, 55, 74, 1000);
    ASSERT_FALSE(s.crashed);
    const auto up = read_flight(s);
    ASSERT_GT(up.agl_ft, 1000) << "no climb through 1,000 ft above the field";
    EXPECT_GT(up.climb_fpm, 300);
    EXPECT_EQ(s.flight.aircraft->messages.size(), 0u);
    // Hands off, then the altitude hold levels the aircraft where it is.
    p.hands_off();
    r.tap("F9");
    EXPECT_TRUE(s.autopilot.engaged);
    EXPECT_EQ(s.autopilot.vertical_mode, 1);
    const double held = s.autopilot.held_altitude;
    r.run_for(60);
    const auto level = read_flight(s);
    EXPECT_TRUE(s.autopilot.engaged);
    EXPECT_NEAR(vz::main::altimeter_reading(s).indicated_altitude_ft, held, 60);
    EXPECT_LT(std::abs(level.climb_fpm), 150);
    EXPECT_FALSE(s.crashed);
}
