#pragma once
// Skin cells: the triangles of shattered textured scenery handed to the box-shaped pieces
// that replace them, with each piece's covered area, mean height and mean colour summed.
// Candidates come from a hash of 2.5 m cells in the shattered region's local frame.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "airframe/cell_key.h"

namespace vz::skin {

inline constexpr double cell_size = 2.5;

using CellKey = airframe::CellKey;
using CellKeyHash = airframe::CellKeyHash;
using CellHash = std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash>;

struct RegionFrame {
    std::array<double, 3> origin{};
    std::array<std::array<double, 3>, 3> rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};  // row by row
};

struct PieceBoxes {
    std::vector<std::array<double, 3>> centres;
    std::vector<std::array<float, 3>> half_extents;
    // Columns are the box's axes, stored row by row.
    std::vector<std::array<std::array<float, 3>, 3>> orientations;
};

struct SourceTriangle {
    std::array<std::array<double, 3>, 3> corners{};
    std::array<std::array<float, 2>, 3> uvs{};
    std::uint32_t material = 0;
    std::uint32_t piece = UINT32_MAX;  // written when a piece takes it
};

struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

struct Accumulators {
    std::vector<float> area;
    std::vector<float> height_sum;
    std::vector<std::array<float, 3>> colour_sum;
    std::array<float, 3> region_colour{};
    float region_area = 0;
};

struct SkinContext {
    const RegionFrame& frame;
    const CellHash& cells;
    const PieceBoxes& boxes;
    std::span<const Image> materials;
    Accumulators& sums;
};

struct BoxDistance {
    std::uint32_t piece;
    float distance;
    std::array<float, 3> local;
};

CellKey cell_key(const RegionFrame& frame, const std::array<double, 3>& p);
BoxDistance box_distance(const PieceBoxes& boxes, const std::array<double, 3>& p, std::uint32_t piece);
// Assigns the triangle to the nearest candidate piece of its cell (within 3 m) and adds its
// skin to the sums; false when no piece takes it. Throws std::out_of_range on a piece or
// material number beyond the lists (the destruction code's error).
bool cell_lookup(SkinContext& ctx, SourceTriangle& tri);

}  // namespace vz::skin
