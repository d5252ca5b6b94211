// The instruments between the flight model and the pilot: lags, blocked pitot and static
// port, the gyros on a failing vacuum, the compass, the turn needle, the ball, the fuel gauges.
#include <cmath>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "main/screens/guidance_cues.h"
#include "main/scene/instruments.h"
#include "plane/plane.h"

namespace {

using vz::main::InstrumentState;
using vz::plane::AircraftState;
using vz::plane::GaugeReadings;

struct Bench {
    AircraftState a;
    InstrumentState st = vz::main::new_instruments(42);
    GaugeReadings g;

    Bench() {
        a = vz::plane::new_aircraft_state(*vz::aircraft::find_spec("c172"), 0.7, 0.5, 1500, 0.6, 55);
        // Unaccelerated flight: the specific force holds the aircraft up against gravity.
        a.specific_force = vz::plane::unrotate(a.attitude, vz::plane::normalize(a.position) * vz::plane::gravity);
        vz::main::reset_instruments(st, a);
        g = vz::plane::gauge_readings(a);
    }
    // Runs the instruments for `seconds` on the readings held in g (the aircraft stands still
    // in the sky, so only what the test changes moves).
    void run(double seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 180)); i < n; ++i) vz::main::step_instruments(st, a, g);
    }
};

TEST(Instruments, ABlockedStaticPortHoldsTheAltimeterAndStopsTheVsi) {
    Bench b;
    b.g.vertical_speed_fpm = 1000;
    b.run(10);
    EXPECT_NEAR(b.st.vertical_speed_fpm, 1000, 25);
    double held = b.st.altitude_ft;
    b.a.fail_static = true;
    b.g.altitude_ft += 800;  // the climb goes on
    b.run(2.6);
    EXPECT_DOUBLE_EQ(b.st.altitude_ft, held);
    // The needle decays toward 0 with its 2.6 s lag: 1/e left after one lag time.
    EXPECT_NEAR(b.st.vertical_speed_fpm, 1000 * std::exp(-1.0), 30);
    // Cleared, the altimeter catches up with the real altitude.
    b.a.fail_static = false;
    b.run(3);
    EXPECT_NEAR(b.st.altitude_ft, b.g.altitude_ft, 1);
}

TEST(Instruments, ABlockedPitotReadsLikeAnAltimeterAndNeverBelowZero) {
    Bench b;
    b.run(2);
    double before = b.st.airspeed_kt;
    b.a.fail_pitot = true;
    b.run(0.1);
    b.g.altitude_ft += 1000;
    b.g.airspeed_kt = 20;  // the real speed no longer reaches the needle
    b.run(5);
    EXPECT_NEAR(b.st.airspeed_kt, before + 10, 0.2);
    b.g.altitude_ft -= 30000;
    b.run(5);
    EXPECT_NEAR(b.st.airspeed_kt, 0, 0.01);
    EXPECT_GE(b.st.airspeed_kt, 0);
}

TEST(Instruments, WithoutVacuumTheGyrosRunDownAndWander) {
    Bench b;
    const vz::plane::V3 up = vz::plane::normalize(b.a.position);
    b.g.vacuum_inhg = 0;
    b.run(40);
    // Still above three quarters of full spin: no wander, the gyro stays erect.
    EXPECT_GT(b.st.gyro_spin, 0.75);
    EXPECT_GT(vz::plane::dot(b.st.gyro_vertical, up), 0.9999995);
    b.run(160.8);  // one spin-down lag time after the vacuum's own lag
    EXPECT_NEAR(b.st.gyro_spin, std::exp(-1.0), 0.02);
    EXPECT_LT(vz::plane::dot(b.st.gyro_vertical, up), 0.9999);
}

TEST(Instruments, AtFullSpinTheHeadingIndicatorDriftsOnlyAtItsSteadyRate) {
    Bench b;
    b.g.vacuum_inhg = 5;
    b.st.gyro_spin = 1;
    double before = b.st.heading_offset;
    b.run(100);
    EXPECT_NEAR(b.st.heading_offset - before, 100 * b.st.heading_drift_rate, 1e-6);
    EXPECT_NE(b.st.heading_drift_rate, 0);
}

TEST(Instruments, TheCompassSettlesOnTheHeadingInLevelFlight) {
    Bench b;
    b.st.compass_heading = std::fmod(b.g.heading + 40, 360);
    b.run(20);
    EXPECT_NEAR(b.st.compass_heading, b.g.heading, 0.5);
    EXPECT_NEAR(b.st.compass_rate, 0, 0.1);
}

TEST(Instruments, LosingPowerLetsTheTurnNeedleAndFuelGaugesFall) {
    Bench b;
    b.a.body_rates = {0, -0.05, 0};  // turning right
    b.run(2);
    EXPECT_NEAR(b.st.turn_needle, 0.05 * 57.29577951308232, 0.05);
    double full = b.st.fuel_gauges[0];
    EXPECT_GT(full, 1);
    b.a.master_switch = false;
    b.run(20);
    EXPECT_NEAR(b.st.turn_needle, 0.05 * 57.29577951308232 * std::exp(-1.0), 0.05);
    EXPECT_LT(b.st.fuel_gauges[0], 0.01);
}

