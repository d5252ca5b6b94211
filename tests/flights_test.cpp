// Whole flights through the program's own start and frame step, as a pupil flies them: no
// window and no GPU, the scenery from the worldbox region (or none, offline), the pilot's keys
// through the event handler and the copilot's calls through the tool pump.
#include <gtest/gtest.h>

#include "frame_runner.h"
#include "key_pilot.h"
#include "core/geo.h"
#include "damage.h"
#include "main/crash_frame.h"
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
using vz::test::heading_error;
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

struct ClimbCase {
    const char* type;
    double rotate_kt, climb_kt, pitch_deg;
};

class TypeFlights : public ::testing::TestWithParam<ClimbCase> {};

// The touring aircraft and the airliner take off from the same runway and climb away.
TEST_P(TypeFlights, TakesOffFromTheMenusRunwayStartAndClimbs) {
    const ClimbCase c = GetParam();
    FrameRunner r({.args = {"--menu", "--lang", "en", "--aircraft", c.type}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    take_off_from_the_menu(r, "EDBN");
    if (HasFatalFailure()) return;
    auto& s = r.s();
    ASSERT_EQ(s.flight.spec->aliases.front(), c.type);
    r.run_for(2);
    ASSERT_TRUE(s.flight.aircraft->on_ground);
    KeyPilot p(r);
    climb_out(r, p, c.rotate_kt, c.climb_kt, 1000, c.pitch_deg);
    ASSERT_FALSE(s.crashed);
    const auto up = read_flight(s);
    EXPECT_GT(up.agl_ft, 1000) << "no climb through 1,000 ft above the field";
    EXPECT_GT(up.climb_fpm, 300);
    EXPECT_NEAR(up.ias, c.climb_kt, 15);
    EXPECT_TRUE(s.flight.aircraft->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Flights, TypeFlights,
                         ::testing::Values(ClimbCase{"dr400", 55, 81, 8}, ClimbCase{"747", 150, 190, 11}),
                         [](const auto& info) { return std::string(info.param.type[0] == '7' ? "b747" : info.param.type); });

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

namespace {

// Where the aircraft is against the runway it left: metres along the runway from the start of
// the take-off roll, metres to the right of its centre line, and the runway's heading.
struct RunwayFrame {
    vz::V3 start, along, right;
    double heading = 0;
    explicit RunwayFrame(vz::main::AppState& s) {
        const auto& a = *s.flight.aircraft;
        start = a.position;
        const vz::geo::LocalFrame f = vz::geo::local_frame(start);
        heading = read_flight(s).heading;
        along = f.east * std::sin(heading * vz::geo::deg) + f.north * std::cos(heading * vz::geo::deg);
        right = vz::cross(along, f.up);
    }
    double x(vz::main::AppState& s) const { return vz::dot(s.flight.aircraft->position - start, along); }
    double y(vz::main::AppState& s) const { return vz::dot(s.flight.aircraft->position - start, right); }
};

}  // namespace

// A circuit as a pupil flies it: take off, a left-hand pattern at 1,000 ft above the field, the
// approach and the landing on the same runway, stopped with the brakes: no damage, the touchdown
// recorded for the grading, and the flight's stages in their order.
TEST(Flights, ACircuitTakesOffFliesThePatternAndLandsOnTheSameRunway) {
    FrameRunner r({.args = {"--menu", "--lang", "en", "--time", "11"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    take_off_from_the_menu(r, "EDBN");
    if (HasFatalFailure()) return;
    auto& s = r.s();
    r.run_for(2);
    const RunwayFrame rw(s);
    KeyPilot p(r);
    std::vector<std::string> stages;
    auto stage = [&](const char* name) {
        stages.push_back(name);
        const auto now = read_flight(s);
        std::printf("%-10s t %6.1f s  x %6.0f  y %6.0f  agl %5.0f ft  ias %4.0f kt  vs %5.0f fpm\n", name, s.sim_seconds,
                    rw.x(s), rw.y(s), now.agl_ft, now.ias, now.climb_fpm);
    };
    stage("roll");
    climb_out(r, p, 55, 74, 700);
    ASSERT_FALSE(s.crashed);
    stage("climb");
    const double crosswind = std::fmod(rw.heading + 270, 360), downwind = std::fmod(rw.heading + 180, 360),
                 base = std::fmod(rw.heading + 90, 360);
    const double pattern_ft = 1000, t0 = s.sim_seconds;
    // Crosswind and downwind: 1,000 ft held with the pitch, 90 kt with the throttle.
    auto level_at = [&](double heading) {
        const auto now = read_flight(s);
        const double pitch = std::clamp(2 + 0.02 * (pattern_ft - now.agl_ft) - 0.004 * now.climb_fpm, -4.0, 9.0);
        p.throttle(std::clamp(0.08 * (90 - now.ias), -1.0, 1.0));
        p.fly(pitch, KeyPilot::bank_for(heading, now));
    };
    while (rw.y(s) > -1300 && s.sim_seconds - t0 < 240) level_at(crosswind);
    stage("crosswind");
    while (rw.x(s) > -1200 && s.sim_seconds - t0 < 600) level_at(downwind);
    stage("downwind");
    // Base: one notch of flap, down to 700 ft.
    r.tap("KeyF");
    while (heading_error(base, read_flight(s).heading) < -5 || rw.y(s) < -1100) {
        if (s.sim_seconds - t0 > 700) break;
        const auto now = read_flight(s);
        const double pitch = std::clamp(0.02 * (700 - now.agl_ft) - 0.004 * now.climb_fpm, -5.0, 6.0);
        p.throttle(std::clamp(0.08 * (75 - now.ias), -1.0, 1.0));
        p.fly(pitch, KeyPilot::bank_for(base, now));
    }
    stage("base");
    // Final: the centre line by the heading, three degrees to a point 250 m past the start of the
    // roll by the pitch, 65 kt by the throttle, full flaps.
    r.tap("KeyF");
    r.tap("KeyF");
    const double aim = 250;
    while (!s.crashed && s.sim_seconds - t0 < 900) {
        const auto now = read_flight(s);
        if (now.on_ground) break;
        const double x = rw.x(s), y = rw.y(s);
        // The track, not the heading: the wind's drift is flown out.
        const double track = rw.heading - std::clamp(0.2 * y, -30.0, 30.0);
        if (now.agl_ft > 20) {
            // The power holds the path (the sink the path asks for, and more or less when off it),
            // the pitch holds the speed.
            const double path_ft = std::max(aim - x, 0.0) * std::tan(3 * vz::geo::deg) / 0.3048;
            const double sink = -now.ground_kt * 101.27 * std::tan(3 * vz::geo::deg) + 4 * (path_ft - now.agl_ft);
            const double lever = std::clamp(0.3 + 0.0008 * (std::clamp(sink, -1200.0, 300.0) - now.climb_fpm), 0.0, 1.0);
            p.throttle(std::clamp(3 * (lever - s.flight.aircraft->throttle_lever), -1.0, 1.0));
            p.fly(std::clamp(-1 + 0.8 * (now.ias - 65), -8.0, 8.0), KeyPilot::bank_for_track(track, now, 25));
        } else {
            // The flare: power off, the nose raised as the wheels near the runway.
            p.throttle(-1);
            p.fly(std::clamp(6 - 0.2 * now.agl_ft, 1.0, 6.0), 0, rw.heading);
        }
    }
    ASSERT_FALSE(s.crashed) << s.flight.aircraft->crash_cause;
    stage("touchdown");
    const double touchdown_x = rw.x(s);
    // The roll-out: brakes held, the nose wheel down, the centre line by the rudder.
    r.key_down("KeyB");
    while (read_flight(s).ground_kt > 1 && s.sim_seconds - t0 < 1000) {
        p.throttle(-1);
        p.fly(0, 0, rw.heading);
    }
    r.key_up("KeyB");
    p.hands_off();
    stage("stopped");
    EXPECT_EQ(stages, (std::vector<std::string>{"roll", "climb", "crosswind", "downwind", "base", "touchdown", "stopped"}));
    EXPECT_FALSE(s.crashed);
    EXPECT_TRUE(s.flight.aircraft->on_ground);
    EXPECT_LT(read_flight(s).ground_kt, 1);
    // On the runway it left: within its length and its width.
    EXPECT_GT(touchdown_x, 0);
    EXPECT_LT(rw.x(s), 2200);
    EXPECT_LT(std::abs(rw.y(s)), 15) << "off the runway's centre line";
    ASSERT_TRUE(s.sound.landing_rate) << "no touchdown recorded";
    EXPECT_LT(*s.sound.landing_rate, 600) << "a hard landing";
    const auto hurt = vz::damage::messages(s.flight.aircraft->damage);
    EXPECT_TRUE(hurt.empty()) << "the circuit damaged the aircraft: " << hurt.front();
}

// A lesson as a pupil takes it: chosen on the flight panel's Lessons page under the pupil's
// name, flown by hand to its steps, graded, its row in the score table and its result waiting
// in the hub's queue (offline, nothing leaves the computer).
TEST(Flights, ALessonChosenOnTheFlightPanelIsFlownGradedScoredAndQueuedForTheHub) {
    FrameRunner r({.args = {"--no-menu", "--offline", "--lang", "en", "--aircraft", "c172", "--alt", "1500"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 120));
    r.tap("Tab");
    ASSERT_TRUE(s.flight_panel_open);
    r.frames(2);
    r.click("tab Lessons");
    r.frames(2);
    r.click("student name box");
    r.type("Ada Yılmaz");
    r.tap("Enter");
    ASSERT_EQ(s.scores.current, "Ada Yılmaz");
    r.click("start lesson 1");
    EXPECT_FALSE(s.flight_panel_open) << "the lesson closes the panel";
    ASSERT_TRUE(s.lesson_run);
    ASSERT_EQ(s.lesson_run->lesson, 0u);
    ASSERT_TRUE(r.run_until([&] { return flying_free(s) && s.lesson_run && s.lesson_run->started; }, 120));
    // "Hold 3000 ft and heading 090 for 30 s": the pitch for the height, the bank for the heading,
    // the throttle for 100 kt.
    KeyPilot p(r);
    const double t0 = s.sim_seconds;
    while (s.lesson_run && !s.lesson_run->result && s.sim_seconds - t0 < 400 && !s.crashed) {
        const auto now = read_flight(s);
        const double alt = vz::main::altimeter_reading(s).indicated_altitude_ft;
        p.throttle(std::clamp(0.08 * (100 - now.ias), -1.0, 1.0));
        p.fly(std::clamp(1.5 + 0.02 * (3000 - alt) - 0.004 * now.climb_fpm, -5.0, 8.0), KeyPilot::bank_for(90, now));
    }
    p.hands_off();
    ASSERT_TRUE(s.lesson_run && s.lesson_run->result) << "the lesson did not end";
    EXPECT_TRUE(s.lesson_run->result->passed);
    r.frames(3);
    EXPECT_TRUE(r.shown("Passed"));
    r.click("close result");
    EXPECT_FALSE(s.lesson_run);
    // The score table holds the pupil's row (in the school's records' language).
    const std::string csv = vz::test::read_file(r.home().roaming() / "scores.csv");
    EXPECT_NE(csv.find("Ada Yılmaz;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";1;Ders 1;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";geçti;"), std::string::npos) << csv;
    // Offline the result waits in the hub's queue for the next connection.
    const auto queue = r.home().roaming() / "hub" / "waiting.json";
    ASSERT_TRUE(r.wait_for([&] { return vz::test::read_file(queue).find("Ada Yılmaz") != std::string::npos; }, 20))
        << vz::test::read_file(queue);
}

namespace {

bool screen_shows(const vz::main::AppState& s, std::string_view text) {
    return std::ranges::find(s.screens.drawn, text) != s.screens.drawn.end();
}

// A click at a share (0..1) of a named slider's width.
void set_slider(FrameRunner& r, const std::string& item, float share) {
    ASSERT_TRUE(r.items().contains(item)) << item << " is not on the screen";
    const auto box = r.items().at(item);
    r.click(box.min.x + (box.max.x - box.min.x) * share, (box.min.y + box.max.y) * 0.5f);
}

}  // namespace

// A crash into the ground: the dive ends in a wreck with the crash prompt; the respawn puts the
// aircraft back into the air above the site with the fuel and payload chosen in the menu.
TEST(Flights, ACrashLeavesAWreckAndTheRespawnKeepsTheMenusLoad) {
    FrameRunner r({.args = {"--menu", "--lang", "en", "--lat", "53.58", "--lon", "13.22"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return r.items().contains("section:flight"); }, 10)) << "no start menu";
    r.frames(4);
    r.click("section:flight");
    r.frames(6);
    set_slider(r, "##fuel", 0.25f);
    set_slider(r, "##payload", 0.8f);
    ASSERT_TRUE(s.menu.fuel_fraction && s.menu.payload_fraction) << "the sliders set no load";
    const double fuel = *s.menu.fuel_fraction, payload = *s.menu.payload_fraction;
    EXPECT_LT(fuel, 0.45);
    EXPECT_GT(payload, 0.6);
    r.click("take off");
    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 120)) << "the start never let the flight run";
    const double capacity = s.flight.spec->fuel_capacity, most = s.flight.spec->payload_max;
    EXPECT_NEAR(s.flight.aircraft->fuel, fuel * capacity, 0.5);
    EXPECT_DOUBLE_EQ(s.flight.aircraft->payload, payload * most);
    ASSERT_FALSE(s.flight.aircraft->on_ground) << "the menu's start away from an airport is in the air";

    // Full power, nose down, into the ground.
    r.key_down("ShiftLeft");
    r.key_down("KeyW");
    ASSERT_TRUE(r.run_until([&] { return s.crashed; }, 120)) << "the dive never met the ground";
    r.key_up("KeyW");
    r.key_up("ShiftLeft");
    ASSERT_TRUE(s.flight.crash);
    ASSERT_TRUE(vz::main::crash_state(s).site) << "no crash site";
    EXPECT_FALSE(screen_shows(s, "R  respawn      G  go somewhere else      Esc  menu")) << "the crash is seen first";
    r.run_for(4);
    EXPECT_TRUE(screen_shows(s, "R  respawn      G  go somewhere else      Esc  menu"));
    const vz::V3 site = s.flight.crash->position;

    r.tap("KeyR");
    EXPECT_FALSE(s.crashed);
    EXPECT_FALSE(s.flight.crash);
    const auto back = read_flight(s);
    EXPECT_NEAR(back.agl_ft, 420 / 0.3048, 60) << "420 m above the ground at the site";
    EXPECT_LT(vz::length(s.flight.aircraft->position - site), 1000);
    EXPECT_NEAR(s.flight.aircraft->fuel, fuel * capacity, 0.5) << "the menu's fuel";
    EXPECT_DOUBLE_EQ(s.flight.aircraft->payload, payload * most) << "the menu's payload";
    r.run_for(5);
    EXPECT_FALSE(s.crashed);
    EXPECT_FALSE(screen_shows(s, "R  respawn      G  go somewhere else      Esc  menu"));
}
