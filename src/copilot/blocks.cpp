/*
 * Builds the JSON report of the aircraft's state from plain input records, and finds the ground
 * height under a point. aircraft_state resolves position, velocity and attitude against the local
 * up, east and north directions, then adds the configuration and engine blocks. ground_height_at
 * is a separate step: the report reads a ground result already in its inputs and does not query
 * the sources itself. Floating-point values pass through num, so a non-finite result shows up as
 * null. Nothing is kept between calls.
 */
#include "copilot/blocks.h"

#include <algorithm>
#include <cmath>

namespace vz::copilot {

using nlohmann::json;

namespace {

constexpr double rad_to_deg = 57.29577951308232;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }
Vec3 scale(const Vec3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 to_array(V3 v) { return {v.x, v.y, v.z}; }

// Rotates v by a unit quaternion stored x, y, z, w, as v + w·t + u × t with t = 2(u × v), which
// avoids building a matrix. A quarter turn about Z, {0, 0, 0.7071, 0.7071}, takes {1, 0, 0} to {0,
// 1, 0}. A quaternion that is not of unit length would also distort the vector.
Vec3 rotate(const Quat& q, const Vec3& v) {
    Vec3 u{q[0], q[1], q[2]};
    Vec3 t = scale(cross(u, v), 2.0);
    Vec3 c = cross(u, t);
    return {v[0] + q[3] * t[0] + c[0], v[1] + q[3] * t[1] + c[1], v[2] + q[3] * t[2] + c[2]};
}

// fmod keeps the sign of its input, so negative angles need the extra turn: -90 gives 270, and 450
// gives 90.
double wrap360(double deg) {
    double h = std::fmod(deg, 360.0);
    return h < 0 ? h + 360.0 : h;
}

}  // namespace

// JSON has no NaN or infinity, so such values become an explicit null, which a reader can tell
// from a real zero.
json num(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

json configuration_block(const ConfigInputs& c) {
    // The last detent is taken as full deflection, so the angle below is the flap fraction times
    // it: 0.5 with a last detent of 30 gives 15. An aircraft without detents reports 0.
    double full = c.flap_detents_deg.empty() ? 0.0 : c.flap_detents_deg.back();
    // The small margins at both ends absorb a position that stops just short of 0 or 1; anything
    // between reads as transit.
    const char* gear = c.gear_position >= 0.999 ? "down" : c.gear_position <= 0.001 ? "up" : "transit";
    json o = json::object();
    o["throttle"] = num(c.throttle);
    o["flaps_notch"] = c.flap_notch;
    o["flaps_fraction"] = num(c.flap_position);
    o["flaps_deg"] = num(c.flap_detents_deg.empty() ? 0.0 : c.flap_position * full);
    o["slats"] = num(c.slat_position);
    o["gear"] = gear;
    o["gear_handle_down"] = c.gear_handle_down;
    o["speedbrake"] = num(c.speedbrake);
    o["spoilers"] = num(c.spoilers);
    o["parking_brake"] = c.parking_brake;
    o["mixture"] = num(c.mixture);
    o["trim_deg"] = num(c.pitch_trim_rad * rad_to_deg);
    o["reverser"] = num(c.reverser);
    o["chute_spent"] = c.chute_spent;
    return o;
}

json engine_block(const EngineInputs& e) {
    // The index is clamped to 1, so a later stage number reads the second entry. The reference is
    // bound for aircraft that are not rockets too, so the stage table must be filled for them as
    // well.
    const RocketStage& stage = e.stages[std::min<std::uint32_t>(e.stage, 1)];
    json o = json::object();
    o["running"] = e.running;
    o["ignition"] = e.ignition;
    o["mixture"] = num(e.mixture);
    o["starter_on"] = e.starter;
    o["power_pct"] = num(e.power * 100.0);
    // Radians per second to turns per minute: 100 rad/s gives about 955.
    o["rpm"] = num(e.shaft_speed * 60.0 / 6.283185307179586);
    o["n1_pct"] = num(e.n1 * 100.0);
    o["thrust_n"] = num(e.rocket ? e.power * stage.thrust_n : 0.0);
    o["burner"] = num(e.afterburner);
    o["fuel_kg"] = num(e.fuel_kg);
    o["fuel_capacity_kg"] = num(e.fuel_capacity_kg);
    // A rocket is measured against its current stage's tank, other aircraft against their total
    // capacity. The other aircraft are guarded against a zero capacity; for a rocket the division
    // is not finite then and num reports null.
    double fraction = e.rocket ? e.fuel_kg / stage.fuel_capacity_kg
                               : (e.fuel_capacity_kg > 0 ? e.fuel_kg / e.fuel_capacity_kg : 0.0);
    o["fuel_fraction"] = num(fraction);
    o["fuel_flow_kg_per_h"] = num(e.fuel_flow_kg_s * 3600.0);
    // With next to no flow the quotient would be huge or undefined, so null stands for no
    // estimate. 100 kg at 0.02 kg/s gives 5000 s, or about 83 minutes.
    o["endurance_min"] = e.fuel_flow_kg_s > 1e-6 ? num(e.fuel_kg / e.fuel_flow_kg_s / 60.0) : json(nullptr);
    o["payload_kg"] = num(e.payload_kg);
    // The reference mass counts as holding half the fuel capacity and the reference payload, so
    // both are taken out before the actual loads go in. Reference 1000, capacity 200, fuel 150,
    // payload 180 and reference payload 160 give 1000 + 150 - 100 + 180 - 160 = 1070.
    o["mass_kg"] = num(e.rocket ? e.rocket_stack_mass_kg
                                : e.reference_mass_kg + e.fuel_kg - 0.5 * e.fuel_capacity_kg + e.payload_kg -
                                      e.reference_payload_kg);
    if (e.rocket) {
        json r = json::object();
        r["stage"] = e.stage;
        // Handled apart because size() - 1 below would wrap around on an empty list.
        if (stage.groups.empty()) {
            r["engine_group"] = nullptr;
            r["group_engines_lit"] = 0;
        } else {
            std::size_t last = stage.groups.size() - 1;
            // While the staging timer runs the last group is reported whatever the group index
            // says; otherwise the index is clamped to the list.
            std::size_t g = e.staging_timer > 0 ? last : std::min<std::size_t>(e.engine_group, last);
            r["engine_group"] = stage.groups[g].name;
            r["group_engines_lit"] = stage.groups[g].engines_lit;
        }
        r["stage_engines_total"] = stage.engine_total;
        r["autoland"] = e.autoland_armed;
        o["rocket"] = std::move(r);
    }
    return o;
}

Horizon horizon_at(const Vec3& p) {
    // The Earth's centre has no horizon of its own: it gets the north pole's.
    geo::LocalFrame f = geo::local_frame(length(p) > 0 ? V3{p[0], p[1], p[2]} : V3{0, 0, 1});
    return {to_array(f.up), to_array(f.east), to_array(f.north)};
}

Geo geo_of(const Vec3& p) {
    geo::LatLonH g = geo::lat_lon_h({p[0], p[1], p[2]});
    return {g.lat * rad_to_deg, g.lon * rad_to_deg, g.h};
}

// Body axes are -Z forward, +X right and +Y up. Heading grows clockwise from north, so a nose
// pointing west gives -90, wrapped to 270. Pitch is positive nose up, and roll is positive with
// the right side down.
LocalAttitude local_attitude(const Vec3& position, const Quat& attitude) {
    Horizon hz = horizon_at(position);
    Vec3 f = rotate(attitude, {0, 0, -1});
    Vec3 r = rotate(attitude, {1, 0, 0});
    Vec3 b = rotate(attitude, {0, 1, 0});
    LocalAttitude a;
    a.heading_deg = wrap360(std::atan2(dot(f, hz.east), dot(f, hz.north)) * rad_to_deg);
    double s = dot(f, hz.up);
    // Rounding can push the dot product slightly past 1, where asin would return NaN and the pitch
    // would be lost.
    s = s < -1.0 ? -1.0 : std::min(s, 1.0);
    a.pitch_deg = std::asin(s) * rad_to_deg;
    a.roll_deg = std::atan2(-dot(r, hz.up), dot(b, hz.up)) * rad_to_deg;
    return a;
}

// Tries the sources in order of precedence: a nearby airfield, then photoreal height checked
// against the terrain, then terrain alone. Any source may be unset; with no answer the result is
// marked unknown.
GroundHeight ground_height_at(const GroundSources& src, double lat, double lon) {
    Vec3 p = to_array(geo::ecef(lat, lon));
    if (src.nearest_airfield) {
        if (auto field = src.nearest_airfield(p, 6000.0)) {
            if (field->bounding_radius_m + 500.0 >= length(sub(p, field->origin))) {
                // The levelled airfield ground wins over every other source.
                Horizon hz = horizon_at(field->origin);
                // Stretches p along its own radius onto the plane that lies one Earth radius out
                // along the field's up axis, so that east and north offsets can be read off it.
                // The lower bound of 1 keeps the divisor positive.
                double k = earth_radius_m / std::max(dot(hz.up, p), 1.0);
                Vec3 d = sub(scale(p, k), field->origin);
                double x = dot(hz.east, d), y = dot(hz.north, d);
                return {true, field->height_at ? field->height_at(x, y) : 0.0, Surface::Land};
            }
        }
    }
    std::optional<GroundSources::Terrain> t;
    // Fetched before the photoreal query because its height is passed along there and its water
    // flag decides the surface below.
    if (src.terrain) t = src.terrain(lat, lon);
    auto from_terrain = [&]() -> GroundHeight {
        if (!t) return {false, 0.0, Surface::None};
        return {true, t->height_m, t->water ? Surface::Water : Surface::Land};
    };
    if (!src.photoreal || !src.photoreal_height) return from_terrain();
    if (!t) {
        auto h = src.photoreal_height(lat, lon, std::nullopt);
        if (!h) return {false, 0.0, Surface::None};
        return {true, *h, Surface::Land};
    }
    auto h = src.photoreal_height(lat, lon, t->height_m);
    if (!h) return from_terrain();
    // Over water, a photoreal height less than 1.5 m above the terrain's still counts as water, at
    // the higher of the two. With water at 0, heights of -3 and 1.2 give water at 0 and 1.2, while
    // 2.0 counts as land at 2.0.
    if (t->water && *h < t->height_m + 1.5) return {true, std::max(*h, t->height_m), Surface::Water};
    return {true, *h, Surface::Land};
}

json aircraft_state(const AircraftStateInputs& in) {
    Geo g = geo_of(in.position);
    Horizon hz = horizon_at(in.position);
    LocalAttitude att = local_attitude(in.position, in.attitude);
    // Velocity must be in the same Earth-fixed axes as position. Removing its upward part leaves
    // the horizontal vector that ground speed and track are computed from, so a steep climb does
    // not inflate the ground speed.
    double vup = dot(in.velocity, hz.up);
    Vec3 horizontal = sub(in.velocity, scale(hz.up, vup));

    json sim = json::object();
    sim["mode"] = in.flying ? "fly" : "menu";
    sim["in_menu"] = !in.flying;
    sim["airport_loading"] = in.airport_loading;
    sim["paused"] = in.paused;
    sim["crashed"] = in.crashed;
    sim["wrecked"] = in.wrecked;
    sim["frame"] = in.frame;
    sim["fps"] = num(in.fps);
    sim["time_rate"] = num(in.time_rate);

    json pos = json::object();
    pos["latitude_deg"] = num(g.lat_deg);
    pos["longitude_deg"] = num(g.lon_deg);
    pos["altitude_msl_ft"] = num(g.height_m * m_to_ft);
    // Unknown ground gives null for both elevation and height above it, since a 0 would read as
    // sea level or as standing on the ground.
    pos["ground_elevation_ft"] = in.ground.known ? num(in.ground.height_m * m_to_ft) : json(nullptr);
    pos["height_above_ground_ft"] = in.ground.known ? num((g.height_m - in.ground.height_m) * m_to_ft) : json(nullptr);
    pos["surface"] = in.ground.surface == Surface::Land ? "land" : in.ground.surface == Surface::Water ? "water" : "none";

    json attitude = json::object();
    attitude["heading_deg"] = num(att.heading_deg);
    attitude["pitch_deg"] = num(att.pitch_deg);
    attitude["roll_deg"] = num(att.roll_deg);

    json speed = json::object();
    speed["true_airspeed_kt"] = num(in.true_airspeed_mps * mps_to_kt);
    speed["indicated_airspeed_kt"] = num(in.indicated_airspeed_mps * mps_to_kt);
    speed["ground_speed_kt"] = num(length(horizontal) * mps_to_kt);
    speed["vertical_speed_fpm"] = num(vup * m_to_ft * 60.0);
    // Direction of travel over the ground, which differs from the heading when the aircraft drifts
    // sideways.
    speed["track_deg"] = num(wrap360(std::atan2(dot(horizontal, hz.east), dot(horizontal, hz.north)) * rad_to_deg));
    speed["mach"] = num(in.mach);

    json o = json::object();
    o["aircraft"] = in.aircraft;
    o["sim"] = std::move(sim);
    o["position"] = std::move(pos);
    o["attitude"] = std::move(attitude);
    o["speed"] = std::move(speed);
    o["on_ground"] = in.on_ground;
    o["configuration"] = configuration_block(in.configuration);
    o["engine"] = engine_block(in.engine);
    o["radios"] = in.radios;  // null until the application supplies the radios block
    return o;
}

}  // namespace vz::copilot
