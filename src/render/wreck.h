#pragma once
// A building brought down leaves its tile's mesh: its index runs are overwritten with zeros on
// the GPU, so that its triangles collapse onto one vertex and vanish from the next frame.
#include <array>
#include <cstdint>
#include <span>

#include "render/buildings.h"

namespace vz::render {

void zero_building_ranges(const BuildingGpu& g, std::span<const std::array<std::uint32_t, 2>> ranges);

}  // namespace vz::render
