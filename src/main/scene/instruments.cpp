#include "main/scene/instruments.h"

#include "main/screens/guidance_cues.h"

#include <algorithm>
#include <cmath>

namespace vz::main {

namespace {

constexpr double rad_to_deg = 57.29577951308232;

using plane::V3;
constexpr double dt = 1.0 / 180.0;

double lag_constant(double tau) { return 1.0 - std::exp(-dt / tau); }
void lag(double& value, double target, double tau) { value += (target - value) * lag_constant(tau); }

double wrap180(double x) {
    double m = std::fmod(x + 180.0, 360.0);
    if (m < 0) m += 360.0;
    return m - 180.0;
}
double wrap360(double x) {
    double m = std::fmod(x, 360.0);
    return m < 0 ? m + 360.0 : m;
}
double smooth(double s) { return s * s * (3 - 2 * s); }

// The slow, bounded wobble that the worn gyros and the sloshing fuel share.
double wobble(double t, double p1, double p2, double p3) {
    return std::clamp(0.5 * std::sin(1.7 * t + p1) + 0.3 * std::sin(3.1 * t + p2) + 0.2 * std::sin(7.3 * t + p3), -1.0, 1.0);
}

// Rotates v toward `toward` (both unit) by `angle` radians in their common plane.
V3 turn_toward(V3 v, V3 toward, double angle) {
    V3 axis = plane::cross(v, toward);
    double n = plane::length(axis);
    if (n < 1e-12) return v;
    axis = axis * (1.0 / n);
    return v * std::cos(angle) + plane::cross(axis, v) * std::sin(angle) + axis * (plane::dot(axis, v) * (1 - std::cos(angle)));
}

bool powered(const plane::AircraftState& a) { return a.master_switch && a.bus_volts > 18.0; }

double gallons_per_side(const plane::AircraftState& a) { return powered(a) ? a.fuel / 0.72 / 3.785 * 0.5 : 0.0; }

// The compass card's heading for the apparent vertical `a_up` (unit), or none when the field
// lies along it.
std::optional<double> compass_target(const plane::AircraftState& a, V3 a_up) {
    V3 up, east, north;
    plane::local_axes(a.position, up, east, north);
    double lat = std::asin(std::clamp(a.position.z / plane::length(a.position), -1.0, 1.0));
    double dip = std::atan(2.0 * std::tan(lat));
    V3 field = north * std::cos(dip) - up * std::sin(dip);
    V3 proj = field - a_up * plane::dot(a_up, field);
    double n = plane::length(proj);
    if (n <= 0.001) return std::nullopt;
    V3 mag_north = proj * (1.0 / n);
    V3 mag_east = plane::cross(mag_north, a_up);
    V3 nose = plane::rotate(a.attitude, V3{0, 0, -1});
    return wrap360(std::atan2(plane::dot(nose, mag_east), plane::dot(nose, mag_north)) * rad_to_deg);
}

}  // namespace

InstrumentState new_instruments(std::uint64_t seed) {
    InstrumentState st;
    st.wander_seed = seed | 1;  // a xorshift state is never zero
    // Up to 3 degrees in 15 minutes either way, as a serviceable directional gyro drifts.
    st.heading_drift_rate = (static_cast<double>(seed % 1000) * 0.001 - 0.5) * 2 * 3 / 900;
    st.gyro_spin = 1.0;
    return st;
}

void reset_instruments(InstrumentState& st, const plane::AircraftState& a) {
    plane::GaugeReadings g = plane::gauge_readings(a);
    st.pitot_freeze.reset();
    st.static_freeze.reset();
    st.airspeed_kt = g.airspeed_kt;
    st.altitude_ft = g.altitude_ft;
    st.vertical_speed_fpm = g.vertical_speed_fpm;
    st.vacuum = g.vacuum_inhg;
    st.gyro_spin = std::clamp(g.vacuum_inhg / 3.8, 0.0, 1.0);
    st.gyro_vertical = plane::normalize(a.position);
    st.compass_heading = g.heading;
    st.compass_rate = 0;
    st.turn_needle = 0;
    st.ball = st.ball_velocity = 0;
    st.fuel_gauges = {gallons_per_side(a), gallons_per_side(a)};
    st.temperature = g.temperature_gauge;
    st.engine_gauge1 = g.pressure_gauge;
    st.engine_gauge2 = g.flow_gauge;
    st.manifold = g.manifold_inhg;
    st.tachometer = g.rpm;
    st.ammeter = std::clamp(a.battery_amps, -60.0, 60.0);
}

void step_instruments(InstrumentState& st, const plane::AircraftState& a, const plane::GaugeReadings& g) {
    st.clock += dt;
    const double t = st.clock;
    V3 up, east, north;
    plane::local_axes(a.position, up, east, north);

    // Static source: a blocked port holds the altimeter and stops the VSI.
    double alt_source = g.altitude_ft, vs_source = g.vertical_speed_fpm;
    if (a.fail_static) {
        if (!st.static_freeze) st.static_freeze = st.altitude_ft;
        alt_source = *st.static_freeze;
        vs_source = 0;
    } else {
        st.static_freeze.reset();
    }
    // A blocked pitot traps its pressure: the needle climbs with the static source.
    double ias_source = g.airspeed_kt;
    if (a.fail_pitot) {
        if (!st.pitot_freeze) st.pitot_freeze = std::pair{st.airspeed_kt, alt_source};
        ias_source = std::max(st.pitot_freeze->first + (alt_source - st.pitot_freeze->second) / 100.0, 0.0);
    } else {
        st.pitot_freeze.reset();
    }
    lag(st.airspeed_kt, ias_source, 0.25);
    lag(st.altitude_ft, alt_source, 0.35);
    lag(st.vertical_speed_fpm, vs_source, 2.6);
    lag(st.vacuum, g.vacuum_inhg, 0.8);

    // Gyro rotors spin up faster than they run down.
    double spin_target = std::clamp(st.vacuum / 3.8, 0.0, 1.0);
    lag(st.gyro_spin, spin_target, spin_target > st.gyro_spin ? 40.0 : 200.0);

    // Erection toward the apparent vertical, slowing and stopping as the rotor slows.
    V3 sf = plane::rotate(a.attitude, a.specific_force);
    V3 apparent = sf * (1.0 / std::max(plane::length(sf), 0.5));
    double s = std::clamp((st.gyro_spin - 0.5) / 0.4, 0.0, 1.0);
    double cross_len = plane::length(plane::cross(apparent, st.gyro_vertical));
    if (cross_len > 1e-9) {
        double e = smooth(s) * 0.000872664626 * dt;
        st.gyro_vertical = turn_toward(st.gyro_vertical, plane::normalize(apparent), std::min(std::asin(std::min(cross_len, 1.0)), e));
    }
    // A slow rotor lets the gyro wander off.
    double s2 = std::clamp(2.0 * (st.gyro_spin - 0.25), 0.0, 1.0);
    double k = dt * 0.25 * (1.0 - smooth(s2));
    if (k > 0) {
        double p = 0.001 * static_cast<double>(st.wander_seed), p2 = p + 4;
        double w1 = wobble(0.13 * t, p, 2.3 * p, 5.1 * p);
        double w2 = wobble(0.11 * t, p2, 2.3 * p2, 5.1 * p2);
        st.gyro_vertical = plane::normalize(st.gyro_vertical + (east * w1 + north * w2) * k);
    }
    if (plane::dot(st.gyro_vertical, up) > 0.9999995) st.gyro_vertical = up;

    // Heading indicator: its steady precession, and a wander while the rotor is slow.
    double w3 = wobble(0.05 * t, 7, 16.1, 35.7);
    st.heading_offset = wrap180(st.heading_offset + dt * (0.15 * (1.0 - st.gyro_spin) * w3 + st.heading_drift_rate));

    // Magnetic compass: the card hangs along the specific force and swings, lightly damped.
    if (auto target = compass_target(a, plane::normalize(apparent))) {
        double e = wrap180(*target - st.compass_heading);
        st.compass_rate += dt * (4.84 * e - 1.408 * st.compass_rate);
        st.compass_heading = wrap360(st.compass_heading + dt * st.compass_rate);
    }

    // Turn coordinator: an electric gyro canted 30 degrees.
    if (powered(a)) {
        double target = (-0.866 * a.body_rates.y - 0.5 * a.body_rates.z) * rad_to_deg / 0.866;
        lag(st.turn_needle, target, 0.12);
    } else {
        lag(st.turn_needle, 0.0, 20.0);
    }

    // Inclinometer ball in its curved tube.
    double lateral = a.specific_force.x, vertical = a.specific_force.y;
    double ball_angle = std::atan2(-lateral, std::max(vertical, 0.5));
    st.ball_velocity += dt * ((ball_angle / 0.14 - st.ball) * 81.0 - 11.7 * st.ball_velocity);
    st.ball = std::clamp(st.ball + dt * st.ball_velocity, -1.15, 1.15);
    if (std::abs(st.ball) >= 1.15) st.ball_velocity = 0;

    // Fuel gauges: the level tilts with the side force and slops about in rough air.
    double q = gallons_per_side(a);
    double o = 0.22 * lateral / -9.81;
    double v = 0.08 * (vertical / 9.81 - 1.0);
    double t9 = 0.9 * t;
    double sl = wobble(t9, -3, -6.9, -15.3), sr = wobble(t9, 3, 6.9, 15.3);
    double r = std::min(std::max(a.turbulence_intensity[0], a.turbulence_intensity[1]), 3.0);
    lag(st.fuel_gauges[0], (1 - o - v) * q * 1.02 + 0.25 * sl * r / 3, 1.4);
    lag(st.fuel_gauges[1], (1 + o - v) * q * 0.98 + 0.25 * sr * r / 3, 1.4);

    lag(st.temperature, g.temperature_gauge, 140);
    lag(st.engine_gauge1, g.pressure_gauge, 0.6);
    lag(st.engine_gauge2, g.flow_gauge, 3);
    lag(st.manifold, g.manifold_inhg, 0.25);
    lag(st.tachometer, g.rpm, 0.12);
    lag(st.ammeter, std::clamp(a.battery_amps, -60.0, 60.0), 1.5);
}

double indicated_heading(const InstrumentState& st, const plane::AircraftState& a) {
    return wrap360(plane::flight_data(a).heading + st.heading_offset);
}

}  // namespace vz::main

