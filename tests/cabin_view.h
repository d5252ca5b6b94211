#pragma once
// Where a point of a cockpit lands in a cockpit-view picture looking straight ahead from the
// pilot's eye, and the pixel statistics the cockpit picture tests read.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "aircraft/c172/cabin.h"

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
