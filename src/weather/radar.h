#pragma once
// Radar pictures: palette tiles back to reflectivity, and the coverage grid of the network.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace vz::radar {

// Where the radar network sees: one covered fraction per 8 x 8-pixel block.
struct RadarCoverage {
    std::vector<float> fractions;  // row-major
    std::int64_t origin_x = 0, origin_y = 0;  // pixels at the zoom
    std::uint64_t block = 8;
    std::uint64_t columns = 0, rows = 0;
    std::uint8_t zoom = 6;
};

// Bilinear coverage at a position; 0 outside the grid or for an empty grid.
double sample_at(const RadarCoverage& c, double lat_deg, double lon_deg);

struct PaletteEntry {
    std::int8_t dbz;
    std::uint8_t r, g, b, a;
};
extern const std::array<PaletteEntry, 77> palette;

using ColourMap = std::unordered_map<std::uint32_t, float>;
ColourMap colour_table();
float pixels_to_intensity(std::span<const std::uint8_t, 4> pixel, const ColourMap& exact, ColourMap& memo);

// 65,536 dBZ values of a 256 x 256 tile, NaN where it shows no echo.
using Tile = std::vector<float>;
std::expected<Tile, std::string> decode_tile(std::span<const std::uint8_t> png);

}  // namespace vz::radar
