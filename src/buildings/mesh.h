#pragma once
// The one growing mesh of a building tile and the primitives that append to it. Positions are
// tile-local f32 metres; four index lists choose the level of detail a piece is drawn at.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "buildings/frame.h"

namespace vz::buildings {

struct BuildingVertex {
    std::array<float, 3> pos{};
    std::uint32_t nrm = 0;  // the unit normal as `pack_normal` packs it
    std::array<float, 2> uv{};
    std::uint32_t col = 0;  // r, g, b, surface class x 50 (byte 0 lowest)
    std::uint32_t sty = 0;  // seed, material, wealth, value
};
static_assert(sizeof(BuildingVertex) == 32);

// A normal in 32 bits as the GPU reads a signed normalized 2_10_10_10 attribute: x in bits 0-9,
// y in 10-19, z in 20-29, each the component x 511 rounded, two's complement; the top two bits
// zero. A zero normal stays zero (the shader takes the up direction for it). A face normal is
// within 0.002 of its unit vector in each component, about a tenth of a degree.
std::uint32_t pack_normal(const std::array<float, 3>& n);
std::array<float, 3> unpack_normal(std::uint32_t packed);

// Surface classes in the colour's fourth byte.
inline constexpr std::uint8_t class_wall = 0, class_flat_roof = 50, class_pitched_roof = 100, class_fitting = 150;

enum class MeshList : std::uint8_t { Base = 0, Middle = 1, Finest = 2, FarProxy = 3 };

inline constexpr std::uint64_t finest_budget = 450000;

struct BuildingMesh {
    std::vector<BuildingVertex> vertices;
    std::array<std::vector<std::uint32_t>, 4> lists;
    std::uint64_t finest_vertices = 0;
    float radius = 0;

    std::vector<std::uint32_t>& list(MeshList l) { return lists[static_cast<std::size_t>(l)]; }
};

struct Corner {
    std::array<float, 3> pos{};
    std::array<float, 2> uv{};
};

inline std::uint32_t pack_rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return r | (g << 8) | (b << 16) | (static_cast<std::uint32_t>(a) << 24);
}
inline std::uint32_t pack_rgb(const std::array<std::uint8_t, 3>& c, std::uint8_t a) { return pack_rgba(c[0], c[1], c[2], a); }

// A flat polygon (fan from the first corner) with one face normal, turned toward `facing` when
// given; the winding is never changed.
void add_polygon(BuildingMesh& m, MeshList list, std::span<const Corner> corners, std::uint32_t col, std::uint32_t sty,
                 std::optional<std::array<float, 3>> facing = std::nullopt);
inline void add_quad(BuildingMesh& m, MeshList list, const std::array<Corner, 4>& c, std::uint32_t col, std::uint32_t sty,
                     std::optional<std::array<float, 3>> facing = std::nullopt) {
    add_polygon(m, list, c, col, sty, facing);
}
// An upright box over the plan: centre (cx, cy), half-axis vectors u and v, from base to top;
// four walls then the top, which takes roof_col when given.
void add_box_tagged(BuildingMesh& m, const TileFrame& f, MeshList list, float cx, float cy, float ux, float uy, float vx,
                    float vy, float base, float top, std::uint32_t col, std::uint32_t sty,
                    std::optional<std::uint32_t> roof_col = std::nullopt);
// The same box, always into the finest list (small detail that only near viewers resolve).
inline void add_box(BuildingMesh& m, const TileFrame& f, float cx, float cy, float ux, float uy, float vx, float vy,
                    float base, float top, std::uint32_t col, std::uint32_t sty,
                    std::optional<std::uint32_t> roof_col = std::nullopt) {
    add_box_tagged(m, f, MeshList::Finest, cx, cy, ux, uy, vx, vy, base, top, col, sty, roof_col);
}
// A ten-sided upright prism (tank, turret) of circumradius `radius` over the plan point (cx, cy),
// ten side quads and a ten-cornered top, into the finest list.
void add_prism(BuildingMesh& m, const TileFrame& f, float cx, float cy, float radius, float base, float top,
               std::uint32_t col, std::uint32_t sty);
// The unit upward direction at a plan point.
std::array<float, 3> up_at(const TileFrame& f, float x, float y, float h);

}  // namespace vz::buildings
