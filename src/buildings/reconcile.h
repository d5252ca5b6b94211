#pragma once
// One look at all building features of a tile before any is built: near-duplicates merged,
// parts hidden inside bigger ones dropped, stacked parts cut or raised to meet, and the parts
// of one building grouped, so that walls are not doubled and towers do not float.
#include <cstdint>
#include <span>
#include <vector>

#include "scenery/features.h"

namespace vz::buildings {

struct BuildingAnalysis {
    std::vector<std::uint32_t> above;  // kept buildings standing on this one
    std::uint32_t group_rep = 0;
    float base = 0, top = 0, group_top = 0;
    float covered_above = 0;  // share of the outline under the buildings of `above`
    bool kept = false;
    bool multipart = false;
};

std::vector<BuildingAnalysis> reconcile_parts(std::span<const sources::BuildingShape> buildings, float metres_per_unit);

}  // namespace vz::buildings
