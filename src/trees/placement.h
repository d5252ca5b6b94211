#pragma once
// The trees and undergrowth that stand on one zoom-14 building tile: where they may stand,
// how dense they grow, which kind each is, and their grouping for drawing and for the
// World's queries. A pure function of the tile's inputs, made on a scenery worker.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "buildings/frame.h"
#include "buildings/style.h"
#include "trees/primitives.h"

namespace vz::sources { struct TileFeatures; }

namespace vz::trees {

inline constexpr std::size_t max_trees = 46000;
inline constexpr std::size_t max_plants = 200000;
// A land-cover area with more points than this is left out of the tile (one log line).
inline constexpr std::size_t max_cover_points = 250000;
inline constexpr std::size_t mask_side = 1024;

// 36 bytes: the per-instance layout the tree shader reads.
struct TreeInstance {
    float x = 0, y = 0, z = 0;  // base, tile-local, Earth-centred axes
    float size = 0;             // height scale; 0 once removed
    float fall_x = 0, fall_y = 0;
    float turn = 0;   // about the local vertical, radians
    float width = 1;  // horizontal scale
    std::array<std::uint8_t, 4> tint{127, 127, 127, 255};
};
static_assert(sizeof(TreeInstance) == 36);

struct UndergrowthInstance {
    std::int16_t dx = 0, dy = 0, dz = 0;  // cm from the ground cluster's centre
    std::uint8_t r = 127, g = 127, b = 127;
    std::uint8_t model = 0;  // kind * 4 + variant, kinds 10..14
    std::uint8_t turn = 0;   // 2 pi / 255
    std::uint8_t size = 100;
};
static_assert(sizeof(UndergrowthInstance) == 12);

struct TreeRun {
    std::uint32_t first = 0;
    std::uint16_t model = 0;
    std::uint32_t count = 0;
};

struct TreeCluster {
    std::vector<TreeRun> runs;
    F3 centre;
    float radius = 0;
};

struct GroundCluster {
    std::uint32_t first = 0, tree_count = 0, first_plant = 0, plant_count = 0;
    F3 centre;
    float radius = 0;
};
static_assert(sizeof(GroundCluster) == 32);

struct TreePlacement {
    std::vector<TreeInstance> trees;     // sorted by (species, 16 x 16 cell)
    std::vector<std::uint8_t> species;   // kind * 4 + variant, parallel to trees
    std::vector<TreeCluster> clusters;   // per occupied 16 x 16 cell
    std::vector<UndergrowthInstance> undergrowth;
    std::vector<GroundCluster> ground_clusters;  // per occupied 24 x 24 cell
    std::vector<std::uint32_t> tree_order;       // trees by 24 x 24 cell
};

// What the placement refused of the tile's land cover; logged once per tile.
struct CoverScreening {
    std::size_t too_many_points = 0, clamped_points = 0;
};

// The trees of a tile. `building_mask` and `road_raster` are mask_side² bytes (non-zero on a
// building footprint, on a road surface); the road raster is copied, never changed.
TreePlacement place_trees(const buildings::TileFrame& frame, const sources::TileFeatures& features,
                          const buildings::DistrictGrid& districts, std::span<const std::uint8_t> building_mask,
                          std::span<const std::uint8_t> road_raster);

// The land-cover class mask (0 none, 1 wood .. 7 rock), mask_side², with its screening.
std::vector<std::uint8_t> class_mask(const sources::TileFeatures& features, CoverScreening& screening);

}  // namespace vz::trees
