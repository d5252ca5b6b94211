#include "aircraft/fighter_pit/view.h"

#include <algorithm>
#include <cmath>

#include "aircraft/f22/pit.h"
#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"

namespace vz::aircraft::fighter_pit {

bool canopy_view_blocked(const CanopyView& c, const std::array<float, 3>& eye, const std::array<float, 3>& d) {
    const float dx = d[0], dy = d[1], dz = d[2];
    const float h = std::max(std::sqrt(dx * dx + dz * dz), 0.0001f);
    if (dz > 0 && std::fabs(dx) < c.headrest_width * h && dy < c.headrest_height) return true;
    // The sill lies on an ellipse round the eye; its edge rises from the side rail to the
    // glareshield as the view turns forward.
    const float f = std::max(-dz / h, 0.0f), s = std::fabs(dx) / h;
    const float sf = s / c.sill_half_width, ff = f / c.sill_reach;
    const float distance = 1.0f / std::max(std::sqrt(sf * sf + ff * ff), 0.001f);
    const float sill = (1 - f) * c.sill_side + f * c.sill_front;
    // A NaN direction compares false: open.
    return (sill - eye[1]) / distance > dy / h;
}

}  // namespace vz::aircraft::fighter_pit

// Each canopy's headrest width and height, sill half-width and reach, sill height abeam and
// glareshield height.
namespace vz::aircraft {

bool f4::pit::view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    return fighter_pit::canopy_view_blocked({0.35f, 0.2f, 0.5f, 0.7f, 0.58f, 0.87f}, eye, dir);
}
bool f22::pit::view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    return fighter_pit::canopy_view_blocked({0.35f, 0.2f, 0.45f, 0.66f, 0.55f, 0.8f}, eye, dir);
}
bool fa18::pit::view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    return fighter_pit::canopy_view_blocked({0.35f, 0.2f, 0.5f, 0.66f, 0.63f, 0.78f}, eye, dir);
}
bool sr71::pit::view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    return fighter_pit::canopy_view_blocked({0.4f, 0.25f, 0.4f, 0.68f, 0.47f, 0.75f}, eye, dir);
}

}  // namespace vz::aircraft
