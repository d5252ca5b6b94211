#pragma once
// The instruments the pilot reads: lagged needles and the gyros', compass's, turn
// coordinator's, ball's and fuel gauges' own physics, stepped with the flight model.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "plane/plane.h"

namespace vz::main {

struct InstrumentState {
    std::optional<std::pair<double, double>> pitot_freeze;  // shown kt, static-source ft
    std::optional<double> static_freeze;                    // shown ft
    double airspeed_kt = 0, altitude_ft = 0, vertical_speed_fpm = 0;
    plane::V3 gyro_vertical{0, 0, 1};  // the attitude gyro's "up", Earth-centred
    double gyro_spin = 1;              // rotor speed, fraction of full
    double heading_offset = 0;         // deg, added to the true heading
    double heading_drift_rate = 0;     // deg/s
    double compass_heading = 0, compass_rate = 0;
    double turn_needle = 0;            // deg/s
    double ball = 0, ball_velocity = 0;
    std::array<double, 2> fuel_gauges{};  // US gal, left and right
    double temperature = 0, engine_gauge1 = 0, engine_gauge2 = 0, manifold = 0;
    double tachometer = 0;
    double vacuum = 0;                 // inHg
    double ammeter = 0;                // A
    std::uint64_t wander_seed = 0;
    double clock = 0;                  // s
};

// A new state: the gyros spun up and erect, the drift and wander of this instrument set.
InstrumentState new_instruments(std::uint64_t seed);
// Puts the needles on the aircraft's present readings (a flight placed anew).
void reset_instruments(InstrumentState& st, const plane::AircraftState& a);
// One fixed step of 1/180 s, after the aircraft's step.
void step_instruments(InstrumentState& st, const plane::AircraftState& a, const plane::GaugeReadings& g);
// The heading indicator: the true heading plus its error, 0..360.
double indicated_heading(const InstrumentState& st, const plane::AircraftState& a);

}  // namespace vz::main

namespace vz::route {
// Sets the heading indicator to what the compass card shows now (its turning and swing errors
// included, as a pilot setting it in a turn would get them).
void sync_heading_bug(main::InstrumentState& st, const plane::AircraftState& a);
}  // namespace vz::route
