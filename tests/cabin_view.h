#pragma once
// Where a point of a cockpit lands in a cockpit-view picture looking straight ahead from the
// pilot's eye, and the pixel statistics the cockpit picture tests read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "aircraft/c172/cabin.h"
#include "main/frame/camera.h"

namespace vz::test {

struct Pixel {
    int x = 0, y = 0;
};

// The pixel of a body-frame point seen with the look pitched down by `down` radians, for a
// vertical field of view in degrees.
inline Pixel view_pixel(airframe::Vec3 p, airframe::Vec3 eye, int w, int h, double down = 0, double fov_deg = 58) {
    const airframe::Vec3 d = p - eye;
    const double depth = -d.y * std::sin(down) - d.z * std::cos(down);
    const double v = d.y * std::cos(down) - d.z * std::sin(down);
    const double t = std::tan(fov_deg * 3.14159265358979 / 360.0);
    const double aspect = static_cast<double>(w) / h;
    const double nx = d.x / (depth * t * aspect), ny = v / (depth * t);
    return {static_cast<int>((nx + 1) * 0.5 * w), static_cast<int>((1 - ny) * 0.5 * h)};
}
// The same from a cabin's eye, the light single's pilot's unless given.
inline Pixel cabin_pixel(airframe::Vec3 p, int w, int h, double down = 0, double fov_deg = 58,
                         airframe::Vec3 eye = aircraft::c172::cabin::pilot_eye) {
    return view_pixel(p, eye, w, h, down, fov_deg);
}

// A look from the eye: yaw (radians, + right) and pitch (radians, + down), as the cockpit
// camera turns.
struct Look {
    double yaw = 0, pitch = 0;
};
inline Look look_at(airframe::Vec3 eye, airframe::Vec3 p) {
    const airframe::Vec3 d = airframe::normalized(p - eye);
    return {std::atan2(d.x, -d.z), -std::asin(std::clamp(d.y, -1.0f, 1.0f))};
}
// The pixel of a body-frame point in a w by h cockpit picture of that look with a vertical
// field of view in degrees: the camera keeps the body's up as its screen's up.
inline Pixel look_pixel(airframe::Vec3 p, airframe::Vec3 eye, Look l, int w, int h, double fov_deg) {
    const double cy = std::cos(l.yaw), sy = std::sin(l.yaw), cp = std::cos(l.pitch), sp = std::sin(l.pitch);
    const double fx = sy * cp, fy = -sp, fz = -cy * cp;
    // right = forward x (0, 1, 0), up = right x forward
    double rx = -fz, rz = fx;
    const double rl = std::hypot(rx, rz);
    rx /= rl, rz /= rl;
    const double ux = -rz * fy, uy = rz * fx - rx * fz, uz = rx * fy;
    const airframe::Vec3 d = p - eye;
    const double x = d.x * rx + d.z * rz, y = d.x * ux + d.y * uy + d.z * uz, z = d.x * fx + d.y * fy + d.z * fz;
    const double t = std::tan(fov_deg * 3.14159265358979 / 360.0), aspect = static_cast<double>(w) / h;
    return {static_cast<int>((x / (z * t * aspect) + 1) * 0.5 * w), static_cast<int>((1 - y / (z * t)) * 0.5 * h)};
}
// Where the eye stands for a look: the seat's eye, the head leaning into the look as the
// program's cockpit camera leans it.
inline airframe::Vec3 head_eye(airframe::Vec3 eye, Look l) {
    const V3 o = main::head_offset_target(l.yaw, -l.pitch);
    return eye + airframe::Vec3{static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z)};
}

// The mean colour over a square of pixels round a point of an RGBA picture.
struct Rgb {
    double r = 0, g = 0, b = 0;
    double sum() const { return r + g + b; }
};
inline Rgb mean_around(std::span<const std::uint8_t> rgba, int w, int h, Pixel c, int half) {
    Rgb m;
    int n = 0;
    for (int y = std::max(c.y - half, 0); y <= std::min(c.y + half, h - 1); ++y)
        for (int x = std::max(c.x - half, 0); x <= std::min(c.x + half, w - 1); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            m.r += rgba[i], m.g += rgba[i + 1], m.b += rgba[i + 2];
            ++n;
        }
    if (n) m.r /= n, m.g /= n, m.b /= n;
    return m;
}

// How many pixels of a square round a point differ by more than `by` (summed over r, g, b).
inline int changed_around(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, int w, int h, Pixel c, int half,
                          int by = 30) {
    int n = 0;
    for (int y = std::max(c.y - half, 0); y <= std::min(c.y + half, h - 1); ++y)
        for (int x = std::max(c.x - half, 0); x <= std::min(c.x + half, w - 1); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            int d = 0;
            for (int k = 0; k < 3; ++k) d += std::abs(static_cast<int>(a[i + k]) - static_cast<int>(b[i + k]));
            n += d > by;
        }
    return n;
}

}  // namespace vz::test
