#pragma once
// The needles of a light aircraft's panel as the pilot reads them, taken from the instruments'
// lagged state; the 3D cockpit and the panel window both show these.
#include "main/scene/instruments.h"

namespace vz::route {

// What the needles of a light aircraft's panel show this frame, in the order the cockpit
// gauges carry them: the lagged values of the instrument state, read as a pilot reads them.
struct GuidanceCues {
    double airspeed_kt = 0, altitude_ft = 0, vertical_speed_fpm = 0;
    double heading = 0;              // heading indicator, its drift included, 0..360
    double pitch = 0, bank = 0;      // attitude gyro, degrees
    double turn_rate = 0;            // deg/s
    double slip = 0;                 // -1..1
    double rpm = 0, manifold_inhg = 0;
    double fuel_left_gal = 0, fuel_right_gal = 0;  // not below 0
    double oil_temperature = 0, oil_pressure = 0;
    double exhaust = 0;              // 0..1
    double ammeter = 0, suction_inhg = 0;
    double compass = 0;              // the magnetic compass card
};
GuidanceCues guidance_cues(const main::InstrumentState& st, const plane::AircraftState& a);

}  // namespace vz::route
