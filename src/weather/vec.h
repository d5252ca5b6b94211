#pragma once
// Small double-precision 3-vectors for Earth-centred positions and winds.
#include <cmath>

namespace vz::weather {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(Vec3 a, double k) { return {a.x * k, a.y * k, a.z * k}; }
inline Vec3 operator*(double k, Vec3 a) { return {a.x * k, a.y * k, a.z * k}; }
inline Vec3 operator/(Vec3 a, double k) { return {a.x / k, a.y / k, a.z / k}; }
inline Vec3& operator+=(Vec3& a, Vec3 b) { a = a + b; return a; }
inline Vec3& operator-=(Vec3& a, Vec3 b) { a = a - b; return a; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length2(Vec3 a) { return dot(a, a); }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// The unit vector, or zero when there is no direction to keep.
inline Vec3 normalise(Vec3 a) {
    double l = length(a);
    return l > 0 && std::isfinite(l) ? a / l : Vec3{};
}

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
