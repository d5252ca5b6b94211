#pragma once
// The cockpit view's exposure: how much of the view the cabin blocks, from the type's
// sky-visibility table, eased into a number of stops by which the scene's exposure opens up:
// a view full of panel is brightened, a view out through the canopy much less.
#include <array>
#include <optional>

namespace vz::aircraft { struct Spec; }

namespace vz::main {

struct AppState;

// The pilot's eye (body frame) of a type whose cabin is built round it; none for the others,
// whose cockpits are not modelled yet.
std::optional<std::array<float, 3>> cabin_eye(const aircraft::Spec& spec);
// Whether the flown type has such a cabin, drawn in the cockpit view.
bool has_cabin(const AppState& s);

// Samples the view on a 7 x 9 grid for its blocked share and eases the kept stops toward
// their target (dt seconds).
void update_cockpit_exposure(AppState& s, double dt);
// The stops the cockpit view aims for: day 0..1 (the sun's elevation sine + 0.2, over 0.4,
// clamped), blocked the share of the view the cabin hides; from a little below 0 (all sky,
// darkened by up to 0.12 of a stop) to 1.18 (day, all panel).
double cockpit_exposure_target(double day, double blocked);
// One frame's easing of the kept stops toward the target: 1.4 per second up, 3.5 down.
double ease_cockpit_exposure(double kept, double target, double dt);
// Whether the kept stops open the exposure: a flight runs, not crashed, in the cockpit view of
// a type with a cabin and its sky-visibility table.
bool cockpit_exposure_applies(const AppState& s);
// The stops the frame's exposure is opened by beyond the daylight and the storm: the kept
// cockpit stops where they apply, else 0.
double further_exposure_stops(const AppState& s);

}  // namespace vz::main
