#include "aircraft/f4/pit.h"

#include "aircraft/fighter_pit/view.h"

namespace vz::aircraft::f4::pit {

namespace {
constexpr fighter_pit::CanopyView canopy{0.35f, 0.2f, 0.5f, 0.7f, 0.58f, 0.87f};
}

bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    return fighter_pit::canopy_view_blocked(canopy, eye, dir);
}

}  // namespace vz::aircraft::f4::pit
