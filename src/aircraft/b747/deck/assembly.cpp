// The flight deck's assembly: the four fixed parts in their order of work (lining, panels,
// overhead, furnishings), then the twenty moving controls.
#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

namespace {

airframe::ModelPart fixed(const char* name, PartMesh mesh) { return part(name, std::move(mesh), 4); }

}  // namespace

void build(std::vector<airframe::ModelPart>& parts) {
    PartMesh lining;
    build_lining(lining);
    parts.push_back(fixed("flight deck lining", std::move(lining)));
    PartMesh panels;
    build_forward_panel(panels);
    parts.push_back(fixed("flight deck panels", std::move(panels)));
    PartMesh overhead;
    build_overhead(overhead);
    parts.push_back(fixed("overhead panel", std::move(overhead)));
    PartMesh furnishings;
    build_furnishings(furnishings);
    parts.push_back(fixed("flight deck furnishings", std::move(furnishings)));
    append_controls(parts);
}

}  // namespace vz::aircraft::b747::deck
