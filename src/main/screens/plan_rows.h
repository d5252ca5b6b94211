#pragma once
// The rows of the flight plan and the autopilot that the pause menu's pages draw: the cruise
// altitude with its descent point, the navigation source and clearing the plan, the time rate
// and the autopilot's key list.
#include <optional>

namespace vz::aircraft { struct Spec; }
namespace vz::autopilot { struct Autopilot; }
namespace vz::route { struct Route; }

namespace vz::main {

struct AppState;

// The lowest and highest cruise altitudes the row offers (ft).
inline constexpr double lowest_cruise = 1500, highest_cruise = 45000;

// The cruise row's step: 1,000 ft for jets, 500 ft for every other powerplant.
double cruise_step(const aircraft::Spec& spec);
// One press of "−" (direction −1) or "+" (+1): the cruise altitude moves one step within the
// limits, and the autopilot's altitude select follows it when it was set to the old cruise,
// unless the autopilot is holding that very altitude.
void step_cruise(const aircraft::Spec& spec, route::Route& r, autopilot::Autopilot& ap, int direction);
// How far out (NM) the descent to the destination starts; none for a route without waypoints.
std::optional<double> descent_point_nm(const aircraft::Spec& spec, const route::Route& r);
// "Clear the plan": the route, its guidance and the approach set-up go, and the autopilot's
// NAV no longer follows the GPS.
void clear_flight_plan(AppState& s);

// The rows themselves, each drawn into the current GUI area.
void route_cruise_row(const aircraft::Spec& spec, route::Route& r, autopilot::Autopilot& ap);
void route_buttons_row(AppState& s);
void time_rate_row(AppState& s);
void autopilot_keys_grid();

}  // namespace vz::main
