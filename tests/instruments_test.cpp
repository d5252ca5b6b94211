// The instruments between the flight model and the pilot: lags, blocked pitot and static
// port, the gyros on a failing vacuum, the compass, the turn needle, the ball, the fuel gauges.
#include <cmath>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "main/instruments.h"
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
