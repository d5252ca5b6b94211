#include "main/frame/street_traffic.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "buildings/tile.h"
#include "core/geo.h"
#include "core/sky.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "tiles3d/tileset.h"

namespace vz::main {

namespace {
constexpr double deg = std::numbers::pi / 180;
constexpr double cull_margin = 8;
// How far a tile's cars may stand outside its radius: lanes and turn offsets.
constexpr double tile_overhang = 100;

std::array<float, 3> f3(V3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }
V3 v3(std::array<float, 3> a) { return {a[0], a[1], a[2]}; }

// Whether a point within `reach` of `rel` (camera-relative) lies cull_margin or more outside
// one of the view's side planes, wherever it is.
bool behind_a_plane(const std::optional<world::Frustum>& planes, V3 rel, double reach) {
    if (planes)
        for (const world::Plane& p : *planes)
            if (dot(p.normal, rel) + p.offset + reach <= -cull_margin) return true;
    return false;
}

// Whether a car cannot be within the car range or in view, judged from the point on its road's
// centre line: it stands within its lanes' width and its own offset of it, so the full pose is
// not needed to pass it over.
bool out_of_sight(const world::World& w, const roads::RoadNetwork& net, V3 origin, const cars::Car& c, V3 camera) {
    if (c.road >= net.roads.size()) return false;  // the full pose reports it
    const roads::RoadRecord& r = net.roads[c.road];
    const V3 base = origin + v3(roads::point_along(r, c.s).position) - camera;
    const double reach = r.lanes * r.lane_width + length(v3(c.offset));
    return length(base) - reach >= w.car_range || behind_a_plane(w.frustum, base, reach);
}

// A car whose smoothing offset is at most this long is passed over with its whole road when
// no point of the road's lanes can be in range or in view.
constexpr double road_offset_allowance = 20;

// What the street loops know of each road of one tile this frame: not yet looked at, wholly
// out of range or view (its cars passed over without a pose), or partly in.
enum class RoadSight : std::uint8_t { unknown, out, in };
class RoadSights {
public:
    void reset(std::size_t roads) { sight_.assign(roads, RoadSight::unknown); }
    // Whether the car is passed over with its road: a hidden road, or one out of sight.
    bool passed_over(const world::World& w, const roads::RoadNetwork& net, V3 origin, V3 camera, const cars::Car& c) {
        if (c.road >= sight_.size()) return false;  // the full pose reports it
        const roads::RoadRecord& r = net.roads[c.road];
        // Roads are marked hidden where their ribbon is not drawn: a tunnel's record follows
        // the ground above it.
        if (r.tunnel) return true;
        RoadSight& s = sight_[c.road];
        if (s == RoadSight::unknown) {
            // Every point of the road lies within half its length of its middle (by distance
            // along it), its lanes a little further. The distances are measured in the plan:
            // a tenth more covers the climb of a steep street or a bridge.
            const V3 rel = origin + v3(roads::point_along(r, r.length / 2).position) - camera;
            const double reach = 0.55 * r.length + r.lanes * r.lane_width + road_offset_allowance;
            s = length(rel) - reach >= w.car_range || behind_a_plane(w.frustum, rel, reach) ? RoadSight::out : RoadSight::in;
        }
        if (s == RoadSight::in) return false;
        const double o = double(c.offset[0]) * c.offset[0] + double(c.offset[1]) * c.offset[1] + double(c.offset[2]) * c.offset[2];
        return o <= road_offset_allowance * road_offset_allowance;
    }

private:
    std::vector<RoadSight> sight_;
};
}  // namespace

float street_day_profile(double t) {
    auto g = [t](double mu, double sigma) { return std::exp(-((t - mu) / sigma) * ((t - mu) / sigma)); };
    return static_cast<float>(std::min(1.0, (0.7 * g(13, 3) + g(8.3, 2.2) + g(17.5, 2.8)) * 0.9 + 0.1));
}

void frustum_test(V3 camera, const std::optional<world::Frustum>& planes, V3 position, std::array<float, 3> forward,
                  std::array<float, 3> up, std::uint32_t kind, std::array<float, 3> tint, std::vector<ObjectInstance>& out) {
    const V3 rel = position - camera;
    if (planes)
        for (const world::Plane& p : *planes)
            if (dot(p.normal, rel) + p.offset <= -cull_margin) return;
    const V3 a = v3(forward), b = v3(up);
    const V3 x = normalize(cross(a, b));
    const V3 y = cross(x, a), z = a * -1.0;
    ObjectInstance o;
    o.kind = kind;
    const V3 cols[4] = {x, y, z, rel};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const V3& v = cols[c];
            o.rows[r][c] = static_cast<float>(r == 0 ? v.x : r == 1 ? v.y : v.z);
        }
    o.tint = {tint[0], tint[1], tint[2], 0};
    o.ext = {0, 0, 0, 1};
    out.push_back(o);
}

