#pragma once
// One entry of the frame's list of object instances (84 bytes, read as is by the renderer's
// object pipeline): the model kind, three rows of a 3 x 4 transform whose last column is the
// position relative to the camera, a tint and four spare words.
#include <array>
#include <cstdint>

namespace vz {

struct ObjectInstance {
    std::uint32_t kind = 0;
    std::array<std::array<float, 4>, 3> rows{};
    std::array<float, 4> tint{};  // tint[3] 0: a vehicle
    std::array<float, 4> ext{};   // ext[0] 0: not street traffic
};
static_assert(sizeof(ObjectInstance) == 84);

}  // namespace vz
