// The frame clock, the simulated step, the fixed-step loop, and the sun and moon of the clock.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "core/lang.h"
#include "core/sky.h"
#include "main/app.h"

using namespace std::chrono_literals;
using vz::main::AppState;
using vz::main::Clock;

namespace {

// Runs the clock part of one frame that took `dt` seconds.
void frame(AppState& s, Clock::duration took) {
    auto now = s.last_frame_instant + took;
    vz::main::advance_frame_time(s, now);
    vz::main::simulated_step(s);
    vz::main::fixed_step_loop(s);
}

}  // namespace

// The wall clock steps at most 0.05 s a frame and runs in the menu too; the simulation's real
// step follows the computer's clock up to 2.5 s.
TEST(FrameClock, ALongFrameStepsTheWallClock50msAndTheRealStepUpTo2500ms) {
    struct Case {
        Clock::duration took;
        double wall, real;
    };
    for (Case c : {Case{20ms, 0.02, 0.02}, Case{2s, 0.05, 2.0}, Case{2500ms, 0.05, 2.5}, Case{60s, 0.05, 2.5}}) {
        AppState s;
        s.flying = false;
        frame(s, c.took);
        EXPECT_DOUBLE_EQ(s.wall_clock, c.wall);
        EXPECT_DOUBLE_EQ(s.real_dt, c.real);
        EXPECT_EQ(s.frame_counter, 1u);
        // In the start menu nothing is simulated and no step runs.
        EXPECT_EQ(s.sim_dt, 0.0);
        EXPECT_EQ(s.accumulator, 0.0);
        EXPECT_EQ(s.steps_this_frame, 0u);
    }
    // A picture script's flight holds its clock until its scenery has come, then runs on the
    // wall clock, as its shots do.
    AppState scripted;
    scripted.config.shots.emplace_back();
    frame(scripted, 2s);
    EXPECT_DOUBLE_EQ(scripted.real_dt, 0.0);
    scripted.arrival.script_clock = true;
    frame(scripted, 2s);
    EXPECT_DOUBLE_EQ(scripted.real_dt, 0.05);
}

// The reading and the share of real time follow the frames' own times: frames of 2 s keep all
// of it, frames of 5 s half (the simulation's longest step is 2.5 s), and the status box says so.
TEST(FrameClock, SlowFramesReadAsTheyAreAndBeyondTheLongestStepTimeRunsSlow) {
    vz::set_language(vz::Language::English);
    AppState s;
    for (int i = 0; i < 120; ++i) frame(s, 16667us);
    EXPECT_NEAR(s.smoothed_fps, 60, 1);
    EXPECT_NEAR(s.real_time_share, 1, 1e-9);
    EXPECT_FALSE(vz::main::slow_time_text(s));
    for (int i = 0; i < 4; ++i) frame(s, 2s);
    EXPECT_LT(s.smoothed_fps, 1.0);
    EXPECT_NEAR(s.real_time_share, 1, 1e-9);
    EXPECT_FALSE(vz::main::slow_time_text(s));
    for (int i = 0; i < 4; ++i) frame(s, 5s);
    EXPECT_NEAR(s.real_time_share, 0.5, 1e-9);
    EXPECT_EQ(vz::main::slow_time_text(s), "Time runs slow: 50% of real time (frames too slow)");
    EXPECT_NEAR(s.real_seconds, 2.0 + 8.0 + 20.0, 0.01);
}

// A run of scripted shots holds its clock until its scenery has come: time held on purpose, which
// the status box does not call slow. Once the clock runs, the shots' flight keeps the wall
// clock's 0.05 s a frame, a tenth of frames of 0.5 s, and the status box says that.
TEST(FrameClock, ShotsWaitingForTheirSceneryAreNotTimeRunningSlow) {
    vz::set_language(vz::Language::English);
    AppState s;
    s.config.shots.emplace_back();
    for (int i = 0; i < 20; ++i) frame(s, 500ms);
    EXPECT_EQ(s.wall_clock, 0.0);
    EXPECT_FALSE(vz::main::slow_time_text(s)) << *vz::main::slow_time_text(s);
    s.arrival.script_clock = true;
    for (int i = 0; i < 20; ++i) frame(s, 500ms);
    EXPECT_NEAR(s.wall_clock, 1.0, 1e-9);
    EXPECT_EQ(vz::main::slow_time_text(s), "Time runs slow: 10% of real time (frames too slow)");
}