void push_street_instances(const world::World& w, V3 camera, double utc_hours, std::vector<ObjectInstance>& out) {
    if (!(w.car_density > 0) || !w.buildings_enabled) return;
    const double lon = std::atan2(camera.y, camera.x) / deg;
    double t = std::fmod(utc_hours + lon / 15.0, 24.0);
    if (t < 0) t += 24.0;
    const float share = w.car_density * street_day_profile(t);
    RoadSights sights;
    for (const TileId key : w.drawn_buildings) {
        auto it = w.buildings.find(key);
        if (it == w.buildings.end() || !it->second || !it->second->tile) continue;
        const world::BuildingEntry& e = *it->second;
        const double tile_distance = length(e.origin - camera) - e.radius;
        if (tile_distance > w.car_range) continue;
        // A tile's roads and cars lie within its radius of its origin (the cars a lane and a
        // turn's offset off their roads): a tile wholly outside the view has none to draw.
        if (behind_a_plane(w.frustum, e.origin - camera, e.radius + tile_overhang)) continue;
        const roads::RoadNetwork& net = e.tile->roads.network;
        const std::array<float, 3> up = f3(normalize(e.origin));
        sights.reset(net.roads.size());
        for (const cars::Car& c : e.cars) {
            if (c.rank > share) continue;
            if (sights.passed_over(w, net, e.origin, camera, c) || out_of_sight(w, net, e.origin, c, camera)) continue;
            const cars::Pose p = cars::car_pose(net, c, up);
            const V3 pos = e.origin + v3(p.position) + v3(c.offset);
            if (!(length(pos - camera) < w.car_range)) continue;
            frustum_test(camera, w.frustum, pos, p.forward, up, c.kind, c.colour, out);
        }
        if (tile_distance < w.car_range_near)
            for (const roads::ParkedCar& c : e.tile->parked_cars) {
                const V3 pos = e.origin + v3(c.position);
                if (length(pos - camera) < w.car_range_near) frustum_test(camera, w.frustum, pos, c.direction, c.up, c.model, c.colour, out);
            }
    }
}

void push_car_lights(std::array<float, 3> p, std::array<float, 3> q, std::array<float, 3> r, std::array<float, 3> s,
                     float fade, double distance, std::vector<airfield::Light>& out, float w, float a, float h, float c,
                     std::array<std::uint8_t, 3> colour, std::array<float, 3> v) {
    const V3 beam = normalize(v3(v) - v3(s) * 0.15);
    airfield::Light l{};
    l.dir = f3(beam);
    l.spread = -0.4f;
    l.colk = {colour[0], colour[1], colour[2], 0};
    l.fx = {0, 0, 255, 0};
    const V3 centre = v3(p) + v3(q) * a + v3(s) * h;
    if (distance > 500) {
        l.pos = f3(centre);
        l.inten = 2 * c * fade;
        out.push_back(l);
        return;
    }
    l.inten = c * fade;
    for (double side : {-1.0, 1.0}) {
        l.pos = f3(centre + v3(r) * (side * w));
        out.push_back(l);
    }
}

