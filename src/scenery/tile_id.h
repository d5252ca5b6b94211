#pragma once
// Tile keys of the Web Mercator tiling and the few spherical formulas every producer and
// consumer of tiles shares. Angles in radians, lengths in metres, all in f64.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "core/geo.h"

namespace vz {

struct TileId {
    std::uint8_t z = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    friend bool operator==(const TileId&, const TileId&) = default;
};

}  // namespace vz

template <>
struct std::hash<vz::TileId> {
    std::size_t operator()(const vz::TileId& t) const noexcept {
        // z, then x, then y.
        std::uint64_t h = t.z;
        h = h * 0x9E3779B97F4A7C15ull ^ t.x;
        h = h * 0x9E3779B97F4A7C15ull ^ t.y;
        h ^= h >> 29;
        return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
    }
};

template <>
struct fmt::formatter<vz::TileId> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(const vz::TileId& t, Ctx& ctx) const {
        return fmt::format_to(ctx.out(), "TileId {{ z: {}, x: {}, y: {} }}", t.z, t.x, t.y);
    }
};

namespace vz::tiles {

inline constexpr double earth_radius = geo::earth_radius;
inline constexpr double circumference = 40030228.88407185;
inline constexpr double lat_limit = 1.4844;
inline constexpr double pole_guard_low = 1e-9;
inline constexpr double pole_guard_high = 0.999999999;
inline constexpr double cos_floor = 0.02;
inline constexpr std::uint8_t building_zoom = 14;
inline constexpr std::uint32_t building_mask = 16383;

struct MapXY { double fx = 0, fy = 0; };
struct Bounds { double north = 0, south = 0, west = 0, east = 0; };
using Vec3 = vz::V3;
using LatLonH = geo::LatLonH;

MapXY mercator_xy(double lat, double lon);
TileId tile_containing(double fx, double fy, std::uint8_t z);
double row_latitude(double t);
Bounds tile_bounds(TileId id);
double tile_ground_width(std::uint8_t z, std::uint32_t y);
inline Vec3 sphere_point(double lat, double lon, double h) { return geo::ecef(lat, lon, h); }
inline LatLonH lat_lon_of(Vec3 p) { return geo::lat_lon_h(p); }
// Local coordinates of a normalised point inside a tile, each in [0, 1) when inside.
MapXY within_tile(MapXY p, TileId id);

std::string to_string(TileId id);

}  // namespace vz::tiles
