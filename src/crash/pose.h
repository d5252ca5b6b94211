#pragma once
// How a model part is cut when it is drawn: the stump of a broken wing, tail, fin or rudder.
#include <array>
#include <cstdint>

#include "crash/tear.h"
#include "plane/state.h"

namespace vz::damage {

// The two planes that cut a part of damage group `group` (0..6) and control kind `kind`
// (the model part's damage role) in the damage state; mode 0 where nothing is cut.
std::array<TearPlane, 2> part_pose(const plane::DamageState& d, std::uint64_t group, std::uint8_t kind);

}  // namespace vz::damage
