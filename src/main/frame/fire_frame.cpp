#include "main/frame/fire_frame.h"

#include <cmath>
#include <numbers>

#include "buildings/tile.h"
#include "core/log.h"
#include "fluid/fire.h"
#include "main/app.h"
#include "main/frame/crash_frame.h"
#include "main/frame/particle_frame.h"
#include "main/frame/weapons_frame.h"
#include "render/render.h"
#include "world/world.h"

namespace vz::main {

namespace {

constexpr double pi = std::numbers::pi;

// A point of a zoom-14 tile (fractions of the tile, y to the south) at a height above the sphere.
V3 tile_point(const TileId& key, double u, double v, double height) {
    const double lon = 2 * pi * (u + key.x) / 16384 - pi;
    const double f = (v + key.y) / 16384;
    const double lat = f <= 1e-9 ? pi / 2 : f >= 0.999999999 ? -pi / 2 : std::atan(std::sinh(pi * (1 - 2 * f)));
    const double r = fluid::earth_radius + height;
    return {r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon), r * std::sin(lat)};
}

}  // namespace

std::vector<fluid::Footprint> fire_buildings(const world::World& w, const plane::World& ground, const crash::FireDomain& d) {
    std::vector<fluid::Footprint> out;
    const V3 c = fluid::box_centre(d);
    const double reach = 72 * d.cell;
    const double lat = std::clamp(std::asin(c.z / length(c)), -1.4844, 1.4844), lon = std::atan2(c.y, c.x);
    if (ground.has_photoreal() && ground.photoreal_height(lat, lon, false, 0)) return out;
    const double fx = (lon + pi) / (2 * pi);
    const int tx = std::clamp(static_cast<int>(std::floor((fx - std::floor(fx)) * 16384)), 0, 16383);
    const int ty = std::clamp(static_cast<int>(std::floor((1 - std::asinh(std::tan(lat)) / pi) / 2 * 16384)), 0, 16383);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int y = ty + dy;
            if (y < 0 || y > 16383) continue;
            const TileId key{14, static_cast<std::uint32_t>((tx + dx + 16384) % 16384), static_cast<std::uint32_t>(y)};
            auto it = w.buildings.find(key);
            if (it == w.buildings.end() || !it->second || !it->second->tile) continue;
            const buildings::BuildingTile& tile = *it->second->tile;
            for (const buildings::BuildingFootprint& b : tile.footprints) {
                if (!b.standing || b.outline.size() < 3) continue;
                const V3 mid = tile_point(key, (b.bbox[0] + b.bbox[2]) / 2, (b.bbox[1] + b.bbox[3]) / 2, b.base);
                const double radius = length(tile_point(key, b.bbox[0], b.bbox[1], b.base) - mid);
                if (length(mid - c) > radius + reach) continue;
                fluid::Footprint f;
                f.base = b.base;
                f.top = b.top;
                f.deck = b.exempt;  // a bridge deck: solid only between its base and top
                for (const auto& p : b.outline) f.ring.push_back(tile_point(key, p[0], p[1], b.base));
                out.push_back(std::move(f));
            }
        }
    return out;
}

void fire_soot_exit(const AppState& s, crash::Crash& c) {
    // A site feeds a grid only where the program has one to run.
    c.grid_running = s.renderer != nullptr && c.domain.state != crash::FireDomain::Heights::absent;
    fluid::fill_soot_exit(c, s.renderer ? render::fire_stats(*s.renderer) : std::nullopt);
}

void fire_frame(AppState& s, const render::CameraView& cam, render::FrameInputs& in) {
    CrashState& cs = crash_state(s);
    // A detonation flashes before the grid has any light to report; the grid's own light,
    // once it has one, takes over below.
    if (auto l = explosion_light(s, V3{cam.position[0], cam.position[1], cam.position[2]})) {
        in.globals.light_pos = l->first;
        in.globals.light_col = l->second;
    }
    if (!cs.site || !s.renderer || !s.flight.world) return;
    crash::Crash& c = *cs.site;
    if (!c.grid_running) return;
    const double dt = s.flying ? s.effects_dt : 0.0;
    fluid::absorb_particles(c, effects_state(s).fresh, dt);
    const auto stats = render::fire_stats(*s.renderer);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    if (fluid::grid_runs(c, stats)) {
        fluid::FrameContext fc;
        fc.dt = dt;
        fc.wind_speed = s.weather.wind_speed;
        fc.wind_from_deg = s.weather.wind_from;
        fc.sun = normalize(V3{in.globals.sun_dir[0], in.globals.sun_dir[1], in.globals.sun_dir[2]});
        fc.camera = eye;
        const plane::World& ground = *s.flight.world;
        const world::World* w = s.world.get();
        const bool first = c.domain.clear;
        in.fire = fluid::build_frame(c, ground, fc, [&](const crash::FireDomain& d) {
            return w ? fire_buildings(*w, ground, d) : std::vector<fluid::Footprint>{};
        });
        if (first)
            log::get("verozeraz::crash")
                ->info("fire grid: running, {} sources, cells of {:.2f} m", in.fire->sources.size(), c.domain.cell);
    }
    if (auto l = fluid::fire_light(c, stats, eye)) {
        in.globals.light_pos = l->pos;
        in.globals.light_col = l->colour;
    }
}

}  // namespace vz::main
