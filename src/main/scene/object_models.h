#pragma once
// The object model set built once at start-up: the models every instanced object names by
// index. 0-7 car bodies, 8 the unit box, 9-11 lumpy rocks, 12-23 the fracture patterns, 24 and
// 25 the stalk rows (reinforcing bars), then the airport models from 26.
#include <cstdint>
#include <vector>

#include "airports/models.h"

namespace vz::main {

inline constexpr std::uint32_t first_airport_model = 26;
// The street vehicles, 0-7: compact bodies with no part much thinner than a cube of their
// coarse levels that matters, the only models whose shadows are drawn coarser.
inline constexpr std::uint32_t vehicle_models = 8;

// A stalk-row model from its seed: up to twenty thin three-sided stalks in two rows.
airmodels::ModelMesh stalk_row_model(std::uint64_t seed);
// Every object model in index order (29 airport models after the 26 fixed entries).
std::vector<airmodels::ModelMesh> build_object_models();

}  // namespace vz::main
