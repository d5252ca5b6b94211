#pragma once
// The Earth as every module sees it: a sphere of radius 6,371,008.8 m, positions as latitude,
// longitude and height or as Earth-centred metres (x towards 0° E on the equator, y towards
// 90° E, z towards the north pole), and the local east-north-up frame at a point.
#include <cmath>

#include "core/vec3.h"

namespace vz::geo {

inline constexpr double earth_radius = 6371008.8;
inline constexpr double pi = 3.14159265358979323846;
inline constexpr double deg = pi / 180.0;  // radians per degree

struct LatLonH {
    double lat = 0, lon = 0;  // radians
    double h = 0;             // metres above the sphere
};

// The Earth-centred point of a position (angles in radians).
inline V3 ecef(double lat, double lon, double h = 0) {
    double r = earth_radius + h;
    return {r * (std::cos(lat) * std::cos(lon)), r * (std::cos(lat) * std::sin(lon)), r * std::sin(lat)};
}
inline V3 ecef_deg(double lat_deg, double lon_deg, double h = 0) { return ecef(lat_deg * deg, lon_deg * deg, h); }

// Latitude and longitude (radians) and height of an Earth-centred point; the centre itself
// gives latitude 0.
inline LatLonH lat_lon_h(V3 p) {
    double r = length(p);
    double s = r > 0 ? std::fmax(-1.0, std::fmin(1.0, p.z / r)) : 0.0;
    return {std::asin(s), std::atan2(p.y, p.x), r - earth_radius};
}

// East, north and up at a point; at the poles east falls back to +Y.
struct LocalFrame {
    V3 up, east, north;
};
inline LocalFrame local_frame(V3 p) {
    LocalFrame f;
    f.up = normalize(p);
    V3 e{-f.up.y, f.up.x, 0.0};
    f.east = length2(e) < 1e-12 ? V3{0, 1, 0} : normalize(e);
    f.north = cross(f.up, f.east);
    return f;
}

// Compass bearing (degrees in [0, 360)) of a direction in a local frame.
inline double bearing_deg(const LocalFrame& f, V3 d) {
    double b = std::atan2(dot(d, f.east), dot(d, f.north)) / deg;
    b = std::fmod(b, 360.0);
    return b < 0 ? b + 360.0 : b;
}

// Great-circle distance (m) between two positions given in degrees.
inline double great_circle_m(double lat1_deg, double lon1_deg, double lat2_deg, double lon2_deg) {
    double p1 = lat1_deg * deg, p2 = lat2_deg * deg;
    double dp = p2 - p1, dl = (lon2_deg - lon1_deg) * deg;
    double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    a = std::fmin(1.0, std::fmax(0.0, a));
    return 2.0 * earth_radius * std::asin(std::sqrt(a));
}

}  // namespace vz::geo
