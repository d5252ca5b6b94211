#pragma once
// Small pure services over building outlines (closed rings of 2D points): cleaning, ground
// heights, the minimum-area rectangle, miter offsets, simplification, and the screening of
// outlines that arrive from the network before anything is built from them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "mvt/mvt.h"

namespace vz::sources { struct ElevationGrid; }

namespace vz::buildings {

using Pt = mvt::Point;
using Ring = std::vector<Pt>;

struct PreparedOutline {
    std::vector<Ring> rings;  // tile units, outer first
    Pt centroid;
    float ground_min = 0, ground_max = 0;
};

struct OrientedBox {
    Pt centre;
    Pt axis{1, 0};  // along the long side
    float half_long = 1, half_short = 1;
    Pt cross() const { return {-axis.y, axis.x}; }
};

// Twice the signed area (shoelace) of a closed ring, in the ring's units squared.
double shoelace2(std::span<const Pt> ring);
// Even-odd test of a point against one ring.
bool inside_ring(std::span<const Pt> ring, Pt p);

std::optional<PreparedOutline> prepare_rings(std::span<const Ring> rings, const sources::ElevationGrid* elevation,
                                             float extent);
OrientedBox oriented_box(std::span<const Pt> ring);
// Positive d moves the outline inward, negative outward; none where the ring would fold.
std::optional<Ring> inset_outline(std::span<const Pt> ring, float d);
// Closed Douglas-Peucker with a 1.5 m tolerance.
Ring simplify_outline(std::span<const Pt> ring);
std::array<std::uint8_t, 3> blend_colour(std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b, float t);

// Limits on what one building of the map data may be.
inline constexpr std::size_t max_outline_points = 2048;  // all rings together
inline constexpr float max_building_height = 1000.0f;     // m; the tallest towers are below this

enum class OutlineFault : std::uint8_t { None, NotFinite, TooManyPoints, SelfCrossing };
// Why an outline cannot be built (rings in tile units); None when it can. Edges that only touch
// or run along each other are accepted: the map data is full of them and they triangulate.
OutlineFault screen_outline(std::span<const Ring> rings);

}  // namespace vz::buildings
