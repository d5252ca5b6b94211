#pragma once
// Whether a view from a fighter pilot's eye meets the cockpit (sill, glareshield, headrest) or
// leaves through the canopy: one analytic shape for every bubble canopy, set by six constants.
#include <array>

namespace vz::aircraft::fighter_pit {

struct CanopyView {
    float headrest_width;   // tangent of the headrest sector's half-angle either side of aft
    float headrest_height;  // upward direction component below which the headrest blocks
    float sill_half_width;  // horizontal distance from the eye to the sill abeam, m
    float sill_reach;       // horizontal distance from the eye to the glareshield ahead, m
    float sill_side;        // sill height abeam, m
    float sill_front;       // glareshield height ahead, m
};

// True when the unit direction d from the eye passes below the sill's edge or into the
// headrest. Reads only the eye's height; pure, so the sky-visibility workers may share it.
bool canopy_view_blocked(const CanopyView& c, const std::array<float, 3>& eye, const std::array<float, 3>& d);

}  // namespace vz::aircraft::fighter_pit