namespace vz::route {

GuidanceCues guidance_cues(const main::InstrumentState& st, const plane::AircraftState& a) {
    GuidanceCues c;
    c.airspeed_kt = st.airspeed_kt;
    c.altitude_ft = st.altitude_ft;
    c.vertical_speed_fpm = st.vertical_speed_fpm;
    c.heading = main::indicated_heading(st, a);
    // The attitude gyro shows the aircraft against its own erected vertical, not the true one.
    const plane::V3 gv = plane::normalize(st.gyro_vertical);
    const plane::V3 fwd = plane::rotate(a.attitude, plane::V3{0, 0, -1});
    c.pitch = std::asin(std::clamp(plane::dot(fwd, gv), -1.0, 1.0)) * main::rad_to_deg;
    c.bank = std::atan2(-plane::dot(plane::body_x_axis(a), gv), plane::dot(plane::body_y_axis(a), gv)) * main::rad_to_deg;
    c.turn_rate = st.turn_needle;
    c.slip = std::clamp(st.ball, -1.0, 1.0);
    c.rpm = st.tachometer;
    if (a.engine_running && st.tachometer > 0) {
        // The power pulses of a slowly turning engine make the needle quiver; gone by 1500 rpm.
        const double k = std::clamp((1500.0 - st.tachometer) / 900.0, 0.0, 1.0);
        const double t = st.clock;
        c.rpm += k * 18.0 * (0.6 * std::sin(45.867 * t) + 0.4 * std::sin(74.770 * t + 1.3));
    }
    c.manifold_inhg = st.manifold;
    c.fuel_left_gal = std::max(st.fuel_gauges[0], 0.0);
    c.fuel_right_gal = std::max(st.fuel_gauges[1], 0.0);
    c.oil_temperature = st.temperature;
    c.oil_pressure = st.engine_gauge1;
    c.exhaust = std::clamp(st.engine_gauge2, 0.0, 1.0);
    c.ammeter = st.ammeter;
    c.suction_inhg = st.vacuum;
    c.compass = st.compass_heading;
    return c;
}

void sync_heading_bug(main::InstrumentState& st, const plane::AircraftState& a) {
    st.heading_offset = std::remainder(st.compass_heading - plane::flight_data(a).heading, 360.0);
}
}  // namespace vz::route
