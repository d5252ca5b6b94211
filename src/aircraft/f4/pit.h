#pragma once
// The two-seat fighter's front cockpit: the pilot's eye and what the canopy lets the pilot see.
#include <array>

namespace vz::aircraft::f4::pit {

inline constexpr std::array<float, 3> eye{0, 1.08f, -5.1f};

// True when the view along the unit direction from the eye meets the cockpit structure.
bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir);

}  // namespace vz::aircraft::f4::pit
