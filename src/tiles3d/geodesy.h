#pragma once
// The tiles arrive on the WGS84 ellipsoid; the program's Earth is a sphere. Points are carried
// across through their geodetic latitude, longitude and height, which both frames share.
#include <cmath>

#include "core/vec3.h"
#include "core/geo.h"

namespace vz::tiles3d {

inline constexpr double wgs84_a = 6378137.0;
inline constexpr double wgs84_b = 6356752.314245179;
inline constexpr double wgs84_e2 = 0.0066943799901413165;
inline constexpr double sphere_radius = geo::earth_radius;

struct Geodetic {
    double lat = 0, lon = 0;  // radians
    double h = 0;             // m above the ellipsoid
};

// Bowring's formula: exact enough at every height a tile reaches, and free of iteration.
inline Geodetic geodetic_of_ecef(V3 p) {
    constexpr double ep2b = 42841.31151331357, e2a = 42697.67270717997;
    const double q = std::sqrt(p.x * p.x + p.y * p.y);
    const double t = std::atan2(p.z * wgs84_a, q * wgs84_b);
    const double st = std::sin(t), ct = std::cos(t);
    const double lat = std::atan2(p.z + ep2b * st * st * st, q - e2a * ct * ct * ct);
    const double lon = std::atan2(p.y, p.x);
    const double sl = std::sin(lat);
    const double h = q * std::cos(lat) + p.z * sl - wgs84_a * std::sqrt(1 - wgs84_e2 * sl * sl);
    return {lat, lon, h};
}

inline V3 sphere_of_geodetic(const Geodetic& g) {
    const double r = sphere_radius + g.h;
    return {r * std::cos(g.lat) * std::cos(g.lon), r * std::cos(g.lat) * std::sin(g.lon), r * std::sin(g.lat)};
}

inline V3 sphere_of_ecef(V3 p) { return sphere_of_geodetic(geodetic_of_ecef(p)); }

// A point of the sphere frame back on the ellipsoid, its height above the sphere lowered by
// `datum` (the offset that seats the tiles on our terrain).
inline V3 ecef_of_sphere(V3 p, double datum) {
    const double r = length(p);
    const double s = r > 0 ? std::fmax(-1.0, std::fmin(1.0, p.z / r)) : 0.0;
    const double lat = std::asin(s), lon = std::atan2(p.y, p.x);
    const double h = r - sphere_radius - datum;
    const double sl = std::sin(lat);
    const double n = wgs84_a / std::sqrt(1 - wgs84_e2 * sl * sl);
    return {(n + h) * std::cos(lat) * std::cos(lon), (n + h) * std::cos(lat) * std::sin(lon),
            (n * 0.9933056200098587 + h) * sl};
}

// East, north and up of a tile at a sphere-frame point; east falls back to +Y at the poles.
struct TileFrame {
    V3 east, north, up;
};
inline TileFrame tile_frame(V3 centre) {
    TileFrame f;
    f.up = centre * (1.0 / length(centre));
    V3 e{-f.up.y, f.up.x, 0};
    f.east = e.x * e.x + e.y * e.y < 1e-12 ? V3{0, 1, 0} : normalize(e);
    f.north = cross(f.up, f.east);
    return f;
}

}  // namespace vz::tiles3d
