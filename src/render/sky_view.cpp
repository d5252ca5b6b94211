#include "render/sky_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vz::render {

namespace {

double chord(const Vec4& a, const Vec4& b) {
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

SkyViewInputs sky_view_inputs(const Globals& g, const CloudShadowMix& mixing) {
    SkyViewInputs s;
    s.camera = {-static_cast<double>(g.planet[0]), -static_cast<double>(g.planet[1]), -static_cast<double>(g.planet[2])};
    s.frame = {g.east, g.north, g.up};
    s.sun = g.sun_dir;
    s.moon = g.moon;
    s.radius = g.planet[3];
    s.haze = g.weather[3];
    s.storm_shade = g.stormfx[3];
    s.start = g.start[0];
    for (std::size_t i = 0; i < 4; ++i) s.cs_geometry[i] = g.cs[i];
    s.cs_sun = g.cs[4];
    for (std::size_t i = 0; i < 3; ++i) s.drift[i] = g.weather[i] - g.cs[5][i];
    s.mixing = mixing;
    return s;
}

bool sky_view_stale(const SkyViewInputs& made, const SkyViewInputs& now) {
    // What must hold exactly: the planet, the haze (the tables under the march), the sun's and
    // the moon's light, the start screen, and which maps the cloud lookups read, where.
    if (!(made.radius == now.radius) || !(made.haze == now.haze) || !(made.start == now.start) ||
        !(made.sun[3] == now.sun[3]) || made.cs_geometry != now.cs_geometry || made.mixing.lay != now.mixing.lay ||
        made.mixing.sh != now.mixing.sh)
        return true;
    auto height = [&](const std::array<double, 3>& c) { return std::hypot(c[0], c[1], c[2]) - now.radius; };
    const double dx = now.camera[0] - made.camera[0], dy = now.camera[1] - made.camera[1], dz = now.camera[2] - made.camera[2];
    const double h = height(made.camera);
    if (!(std::sqrt(dx * dx + dy * dy + dz * dz) <= sky_step_across)) return true;
    if (!(std::abs(height(now.camera) - h) <= std::max(sky_step_height_least, sky_step_height * std::abs(h)))) return true;
    for (std::size_t i = 0; i < 3; ++i)
        if (!(chord(made.frame[i], now.frame[i]) <= sky_step_angle)) return true;
    if (!(chord(made.sun, now.sun) <= sky_step_angle) || !(chord(made.cs_sun, now.cs_sun) <= sky_step_angle)) return true;
    if (!(made.cs_sun[3] == now.cs_sun[3])) return true;
    if (made.moon[3] > 0 || now.moon[3] > 0) {
        if (!(chord(made.moon, now.moon) <= sky_step_angle)) return true;
        if (!(std::abs(now.moon[3] - made.moon[3]) <= 0.01 * std::max(made.moon[3], now.moon[3]))) return true;
    }
    if (!(std::abs(now.storm_shade - made.storm_shade) <= sky_step_shade)) return true;
    const double ddx = now.drift[0] - made.drift[0], ddy = now.drift[1] - made.drift[1], ddz = now.drift[2] - made.drift[2];
    if (!(std::sqrt(ddx * ddx + ddy * ddy + ddz * ddz) <= sky_step_drift)) return true;
    // The fade onto a new map, in steps, and always at its end.
    const float a0 = made.mixing.a[0], a1 = now.mixing.a[0];
    if (!(std::abs(a1 - a0) < sky_step_fade) || (a1 >= 1.0f && a0 < 1.0f)) return true;
    return false;
}

}  // namespace vz::render
