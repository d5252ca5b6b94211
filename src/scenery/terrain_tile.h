#pragma once
// The product of a terrain job: one Web Mercator tile of ground as the world draws and queries
// it (a 65 x 65 grid with skirts, per-sample heights, water and wave weights, and the imagery,
// ground-mask and night-light textures with their mip chains).
#include <array>
#include <cstdint>
#include <vector>

#include "scenery/tile_id.h"

namespace vz::sources {

inline constexpr int terrain_grid = 65;
inline constexpr int terrain_samples = terrain_grid * terrain_grid;

// The 40-byte vertex of the terrain shader: pos, depth, nrm, skirt, uv.
struct TerrainVertex {
    std::array<float, 3> pos{};
    float depth = 0;
    std::array<float, 3> nrm{};
    float skirt = 0;
    std::array<float, 2> uv{};
};
static_assert(sizeof(TerrainVertex) == 40);

// Levels from the full image down to 1 x 1, each side x side x channels bytes.
using MipChain = std::vector<std::vector<std::uint8_t>>;

struct TerrainTile {
    std::vector<TerrainVertex> vertices;  // grid row-major, then the four skirts
    std::vector<float> heights;           // terrain_samples, row 0 at the north edge
    std::vector<std::uint8_t> water;      // 1 on water
    std::vector<float> waves;             // long-wave weight, 0 on land
    MipChain imagery, mask, lights;
    std::array<double, 3> origin{};       // Earth-centred tile centre at height 0
    double radius = 0;
    TileId id;
    std::uint32_t imagery_size = 0;
    std::uint32_t imagery_generation = 0;
};

}  // namespace vz::sources
