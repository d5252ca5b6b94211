#pragma once
// The product of a terrain job: one Web Mercator tile of ground as the world draws and queries
// it (a 65 x 65 grid on the sphere with four skirts, per-sample heights, water and wave
// weights, and the imagery, ground-mask and night-light textures with their mip chains).
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scenery/tile_id.h"

namespace vz::sources {

struct Sources;

inline constexpr int terrain_grid = 65;
inline constexpr int terrain_samples = terrain_grid * terrain_grid;
inline constexpr int terrain_vertices = terrain_samples + 4 * terrain_grid;  // with the skirts
inline constexpr int mask_side = 256;

// The 40-byte vertex of the terrain shader: pos, depth, nrm, skirt, uv.
struct TerrainVertex {
    std::array<float, 3> pos{};  // relative to the tile's origin, Earth-centred axes, metres
    float depth = 0;             // water depth at water samples, else 0
    std::array<float, 3> nrm{};  // unit surface normal
    float skirt = 0;             // 0 grid, 1 skirt
    std::array<float, 2> uv{};   // (column / 64, row / 64)
};
static_assert(sizeof(TerrainVertex) == 40);

// Levels from the full image down to 1 x 1, each side x side x channels bytes.
using MipChain = std::vector<std::vector<std::uint8_t>>;

// Ground classes of the terrain shader's mask (channel B, low 4 bits).
enum : std::uint8_t {
    GC_WOOD = 1, GC_SCRUB = 2, GC_GRASS = 3, GC_FARM = 4, GC_WET = 5,
    GC_SAND = 6, GC_ROCK = 7, GC_PAVED = 8, GC_PITCH = 9,
};

struct TerrainTile {
    std::vector<TerrainVertex> vertices;  // grid row-major from the north-west, then the
                                          // north, south, west and east skirts
    std::vector<float> heights;           // terrain_samples, row 0 at the north edge
    std::vector<std::uint8_t> water;      // 1 on water
    std::vector<float> waves;             // long-wave weight, 0 on land
    MipChain imagery;                     // RGBA8, side imagery_size
    MipChain mask;                        // RGBA8, 256: water, water class x 80, ground class | seed << 4, direction
    MipChain lights;                      // one byte, 256
    std::array<double, 3> origin{};       // Earth-centred tile centre at height 0
    double radius = 0;                    // farthest grid vertex from origin, plus the skirt depth
    TileId id;
    std::uint32_t imagery_size = 0;
    std::uint32_t imagery_generation = 0;
    // Built without its map features or its heights, which failed to come and may come later
    // (a service that has none for the tile is no such failure).
    bool incomplete = false;
};

// The kind-0 job: the terrain tile of a key, or the imagery's error ("unexpected imagery
// size" for imagery that is not a square power of two). Other missing sources degrade it.
std::expected<std::shared_ptr<TerrainTile>, std::string> build_terrain_tile(Sources& s, TileId t);

// What a terrain tile built without some of its sources still lacks: why the map features or
// heights of its zoom-14 source cannot be had yet; none once they can (or the service has none).
std::optional<std::string> missing_terrain_parts(Sources& s, TileId t);

// The box-filter mip chain of a square image of side x side x channels bytes (channels 1..4);
// a side below 2 gives the image alone.
MipChain build_mip_chain(std::vector<std::uint8_t> image, std::uint32_t side, std::uint32_t channels);

}  // namespace vz::sources
