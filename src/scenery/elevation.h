#pragma once
// Ground heights from terrarium tiles: one tile decoded as sent (no border), the grid every
// user works with (the tile plus a one-sample border from its eight neighbours), and the
// bilinear sample of a grid anywhere in its tile.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenery/tile_id.h"

namespace vz::sources {

struct Sources;

// Heights in metres, row-major, rows north to south, each row west to east. Cell-centred:
// sample (i, j) stands for the tile fraction ((i - border + 0.5) / size, (j - border + 0.5) / size).
struct ElevationGrid {
    std::vector<float> samples;
    std::uint32_t size = 0;    // samples across the tile proper
    std::uint32_t border = 0;  // extra samples on every side
    // The tile proper no longer holds the heights as decoded (the airfields' levelling).
    bool levelled = false;
    std::uint32_t side() const { return size + 2 * border; }
    // Row j of the tile proper (0 .. size - 1), past the border.
    const float* row(std::uint32_t j) const {
        return samples.data() + static_cast<std::size_t>(j + border) * side() + border;
    }
    // Whether the samples fill the grid its size and border describe.
    bool whole() const { return samples.size() == static_cast<std::size_t>(side()) * side(); }
};

// A downloaded terrarium PNG larger than this is refused before it is decoded.
inline constexpr std::size_t max_terrarium_bytes = 4u << 20;
// Sides a terrarium tile may declare; the service sends 256.
inline constexpr std::uint32_t max_terrarium_side = 1024;

// R * 256 + G + B / 256 - 32768, in f32 (exact).
inline float terrarium_height(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<float>(r) * 256.0f + static_cast<float>(g) + static_cast<float>(b) / 256.0f - 32768.0f;
}

// A terrarium PNG to a border-0 grid. The declared size is checked before decoding: the
// image must be square and at most max_terrarium_side across.
std::expected<ElevationGrid, std::string> decode_terrarium(std::string_view png);

// The tile as decoded (memory cache, "elev/" disk cache, download). Read it through `row`: when
// the tile's own bordered grid is cached and not levelled, that grid is the answer (its tile
// proper holds the decoded heights), so that the heights are not held twice.
std::expected<std::shared_ptr<const ElevationGrid>, std::string> fetch_elevation(Sources& s, TileId t);
// The tile with its one-sample border: the grid for every user, any zoom, any thread.
std::expected<std::shared_ptr<const ElevationGrid>, std::string> elevation_tile(Sources& s, TileId t);
// Bilinear height at (fx, fy), fractions of the grid's tile (0 west/north, 1 east/south);
// slightly outside reaches into the border, beyond the grid the coordinates are clamped.
float sample_elevation(const ElevationGrid& g, double fx, double fy);

// The one-sample border fill: `slots` are the nine terrarium grids of dy = -1..1, dx = -1..1
// (the centre slot unused, empty slots repeat the centre's edge). Each grid is read through
// `row`, with or without a border of its own.
ElevationGrid border_fill(const ElevationGrid& centre, const std::shared_ptr<const ElevationGrid> (&slots)[9]);

// Airfield levelling at zoom 14: whether the 3 x 3 block around the tile has runways,
// taxiways, aprons or helipads, and the grid with the ground under them levelled and each
// runway of 150 m or more on a smooth lengthwise profile (same form as any bordered grid).
bool airfield_check(Sources& s, TileId t);
ElevationGrid level_airfields(Sources& s, TileId t, const ElevationGrid& centre);
// p passes of a horizontal then vertical running mean over 2r + 1 samples, edges repeated.
std::vector<float> box_blur(std::size_t n, std::vector<float> values, int r, int passes);

// A runway line in mosaic samples, and the joining of broken or overlapping lines of one
// runway into one (longest first).
struct RunwayRecord {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float width = 0;  // metres
};
std::vector<RunwayRecord> merge_runways(std::vector<RunwayRecord> records);

// The neighbour (x + dx, y + dy) of a tile: the column wraps round the antimeridian, a row
// beyond the top or bottom of the map has none.
std::optional<TileId> neighbour(TileId t, int dx, int dy);

// The terrarium request path below the service's base address.
std::string terrarium_url(std::string_view base, TileId t);

}  // namespace vz::sources