void push_car_lamps(world::World& w, V3 camera, double utc_hours, const CarLampSetting& setting,
                    std::vector<airfield::Light>& out) {
    if (!(w.car_density > 0) || !w.buildings_enabled || !setting.sun_low || !setting.in_zone || !setting.surface) return;
    const double lon = std::atan2(camera.y, camera.x) / deg;
    double t = std::fmod(utc_hours + lon / 15.0, 24.0);
    if (t < 0) t += 24.0;
    const float share = w.car_density * street_day_profile(t);
    const double fade_len = std::max(0.27 * w.car_range, 1.0);
    constexpr std::size_t lamp_cap = 7164;
    RoadSights sights;
    for (const TileId key : w.drawn_buildings) {
        auto it = w.buildings.find(key);
        if (it == w.buildings.end() || !it->second || !it->second->tile) continue;
        world::BuildingEntry& e = *it->second;
        if (length(e.origin - camera) - e.radius > w.car_range || !setting.in_zone(e.origin)) continue;
        const roads::RoadNetwork& net = e.tile->roads.network;
        const std::array<float, 3> up = f3(normalize(e.origin));
        sights.reset(net.roads.size());
        for (std::size_t i = 0; i < e.cars.size(); ++i) {
            if (out.size() > lamp_cap) return;
            cars::Car& c = e.cars[i];
            if (c.rank > share || sights.passed_over(w, net, e.origin, camera, c) || out_of_sight(w, net, e.origin, c, camera)) continue;
            const cars::Pose p = cars::car_pose(net, c, up);
            const V3 pos = e.origin + v3(p.position) + v3(c.offset);
            const V3 rel = pos - camera;
            const double dist = length(rel);
            if (!(dist < w.car_range)) continue;
            bool seen = true;
            if (w.frustum)
                for (const world::Plane& pl : *w.frustum) seen = seen && dot(pl.normal, rel) + pl.offset > -cull_margin;
            if (!seen) continue;
            // The photo surface under the car, measured for one car in eight each frame.
            const bool fresh = c.ground_frame >= 0 && std::int64_t(w.frame) - c.ground_frame <= 8 && (i + w.frame) % 8 != 0;
            if (!fresh) {
                const std::optional<double> g = setting.surface(pos);
                if (!g) {
                    c.ground_offset = 0;
                    c.ground_frame = -1;
                    continue;
                }
                c.ground_offset = static_cast<float>(*g - (length(pos) - geo::earth_radius));
                c.ground_frame = static_cast<std::int64_t>(w.frame);
            }
            const V3 upc = normalize(pos);
            const V3 base = upc * (length(pos) + c.ground_offset) - camera;
            const float fade = static_cast<float>(std::clamp((w.car_range - dist) / fade_len, 0.0, 1.0));
            V3 fwd = v3(p.forward);
            fwd = fwd - upc * dot(fwd, upc);
            const double fl = length(fwd);
            fwd = fl > 0 && std::isfinite(fl) ? fwd / fl : V3{0, 0, 0};
            const V3 side = cross(upc, fwd);
            const float half_len = cars::kind_length[std::min<std::size_t>(c.kind, 7)] / 2;
            const float spacing = c.kind >= 6 ? 1.0f : 0.62f;
            push_car_lights(f3(base), f3(fwd), f3(side), f3(upc), fade, dist, out, spacing, half_len - 0.1f, 0.7f, 60,
                            {255, 232, 190}, f3(fwd));
            push_car_lights(f3(base), f3(fwd), f3(side), f3(upc), fade, dist, out, spacing, 0.1f - half_len, 0.85f, 12,
                            {255, 20, 12}, f3(fwd * -1.0));
        }
    }
}

CarLampSetting car_lamp_setting(const world::World& w, V3 camera, double utc_hours, double day_of_year) {
    CarLampSetting out;
    out.sun_low = dot(sky::sun_direction(utc_hours, day_of_year), normalize(camera)) < 0.15;
    const tiles3d::PhotorealTileset* ps = w.photoreal.get();
    if (!ps || !(ps->zone_radius > 0)) return out;
    const V3 axis = normalize(ps->zone_centre);
    const double limit = ps->zone_radius - 0.0889 * tiles3d::dissolve_share * ps->detail_radius;
    out.in_zone = [axis, limit](V3 o) { return length(o - axis * dot(o, axis)) < limit; };
    out.surface = [&w](V3 p) {
        const geo::LatLonH ll = geo::lat_lon_h(p);
        return world::photo_height(w, ll.lat, ll.lon, false, 0);
    };
    return out;
}

void step_street_cars(world::World& w, V3 focus, float dt) {
    cars::CarTiles tiles;
    for (auto& [key, e] : w.buildings)
        if (e && e->tile) tiles[key] = {&e->tile->roads.network, &e->cars, e->origin, e->radius};
    // A car keeps its gap and turns onto the next road within a step: a slow frame's long step
    // goes in pieces of at most a quarter of a second.
    const int pieces = std::clamp(static_cast<int>(std::ceil(dt / 0.25f)), 1, 16);
    for (int i = 0; i < pieces; ++i) cars::step_cars(tiles, focus, dt / static_cast<float>(pieces), w.car_frame);
}

void street_traffic_frame(AppState& s) {
    if (!s.world) return;
    world::World& w = *s.world;
    const render::CameraView cam = frame_camera(s);
    const V3 camera{cam.position[0], cam.position[1], cam.position[2]};
    const V3 focus = s.flying && s.flight.aircraft ? s.flight.aircraft->position : camera;
    if (s.sim_dt > 0) step_street_cars(w, focus, static_cast<float>(s.sim_dt));
    const std::size_t before = s.frame_instances.size();
    push_street_instances(w, camera, s.time_of_day, s.frame_instances);
    s.road_vehicles_drawn = s.frame_instances.size() - before;
}

}  // namespace vz::main
