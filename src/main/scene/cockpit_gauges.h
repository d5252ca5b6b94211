#pragma once
// The readings the 3D cockpit's instruments show: six vectors of four floats that the frame
// step hands to the aircraft shader with every draw of the flown aircraft.
#include <array>

#include "plane/state.h"

namespace vz::main {

struct AppState;
struct InstrumentState;

// Piston aircraft: 0 airspeed kt, altitude ft, vertical speed fpm, heading; 1 pitch, bank
// (deg), turn rate deg/s, slip -1..1; 2 rpm, manifold inHg, fuel left and right gal; 3 oil
// temperature F, oil pressure psi, exhaust 0..1, amps; 4 suction inHg, local solar time s,
// gear 0..1, flaps deg; 5 compass (+1000 while the bus is powered), strobe, beacon, landing
// light. Jets carry N1, EGT, fuel flow and fuel in 2, Mach, ground speed, radio altitude and
// total air temperature in 3 and the throttle in 4.x.
using CockpitGauges = std::array<std::array<float, 4>, 6>;
CockpitGauges instruments(const AppState& s, double height_above_ground_m);

// Strobe (a double flash every 1.3 s) and beacon (a pulse 1.1 times a second) at sim time t.
float strobe_flash(double t);
float beacon_flash(double t);

}  // namespace vz::main
