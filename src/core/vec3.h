#pragma once
// Double-precision 3-vectors for Earth-centred positions, velocities and winds. Written out by
// hand so that the order of every sum is fixed and a run is reproducible.
#include <cmath>

namespace vz {

struct V3 {
    double x = 0, y = 0, z = 0;
};

inline V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
inline V3 operator*(V3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline V3 operator*(double k, V3 a) { return {a.x * k, a.y * k, a.z * k}; }
inline V3 operator/(V3 a, double k) { return {a.x / k, a.y / k, a.z / k}; }
inline V3& operator+=(V3& a, V3 b) { return a = a + b; }
inline V3& operator-=(V3& a, V3 b) { return a = a - b; }
inline V3& operator*=(V3& a, double k) { return a = a * k; }
inline double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double length2(V3 a) { return dot(a, a); }
inline double length(V3 a) { return std::sqrt(dot(a, a)); }
// Unit vector, or the zero vector when the length is not a positive finite number.
inline V3 normalize(V3 a) {
    double l = length(a);
    if (!(l > 0) || !std::isfinite(l)) return {};
    return a * (1.0 / l);
}

}  // namespace vz
