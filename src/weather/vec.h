#pragma once
// Small double-precision 3-vectors for Earth-centred positions and winds.
#include <cmath>

#include "core/vec3.h"

namespace vz::weather {

using Vec3 = vz::V3;
using vz::cross;
using vz::dot;
using vz::length;
using vz::length2;
// The unit vector, or zero when there is no direction to keep.
inline Vec3 normalise(Vec3 a) { return vz::normalize(a); }

inline constexpr double earth_radius_m = 6371008.8;
inline constexpr double cloud_radius_km = 6371.0;

// Local east and north at an up direction; at the poles east falls back to +Y.
struct LocalFrame {
    Vec3 up, east, north;
};
inline LocalFrame local_frame(Vec3 position) {
    LocalFrame f;
    f.up = normalise(position);
    Vec3 e = cross(Vec3{0, 0, 1}, f.up);
    f.east = length2(e) < 1e-12 ? Vec3{0, 1, 0} : normalise(e);
    f.north = cross(f.up, f.east);
    return f;
}

// s(x): clamp to 0..1, then the cubic smoothstep.
inline double sm(double x) {
    x = x < 0 ? 0 : x > 1 ? 1 : x;
    return x * x * (3 - 2 * x);
}
inline double ss(double a, double b, double v) { return sm((v - a) / (b - a)); }
inline double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

}  // namespace vz::weather
