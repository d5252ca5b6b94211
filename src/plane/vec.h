#pragma once
// Small double-precision vector and quaternion helpers of the flight model. Written out by hand
// so that the order of every sum is fixed and a run is reproducible.
#include <cmath>

#include "core/vec3.h"

namespace vz::plane {

using V3 = vz::V3;
using vz::cross;
using vz::dot;
using vz::length;
using vz::normalize;

struct Quat {
    double x = 0, y = 0, z = 0, w = 1;
};

inline Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Quat conj(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }
inline Quat normalize(Quat q) {
    double l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!(l > 0)) return {};
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}
// v' = (w^2 - |q|^2) v + 2 (q.v) q + 2 w (q x v)
inline V3 rotate(Quat q, V3 v) {
    V3 u{q.x, q.y, q.z};
    return v * (q.w * q.w - dot(u, u)) + u * (2.0 * dot(u, v)) + cross(u, v) * (2.0 * q.w);
}
inline V3 unrotate(Quat q, V3 v) { return rotate(conj(q), v); }
// Rotation by |v| about v / |v|; the identity for a zero vector.
inline Quat axis_angle(V3 v) {
    double a = length(v);
    if (!(a > 0)) return {};
    double s = std::sin(a * 0.5) / a;
    return {v.x * s, v.y * s, v.z * s, std::cos(a * 0.5)};
}
// The rotation whose columns are the three orthonormal axes (body X, Y, Z in the Earth frame).
inline Quat quat_from_axes(V3 x, V3 y, V3 z) {
    double tr = x.x + y.y + z.z;
    Quat q;
    if (tr >= x.x && tr >= y.y && tr >= z.z) {
        double s = 0.5 / std::sqrt(1.0 + tr);
        q = {(y.z - z.y) * s, (z.x - x.z) * s, (x.y - y.x) * s, 0.25 / s};
    } else if (x.x >= y.y && x.x >= z.z) {
        double s = 0.5 / std::sqrt(1.0 + x.x - y.y - z.z);
        q = {0.25 / s, (y.x + x.y) * s, (z.x + x.z) * s, (y.z - z.y) * s};
    } else if (y.y >= z.z) {
        double s = 0.5 / std::sqrt(1.0 + y.y - x.x - z.z);
        q = {(y.x + x.y) * s, 0.25 / s, (z.y + y.z) * s, (z.x - x.z) * s};
    } else {
        double s = 0.5 / std::sqrt(1.0 + z.z - x.x - y.y);
        q = {(z.x + x.z) * s, (z.y + y.z) * s, 0.25 / s, (x.y - y.x) * s};
    }
    return normalize(q);
}

inline double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline double smoothstep(double x) {
    double c = clamp(x, 0.0, 1.0);
    return c * c * (3.0 - 2.0 * c);
}
inline double sign(double v) { return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0); }
// Moves v toward target by at most step.
inline double approach(double v, double target, double step) {
    if (v < target) return std::min(v + step, target);
    return std::max(v - step, target);
}

}  // namespace vz::plane
