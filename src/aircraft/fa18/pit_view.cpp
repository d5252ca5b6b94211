#include "aircraft/fa18/pit.h"

#include "aircraft/fighter_pit/view.h"

namespace vz::aircraft::fa18::pit {

namespace {
constexpr fighter_pit::CanopyView canopy{0.35f, 0.2f, 0.5f, 0.66f, 0.63f, 0.78f};
}

bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    return fighter_pit::canopy_view_blocked(canopy, eye, dir);
}

}  // namespace vz::aircraft::fa18::pit