// Flying high on the autopilot, where time may run faster.
void cruise_on_autopilot(AppState& s) {
    vz::main::StartConfig c;
    c.alt = 3000;
    vz::main::start_aircraft(s, c);
    s.flying = true;
    s.autopilot.engaged = true;
}

TEST(FrameClock, StepsPerFrameFollowTheTimeRate) {
    struct Case { double rate; int frames; int expected_steps; };
    for (Case c : {Case{1, 60, 180}, Case{16, 60, 2880}, Case{4, 30, 360}}) {
        AppState s;
        cruise_on_autopilot(s);
        s.time_rate = c.rate;
        int steps = 0;
        for (int i = 0; i < c.frames; ++i) {
            frame(s, std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0)));
            steps += static_cast<int>(s.steps_this_frame);
            EXPECT_LT(s.accumulator, 1.0 / 180.0);
        }
        // Floating remainders may leave the last step in the accumulator.
        EXPECT_NEAR(steps, c.expected_steps, 1) << "rate " << c.rate;
        EXPECT_EQ(s.time_rate, c.rate);
    }
}

// Slow frames run as many fixed steps as the time that passed, up to the longest step (time
// rate included); the crash's and the smoke's physics keeps its short step.
TEST(FrameClock, ASlowFrameRunsTheStepsOfItsTimeWithinTheBound) {
    struct Case {
        double rate;
        Clock::duration took;
        int steps;
        double effects;
    };
    for (Case c : {Case{1, 2s, 360, 0.05}, Case{1, 5s, 450, 0.05}, Case{1, 20ms, 4, 0.02}, Case{16, 100ms, 288, 0.05},
                   Case{16, 1s, 450, 0.05}}) {
        AppState s;
        cruise_on_autopilot(s);
        s.time_rate = c.rate;
        frame(s, 10ms);  // the first frame's steps and remainder out of the way
        s.accumulator = 0;
        const double sim = s.sim_seconds, tod = s.time_of_day;
        frame(s, c.took);
        EXPECT_NEAR(static_cast<int>(s.steps_this_frame), c.steps, 1) << "rate " << c.rate;
        EXPECT_NEAR(s.sim_seconds - sim, c.steps / 180.0, 1.0 / 180) << "rate " << c.rate;
        EXPECT_NEAR((s.time_of_day - tod) * 3600, c.steps / 180.0, 1.0 / 180) << "rate " << c.rate;
        EXPECT_NEAR(s.effects_dt, c.effects, 1e-9) << "rate " << c.rate;
        EXPECT_EQ(s.time_rate, c.rate);
    }
}

TEST(FrameClock, RefusedAccelerationFallsBackToNormalTime) {
    vz::set_language(vz::Language::English);
    AppState s;
    cruise_on_autopilot(s);
    s.time_rate = 8;
    s.autopilot.engaged = false;  // the pilot takes over: time runs at its own pace again
    frame(s, 10ms);
    EXPECT_EQ(s.time_rate, 1.0);
    EXPECT_DOUBLE_EQ(s.sim_dt, 0.01);
    EXPECT_EQ(s.message.text, "Time back to normal: only in the air with the autopilot on");
    EXPECT_DOUBLE_EQ(s.message.expiry, s.wall_clock + 5);
}

TEST(FrameClock, HeldSimulationKeepsTheRemainder) {
    AppState s;
    s.flying = true;
    frame(s, 4ms);  // 0.004 s: no full step yet
    double kept = s.accumulator;
    EXPECT_GT(kept, 0.0);
    double tod = s.time_of_day;
    for (auto* flag : {&s.paused_by_key, &s.pause_menu_open}) {
        *flag = true;
        frame(s, 100ms);
        EXPECT_EQ(s.sim_dt, 0.0);
        EXPECT_EQ(s.accumulator, kept);
        EXPECT_EQ(s.time_of_day, tod);
        *flag = false;
    }
    EXPECT_NEAR(s.wall_clock, 0.104, 1e-9);
}

