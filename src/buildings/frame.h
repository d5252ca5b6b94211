#pragma once
// The frame that every step of a building tile works in (tile units, plan metres, tile-local
// positions on the curved Earth) and the hash behind every random choice of the city builder,
// so that a tile built twice, on any thread, comes out the same.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/vec3.h"
#include "scenery/tile_id.h"

namespace vz::sources { struct ElevationGrid; }

namespace vz::buildings {

inline constexpr std::uint32_t atlas_side = 512;

struct TileFrame {
    std::vector<std::uint8_t> atlas;  // atlas_side² RGBA8, row 0 at the north edge
    V3 origin;                        // Earth-centred tile centre at height 0
    std::shared_ptr<const sources::ElevationGrid> elevation;  // none: the ground is at 0
    double lat_deg = 0, lon_deg = 0;
    TileId key;
    float extent = 4096;
    float metres_per_unit = 1;
    std::uint8_t region = 0;  // 0..9, selects the building styles
};

// The frame of a tile whose features span `extent` units.
TileFrame make_frame(TileId key, float extent, std::shared_ptr<const sources::ElevationGrid> elevation,
                     std::vector<std::uint8_t> atlas);
// The style region of a place (degrees).
std::uint8_t tile_region(double lat_deg, double lon_deg);

// A float in [0, 1) from 32 bits.
float hash_unit(std::uint32_t v);
// The style seed before and after its final mix; `index` is the building whose style is used.
std::uint32_t raw_seed(TileId key, std::uint32_t index);
inline std::uint32_t building_seed(TileId key, std::uint32_t index) { return raw_seed(key, index) * 0x9E3779B1u; }
inline float named_draw(std::uint32_t s, std::uint32_t salt) { return hash_unit(s ^ salt); }
float item_draw(std::uint32_t s, std::uint32_t k, std::uint32_t c);

// A plan point (metres east and south of the tile centre) at a height above the sphere, as a
// tile-local position (Earth-centred minus the origin).
std::array<float, 3> local_to_tile(const TileFrame& f, float x, float y, float h);
// The Earth-centred point of a tile fraction (x east, y south) at a height.
V3 tile_point(TileId key, double fx, double fy, double h);

}  // namespace vz::buildings
