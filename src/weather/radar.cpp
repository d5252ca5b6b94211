/*
 * Converts between map pixels and radar values in both directions of use. decode_tile checks a PNG
 * tile's size, decodes it and passes each pixel to pixels_to_intensity, which looks the colour up
 * in the table made by colour_table and falls back to the nearest palette colour. sample_at is
 * independent of the tiles: it projects a position to Web Mercator pixels and interpolates the
 * coverage grid there.
 */
#include "weather/radar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "gui/image.h"

namespace vz::radar {

// Each row is dBZ, then red, green, blue and alpha, in rising dBZ. The order matters, since the
// nearest-colour search settles ties by it. The length in the type must match the rows: a missing
// row would be zero-filled and add a transparent black entry for 0 dBZ.
const std::array<PaletteEntry, 77> palette{{
    {-10, 99, 97, 89, 20},    {-9, 102, 99, 90, 25},    {-8, 105, 102, 92, 30},
    {-7, 108, 104, 93, 36},   {-6, 111, 107, 95, 41},   {-5, 114, 110, 97, 46},
    {-4, 117, 112, 98, 52},   {-3, 120, 115, 100, 57},  {-2, 124, 117, 101, 62},
    {-1, 127, 120, 103, 68},  {0, 130, 123, 105, 73},   {1, 133, 125, 106, 78},
    {2, 136, 128, 108, 84},   {3, 139, 130, 109, 89},   {4, 142, 133, 111, 94},
    {5, 146, 136, 113, 100},  {6, 158, 147, 117, 110},  {7, 170, 158, 121, 120},
    {8, 182, 169, 126, 130},  {9, 194, 180, 130, 140},  {10, 206, 192, 135, 150},
    {11, 210, 196, 139, 160}, {12, 214, 200, 143, 170}, {13, 218, 204, 147, 180},
    {14, 222, 208, 151, 190}, {15, 136, 221, 238, 255}, {16, 108, 209, 235, 255},
    {17, 81, 197, 232, 255},  {18, 54, 186, 229, 255},  {19, 27, 174, 226, 255},
    {20, 0, 163, 224, 255},   {21, 0, 154, 213, 255},   {22, 0, 145, 202, 255},
    {23, 0, 136, 191, 255},   {24, 0, 127, 180, 255},   {25, 0, 119, 170, 255},
    {26, 0, 112, 163, 255},   {27, 0, 105, 156, 255},   {28, 0, 98, 149, 255},
    {29, 0, 91, 142, 255},    {30, 0, 85, 136, 255},    {31, 0, 81, 128, 255},
    {32, 0, 78, 120, 255},    {33, 0, 74, 112, 255},    {34, 0, 71, 104, 255},
    {35, 255, 238, 0, 255},   {36, 255, 224, 0, 255},   {37, 255, 210, 0, 255},
    {38, 255, 197, 0, 255},   {39, 255, 183, 0, 255},   {40, 255, 170, 0, 255},
    {41, 255, 159, 0, 255},   {42, 255, 149, 0, 255},   {43, 255, 139, 0, 255},
    {44, 255, 129, 0, 255},   {45, 255, 68, 0, 255},    {46, 242, 54, 0, 255},
    {47, 230, 40, 0, 255},    {48, 217, 27, 0, 255},    {49, 205, 13, 0, 255},
    {50, 193, 0, 0, 255},     {51, 168, 0, 0, 255},     {52, 143, 0, 0, 255},
    {53, 118, 0, 0, 255},     {54, 93, 0, 0, 255},      {55, 255, 170, 255, 255},
    {56, 255, 159, 255, 255}, {57, 255, 149, 255, 255}, {58, 255, 139, 255, 255},
    {59, 255, 129, 255, 255}, {60, 255, 119, 255, 255}, {61, 255, 108, 255, 255},
    {62, 255, 98, 255, 255},  {63, 255, 88, 255, 255},  {64, 255, 78, 255, 255},
    {65, 255, 255, 255, 255}, {75, 0, 255, 0, 255},
}};

namespace {

// Red goes in the top byte and alpha in the lowest, so 20 dBZ (0, 163, 224, 255) becomes
// 0x00A3E0FF. Tables and lookups must share this order.
std::uint32_t pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return (std::uint32_t{r} << 24) | (std::uint32_t{g} << 16) | (std::uint32_t{b} << 8) | a;
}

}  // namespace

ColourMap colour_table() {
    ColourMap m;
    m.reserve(palette.size() * 2);
    for (const auto& e : palette) m[pack(e.r, e.g, e.b, e.a)] = static_cast<float>(e.dbz);
    return m;
}

