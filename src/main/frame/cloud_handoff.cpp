#include "main/frame/cloud_handoff.h"

#include <algorithm>
#include <cmath>

#include "weather/weather.h"

namespace vz::main {

namespace {

constexpr double deg = 0.017453292519943295;

render::Vec4 v4(V3 a, double w) {
    return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z), static_cast<float>(w)};
}

// The share of base..anvil a tower reaches, and how far turrets push out past it (m): the
// renderer's own rules, so that the ceiling holds every tower it draws.
double storm_top(double maturity) {
    double t = std::clamp(maturity / 0.55, 0.0, 1.0);
    return 0.3 + 0.7 * t * t * (3 - 2 * t);
}
double storm_bulge(double radius_km) { return std::clamp(radius_km * 280.0, 800.0, 2200.0); }

}  // namespace

void cloud_globals(render::Globals& g, const weather::Weather& w, V3 camera, bool flying) {
    const double base = weather::effective_base(w);
    const double depth = std::max(static_cast<double>(w.cloud_depth), 100.0);
    double ceiling = base + depth;

    const V3 up = weather::normalise(camera);
    V3 east = weather::normalise(cross(V3{0, 0, 1}, up));
    if (length2(east) == 0) east = {0, 1, 0};
    const V3 north = cross(up, east);
    const double to = (w.wind_from + 180.0) * deg;
    const V3 aloft = north * std::cos(to) + east * std::sin(to);
    const V3 cam_cloud = up * weather::cloud_radius_km + w.drift / 1000.0;

    std::size_t n = 0;
    std::uint32_t near_mask = 0;
    if (flying) {
        for (const weather::StormCell& c : w.storm_cells) {
            if (n >= 16) break;
            g.storm_cells[2 * n] = {c.centre[0], c.centre[1], c.centre[2], c.radius};
            g.storm_cells[2 * n + 1] = {c.maturity, c.top, c.overshoot, c.seed};
            ceiling = std::max(ceiling, base + (c.top - base) * storm_top(c.maturity) + c.overshoot +
                                            storm_bulge(c.radius) + 400.0);
            // Cells whose core or anvil can darken the ground around the camera.
            V3 d = V3{c.centre[0], c.centre[1], c.centre[2]} - cam_cloud;
            if (length(d) < 40.0 + 12.0 * c.radius) near_mask |= 1u << n;
            ++n;
        }
    }
    g.cloud = {w.cloud_cover, static_cast<float>(base), static_cast<float>(depth), static_cast<float>(ceiling)};
    // The mid-level layer floats at 4,500 m, or a kilometre over the low layer's tops where
    // those reach higher (at most 7,000 m): the weather gives its amount but no height.
    g.alto = {};
    if (flying && w.alto > 0)
        g.alto = {w.alto, static_cast<float>(std::clamp(base + depth + 1000.0, 4500.0, 7000.0)), 0.0f, 0.0f};
    g.weather = v4(w.drift, w.haze);
    g.storm = v4(aloft, static_cast<double>(n));
    g.stormfx[0] = static_cast<float>(near_mask);

    g.nimbo = {};
    if (w.rain_deck && w.rain > 0) {
        // The deck's frame as the weather's own deck_area lays it out.
        const V3 c = *w.rain_deck;
        const V3 cu = weather::normalise(c);
        const V3 ref = std::abs(cu.z) > 0.9 ? V3{1, 0, 0} : V3{0, 0, 1};
        const V3 e1 = weather::normalise(cross(cu, ref));
        const V3 e2 = cross(cu, e1);
        const double db = weather::deck_base(w);
        const double dtop = weather::deck_top(w);
        g.nimbo[0] = v4(c, w.rain);
        g.nimbo[1] = v4(e1, db);
        g.nimbo[2] = v4(e2, dtop);
        g.nimbo[3] = {static_cast<float>(0.55 + 0.35 * w.rain), static_cast<float>(std::max(w.cloud_base - base, 0.0)),
                      320.0f, 45.0f};
        g.cloud[3] = std::max(g.cloud[3], static_cast<float>(dtop + 200.0));
    }
}

}  // namespace vz::main
