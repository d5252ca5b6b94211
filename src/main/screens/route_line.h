#pragma once
// The one-line summary of a route that the start menu's destination preview shows.
#include <string>

namespace vz::aircraft { struct Spec; }
namespace vz::route { struct Route; }

namespace vz::main {

// Distance in NM and km, the first leg's course, the cruise altitude, the time and the fuel.
std::string route_leg_line(const route::Route& r, const aircraft::Spec& spec);

}  // namespace vz::main
