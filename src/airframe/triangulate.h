#pragma once
// Ear clipping of a flat outline with holes. Holes are joined to the outline by bridges,
// then ears are cut; degenerate, collinear and self-touching rings are cleaned up or split
// rather than refused.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vz::airframe {

// `xy` holds the points of every ring as x, y pairs: the outline first, then each hole;
// `hole_starts` the point index where each hole begins (ascending). The result is point
// indices, three a triangle, counter-clockwise for a counter-clockwise outline; none when
// the input cannot be read (odd coordinate count, a non-finite coordinate, hole starts out
// of order or out of range). Rings with fewer than three distinct points give no triangles.
std::optional<std::vector<std::uint32_t>> triangulate(std::span<const double> xy,
                                                      std::span<const std::uint32_t> hole_starts);

}  // namespace vz::airframe
