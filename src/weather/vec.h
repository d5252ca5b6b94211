#pragma once
// Small double-precision 3-vectors for Earth-centred positions and winds.
#include <cmath>

#include "core/geo.h"
#include "core/vec3.h"

namespace vz::weather {

using Vec3 = vz::V3;
using vz::cross;
using vz::dot;
using vz::length;
using vz::length2;
// The unit vector, or zero when there is no direction to keep.
inline Vec3 normalise(Vec3 a) { return vz::normalize(a); }

inline constexpr double earth_radius_m = geo::earth_radius;
inline constexpr double cloud_radius_km = 6371.0;

using geo::LocalFrame;
using geo::local_frame;

// s(x): clamp to 0..1, then the cubic smoothstep.
inline double sm(double x) {
    x = x < 0 ? 0 : x > 1 ? 1 : x;
    return x * x * (3 - 2 * x);
}
inline double ss(double a, double b, double v) { return sm((v - a) / (b - a)); }
inline double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

}  // namespace vz::weather
