#pragma once
// What stands on roofs: stair heads, air handlers, masts and warning lamps, water tanks, solar
// rows and skylights on flat roofs; solar fields, roof windows and dormers on pitched ones.
// Every choice is a draw of the building's seed, so a rebuilt tile dresses its roofs the same.
#include <array>
#include <span>
#include <vector>

#include "buildings/roof.h"

namespace vz::buildings {

// A plan circle that a placed piece keeps for itself, so later pieces stand apart.
struct ClaimedCircle {
    float x = 0, y = 0, r = 0;
};

// Whether any of the five points lies inside the ring (even-odd), stopping at the first.
bool any_point_inside(std::span<const Pt, 5> points, std::span<const Pt> ring);
// Whether a rectangle centred at p, half extents hx along the box's long axis and hy across,
// stands wholly on the roof ring, clear of courtyards and keep-out rings (with a 0.4 m margin)
// and of every claimed circle (with 0.6 m between).
bool roof_spot_free(const BuildingPlan& plan, std::span<const Pt> roof_ring, std::span<const Ring> keep_out, Pt p, float hx,
                    float hy, std::span<const ClaimedCircle> claimed);

// Equipment on one flat roof at level z. `seed` is the style's raw seed, `height` the
// building's own height; keep-out rings are the parts that stand on this roof and rise above.
void add_roof_equipment(const TileFrame& f, BuildingMesh& mesh, const BuildingPlan& plan, std::span<const Pt> roof_ring,
                        float z, const BuildingStyle& style, std::uint32_t seed, float height, bool helipad,
                        std::span<const Ring> keep_out);

// A point of the box frame (u along the long axis, v across) lifted onto the pitched roof over
// eaves level E, plus `lift`, as a tile-local position.
std::array<float, 3> roof_point(const OrientedBox& box, const TileFrame& f, float eaves, const BuildingStyle& style, float u,
                                float v, float lift);
// Fittings of a gabled or hipped roof over eaves level E; nothing on other kinds.
void add_roof_fittings(const TileFrame& f, BuildingMesh& mesh, const OrientedBox& box, float eaves, const BuildingStyle& style,
                       std::uint32_t seed);

}  // namespace vz::buildings
