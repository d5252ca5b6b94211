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

// The light single's figures are quoted at its maximum weight, 2,650 lb (1,202 kg); the touring
// aircraft's at 1,100 kg.
constexpr double light_single_max = 2650 * 0.45359237;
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

// The 172RG's handbook: 50 KCAS clean, 42 with the full 30 degrees of flap.
TEST(PublishedFigures, LightSingleStallsAt50KnotsCleanAnd42WithFullFlap) {
    const struct {
        std::uint8_t flap_notch;  // 0 up, 3 the full 30 degrees
        double kias;
    } cases[] = {{0, 50}, {3, 42}};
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

// Height of the lower main wheel.
double mains_height(const AircraftState& s) { return std::min(wheel_height(s, 1), wheel_height(s, 2)); }

double pitch_attitude(const AircraftState& s) { return flight_data(s).pitch; }

struct TakeOff {
    double nose_up_kias = 0, lift_off_kias = 0, lift_off_pitch = 0, ground_roll = 0, over_50_ft = 0;
};

// The handbook's short-field take-off on a paved runway: 10 degrees of flap, full throttle from a
// standstill, the stick neutral until the rotation speed, then back to a take-off attitude of 10
// degrees held until the aircraft flies itself off, and the climb at the obstacle speed with the
// gear still down until the wheels are 50 ft up. The ground roll ends when the last wheel leaves;
// the distance runs from the start to the 50 ft point.
TakeOff take_off(const aircraft::Spec& spec, double mass, std::uint8_t flap_notch, double rotate_kias,
                 double obstacle_kias) {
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
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 1;
    SpeedHold climb{obstacle_kias * kt};
    TakeOff r;
    for (int i = 0; i < 60 * 180 && r.over_50_ft == 0; ++i) {
        if (r.ground_roll > 0 && indicated(s) > obstacle_kias * kt - kt)
            in.pitch = climb.pitch(s);
        else if (indicated(s) > rotate_kias * kt)
            in.pitch = clamp(0.25 * (10 - pitch_attitude(s)) - 0.3 * s.body_rates.x, -1.0, 1.0);
        else
            in.pitch = 0;
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
        if (r.nose_up_kias == 0 && s.on_ground && wheel_height(s, 0) - wheel_height(s, 1) > nose_at_rest + 0.05)
            r.nose_up_kias = indicated(s) / kt;
        if (r.ground_roll == 0 && !s.on_ground) {
            r.lift_off_kias = indicated(s) / kt;
            r.lift_off_pitch = pitch_attitude(s);
            r.ground_roll = length(s.position - start);
        }
        if (r.ground_roll > 0 && mains_height(s) > 50 * ft) r.over_50_ft = length(s.position - start);
    }
    EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    EXPECT_GT(r.over_50_ft, 0) << "never climbed to 50 ft";
    return r;
}

// The 172RG's handbook at 2,650 lb: a ground roll of about 1,060 ft and 1,775 ft to clear 50 ft.
// The nose wheel lifts at the rotation speed, 55 KIAS, and the aircraft leaves by 62, nose-high.
TEST(PublishedFigures, LightSingleRotatesAt55KnotsAndClears50FeetIn1775Feet) {
    TakeOff r = take_off(type("c172"), light_single_max, 1, 55, 58);
    EXPECT_GT(r.nose_up_kias, 54);
    EXPECT_LT(r.nose_up_kias, 60) << "the elevator can't lift the nose wheel at the rotation speed";
    EXPECT_GE(r.lift_off_kias, 50);
    EXPECT_LE(r.lift_off_kias, 62);
    EXPECT_GT(r.lift_off_pitch, 5);
    EXPECT_NEAR(r.ground_roll / ft, 1060, 0.15 * 1060);
    EXPECT_NEAR(r.over_50_ft / ft, 1775, 0.15 * 1775);
}

struct Landing {
    double touchdown_kias = 0, touchdown_sink = 0, ground_roll = 0, from_50_ft = 0;
};

// The handbook's short landing: the approach at its speed with full flap and the throttle closed
// from 50 ft, a flare to a gentle touchdown, then full brakes. The ground roll runs from the
// first wheel's touch to the stop, the landing distance from the 50 ft point.
Landing land(const aircraft::Spec& spec, double mass, std::uint8_t flap_notch, double approach_kias) {
    AircraftState s = new_aircraft_state(spec, 0.7, 0.5, 50 * ft + 1.7, 0, approach_kias * kt);
    load_to(s, mass);
    configure_and_trim(s, flap_notch, true, 3.5);
    s.age = 2;
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 0;
    SpeedHold approach{approach_kias * kt};
    const V3 start = s.position;
    std::optional<V3> touchdown;
    Landing r;
    bool flaring = false;
    double last_sink = 0;
    for (int i = 0; i < 90 * 180 && !(touchdown && airspeed(s) < 0.05); ++i) {
        const double h = mains_height(s), sink = -vertical_speed(s);
        if (touchdown) {
            in.pitch = 0;
        } else if (!flaring && h > 2 * sink) {
            in.pitch = approach.pitch(s);
        } else {
            // The flare, from two seconds above the ground at the approach's sink: the sink the
            // pilot asks for shrinks with the height to a gentle 0.4 m/s, and the sink's change
            // damps the elevator, so that the aircraft neither balloons nor drops in.
            flaring = true;
            const double wanted = std::max(h / 2, 0.4);
            in.pitch = clamp(0.4 * (sink - wanted) + 0.2 * (sink - last_sink) / kDt - 0.3 * s.body_rates.x + 0.2, -1.0, 1.0);
        }
        last_sink = sink;
        in.brakes = touchdown.has_value();
        wings_level_ball_centred(s, in);
        const double kias = indicated(s) / kt;
        aircraft_step(s, kDt, in, world);
        if (!touchdown && s.on_ground) {
            touchdown = s.position;
            r.touchdown_kias = kias;
            r.touchdown_sink = sink;
        }
    }
    EXPECT_TRUE(touchdown) << "never touched down";
    EXPECT_LT(airspeed(s), 0.05) << "never stopped";
    EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    if (touchdown) r.ground_roll = length(s.position - *touchdown), r.from_50_ft = length(s.position - start);
    return r;
}

// Each type's short-field landing at its maximum weight, brakes on the main wheels only, once
// the flare has put it down gently near its stall: the light single from 60 KIAS with 30 degrees
// of flap rolls about 625 ft and stops 1,340 ft from the 50 ft point (the 172RG's handbook); the
// touring aircraft from 66 KIAS with 60 degrees rolls about 250 m.
TEST(PublishedFigures, ShortFieldLandingsStopInThePublishedDistances) {
    const struct {
        const char* type;
        double mass;
        std::uint8_t flap_notch;
        double approach_kias, touchdown_kias, roll, from_50_ft;  // from 50 ft: 0 where none is published
    } cases[] = {{"c172", light_single_max, 3, 60, 55, 625 * ft, 1340 * ft}, {"dr400", touring_max, 2, 66, 58, 250, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const Landing r = land(type(c.type), c.mass, c.flap_notch, c.approach_kias);
        EXPECT_LT(r.touchdown_kias, c.touchdown_kias) << "touched down fast";
        EXPECT_LT(r.touchdown_sink, 1.0) << "touched down hard";
        EXPECT_NEAR(r.ground_roll, c.roll, 0.15 * c.roll);
        if (c.from_50_ft > 0) {
            EXPECT_NEAR(r.from_50_ft, c.from_50_ft, 0.15 * c.from_50_ft);
        }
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

// The best rate of climb at full throttle (the gear up where it retracts), over indicated speeds
// from `from` to `to` knots in steps of 4: the best of them, which must lie inside the scan.
double best_climb_rate(const aircraft::Spec& spec, double mass, double from, double to) {
    double best = -1e9, best_kias = 0;
    for (double kias = from; kias <= to + 1e-9; kias += 4) {
        const double rate = climb_rate(spec, mass, 20, kias * kt, SpeedHold{});
        if (rate > best) best = rate, best_kias = kias;
    }
    EXPECT_GT(best_kias, from) << "the best climb lies below the speeds scanned";
    EXPECT_LT(best_kias, to) << "the best climb lies above the speeds scanned";
    return best;
}

// Level flight until the speed stops growing, at full throttle or, with `power` set, with the
// throttle worked to hold that share of the rated power: the true airspeed. A retractable gear
// is up unless `gear_down`.
double level_flight(const aircraft::Spec& spec, double mass, double altitude, double start_speed, double seconds,
                   std::optional<double> power = std::nullopt, bool gear_down = false) {
    AircraftState s = new_aircraft_state(spec, 0.7, 0.5, altitude, 0, start_speed);
    load_to(s, mass);
    if (gear_down) configure_and_trim(s, 0, true, 0);
    FlatWorld world;
    ControlInputs in;
    in.throttle_mode = 1;
    in.throttle = 1;
    double before = 0;
    for (int i = 0; i < static_cast<int>(seconds * 180); ++i) {
        if (i == static_cast<int>((seconds - 10) * 180)) before = airspeed(s);
        if (power) in.throttle = clamp(in.throttle + 0.5 * kDt * (*power - s.engine_output), 0.0, 1.0);
        in.pitch = height_hold(s, altitude);
        wings_level_ball_centred(s, in);
        aircraft_step(s, kDt, in, world);
    }
    EXPECT_TRUE(s.messages.empty()) << s.messages.front();
    EXPECT_NEAR(altitude_of(s), altitude, 15);
    EXPECT_LT(std::abs(airspeed(s) - before), 0.2 * kt) << "still accelerating";
    if (power) {
        EXPECT_NEAR(s.engine_output, *power, 0.01) << "the power is out of reach";
    }
    return airspeed(s);
}

// The 172RG's handbook at 2,650 lb, gear up: about 800 ft/min at sea level, 145 KTAS flat out
// there, and 140 KTAS cruising at 75 % power (7,000 ft, near the highest the engine gives it).
// Lowered, the gear's drag costs it some 15 kt flat out.
TEST(PublishedFigures, LightSingleClimbs800FeetAMinuteAndFlies145KnotsFlatOut) {
    const aircraft::Spec& c172 = type("c172");
    EXPECT_NEAR(best_climb_rate(c172, light_single_max, 64, 104) / fpm, 800, 0.15 * 800);
    const double top = level_flight(c172, light_single_max, 20, 130 * kt, 150);
    EXPECT_NEAR(top / kt, 145, 0.05 * 145);
    EXPECT_NEAR(level_flight(c172, light_single_max, 7000 * ft, 130 * kt, 150, 0.75) / kt, 140, 0.05 * 140);
    EXPECT_NEAR((top - level_flight(c172, light_single_max, 20, 130 * kt, 150, std::nullopt, true)) / kt, 15, 5);
}

// 4.2 m/s at its best (the flight manual's climb speed is 150 km/h, 81 kt), at sea level and
// maximum weight; 150 kt flat out at sea level.
TEST(PublishedFigures, TouringAircraftClimbsAt4MetresASecondAndFliesAt150Knots) {
    const aircraft::Spec& dr400 = type("dr400");
    EXPECT_NEAR(best_climb_rate(dr400, touring_max, 65, 97), 4.2, 0.15 * 4.2);
    EXPECT_NEAR(level_flight(dr400, touring_max, 100, 130 * kt, 150) / kt, 150, 0.05 * 150);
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
    double top = level_flight(b747, b747.reference_mass, h, 0.88 * air.sound_speed, 300);
    EXPECT_NEAR(top / air.sound_speed, 0.92, 0.03);
}

}  // namespace
}  // namespace vz
