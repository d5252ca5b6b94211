#include "main/frame/precip_frame.h"

#include <algorithm>
#include <cmath>

#include "core/geo.h"
#include "main/app.h"
#include "weather/storm.h"

namespace vz::main {

namespace {

double wrap_into(double v, double period) {
    double r = std::fmod(v, period);
    if (r < 0) r += period;
    return r >= period ? 0.0 : r;
}

render::Vec4 v4(V3 a, double w) {
    return {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z), static_cast<float>(w)};
}

struct Axes {
    V3 east, north, up;
};
Axes local_axes(V3 p) {
    const V3 up = length2(p) > 0 ? normalize(p) : V3{0, 0, 1};
    V3 east = cross(V3{0, 0, 1}, up);
    east = length2(east) > 1e-12 ? normalize(east) : V3{0, 1, 0};
    return {east, cross(up, east), up};
}

// The stroke lit at the flash's age (the latest one begun).
std::size_t current_stroke(const storm::Flash& f) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < f.strokes.size(); ++i)
        if (f.strokes[i].first <= f.age) k = i;
    return k;
}

}  // namespace

void rain_motion_step(RainMotion& m, V3 camera, V3 wind, double dt) {
    V3 cam_velocity{};
    if (dt > 0 && m.valid) {
        cam_velocity = (camera - m.previous_camera) / dt;
        if (!(length(cam_velocity) < 500.0)) cam_velocity = {};  // a jump, not a motion
    }
    if (dt > 0 || !m.valid) {
        m.previous_camera = camera;
        m.valid = true;
    }
    if (!(dt > 0)) return;
    const Axes ax = local_axes(camera);
    const V3 target = wind - ax.up * rain_fall_speed - cam_velocity;
    m.velocity += (target - m.velocity) * std::min(20.0 * dt, 1.0);
    m.offset = {wrap_into(m.offset.x + dot(m.velocity, ax.east) * dt, rain_wrap),
                wrap_into(m.offset.y + dot(m.velocity, ax.north) * dt, rain_wrap),
                wrap_into(m.offset.z + dot(m.velocity, ax.up) * dt, rain_wrap)};
}

double flash_level(const storm::Flash& f) {
    if (f.age < 0 || !(f.age < f.duration) || f.strokes.empty()) return 0;
    // In-cloud flashes carry no decay of their own: their pulses flicker out in 50 ms.
    const double tau = f.decay > 0 ? f.decay : 0.05;
    double sum = 0;
    for (const auto& [t, intensity] : f.strokes)
        if (t <= f.age) sum += intensity * std::exp(-(f.age - t) / tau);
    // Between the strokes the channel keeps a faint glow until shortly after the last one.
    if (f.age < f.strokes.back().first + 0.12) sum = std::max(sum, 0.15 * f.strokes.front().second);
    return sum * f.energy * f.scale;
}