TEST(FrameClock, HoldTimeHoldsUntilTheWallClockReachesIt) {
    AppState s;
    s.flying = true;
    s.hold_time = 0.1;
    frame(s, 50ms);
    EXPECT_EQ(s.sim_dt, 0.0);
    frame(s, 50ms);  // wall clock 0.1: no longer before the hold time
    EXPECT_GT(s.sim_dt, 0.0);
}

TEST(FrameClock, TimeOfDayWrapsIntoTheNextDay) {
    AppState s;
    s.flying = true;
    s.time_of_day = 23.99;
    s.day_of_year = 364.5;
    s.weather.clock_speed = 3600;  // an hour of day per simulated second
    frame(s, 20ms);
    EXPECT_NEAR(s.time_of_day, 23.99 + 0.02 - 24.0, 1e-9);
    EXPECT_NEAR(s.day_of_year, 0.5, 1e-9);  // 365.5 wraps to 0.5
}

TEST(FrameClock, RecordingFramesAreZeroThenExactlyOneThirtieth) {
    AppState s;
    s.recording_started = s.last_frame_instant;
    frame(s, 1s);
    EXPECT_EQ(s.frame_dt, 0.0);
    s.recording_started = s.last_frame_instant - 9s;
    frame(s, 1s);
    EXPECT_DOUBLE_EQ(s.frame_dt, 1.0 / 30.0);
}

TEST(FrameClock, ClockGoingBackwardsCountsAsZero) {
    AppState s;
    auto before = s.last_frame_instant - 1s;
    vz::main::advance_frame_time(s, before);
    EXPECT_EQ(s.frame_dt, 0.0);
}

TEST(FrameClock, RealTimeFollowsTheComputersClockWithoutLeapDays) {
    AppState s;
    s.flying = true;
    s.weather.real_time = true;
    s.weather.clock_speed = 60;
    // 1 March of a leap year, 12:30 UTC: the day after 28 February, 29 February counting as the 28th.
    s.utc_now = [] {
        using namespace std::chrono;
        return system_clock::time_point(sys_days{year{2028} / March / 1} + 12h + 30min);
    };
    frame(s, 10ms);
    EXPECT_DOUBLE_EQ(s.time_of_day, 12.5);
    EXPECT_EQ(s.day_of_year, 59.0);
    EXPECT_EQ(s.weather.clock_speed, 1.0);
}

// --- Sun and moon ---

double angle_deg(vz::V3 a, vz::V3 b) { return std::acos(std::clamp(dot(a, b), -1.0, 1.0)) / vz::geo::deg; }

TEST(FrameSky, SunAtTheSolsticesAndTheMoonThroughItsMonth) {
    const double tilt = std::sin(23.44 * vz::geo::deg);
    EXPECT_NEAR(vz::sky::sun_direction(12, 172).z, tilt, 0.005);
    EXPECT_NEAR(vz::sky::sun_direction(12, 355).z, -tilt, 0.005);
    EXPECT_NEAR(vz::sky::sun_direction(12, 355).x, std::cos(23.44 * vz::geo::deg), 0.005);  // over Greenwich at noon

    struct Case {
        double age, apart_deg, lit;
    };
    const double month = vz::sky::synodic_month;
    for (double day : {20.0, 80.0, 200.0, 300.0}) {
        for (Case c : {Case{0, 0, 0}, Case{month / 4, 90, 0.5}, Case{month / 2, 180, 1}, Case{3 * month / 4, 90, 0.5}}) {
            vz::sky::SunMoon sm = vz::sky::sun_and_moon(15.5, day, c.age);
            EXPECT_NEAR(angle_deg(sm.sun, sm.moon), c.apart_deg, 1.5) << "day " << day << " age " << c.age;
            EXPECT_NEAR(sm.moon_lit, c.lit, 1e-9);
            EXPECT_NEAR(length(sm.moon), 1, 1e-12);
        }
        // A waxing moon stands east of the sun: it sets after it.
        vz::sky::SunMoon first_quarter = vz::sky::sun_and_moon(15.5, day, month / 4);
        double east = std::remainder(std::atan2(first_quarter.moon.y, first_quarter.moon.x) -
                                         std::atan2(first_quarter.sun.y, first_quarter.sun.x),
                                     2 * vz::geo::pi);
        EXPECT_NEAR(east / vz::geo::deg, 90, 5) << "day " << day;
    }
}