TEST(Instruments, TheBallStopsAtItsEndAndLeavesOnlyWhenTheSideForceReverses) {
    Bench b;
    b.a.specific_force = {-6, 9.81, 0};  // a strong side force pushes the ball to the right stop
    b.run(2);
    EXPECT_DOUBLE_EQ(b.st.ball, 1.15);
    EXPECT_EQ(b.st.ball_velocity, 0);
    b.a.specific_force = {-5, 9.81, 0};  // still beyond the stop
    b.run(1);
    EXPECT_DOUBLE_EQ(b.st.ball, 1.15);
    b.a.specific_force = {1, 9.81, 0};
    b.run(1);
    EXPECT_LT(b.st.ball, 0);
}

}  // namespace

TEST(Instruments, SyncingTheHeadingIndicatorTakesTheCompassReadingWithItsError) {
    Bench b;
    b.run(1);
    for (double card_error : {0.0, 12.5, -170.0}) {
        b.st.heading_offset = 33;
        b.st.compass_heading = std::fmod(b.g.heading + card_error + 360, 360);
        vz::route::sync_heading_bug(b.st, b.a);
        const double shown = vz::main::indicated_heading(b.st, b.a);
        EXPECT_NEAR(std::remainder(shown - b.st.compass_heading, 360.0), 0, 1e-9) << card_error;
        EXPECT_LE(std::abs(b.st.heading_offset), 180.0);
    }
}

TEST(Instruments, TheCuesShowTheGyrosErrorsAndKeepTheNeedlesOnTheirScales) {
    Bench b;
    b.run(1);
    const vz::plane::FlightData fd = vz::plane::flight_data(b.a);
    const vz::plane::V3 up = vz::plane::normalize(b.a.position);
    const vz::plane::V3 nose = vz::plane::rotate(b.a.attitude, vz::plane::V3{0, 0, -1});
    const vz::plane::V3 ahead = vz::plane::normalize(nose - up * vz::plane::dot(nose, up));
    const vz::plane::V3 right = vz::plane::cross(ahead, up);
    const double tilt = 5 * 0.017453292519943295;
    // An erect gyro shows the true attitude; one leaning forward or sideways shows it off by
    // its lean, on that axis only.
    struct Lean {
        vz::plane::V3 toward;
        double pitch_error, bank_error;
    } leans[] = {{ahead, 5, 0}, {right, 0, 5}};
    b.st.gyro_vertical = up;
    vz::route::GuidanceCues c = vz::route::guidance_cues(b.st, b.a);
    EXPECT_NEAR(c.pitch, fd.pitch, 0.01);
    EXPECT_NEAR(c.bank, fd.roll, 0.01);
    for (const Lean& l : leans) {
        b.st.gyro_vertical = up * std::cos(tilt) + l.toward * std::sin(tilt);
        c = vz::route::guidance_cues(b.st, b.a);
        EXPECT_NEAR(std::abs(c.pitch - fd.pitch), l.pitch_error, 0.1);
        EXPECT_NEAR(std::abs(c.bank - fd.roll), l.bank_error, 0.1);
    }
    // The heading indicator: the true heading plus its drift, past north back into 0..360.
    b.st.heading_offset = 350;
    c = vz::route::guidance_cues(b.st, b.a);
    EXPECT_NEAR(c.heading, std::fmod(fd.heading + 350, 360), 1e-9);
    EXPECT_LT(c.heading, 360);
    // Needles stop at the ends of their scales.
    b.st.fuel_gauges = {-0.3, 12};
    b.st.engine_gauge2 = 1.4;
    b.st.ball = -1.15;
    c = vz::route::guidance_cues(b.st, b.a);
    EXPECT_EQ(c.fuel_left_gal, 0);
    EXPECT_EQ(c.fuel_right_gal, 12);
    EXPECT_EQ(c.exhaust, 1);
    EXPECT_EQ(c.slip, -1);
    EXPECT_EQ(c.compass, b.st.compass_heading);
}

TEST(Instruments, TheTachometerQuiversOnlyWhileTheEngineTurnsSlowly) {
    Bench b;
    struct Case {
        double rpm;
        bool running;
        double least_spread, most_spread;
    } cases[] = {{650, true, 8, 36}, {1100, true, 2, 16.1}, {2300, true, 0, 0}, {650, false, 0, 0}};
    for (const Case& k : cases) {
        b.st.tachometer = k.rpm;
        b.a.engine_running = k.running;
        double lo = 1e9, hi = -1e9;
        for (int i = 0; i < 180; ++i) {  // a second of the instrument clock
            b.st.clock = i / 180.0;
            const double rpm = vz::route::guidance_cues(b.st, b.a).rpm;
            lo = std::min(lo, rpm);
            hi = std::max(hi, rpm);
        }
        EXPECT_GE(hi - lo, k.least_spread) << k.rpm;
        EXPECT_LE(hi - lo, k.most_spread) << k.rpm;
        EXPECT_NEAR((hi + lo) / 2, k.rpm, 6) << "the needle shakes about the reading";
    }
}
