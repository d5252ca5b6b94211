#pragma once
// The fire grid's fixed sizes and the records the CPU and the GPU share: the uniform block
// (`FU`), a source (`Src`), the frame the renderer runs (`FireFrame`) and the totals read back
// from the GPU (`FireStats`).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/geo.h"

namespace vz::fluid {

using Vec4 = std::array<float, 4>;

// Grid sizes (also handed to the shaders, which are composed with them).
inline constexpr std::uint32_t FNX = 96, FNY = 96, FNZ = 128;
inline constexpr std::uint32_t LNX = FNX / 2, LNY = FNY / 2, LNZ = FNZ / 2;
inline constexpr std::uint32_t VOLNX = 40, VOLNY = 40, VOLNZ = 48;
inline constexpr std::uint32_t cells = FNX * FNY * FNZ;
inline constexpr std::uint32_t half_cells = cells / 2;
inline constexpr std::uint32_t columns = FNX * FNY;
inline constexpr std::uint32_t blocks_x = FNX / 8, blocks_y = FNY / 8, blocks_z = FNZ / 8;
inline constexpr std::uint32_t blocks = blocks_x * blocks_y * blocks_z;
inline constexpr std::uint32_t max_sources = 128;
inline constexpr std::uint32_t stat_records = (LNX / 4) * (LNY / 4) * (LNZ / 4);
inline constexpr std::uint32_t pressure_iterations = 10;
inline constexpr double earth_radius = geo::earth_radius;

// The uniform block of every fire kernel and of the drawing, thirteen vec4.
struct FU {
    Vec4 a{};       // substep dt, cell h, simulation time, source count
    Vec4 wind{};    // 10 m wind along the box axes; w vorticity confinement
    Vec4 k1{};      // buoyancy, cooling, burn rate, expansion per fuel burnt
    Vec4 k2{};      // soot per fuel burnt, heat per fuel burnt, ignition, soot fade
    Vec4 k3{};      // dust fade, dust weight, tree drag, wind pull
    Vec4 sun{};     // direction to the sun along the box axes; w SOR weight
    Vec4 ext{};     // extinction of soot, dust, fuel; w flame brightness
    Vec4 org{};     // box corner relative to the camera; w 1 while live
    Vec4 ax_e{};    // box x axis; w ground height at the site above the floor
    Vec4 ax_n{};    // box y axis; w detail noise strength
    Vec4 ax_u{};    // box z axis; w sky light scale
    Vec4 k4{};      // disturbance, its scale, flame speed, fuel flicker
    Vec4 coarse{};  // the coarse smoke volume's corner in box metres; w its cell size
};
static_assert(sizeof(FU) == 208);

// One source as the kernels read it (box metres and box axes).
struct Src {
    Vec4 p{}, v{}, k{}, m{}, n{};
};
static_assert(sizeof(Src) == 80);

// The totals of one readback: light given off and its centre, soot leaving the box and where,
// all the soot there is. Centres are fractions of the box along x, y, z.
struct FireStats {
    float light = 0;
    std::array<float, 3> light_centre{0.5f, 0.5f, 0.5f};
    float soot_flux = 0;
    std::array<float, 3> exit_centre{0.5f, 0.5f, 0.5f};
    float soot_total = 0;
};
// The 2304 statistics records (three vec4 each) summed in double precision.
FireStats sum_stats(std::span<const float> records);

// What the renderer runs the grid with this frame.
struct FireFrame {
    std::vector<Src> sources;                        // at most max_sources
    std::vector<std::array<std::uint32_t, 4>> bins;  // one per 8^3 block
    std::vector<Vec4> obstacles, trees;              // empty, or one per column
    FU u;
    std::uint32_t substeps = 0;
    bool clear = false;
};

}  // namespace vz::fluid
