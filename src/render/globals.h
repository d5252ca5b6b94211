#pragma once
// The per-frame uniform record every shader sees as `G` (binding 0 of group 0). Only vec4 and
// column-major mat4 members, so std140 adds no padding and the CPU writes it as flat floats.
// common.glsl declares the same block; a test compares the driver's offsets with these.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/geo.h"

namespace vz::render {

using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;  // column-major

struct Globals {
    Mat4 view_proj{};
    Mat4 inv_view_proj{};
    std::array<Mat4, 3> shadow_vp{};
    Vec4 planet{};
    Vec4 sun_dir{};
    Vec4 east{};
    Vec4 north{};
    Vec4 up{};
    Vec4 screen{};
    Vec4 time{};
    Vec4 cloud{};
    Vec4 light_pos{};
    Vec4 light_col{};
    Vec4 vol_o{};
    Vec4 vol_u{};
    Vec4 misc{};
    Vec4 csm{};
    std::array<Vec4, 8> scorch{};
    std::array<Vec4, 8> crater{};
    Mat4 prev_vp{};
    Vec4 cam_delta{};
    Vec4 moon{};
    Vec4 vol_e{};
    Vec4 vol_n{};
    Mat4 pshadow_vp{};
    Vec4 pshadow{};
    Vec4 taa{};
    Mat4 plane_inv{};
    Mat4 plane_prev{};
    std::array<Vec4, 2> plane_box{};
    Vec4 weather{};
    Vec4 storm{};
    std::array<Vec4, 32> storm_cells{};
    std::array<Vec4, 16> det{};
    Mat4 photo_vp{};
    Vec4 photo{};
    Vec4 photo_c{};
    Vec4 photo_sun{};
    std::array<Vec4, 48> cut{};
    std::array<Vec4, 128> cut_v{};
    std::array<Vec4, 12> cs{};
    Vec4 alto{};
    std::array<Vec4, 30> ocean{};
    Mat4 shore_vp{};
    Vec4 shore{};
    std::array<Vec4, 16> foam{};
    Vec4 start{};
    Vec4 stormfx{};
    std::array<Vec4, 8> flash{};
    std::array<Vec4, 2> rain{};
    Vec4 quality{};
    Vec4 detail{};
    std::array<Vec4, 4> nimbo{};
    Vec4 glow_c{};
    Vec4 glow_e{};
    Vec4 glow_n{};
    std::array<Vec4, 3> spot{};
    Vec4 nav{};
};

// The member offsets in the block, in order; the shader side must agree with every one.
struct GlobalsField {
    const char* name;
    std::size_t offset;
    std::uint32_t array_size;  // 0: not an array
};

#define VZ_GLOBALS_FIELDS(X)                                                                              \
    X(view_proj, 0, 0) X(inv_view_proj, 64, 0) X(shadow_vp, 128, 3) X(planet, 320, 0) X(sun_dir, 336, 0) \
    X(east, 352, 0) X(north, 368, 0) X(up, 384, 0) X(screen, 400, 0) X(time, 416, 0) X(cloud, 432, 0)    \
    X(light_pos, 448, 0) X(light_col, 464, 0) X(vol_o, 480, 0) X(vol_u, 496, 0) X(misc, 512, 0)          \
    X(csm, 528, 0) X(scorch, 544, 8) X(crater, 672, 8) X(prev_vp, 800, 0) X(cam_delta, 864, 0)           \
    X(moon, 880, 0) X(vol_e, 896, 0) X(vol_n, 912, 0) X(pshadow_vp, 928, 0) X(pshadow, 992, 0)           \
    X(taa, 1008, 0) X(plane_inv, 1024, 0) X(plane_prev, 1088, 0) X(plane_box, 1152, 2)                  \
    X(weather, 1184, 0) X(storm, 1200, 0) X(storm_cells, 1216, 32) X(det, 1728, 16) X(photo_vp, 1984, 0) \
    X(photo, 2048, 0) X(photo_c, 2064, 0) X(photo_sun, 2080, 0) X(cut, 2096, 48) X(cut_v, 2864, 128)     \
    X(cs, 4912, 12) X(alto, 5104, 0) X(ocean, 5120, 30) X(shore_vp, 5600, 0) X(shore, 5664, 0)          \
    X(foam, 5680, 16) X(start, 5936, 0) X(stormfx, 5952, 0) X(flash, 5968, 8) X(rain, 6096, 2)          \
    X(quality, 6128, 0) X(detail, 6144, 0) X(nimbo, 6160, 4) X(glow_c, 6224, 0) X(glow_e, 6240, 0)      \
    X(glow_n, 6256, 0) X(spot, 6272, 3) X(nav, 6320, 0)

#define VZ_GLOBALS_ASSERT(name, off, n) static_assert(offsetof(Globals, name) == (off), #name " offset");
VZ_GLOBALS_FIELDS(VZ_GLOBALS_ASSERT)
#undef VZ_GLOBALS_ASSERT
static_assert(sizeof(Globals) == 6336, "Globals is 6336 bytes");

inline constexpr GlobalsField globals_fields[] = {
#define VZ_GLOBALS_ENTRY(name, off, n) {#name, off, n},
    VZ_GLOBALS_FIELDS(VZ_GLOBALS_ENTRY)
#undef VZ_GLOBALS_ENTRY
};

inline constexpr float planet_radius = static_cast<float>(geo::earth_radius);
inline constexpr float sun_illuminance = 10.0f;

// The record written once at set-up: all zero but the planet radius and a clear day.
Globals initial_globals();

}  // namespace vz::render
