// Published performance of the built-in aircraft, flown by script through the real step in
// still air on a standard day: take-off, landing, stall, climb and top speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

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

TEST(PublishedFigures, LightSingleStallsAt48KnotsCleanAnd40WithFullFlap) {
    const struct {
        std::uint8_t flap_notch;  // 0 up, 3 the full 30 degrees
        double kias;
    } cases[] = {{0, 48}, {3, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flap notch " << int(c.flap_notch));
        bool stalled = false;
        double v = stalling_speed(type("c172"), light_single_max, c.flap_notch, stalled);
        EXPECT_TRUE(stalled) << "the wing never let go";
        EXPECT_NEAR(v / kt, c.kias, 3);
    }
}

// Height of a gear leg's wheel point above the flat ground at sea level.
double wheel_height(const AircraftState& s, std::size_t leg) {
    const auto& p = s.spec->gear_legs[leg].pos;
    return length(s.position + rotate(s.attitude, V3{p[0], p[1], p[2]})) - earth_radius;
}

double pitch_attitude(const AircraftState& s) { return flight_data(s).pitch; }

struct TakeOff {
    double nose_up_kias = 0, lift_off_kias = 0, lift_off_pitch = 0, ground_roll = 0, height_after_a_minute = 0;
};

// The handbook's take-off on a paved runway: 10 degrees of flap, full throttle from a standstill,
// the stick neutral until the rotation speed, then back to a take-off attitude of 10 degrees
// held until the aircraft flies itself off; the ground roll ends when the last wheel leaves.
TakeOff take_off(const aircraft::Spec& spec, double mass, std::uint8_t flap_notch, double rotate_kias) {
    AircraftState s = spawn_on_ground(spec, 0.7, 0.5, 0, 0.4, 0);
    s.held = false;
    s.age = 2;
    load_to(s, mass);
    FlatWorld world;
    for (int i = 0; i < 3 * 180; ++i) aircraft_step(s, kDt, ControlInputs{}, world);
    s.flap_notch = flap_notch;
    s.flaps = spec.flap_detents[flap_notch] / spec.flap_detents.back();
    const double nose_at_rest = wheel_height(s, 0) - wheel_height(s, 1);
    const V3 start = s.position;
    const double ground = altitude_of(s);
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 1;
    TakeOff r;
    for (int i = 0; i < 60 * 180; ++i) {
        in.pitch = indicated(s) > rotate_kias * kt
                       ? clamp(0.25 * (10 - pitch_attitude(s)) - 0.3 * s.body_rates.x, -1.0, 1.0)
                       : 0.0;
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
        if (r.nose_up_kias == 0 && s.on_ground && wheel_height(s, 0) - wheel_height(s, 1) > nose_at_rest + 0.05)
            r.nose_up_kias = indicated(s) / kt;
        if (r.ground_roll == 0 && !s.on_ground) {
            r.lift_off_kias = indicated(s) / kt;
            r.lift_off_pitch = pitch_attitude(s);
            r.ground_roll = length(s.position - start);
        }
    }
    r.height_after_a_minute = altitude_of(s) - ground;
    EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    return r;
}

// The handbook's take-off at 2,550 lb: the nose wheel lifts at 55 KIAS and the ground roll is
// about 960 ft; the aircraft leaves nose-high, its mains last, and climbs away.
TEST(PublishedFigures, LightSingleRotatesAt55KnotsAndLeavesTheGroundIn960Feet) {
    TakeOff r = take_off(type("c172"), light_single_max, 1, 55);
    EXPECT_GT(r.nose_up_kias, 54);
    EXPECT_LT(r.nose_up_kias, 60) << "the elevator can't lift the nose wheel at the rotation speed";
    EXPECT_GE(r.lift_off_kias, 50);
    EXPECT_LE(r.lift_off_kias, 62);
    EXPECT_GT(r.lift_off_pitch, 5);
    EXPECT_NEAR(r.ground_roll / ft, 960, 0.15 * 960);
    EXPECT_GT(r.height_after_a_minute, 100);
}

// The handbook's short landing: the approach at its speed with full flap and the throttle closed
// from 50 ft, a flare to a gentle touchdown, then full brakes; the ground roll runs from the
// first wheel's touch to the stop. Flown, not placed rolling at the approach speed: the flare
// takes some 15 kt off before the wheels touch, and the handbook's roll starts there.
double landing_roll(const aircraft::Spec& spec, double mass, std::uint8_t flap_notch, double approach_kias) {
    AircraftState s = new_aircraft_state(spec, 0.7, 0.5, 50 * ft + 1.7, 0, approach_kias * kt);
    load_to(s, mass);
    configure_and_trim(s, flap_notch, true, 3.5);
    s.age = 2;
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 0;
    SpeedHold approach{approach_kias * kt};
    std::optional<V3> touchdown;
    for (int i = 0; i < 90 * 180 && !(touchdown && airspeed(s) < 0.05); ++i) {
        const double h = std::min(wheel_height(s, 1), wheel_height(s, 2));
        if (touchdown) {
            in.pitch = 0;
        } else if (h > 5) {
            in.pitch = approach.pitch(s);
        } else {
            // The flare: the sink eased off with the height.
            const double sink = std::max(0.3 * h, 0.25);
            in.pitch = clamp(0.3 * (-sink - vertical_speed(s)) - 0.3 * s.body_rates.x + 0.2, -1.0, 1.0);
        }
        in.brakes = touchdown.has_value();
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
        if (!touchdown && s.on_ground) touchdown = s.position;
    }
    EXPECT_TRUE(touchdown) << "never touched down";
    EXPECT_LT(airspeed(s), 0.05) << "never stopped";
    EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    return touchdown ? length(s.position - *touchdown) : 0.0;
}

// Full brakes after each type's short-field approach at its maximum weight, brakes on the main
// wheels only: the light single from 61 KIAS with 30 degrees of flap stops in about 575 ft, the
// touring aircraft from 66 KIAS with 60 degrees in about 250 m.
TEST(PublishedFigures, ShortFieldLandingsStopInThePublishedGroundRoll) {
    const struct {
        const char* type;
        double mass;
        std::uint8_t flap_notch;
        double approach_kias, roll;
    } cases[] = {{"c172", light_single_max, 3, 61, 575 * ft}, {"dr400", touring_max, 2, 66, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_NEAR(landing_roll(type(c.type), c.mass, c.flap_notch, c.approach_kias), c.roll, 0.15 * c.roll);
    }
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
