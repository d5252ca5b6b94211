/*
 * Converts a tile's key and plan coordinates into positions on a spherical Earth, and hashes seeds
 * into repeatable draws. make_frame fixes a tile's scale, origin and region once; local_to_tile
 * then turns plan metres into tile fractions, sends them through tile_point and subtracts that
 * origin.
 */
#include "buildings/frame.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "core/geo.h"

namespace vz::buildings {

namespace {
constexpr double pi = std::numbers::pi;

double mercator_lat(double v) {
    if (v <= tiles::pole_guard_low) return pi / 2;
    if (v >= tiles::pole_guard_high) return -pi / 2;
    return std::atan(std::sinh(pi * (1 - 2 * v)));
}
}  // namespace

// The last fold keeps 24 bits, which a float holds exactly, so the result can't round up to 1.
float hash_unit(std::uint32_t v) {
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    return static_cast<float>((v >> 8) ^ (v >> 23)) * 0x1p-24f;
}

std::uint32_t raw_seed(TileId key, std::uint32_t index) {
    return (key.x * 97u) ^ (key.y * 131u) ^ (index * 0x9E3779B1u);
}

float item_draw(std::uint32_t s, std::uint32_t k, std::uint32_t c) {
    return hash_unit(s ^ std::rotl(k * 0x85EBCA6Bu + c, 13));
}

std::uint8_t tile_region(double lat, double lon) {
    // The first matching band wins, so the order of the tests matters: latitude 50, longitude 10
    // returns 2 before the 35-degree test is reached.
    if (lon < -30) return lat > 30 ? 0 : 1;
    if (lon < 60) {
        if (lat > 46) return 2;
        if (lat > 35 && lon < 45) return 3;
        return lat > 14 ? 4 : 5;
    }
    if (lat < -9 && lon > 110) return 9;
    if (lat > 50) return 2;
    if (lon < 93) return lat > 36 ? 4 : 6;
    return lat < 24 ? 8 : 7;
}

V3 tile_point(TileId key, double fx, double fy, double h) {
    double n = std::ldexp(1.0, key.z);
    double lon = (fx + key.x) / n * 2 * pi - pi;
    double lat = mercator_lat((fy + key.y) / n);
    double r = geo::earth_radius + h;
    return {r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat)};
}

TileFrame make_frame(TileId key, float extent, std::shared_ptr<const sources::ElevationGrid> elevation,
                     std::vector<std::uint8_t> atlas) {
    TileFrame f;
    double n = std::ldexp(1.0, key.z);
    double lat = mercator_lat((key.y + 0.5) / n);
    double lon = (key.x + 0.5) / n * 2 * pi - pi;
    // The floor on the cosine keeps the width, and so the divisor in local_to_tile, from shrinking
    // to nothing near the poles.
    double width = std::max(std::cos(lat), tiles::cos_floor) * tiles::circumference / n;
    f.atlas = std::move(atlas);
    f.origin = tile_point(key, 0.5, 0.5, 0);
    f.elevation = std::move(elevation);
    f.lat_deg = lat * 57.29577951308232;
    f.lon_deg = lon * 57.29577951308232;
    f.key = key;
    f.extent = extent;
    f.metres_per_unit = static_cast<float>(width / extent);
    f.region = tile_region(f.lat_deg, f.lon_deg);
    return f;
}

std::array<float, 3> local_to_tile(const TileFrame& f, float x, float y, float h) {
    float fx = (x / f.metres_per_unit + f.extent / 2) / f.extent;
    float fy = (y / f.metres_per_unit + f.extent / 2) / f.extent;
    // Subtracted in double before the cast: at Earth-radius size a float steps by half a metre.
    V3 p = tile_point(f.key, fx, fy, h) - f.origin;
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

}  // namespace vz::buildings