void lightning_globals(render::Globals& g, const storm::LightningState& l, V3 camera) {
    std::vector<std::pair<double, const storm::Flash*>> lit;
    for (const storm::Flash& f : l.flashes)
        if (double k = flash_level(f); k > 0.01 && !f.stroke_channels.empty()) lit.push_back({k, &f});
    std::stable_sort(lit.begin(), lit.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const std::size_t n = std::min<std::size_t>(lit.size(), 4);
    g.flash = {};
    for (std::size_t i = 0; i < n; ++i) {
        const storm::Flash& f = *lit[i].second;
        const auto& [a, b] = f.stroke_channels[std::min(current_stroke(f), f.stroke_channels.size() - 1)];
        g.flash[2 * i] = v4(a - camera, lit[i].first);
        g.flash[2 * i + 1] = v4(b - camera, f.ground ? 1.0 : 0.0);
    }
    g.stormfx[2] = static_cast<float>(n);
}

std::vector<render::BoltSegment> bolt_segments(const storm::LightningState& l, V3 camera) {
    std::vector<render::BoltSegment> out;
    for (const storm::Flash& f : l.flashes) {
        const double k = flash_level(f);
        if (!(k > 0.01)) continue;
        for (const storm::BoltSegment& s : f.segments) {
            if (out.size() >= render::max_bolt_segments) return out;
            // The main channel is a few metres across, its branches thinner.
            const double width = (s.generation == 0 ? 3.0 : s.generation == 1 ? 1.6 : 1.0) * s.taper;
            out.push_back({v4(s.from - camera, width), v4(s.to - camera, k * s.brightness)});
        }
    }
    return out;
}

void rain_globals(render::Globals& g, float rain, float hail, const RainMotion& m, bool keep_clear) {
    const double intensity = std::clamp(static_cast<double>(rain), 0.0, 0.999);
    const double share = std::clamp(static_cast<double>(hail), 0.0, 1.0);
    g.rain[0] = v4(m.offset, std::floor(share * 15.0) + intensity);
    g.rain[1] = v4(m.velocity, keep_clear ? 2.5 : 0.3);
    g.stormfx[1] = static_cast<float>(std::clamp(static_cast<double>(rain), 0.0, 1.0));
}

namespace {
double smooth01(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// The convective cells' shade: the deepest of their cores and anvils over the camera, none from
// 3 km above the storm-adjusted cloud base.
double cell_shade_at(const weather::Weather& w, V3 camera) {
    if (w.storm_cells.empty()) return 0;
    const V3 W = storm::downwind_at(w, camera);
    double best = 0;
    for (const weather::StormCell& cell : w.storm_cells) {
        const storm::CellFrame f = storm::cell_frame(w, cell, camera, W);
        const double r = f.R, a = f.dw, c = f.cx, M = f.mat, k = std::clamp(M - 1, 0.0, 1.0);
        if (!(r > 0)) continue;
        const double core = smooth01((r - 1500) / 2500) * (1 - smooth01(std::hypot(a - 0.25 * r, c) / r - 0.7)) *
                            smooth01((M - 0.3) / 0.45);
        const double g = smooth01((M - 0.5) / 0.3);
        const double L = f.L2 > 0 ? 2.8 : 4.5;
        const double F = a > 0 ? 1 + g * (L + k * (10.5 - L)) : 0.8 + 0.35 * g + 0.45 * k;
        const double Wc = std::max(a, 0.0) * (0.45 - 0.15 * k) + r * (1 + 0.6 * g + 0.4 * k);
        const double e = std::hypot(a / (F * r), c / Wc);
        const double anvil = 0.55 * g * (1 - smooth01((e - 0.5) / 0.55));
        const double shade = anvil > core ? anvil : core;
        if (shade > best) best = shade;
    }
    const double altitude = length(camera) - geo::earth_radius;
    return best * (1 - smooth01((altitude - weather::effective_base(w)) / 3000));
}
}  // namespace

// The deeper of the cells' shade and the raining deck's; the cells' when the deck's is no number.
// Under the deck its grey nimbostratus shades the camera by how deep it stands in it, the same
// storm layer the weather step puts the aircraft in, so the two agree on where it is.
double storm_shade_at(const weather::Weather& w, V3 camera) {
    const double cells = cell_shade_at(w, camera);
    const double deck = weather::deck_depth_at(w, camera);
    return deck > cells ? deck : cells;
}

double ease_storm_shade(double level, double shade, double daylight, double dt) {
    return level + (shade * daylight - level) * std::min(0.4 * dt, 1.0);
}

void rain_motion_frame(AppState& s, V3 camera, double height) {
    if (!s.flying) {
        s.render_frame.rain_motion.valid = false;
        return;
    }
    const V3 wind = weather::wind_at(s.weather, camera, std::max(height, 0.0), s.sim_seconds);
    rain_motion_step(s.render_frame.rain_motion, camera, wind, s.sim_dt);
}

}  // namespace vz::main
