#pragma once
// A building tile: everything the city builder stands on one zoom-14 map tile, made from
// scratch on a scenery worker from the tile's features, elevation and imagery.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "buildings/chunks.h"
#include "buildings/generator.h"
#include "roads/mesh.h"
#include "roads/parked.h"
#include "scenery/terrain_tile.h"
#include "trees/placement.h"

namespace vz::sources { struct Sources; struct TileFeatures; struct RgbaImage; }

namespace vz::buildings {

// The footprints of a tile by where they stand: a grid of cells over the tile, each listing in
// index order the footprints whose bounding box reaches it, so that a point query reads one
// cell's few outlines instead of every footprint of the tile.
struct FootprintGrid {
    static constexpr std::uint32_t side = 64;
    std::vector<std::uint32_t> starts;   // side * side + 1 offsets into `indices`, row by row
    std::vector<std::uint32_t> indices;
    std::size_t indexed = 0;             // how many footprints the grid was built over
};
FootprintGrid index_footprints(std::span<const BuildingFootprint> footprints);
// The footprints whose box may hold the point (tile fractions); empty outside the tile.
std::span<const std::uint32_t> footprints_near(const FootprintGrid& g, float u, float v);

struct BuildingTile {
    std::vector<BuildingVertex> vertices;
    std::vector<std::uint32_t> indices;  // Base, Middle, Finest, FarProxy joined
    sources::MipChain atlas;             // 512² RGBA8 and its mips
    std::vector<BuildingFootprint> footprints;
    roads::RoadMeshes roads;
    std::vector<roads::ParkedCar> parked_cars;
    V3 origin;
    double radius = 0;
    std::array<std::uint32_t, 16> lod_ends{};  // per list: ends of the 150 m, 100 m, 65 m classes, then the list end
    std::array<float, 4> ax{}, ay{};           // roof atlas u, v = dot(p, a.xyz) + a.w
    TileId key;
    std::uint32_t middle_start = 0, finest_start = 0, base_building_end = 0, far_start = 0, far_tall_end = 0;
    std::uint32_t atlas_size = atlas_side;
    trees::TreePlacement trees;
    FootprintGrid footprint_grid;  // over `footprints` as the build left them
    // Cut on the worker (`group_and_cut`) over the indices as the GPU gets them: each section's
    // triangles grouped by look, the runs that moved in `moved`, the grouped list in
    // `gpu_indices` (empty when nothing moved: the GPU gets `indices`). None for a tile made
    // otherwise, which the renderer groups and cuts itself.
    std::vector<BuildingChunk> chunks;
    std::vector<MovedRun> moved;
    std::vector<std::uint32_t> gpu_indices;
};

// What the tile build refused of its features: one log line per tile says it.
struct Screening {
    std::size_t not_finite = 0, too_many_points = 0, self_crossing = 0, heights_capped = 0;
    std::size_t refused() const { return not_finite + too_many_points + self_crossing; }
};
// The buildings that can be built, heights capped; the others left out and counted.
std::vector<sources::BuildingShape> screen_buildings(std::span<const sources::BuildingShape> in, Screening& out);

// Raises every cell of an n x n raster whose centre is inside the rings (tile units, even-odd
// over all of them) to at least 1.
void fill_mask(std::span<std::uint8_t> raster, std::size_t n, float extent, std::span<const Ring> rings);

// The roof atlas from the four imagery children (NW, NE, SW, SE); a missing one stays grey 110.
std::vector<std::uint8_t> roof_atlas(std::span<const sources::RgbaImage* const, 4> children);

// The whole tile from inputs already at hand (features, optional elevation, the atlas; an
// atlas that is not 512 x 512 RGBA8 is taken as grey); bridges that leave the tile are followed
// into the neighbours when they are given.
BuildingTile build_tile_from(TileId key, const sources::TileFeatures& features,
                             std::shared_ptr<const sources::ElevationGrid> elevation, std::vector<std::uint8_t> atlas,
                             const roads::TileNeighbours* neighbours = nullptr);
// The kind-1 job of the scenery workers: fails only with the feature source's error.
std::expected<std::shared_ptr<BuildingTile>, std::string> build_tile(sources::Sources& s, TileId key);

}  // namespace vz::buildings
