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

// The unit direction from the Earth's centre to a latitude and longitude (radians).
inline V3 unit_at(double lat, double lon) {
    return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}
// The Earth-centred point of a position (angles in radians).
inline V3 ecef(double lat, double lon, double h = 0) { return unit_at(lat, lon) * (earth_radius + h); }
inline V3 ecef_deg(double lat_deg, double lon_deg, double h = 0) { return ecef(lat_deg * deg, lon_deg * deg, h); }

// Latitude and longitude (radians) and height of an Earth-centred point; the centre itself
// gives latitude 0.
inline LatLonH lat_lon_h(V3 p) {
    double r = length(p);
    double s = r > 0 ? std::fmax(-1.0, std::fmin(1.0, p.z / r)) : 0.0;
    return {std::asin(s), std::atan2(p.y, p.x), r - earth_radius};
}

// Latitude, longitude and height of points close to a reference point, for the many points of
// an airframe each step: the angles are taken relative to the reference's, by short series
// instead of an atan2 and an asin per point, and agree with lat_lon_h to a few units in the last
// place. Points farther than about 6 km from the reference, and references near the poles or
// the centre, take lat_lon_h itself.
class NearbyLatLon {
public:
    explicit NearbyLatLon(V3 ref) : ref_(ref) {
        rho0_ = std::sqrt(ref.x * ref.x + ref.y * ref.y);
        r0_ = length(ref);
        ok_ = rho0_ > 1.0e4 && r0_ > 1.0e5;
        if (ok_) {
            LatLonH g = lat_lon_h(ref);
            lat0_ = g.lat, lon0_ = g.lon;
        }
    }
    // Inlined into the contact step's probe loop, which converts every probe near the ground.
    [[gnu::always_inline]] LatLonH operator()(V3 p) const {
        if (!ok_) return lat_lon_h(p);
        const double r = length(p), rho = std::sqrt(p.x * p.x + p.y * p.y);
        // Sine of the longitude step and of the latitude step, over their cosines' products.
        const double across = ref_.x * p.y - ref_.y * p.x, along = ref_.x * p.x + ref_.y * p.y;
        const double slat = (p.z * rho0_ - ref_.z * rho) / (r * r0_);
        if (!(along > 0) || std::fabs(across) > 1e-3 * along || std::fabs(slat) > 1e-3) return lat_lon_h(p);
        const double t = across / along, t2 = t * t;
        const double s2 = slat * slat;
        double lon = lon0_ + t * (1 - t2 * (1.0 / 3 - t2 * (1.0 / 5)));
        if (lon > pi) lon -= 2 * pi;
        else if (lon < -pi) lon += 2 * pi;
        const double lat = lat0_ + slat * (1 + s2 * (1.0 / 6 + s2 * (3.0 / 40)));
        return {lat, lon, r - earth_radius};
    }

private:
    V3 ref_;
    double rho0_ = 0, r0_ = 0, lat0_ = 0, lon0_ = 0;
    bool ok_ = false;
};

// East, north and up at a point; at the poles east falls back to +Y.
struct LocalFrame {
    V3 up, east, north;
};
inline LocalFrame local_frame(V3 p) {
    LocalFrame f;
    f.up = normalize(p);
    V3 e = cross(V3{0, 0, 1}, f.up);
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

// Great-circle distance (haversine) between two positions given in degrees, on a sphere of
// the given radius; the answer is in the radius's unit.
inline double great_circle(double lat1_deg, double lon1_deg, double lat2_deg, double lon2_deg, double radius) {
    double dlat = (lat2_deg - lat1_deg) * deg, dlon = (lon2_deg - lon1_deg) * deg;
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(lat1_deg * deg) * std::cos(lat2_deg * deg) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2.0 * radius * std::asin(std::fmin(1.0, std::sqrt(a)));
}
inline double great_circle_m(double lat1_deg, double lon1_deg, double lat2_deg, double lon2_deg) {
    return great_circle(lat1_deg, lon1_deg, lat2_deg, lon2_deg, earth_radius);
}

// Straight-line (chord) distance in metres between two positions at height 0, degrees.
inline double chord_m(double lat1_deg, double lon1_deg, double lat2_deg, double lon2_deg) {
    return length(ecef_deg(lat1_deg, lon1_deg) - ecef_deg(lat2_deg, lon2_deg));
}

}  // namespace vz::geo
