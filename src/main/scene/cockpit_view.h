#pragma once
// The cockpit view's exposure: how much of the view the cabin blocks, from the type's
// sky-visibility table, eased into a brightness that raises the exposure of a view full of
// panel and leaves a view out through the windows as it is.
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

// Samples the view on a 7 x 9 grid and eases the cockpit's brightness estimate (dt seconds).
void update_cockpit_exposure(AppState& s, double dt);
// The factor (1 or more) by which the cockpit view's exposure is raised; 1 in other views.
float cockpit_exposure_factor(const AppState& s);

}  // namespace vz::main
