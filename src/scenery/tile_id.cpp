#include "scenery/tile_id.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vz::tiles {

namespace {
constexpr double pi = std::numbers::pi;
}

MapXY mercator_xy(double lat, double lon) {
    double phi = std::clamp(lat, -lat_limit, lat_limit);
    double fy = (1.0 - std::asinh(std::tan(phi)) / pi) * 0.5;
    double fx = std::fmod((lon + pi) / (2.0 * pi), 1.0);
    if (fx < 0) fx += 1.0;
    // A tiny negative remainder can round up to exactly 1.
    if (fx >= 1.0) fx = 0.0;
    return {fx, fy};
}

TileId tile_containing(double fx, double fy, std::uint8_t z) {
    double n = std::ldexp(1.0, z);
    auto cell = [n](double f) {
        double v = std::floor(f * n);
        if (std::isnan(v)) v = 0;
        v = std::clamp(v, 0.0, n - 1.0);
        return static_cast<std::uint32_t>(std::min(v, 4294967295.0));
    };
    return TileId{z, cell(fx), cell(fy)};
}

double row_latitude(double t) {
    if (t <= pole_guard_low) return pi / 2;
    if (t >= pole_guard_high) return -pi / 2;
    return std::atan(std::sinh((1.0 - 2.0 * t) * pi));
}

Bounds tile_bounds(TileId id) {
    double n = std::ldexp(1.0, id.z);
    return Bounds{row_latitude(id.y / n), row_latitude((id.y + 1.0) / n),
                  (id.x / n) * 2.0 * pi - pi, ((id.x + 1.0) / n) * 2.0 * pi - pi};
}

double tile_ground_width(std::uint8_t z, std::uint32_t y) {
    double n = std::ldexp(1.0, z);
    double t = (y + 0.5) / n;
    if (t <= pole_guard_low || t >= pole_guard_high) return circumference * cos_floor / n;
    double phi = std::atan(std::sinh((1.0 - 2.0 * t) * pi));
    return circumference * std::max(std::cos(phi), cos_floor) / n;
}

MapXY within_tile(MapXY p, TileId id) {
    double n = std::ldexp(1.0, id.z);
    return {p.fx * n - id.x, p.fy * n - id.y};
}

std::string to_string(TileId id) { return fmt::format("{}", id); }

}  // namespace vz::tiles