// Tries the memo, then the exact table, then the whole palette, and remembers the answer under the
// pixel's colour, so the 77-entry search runs once per unknown colour. Pixel (255, 231, 0, 255)
// lies 49 from both 35 and 36 dBZ and becomes 35.
float pixels_to_intensity(std::span<const std::uint8_t, 4> px, const ColourMap& exact, ColourMap& memo) {
    if (px[3] == 0) return std::numeric_limits<float>::quiet_NaN();
    std::uint32_t key = pack(px[0], px[1], px[2], px[3]);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    float v;
    if (auto it = exact.find(key); it != exact.end()) {
        v = it->second;
    } else {
        int best = std::numeric_limits<int>::max();
        v = 0;
        for (const auto& e : palette) {
            int dr = px[0] - e.r, dg = px[1] - e.g, db = px[2] - e.b, da = px[3] - e.a;
            int d = dr * dr + dg * dg + db * db + da * da;
            if (d < best) {  // strictly smaller: the earlier entry wins ties
                best = d;
                v = e.dbz;
            }
        }
    }
    memo.emplace(key, v);
    return v;
}

std::expected<Tile, std::string> decode_tile(std::span<const std::uint8_t> png) {
    // The declared size is checked before anything is decoded: a few bytes can declare a
    // picture of gigabytes.
    auto size = gui::png_size(png);
    if (!size) return std::unexpected(size.error());
    if (size->first != 256 || size->second != 256)
        return std::unexpected(fmt::format("radar tile is ({}, {})", size->first, size->second));
    auto img = gui::decode_png_rgba(png, 256);
    if (!img) return std::unexpected(img.error());
    ColourMap exact = colour_table();
    // Lives for one tile, which bounds its growth to that tile's colours.
    ColourMap memo;
    Tile out;
    out.reserve(65536);
    const std::uint8_t* p = img->rgba.data();
    for (std::size_t i = 0; i < 65536; ++i, p += 4)
        out.push_back(pixels_to_intensity(std::span<const std::uint8_t, 4>(p, 4), exact, memo));
    return out;
}

double sample_at(const RadarCoverage& c, double lat_deg, double lon_deg) {
    if (c.fractions.empty() || c.columns == 0 || c.rows == 0) return 0;
    constexpr double pi = 3.14159265358979323846;
    // Width of the whole world in pixels: 16384 at zoom 6.
    const double W = 256.0 * std::ldexp(1.0, c.zoom);
    double lat = std::clamp(lat_deg * pi / 180.0, -1.4844, 1.4844);
    double px = (lon_deg + 180.0) / 360.0 * W - static_cast<double>(c.origin_x);
    // Wraps into 0 .. W, so a grid may cross the 180th meridian: with origin 16128 at zoom 6,
    // longitude -179 gives about -16082.5, which becomes 301.5.
    px -= std::floor(px / W) * W;
    double py = (1.0 - std::asinh(std::tan(lat)) / pi) / 2.0 * W - static_cast<double>(c.origin_y);
    const double block = static_cast<double>(c.block);
    const double cols = static_cast<double>(c.columns), rows = static_cast<double>(c.rows);
    // Values sit at block centres, so pixel 4 of an 8-pixel block is grid coordinate 0.
    double gx = px / block - 0.5, gy = py / block - 0.5;
    // The negated comparisons also turn away NaN, which a plain "less than" would let through to
    // the integer casts below.
    if (!(gx >= -0.5) || !(gy >= -0.5) || gx > cols - 0.5 || gy > rows - 0.5) return 0;
    // Within the outer half block there is no neighbour to blend with, so the edge value holds.
    gx = std::clamp(gx, 0.0, cols - 1);
    gy = std::clamp(gy, 0.0, rows - 1);
    // Stops one short of the last column so that i0 + 1 exists: with 10 columns, gx = 9 gives i0 =
    // 8 and fx = 1, which is column 9 itself. A single column gives -1 here, raised to 0 below.
    auto i0 = static_cast<std::int64_t>(std::min(std::floor(gx), cols - 2));
    auto j0 = static_cast<std::int64_t>(std::min(std::floor(gy), rows - 2));
    i0 = std::max<std::int64_t>(i0, 0);
    j0 = std::max<std::int64_t>(j0, 0);
    double fx = std::clamp(gx - static_cast<double>(i0), 0.0, 1.0);
    double fy = std::clamp(gy - static_cast<double>(j0), 0.0, 1.0);
    auto ci = [&](std::int64_t i) { return static_cast<std::uint64_t>(std::min<std::int64_t>(i, static_cast<std::int64_t>(c.columns) - 1)); };
    auto rj = [&](std::int64_t j) { return static_cast<std::uint64_t>(std::min<std::int64_t>(j, static_cast<std::int64_t>(c.rows) - 1)); };
    auto v = [&](std::int64_t i, std::int64_t j) {
        std::uint64_t k = rj(j) * c.columns + ci(i);
        // A fractions vector shorter than columns times rows reads as uncovered rather than past
        // its end.
        return k < c.fractions.size() ? static_cast<double>(c.fractions[k]) : 0.0;
    };
    return fy * (fx * v(i0 + 1, j0 + 1) + (1 - fx) * v(i0, j0 + 1)) +
           (1 - fy) * (fx * v(i0 + 1, j0) + (1 - fx) * v(i0, j0));
}

}  // namespace vz::radar
