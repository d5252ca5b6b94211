#include "aircraft/sr71/pit.h"

#include "aircraft/fighter_pit/view.h"

namespace vz::aircraft::sr71::pit {

namespace {
constexpr fighter_pit::CanopyView canopy{0.4f, 0.25f, 0.4f, 0.68f, 0.47f, 0.75f};
}

bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    return fighter_pit::canopy_view_blocked(canopy, eye, dir);
}

}  // namespace vz::aircraft::sr71::pit
