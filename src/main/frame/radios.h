#pragma once
// Helpers of the navigation radios shared by the copilot's radio tools and the autopilot.
#include <optional>

#include "autopilot.h"
#include "nav/nav.h"
#include "plane/vec.h"

namespace vz::main {

struct AppState;

// A station's Earth-centred position (its elevation above the sphere).
plane::V3 station_position(const nav::Navaid& n);
// True bearing (degrees, 0..360) from one Earth-centred position to another.
double bearing_to(const plane::V3& from, const plane::V3& to);
// The NAV 1 station as the autopilot follows it; none when nothing is tuned.
std::optional<autopilot::NavStation> autopilot_station(const AppState& s);

}  // namespace vz::main
