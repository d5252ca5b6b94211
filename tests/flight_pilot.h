#pragma once
// The scripted pilot of the flight tests: the units the published figures come in, and the
// control laws with which a test flies an aircraft through the real step.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "aircraft/aircraft.h"
#include "plane/plane.h"

namespace vz::test_pilot {

using plane::AircraftState;
using plane::ControlInputs;
using plane::clamp;
using plane::V3;

// The built-in type of that alias.
inline const aircraft::Spec& type(std::string_view alias) {
    const aircraft::Spec* s = aircraft::find_spec(alias);
    EXPECT_NE(s, nullptr) << alias;
    return *s;
}

inline constexpr double kDt = 1.0 / 180.0;
inline constexpr double kt = 1852.0 / 3600.0;
inline constexpr double ft = 0.3048;
inline constexpr double fpm = ft / 60.0;

inline double airspeed(const AircraftState& s) { return length(s.velocity - s.wind - s.gust); }
inline double vertical_speed(const AircraftState& s) { return dot(s.velocity, normalize(s.position)); }
// What the airspeed indicator shows (the model has no position error, so this is also the
// calibrated airspeed the handbooks quote), m/s.
inline double indicated(const AircraftState& s) { return plane::flight_data(s).indicated_airspeed_kt * kt; }
// Height plus the height the speed would buy: its rate is the climb a steady speed would give,
// whatever the speed does from one moment to the next.
inline double energy_height(const AircraftState& s) {
    double v = length(s.velocity - s.wind);
    return plane::altitude_of(s) + v * v / (2 * plane::gravity);
}

// Loads the aircraft to a total mass (the figures are quoted at a weight, the type's numbers at
// its reference load).
inline void load_to(AircraftState& s, double mass) { s.payload += mass - plane::total_mass(s); }

// A pilot who holds the wings level with the ailerons and the ball centred with the rudder,
// against the propeller's roll and yaw.
inline void wings_level_ball_centred(const AircraftState& s, ControlInputs& in) {
    double bank = std::asin(clamp(dot(plane::body_x_axis(s), normalize(s.position)), -1.0, 1.0));
    V3 air = unrotate(s.attitude, s.velocity - s.wind - s.gust);
    double beta = length(air) > 1 ? std::asin(clamp(air.x / length(air), -1.0, 1.0)) : 0.0;
    in.roll = clamp(2.0 * bank + 0.5 * s.body_rates.z, -1.0, 1.0);
    in.yaw = clamp(8.0 * beta - 0.5 * s.body_rates.y, -1.0, 1.0);
}

// Holds an indicated airspeed with the elevator; the gain scales the law to a slower-answering
// aircraft, the damping (against the pitch rate) keeps a heavy one from swinging about the
// speed.
struct SpeedHold {
    double target = 0, gain = 1, damping = 0;
    double integral = 0, previous = -1;
    double pitch(const AircraftState& s) {
        double v = indicated(s), e = v - target;
        double accel = previous < 0 ? 0.0 : (v - previous) / kDt;
        previous = v;
        integral += e * kDt;
        return clamp(gain * (0.04 * e + 0.25 * accel + 0.02 * gain * integral) - damping * s.body_rates.x, -1.0, 1.0);
    }
};

// Holds a height with the elevator, damped by the climb rate and the pitch rate.
inline double height_hold(const AircraftState& s, double height) {
    return clamp(0.002 * (height - plane::altitude_of(s)) - 0.02 * vertical_speed(s) - 0.3 * s.body_rates.x, -1.0, 1.0);
}

}  // namespace vz::test_pilot
