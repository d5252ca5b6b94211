#include "main/frame/airfield_traffic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "airfield/pavement.h"
#include "airports/db.h"
#include "airports/layout.h"
#include "airports/models.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "world/world.h"
#include "core/geo.h"

namespace vz::main {

namespace {

constexpr double deg = std::numbers::pi / 180.0;
constexpr double sphere_radius = geo::earth_radius;
constexpr double traffic_range = 40000;   // airfields whose traffic moves and is drawn
constexpr double objects_range = 6000;    // placed objects
constexpr double windsock_range = 5000;
constexpr double parked_field_range = 14000, parked_range = 9000;
constexpr double moving_range = 30000, pushback_range = 3000;
constexpr double equipment_range = 2500;

using Axes = std::array<std::array<float, 3>, 3>;

std::array<float, 3> f3(V3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

// Model axes (x right, y up, z backwards) of something facing `f` on the layout's ground.
Axes facing(const airports::AirportLayout& l, V3 f) { return {f3(cross(f, l.up)), f3(l.up), f3(-f)}; }

V3 heading_vector(const airports::AirportLayout& l, double heading_deg) {
    return l.east * std::sin(heading_deg * deg) + l.north * std::cos(heading_deg * deg);
}

ObjectInstance instance_of(std::uint32_t kind, V3 rel, const Axes& axes, std::array<float, 3> tint) {
    ObjectInstance o;
    o.kind = kind;
    const double p[3] = {rel.x, rel.y, rel.z};
    for (int r = 0; r < 3; ++r) o.rows[r] = {axes[0][r], axes[1][r], axes[2][r], static_cast<float>(p[r])};
    o.tint = {tint[0], tint[1], tint[2], 0};
    return o;
}

// Whether a point (camera-relative) lies more than 40 m outside one of the view's side planes.
bool outside_view(const InstanceView& v, V3 rel) {
    if (!v.frustum) return false;
    for (const world::Plane& p : *v.frustum)
        if (dot(p.normal, rel) + p.offset < -40.0) return true;
    return false;
}

// Two unit values from a stand's index, the same every run.
std::pair<float, float> stand_hash(std::uint64_t stand) {
    std::uint64_t h = stand * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    return {static_cast<float>(h >> 40) / 16777216.0f, static_cast<float>(h >> 16 & 0xFFFFFF) / 16777216.0f};
}

// The vehicles round a parked aircraft whose nose stops at stand point S, facing H: a belt
// loader by the forward hold, the baggage tractor and its carts behind it, on the longer
// types a second loader, sometimes a fuel truck under the wing, stairs where no bridge serves
// the door, and cones at the nose and wing tips.
void push_ground_equipment(const airports::AirportLayout& l, V3 camera, std::uint64_t stand, std::size_t type,
                           airports::LocalPoint S, airports::LocalPoint H, bool bridged, std::vector<ObjectInstance>& out) {
    using airports::LocalPoint;
    const traffic::TrafficType t = traffic::traffic_type(type);
    const LocalPoint right{H.y, -H.x}, left{-H.y, H.x};
    const LocalPoint ref = S - H * t.nose_to_gear;
    auto put = [&](std::uint32_t kind, LocalPoint p, LocalPoint heading, std::array<float, 3> tint) {
        airports::push_model_instance(l, camera, out, kind, p.x, p.y, heading.x, heading.y, tint);
    };
    const auto [h1, h2] = stand_hash(stand);
    const float side = t.body_radius;  // the fuselage's side, where the vehicles are measured from

    const float loader_back = 0.45f * (t.length - t.nose_to_gear);
    const LocalPoint loader = S - H * loader_back + right * (t.body_radius + 4.2f);
    put(airmodels::BeltLoader, loader, left, {0.95f, 0.78f, 0.12f});
    const LocalPoint tractor = S - H * (loader_back + 3) + right * (side + 9);
    const std::array<float, 3> tractor_tint = h1 < 0.5f ? std::array<float, 3>{0.92f, 0.92f, 0.9f}
                                                        : std::array<float, 3>{0.85f, 0.32f, 0.1f};
    put(airmodels::BaggageTractor, tractor, H, tractor_tint);
    const int carts = 2 + std::min(2, static_cast<int>(h1 * 3.0f));
    for (int k = 0; k < carts; ++k)
        put(airmodels::BaggageCart, tractor - H * (4.6f + 3.6f * static_cast<float>(k)), H, {0.62f, 0.64f, 0.66f});
    if (type >= 3) put(airmodels::BeltLoader, loader + H * 4.0f, left, {0.95f, 0.78f, 0.12f});
    if (h2 < 0.45f) put(airmodels::FuelTruck, ref + H * 6.0f + right * (0.3f * t.span), H, {0.92f, 0.92f, 0.92f});
    if (type <= 2 || !bridged) {
        const LocalPoint door = S - H * (t.nose_to_gear - t.door_station);
        put(airmodels::StairsTruck, door + left * (side + 2.8f), right, {0.9f, 0.9f, 0.88f});
        put(airmodels::StairsTruck, door + right * (side + 2.8f), left, {0.9f, 0.9f, 0.88f});
    }
    put(airmodels::Cone, S + H * 1.5f, H, {1, 1, 1});
    put(airmodels::Cone, ref + left * (t.span * 0.5f + 1), H, {1, 1, 1});
    put(airmodels::Cone, ref + right * (t.span * 0.5f + 1), H, {1, 1, 1});
}

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }

// A moving aircraft's lamps: navigation lights, beacons, strobes in the take-off and landing
// states, landing lights below 900 m and a taxi light while it taxis along. Each aircraft's
// beacon and strobes have a phase of their own so the traffic does not flash together.
void aircraft_lights(const traffic::TrafficAircraft& a, std::size_t index, V3 rel, const Axes& axes,
                     std::vector<airfield::Light>& lights) {
    const traffic::TrafficType t = traffic::traffic_type(a.size_class);
    const V3 X{axes[0][0], axes[0][1], axes[0][2]}, Y{axes[1][0], axes[1][1], axes[1][2]}, Z{axes[2][0], axes[2][1], axes[2][2]};
    auto at = [&](float x, float y, float z) { return rel + X * x + Y * y + Z * z; };
    auto push = [&](V3 p, float inten, std::uint32_t colour, V3 dir, float spread, std::array<std::uint8_t, 4> fx) {
        if (lights.size() >= max_traffic_lights) return;
        lights.push_back({f3(p), inten, f3(dir), spread,
                          {static_cast<std::uint8_t>(colour & 255), static_cast<std::uint8_t>(colour >> 8 & 255),
                           static_cast<std::uint8_t>(colour >> 16 & 255), 0},
                          fx});
    };
    constexpr std::array<std::uint8_t, 4> steady{0, 0, 255, 1};
    const V3 none{0, 0, 0};
    const std::uint8_t beacon_phase = static_cast<std::uint8_t>((37 * index) % 255);
    const std::uint8_t strobe_phase = static_cast<std::uint8_t>((beacon_phase + 60) % 256);
    push(at(-t.tip_span, t.tip_height, t.tip_setback), 40, rgb(255, 28, 20), none, 0, steady);
    push(at(t.tip_span, t.tip_height, t.tip_setback), 40, rgb(30, 255, 110), none, 0, steady);
    push(at(0, t.fin_height * 0.35f, t.tail_distance), 25, rgb(255, 232, 190), none, 0, steady);
    push(at(0, t.beacon_height + 0.1f, 0), 120, rgb(255, 28, 20), none, 0, {12, beacon_phase, 25, 1});
    push(at(0, t.beacon_height - 2 * t.body_radius - 0.1f, 0), 120, rgb(255, 28, 20), none, 0, {12, beacon_phase, 25, 1});
    if (a.state >= traffic::TakeOff && a.state <= traffic::Rollout) {
        push(at(-t.tip_span, t.tip_height, t.tip_setback), 1600, rgb(230, 238, 255), none, 0, {11, strobe_phase, 7, 1});
        push(at(t.tip_span, t.tip_height, t.tip_setback), 1600, rgb(230, 238, 255), none, 0, {11, strobe_phase, 7, 1});
    }
    // The landing lights in the wing roots and the taxi light on the nose gear shine ahead.
    const float root = t.body_radius + 0.35f * (t.tip_span - t.body_radius), lamp_y = t.axis_height - 0.5f * t.body_radius;
    if (a.height < 900) {
        push(at(-root, lamp_y, -0.1f * t.nose_to_gear), 6000, rgb(255, 232, 190), -Z, 0.86f, steady);
        push(at(root, lamp_y, -0.1f * t.nose_to_gear), 6000, rgb(255, 232, 190), -Z, 0.86f, steady);
    }
    if ((a.state == traffic::TaxiOut || a.state == traffic::TaxiIn || a.state == traffic::LineUp) && a.movement > 0.5f)
        push(at(0, lamp_y * 0.6f, -0.7f * t.nose_to_gear), 2500, rgb(255, 232, 190), -Z, 0.86f, steady);
}

}  // namespace

float traffic_density(double utc_hours, double lon_deg) {
    double h = std::fmod(utc_hours + lon_deg / 15.0, 24.0);
    if (h < 0) h += 24.0;
    auto g = [h](double mu, double sigma) { return std::exp(-((h - mu) / sigma) * ((h - mu) / sigma)); };
    const double d = 1.2 * std::min(0.9 * (g(8.3, 2.2) + g(17.5, 2.8) + 0.7 * g(13, 3)) + 0.1, 1.0);
    return static_cast<float>(std::clamp(d, 0.25, 1.0));
}

traffic::Parking park_layout(const airports::AirportLayout& l) {
    std::vector<traffic::ParkStand> stands;
    stands.reserve(l.stands.size());
    for (const airports::Stand& st : l.stands) stands.push_back({st.at_gate, st.size_class});
    std::vector<traffic::ParkRunway> runways;
    for (const airports::LayoutRunway& r : l.runways) runways.push_back({r.length, r.paved});
    airports::Airport none;
    const airports::Airport* a = airports::get(airports::db(), l.airport);
    return traffic::park_aircraft(stands, runways, a ? *a : none, l.airport);
}

std::vector<traffic::TrafficRunway> traffic_runways(const airports::AirportLayout& l) {
    std::vector<traffic::TrafficRunway> out;
    for (const airports::LayoutRunway& r : l.runways)
        out.push_back({r.end_a.x, r.end_a.y, r.end_b.x, r.end_b.y, r.width > 0 ? r.width : 45.0f});
    return out;
}

void push_airfield_instances(const world::AirfieldEntry& e, const InstanceView& v, std::vector<ObjectInstance>& out) {
    if (!e.layout) return;
    const airports::AirportLayout& l = *e.layout;
    const double field = length(l.origin - v.camera);
    if (!(field < traffic_range)) return;
    const V3 anchor_rel = l.anchor - v.camera;

    if (e.mesh) {
        // Placed objects: their axes are stored Earth-centred, scaled.
        for (const airfield::AirfieldObject& o : e.mesh->objects) {
            const V3 rel = anchor_rel + V3{o.pos[0], o.pos[1], o.pos[2]};
            if (!(length(rel) < objects_range) || outside_view(v, rel)) continue;
            out.push_back(instance_of(o.model, rel, {o.x_axis, o.y_axis, o.z_axis}, {1, 1, 1}));
        }
        // Windsocks stream downwind, drooping in a light wind and fluttering out of step.
        const double flutter = std::min(v.wind_kt / 10.0, 1.5);
        const double droop = (1.0 - std::clamp(v.wind_kt / 15.0, 0.0, 1.0)) * 1.25;
        const V3 down = heading_vector(l, v.wind_from_deg + 180.0);
        for (std::size_t i = 0; i < e.mesh->windsocks.size(); ++i) {
            const auto& w = e.mesh->windsocks[i];
            const V3 rel = anchor_rel + V3{w[0], w[1], w[2]};
            if (!(length(rel) < windsock_range)) continue;
            const double tilt = droop + std::sin((static_cast<double>(i) * 0.4 + 2.3) * v.sim_seconds) * 0.05 * flutter;
            const V3 f = down * std::cos(tilt) - l.up * std::sin(tilt);  // the sock's -z
            const V3 x = normalize(cross(f, l.up)), z = -f, y = cross(z, x);
            out.push_back(instance_of(airmodels::WindsockSock, rel, {f3(x), f3(y), f3(z)}, {1, 1, 1}));
        }
    }
    if (!e.traffic) return;
    const traffic::AirfieldTraffic& t = *e.traffic;

    // Parked aircraft: the reference point sits the nose-to-gear distance behind the stand point.
    if (field < parked_field_range)
        for (const traffic::ParkedAircraft& p : t.parking.parked) {
            if (p.size_class >= traffic::class_count || p.stand >= l.stands.size()) continue;
            const airports::Stand& st = l.stands[p.stand];
            const float back = traffic::AIRCRAFT_CLASSES[p.size_class].v[traffic::NoseToRef];
            const float x = st.position.x - st.heading.x * back, y = st.position.y - st.heading.y * back;
            const V3 pos = airports::local_to_ecef(l, x, y, airports::layout_height_at(l, x, y));
            if (!(length(pos - v.camera) < parked_range)) continue;
            const V3 f = l.east * st.heading.x + l.north * st.heading.y;
            traffic::push_aircraft_instances(v.camera, out, p.size_class, p.variant % traffic::BODY_PAINTS.size(),
                                             p.livery % traffic::TRIM_PAINTS.size(), pos, facing(l, f), true);
            if (length(pos - v.camera) < equipment_range) {
                const bool bridged = e.mesh && p.stand < e.mesh->stand_bridges.size() && e.mesh->stand_bridges[p.stand];
                push_ground_equipment(l, v.camera, p.stand, p.size_class, st.position, st.heading, bridged, out);
            }
        }

    // Moving aircraft: on the layout's ground, or above it in the air.
    for (const traffic::TrafficAircraft& a : t.moving) {
        if (a.size_class >= traffic::class_count) continue;
        const float ground = airports::layout_height_at(l, a.x, a.y);
        const bool air = a.height > 0 || a.state == traffic::Climb || a.state == traffic::Approach;
        const V3 pos = airports::local_to_ecef(l, a.x, a.y, ground + (air ? a.height : 0.0f));
        if (!(length(pos - v.camera) < moving_range)) continue;
        const V3 f = heading_vector(l, a.heading);
        const Axes axes = facing(l, f);
        traffic::push_aircraft_instances(v.camera, out, a.size_class, a.body_paint % traffic::BODY_PAINTS.size(),
                                         a.trim_paint % traffic::TRIM_PAINTS.size(), pos, axes, a.gear);
        if (a.size_class >= 2 && a.state == traffic::PushBack && length(pos - v.camera) < pushback_range) {
            const float hx = static_cast<float>(std::sin(a.heading * deg)), hy = static_cast<float>(std::cos(a.heading * deg));
            const float px = a.x + hx * 4.5f, py = a.y + hy * 4.5f;
            const V3 tug = airports::local_to_ecef(l, px, py, airports::layout_height_at(l, px, py));
            out.push_back(instance_of(airmodels::PushbackTractor, tug - v.camera, axes, {1, 1, 1}));
        }
    }
}

void push_traffic_lights(const world::AirfieldEntry& e, V3 camera, std::vector<airfield::Light>& lights) {
    if (!e.layout || !e.traffic) return;
    const airports::AirportLayout& l = *e.layout;
    if (!(length(l.origin - camera) < traffic_range)) return;
    const auto& moving = e.traffic->moving;
    for (std::size_t index = 0; index < moving.size() && lights.size() < max_traffic_lights; ++index) {
        const traffic::TrafficAircraft& a = moving[index];
        if (a.size_class >= traffic::class_count) continue;
        // Where push_airfield_instances draws it.
        const float ground = airports::layout_height_at(l, a.x, a.y);
        const bool air = a.height > 0 || a.state == traffic::Climb || a.state == traffic::Approach;
        const V3 pos = airports::local_to_ecef(l, a.x, a.y, ground + (air ? a.height : 0.0f));
        if (!(length(pos - camera) < moving_range)) continue;
        aircraft_lights(a, index, pos - camera, facing(l, heading_vector(l, a.heading)), lights);
    }
}

void push_airfield_traffic_lights(const world::World& w, V3 camera, std::vector<airfield::Light>& lights) {
    for (const auto& [index, slot] : w.airfields)
        if (slot.state == world::SlotState::Ready && slot.entry) push_traffic_lights(*slot.entry, camera, lights);
}

void airport_traffic_frame(AppState& s) {
    s.frame_instances.clear();  // what the last frame's hand-off did not take
    if (!s.world) return;
    const render::CameraView cam = frame_camera(s);
    const V3 camera{cam.position[0], cam.position[1], cam.position[2]};
    const bool aircraft = s.flying && !s.crashed && s.flight.aircraft;
    const V3 focus = s.flying && s.flight.aircraft ? s.flight.aircraft->position : camera;
    const double lon = std::atan2(focus.y, focus.x) / deg;
    const float wind_kt = static_cast<float>(s.weather.wind_speed * 1.94384);
    traffic::TrafficInput in;
    in.dt = static_cast<float>(s.sim_dt);
    in.wind_from_deg = static_cast<float>(s.weather.wind_from);
    in.wind_kt = wind_kt;
    in.density = traffic_density(s.time_of_day, lon);

    const InstanceView view{camera, s.sim_seconds, in.wind_from_deg, wind_kt, s.world->frustum};
    for (auto& [index, slot] : s.world->airfields) {
        if (slot.state != world::SlotState::Ready || !slot.entry || !slot.entry->layout) continue;
        world::AirfieldEntry& e = *slot.entry;
        const airports::AirportLayout& l = *e.layout;
        if (!e.traffic) {
            e.traffic.emplace();
            e.traffic->parking = park_layout(l);
        }
        if (in.dt > 0 && length(l.origin - focus) < traffic_range) {
            in.own.reset();
            if (aircraft) {
                const V3 p = s.flight.aircraft->position;
                const airports::LocalPoint lp = airports::to_local(l, p);
                const float ground = airports::layout_height_at(l, lp.x, lp.y);
                in.own = traffic::TrafficInput::Own{lp.x, lp.y, static_cast<float>(length(p) - sphere_radius - ground)};
            }
            traffic::update(*e.traffic, traffic_runways(l), in, &l);
        }
        push_airfield_instances(e, view, s.frame_instances);
    }
}

}  // namespace vz::main
