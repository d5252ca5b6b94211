#pragma once
// The stealth fighter's cockpit: the pilot's eye and what the canopy lets the pilot see.
#include <array>

namespace vz::aircraft::f22::pit {

inline constexpr std::array<float, 3> eye{0, 1.0f, -5.45f};

// True when the view along the unit direction from the eye meets the cockpit structure.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

}  // namespace vz::aircraft::f22::pit
