// Published performance of the built-in aircraft, flown by script through the real step in
// still air on a standard day: stall, climb and top speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "aircraft/aircraft.h"
#include "flight_pilot.h"
#include "plane/plane.h"

namespace vz {
namespace {

using namespace plane;
using namespace test_pilot;

// The light single's figures are quoted at its maximum weight, 1,157 kg; the touring aircraft's
// at 1,100 kg.
constexpr double light_single_max = 1157;
constexpr double touring_max = 1100;

// A power-off slow-down at 1 kt/s from a trimmed glide, held on the deceleration with the
// elevator until the wing lets go: the least indicated airspeed on the way is the stalling speed,
// as the handbooks measure it.
double stalling_speed(const aircraft::Spec& spec, double mass, std::uint8_t flap_notch, bool& stalled) {
    AircraftState s = new_aircraft_state(spec, 0.7, 0.5, 1500, 0, 65 * kt);
    load_to(s, mass);
    configure_and_trim(s, flap_notch, true, 0);
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = s.throttle_lever;
    SpeedHold hold{65 * kt};
    for (int i = 0; i < 20 * 180; ++i) {
        in.pitch = hold.pitch(s);
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
    }
    in.throttle = 0;
    const double start = indicated(s), t0 = s.age;
    double least = start, previous = start;
    stalled = false;
    for (int i = 0; i < 60 * 180 && !stalled; ++i) {
        double v = indicated(s), accel = (v - previous) / kDt;
        previous = v;
        double target = start - kt * (s.age - t0);
        in.pitch = clamp(0.1 * (v - target) + 0.5 * (accel + kt), -1.0, 1.0);
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
        least = std::min(least, indicated(s));
        stalled = s.stalled;
    }
    EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    return least;
}

TEST(PublishedFigures, LightSingleStallsAt48KnotsFlapsUp) {
    bool stalled = false;
    double v = stalling_speed(type("c172"), light_single_max, 0, stalled);
    EXPECT_TRUE(stalled) << "the wing never let go";
    EXPECT_NEAR(v / kt, 48, 3);
}

// Full throttle at a held speed; the climb is the rate of the energy height over the last 40 s
// of a minute, once the speed has settled.
double climb_rate(const aircraft::Spec& spec, double mass, double altitude, double speed, SpeedHold hold) {
    AircraftState s = new_aircraft_state(spec, 0.7, 0.5, altitude, 0, speed / std::sqrt(standard_atmosphere(altitude).sigma));
    load_to(s, mass);
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 1;
    hold.target = speed;
    double e0 = 0, t0 = 0;
    for (int i = 0; i < 60 * 180; ++i) {
        if (i == 20 * 180) e0 = energy_height(s), t0 = s.age;
        in.pitch = hold.pitch(s);
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
    }
    EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    EXPECT_NEAR(indicated(s) / kt, speed / kt, 3);
    return (energy_height(s) - e0) / (s.age - t0);
}

// Level flight at full throttle until the speed stops growing: the top speed, true airspeed.
double top_speed(const aircraft::Spec& spec, double mass, double altitude, double start_speed, double seconds) {
    AircraftState s = new_aircraft_state(spec, 0.7, 0.5, altitude, 0, start_speed);
    load_to(s, mass);
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 1;
    double before = 0;
    for (int i = 0; i < static_cast<int>(seconds * 180); ++i) {
        if (i == static_cast<int>((seconds - 10) * 180)) before = airspeed(s);
        in.pitch = height_hold(s, altitude);
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
    }
    EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    EXPECT_NEAR(altitude_of(s), altitude, 15);
    EXPECT_LT(std::abs(airspeed(s) - before), 0.2 * kt) << "still accelerating";
    return airspeed(s);
}

TEST(PublishedFigures, LightSingleClimbsAt730FeetAMinuteAndFliesAt124Knots) {
    const aircraft::Spec& c172 = type("c172");
    // Best rate of climb at 74 KIAS at sea level: about 730 ft/min.
    double climb = climb_rate(c172, light_single_max, 20, 74 * kt, SpeedHold{});
    EXPECT_NEAR(climb / fpm, 730, 0.15 * 730);
    // Top speed at 8,000 ft: about 124 KTAS.
    double top = top_speed(c172, light_single_max, 8000 * ft, 110 * kt, 150);
    EXPECT_NEAR(top / kt, 124, 0.05 * 124);
}

TEST(PublishedFigures, TouringAircraftClimbsAt4MetresASecondAndFliesAt150Knots) {
    const aircraft::Spec& dr400 = type("dr400");
    // 4.2 m/s at its climb speed of 150 km/h (81 kt), at sea level and maximum weight.
    double climb = climb_rate(dr400, touring_max, 20, 81 * kt, SpeedHold{});
    EXPECT_NEAR(climb, 4.2, 0.15 * 4.2);
    // 150 kt flat out at sea level.
    double top = top_speed(dr400, touring_max, 100, 130 * kt, 150);
    EXPECT_NEAR(top / kt, 150, 0.05 * 150);
}

TEST(PublishedFigures, AirlinerCruisesAtMach085WithClimbInHandAndTopsOutNearMach092) {
    const aircraft::Spec& b747 = type("b747");
    const double h = 35000 * ft;
    const Atmosphere air = standard_atmosphere(h);
    // Its cruise, Mach 0.85 at 35,000 ft, wants less than full thrust and leaves climb in hand.
    AircraftState s = new_aircraft_state(b747, 0.7, 0.5, h, 0, 0.85 * air.sound_speed);
    EXPECT_LT(s.throttle_lever, 0.95);
    double climb = climb_rate(b747, b747.reference_mass, h, 0.85 * air.sound_speed * std::sqrt(air.sigma),
                              SpeedHold{0, 0.25, 1.0});
    EXPECT_GT(climb / fpm, 300);
    EXPECT_LT(climb / fpm, 2000);
    // Flat out it levels off near its limiting Mach number, 0.92.
    double top = top_speed(b747, b747.reference_mass, h, 0.88 * air.sound_speed, 300);
    EXPECT_NEAR(top / air.sound_speed, 0.92, 0.03);
}

}  // namespace
}  // namespace vz
