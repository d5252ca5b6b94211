#include "main/frame/crash_frame.h"

#include <algorithm>
#include <cmath>

#include "audio/shared.h"
#include "core/geo.h"
#include "core/log.h"
#include "crash/crash.h"
#include "crash/departing.h"
#include "main/scene/aircraft_draw.h"
#include "main/frame/destruct_frame.h"
#include "main/app.h"
#include "main/frame/fire_frame.h"
#include "main/frame/particle_frame.h"
#include "plane/plane.h"
#include "render/render.h"
#include "world/world.h"

namespace vz::main {

namespace {
constexpr double part_draw_range = 3000;

airframe::Mat4 translate(V3 t) {
    airframe::Mat4 m = airframe::mat_identity();
    m[12] = static_cast<float>(t.x), m[13] = static_cast<float>(t.y), m[14] = static_cast<float>(t.z);
    return m;
}
airframe::Mat4 rotation(plane::Quat q, double scale = 1) {
    const V3 x = plane::rotate(q, {scale, 0, 0}), y = plane::rotate(q, {0, scale, 0}), z = plane::rotate(q, {0, 0, scale});
    return {static_cast<float>(x.x), static_cast<float>(x.y), static_cast<float>(x.z), 0,
            static_cast<float>(y.x), static_cast<float>(y.y), static_cast<float>(y.z), 0,
            static_cast<float>(z.x), static_cast<float>(z.y), static_cast<float>(z.z), 0,
            0, 0, 0, 1};
}
// A piece's placement: its pivot moved to `pos` (relative to the camera) and turned by `q`.
airframe::Mat4 placement(V3 rel, plane::Quat q, double scale, airframe::Vec3 pivot) {
    return airframe::mat_mul(airframe::mat_mul(translate(rel), rotation(q, scale)), translate(V3{-pivot.x, -pivot.y, -pivot.z}));
}

// The model's merged mesh of each damage zone, as the crash reads it: its box centre and size.
std::vector<crash::CrashMesh> zone_meshes(const airframe::AircraftModel& model) {
    std::vector<crash::CrashMesh> out;
    const auto zones = airframe::zone_meshes_of(model.parts);
    for (std::size_t z = 0; z < zones.size(); ++z) {
        const auto& v = zones[z].vertices;
        crash::CrashMesh m;
        m.vertices = v;
        m.group = z;
        if (!v.empty()) {
            airframe::Vec3 lo = v[0].pos, hi = v[0].pos;
            for (const auto& q : v)
                for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], q.pos[i]), hi[i] = std::max(hi[i], q.pos[i]);
            m.reference = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
            m.size = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z}) / 2;
        }
        out.push_back(m);
    }
    return out;
}

}  // namespace

void put_tears(render::ObjDraw& d, const std::array<damage::TearPlane, 2>& tears, float raggedness) {
    for (int i = 0; i < 2; ++i) {
        const damage::TearPlane& t = tears[i];
        d.tear[i] = {t.normal[0], t.normal[1], t.normal[2], t.offset};
        d.dmg[i] = t.mode;
    }
    d.dmg[3] = raggedness;
    if (tears[0].mode != 0 || tears[1].mode != 0) d.cut = 1;
}

CrashState& crash_state(AppState& s) { return *s.crash_record; }
const CrashState& crash_state(const AppState& s) { return *s.crash_record; }

void take_breaks(AppState& s) {
    FlightState& f = s.flight;
    CrashState& cs = crash_state(s);
    if (!f.aircraft || f.aircraft->detached_parts.empty()) return;
    plane::AircraftState& a = *f.aircraft;
    std::vector<damage::BreakEvent> events;
    for (const plane::DetachedPart& p : a.detached_parts) events.push_back(damage::break_event(p));
    a.detached_parts.clear();
    if (!f.model || !a.spec) return;
    damage::BreakSource src;
    src.spec = a.spec;
    src.model = f.model.get();
    const auto& drawn = s.render_frame.aircraft;
    if (drawn && drawn->model == f.model) src.cut_parts = &drawn->cut;
    // The parts leave in the pose they had: a flap lowered, a gear leg down.
    const std::vector<airframe::Mat4> poses = airframe::part_poses(pose_inputs(a, *a.spec), f.model->parts);
    src.poses = poses;
    src.previous = &a.damage_prev;
    src.position = plane::model_origin(a);  // where the parts' body frame stands
    src.velocity = a.velocity;
    src.attitude = a.attitude;
    const std::size_t before = cs.departing_parts.size();
    damage::create_parts(events, src, cs.rng, cs.departing_parts, effects_state(s).fresh);
    const std::size_t now = cs.departing_parts.size();
    if (now != before)
        log::get("verozeraz::damage")->info("{} parts broke off ({} in flight)", now > before ? now - before : 0, now);
}

TileId struck_building_tile(const plane::CrashReport& r) {
    return TileId{static_cast<std::uint8_t>(r.building[2]), static_cast<std::uint32_t>(r.building[0]),
                  static_cast<std::uint32_t>(r.building[1])};
}

ImpactFrame impact_frame(const AppState& s, const aircraft::Spec& spec, const plane::CrashReport& r) {
    const geo::LatLonH at = geo::lat_lon_h(r.position);
    ImpactFrame out;
    out.lat = at.lat;
    out.lon = at.lon;
    out.height = r.height;  // the surface struck
    // A large aircraft may go down through the building it flew into, when the building is
    // light against the aircraft's mass; it then strikes the ground under it.
    if ((r.surface & 1) != 0 && std::max(spec.semispan / 5.5, 1.0) > 2 && s.world) {
        if (const auto heights = world::building_heights(*s.world, struck_building_tile(r), r.building_index)) {
            const auto [base, top, footprint] = *heights;
            const double m = spec.reference_mass;
            const double share = m / (m + std::max(top - base, 3.0) * std::max(static_cast<double>(footprint), 25.0) * 120 * 0.3);
            if (share > 0.55) {
                out.break_through = static_cast<float>(share);
                const auto ground = s.flight.world ? plane::ground_at(*s.flight.world, at.lat, at.lon) : std::nullopt;
                out.height = ground ? ground->height : base;
            }
        }
    }
    out.point = geo::ecef(out.lat, out.lon, out.height);
    return out;
}

void start_crash_site(AppState& s) {
    FlightState& f = s.flight;
    CrashState& cs = crash_state(s);
    if (!f.aircraft || !f.crash || !f.spec) return;
    const plane::AircraftState& a = *f.aircraft;
    const plane::CrashReport& r = *f.crash;
    // No particle of the flight outlives the crash.
    if (s.renderer) render::clear_particles(*s.renderer);
    std::vector<crash::CrashMesh> meshes;
    if (f.model) meshes = zone_meshes(*f.model);
    const ImpactFrame at = impact_frame(s, *f.spec, r);
    crash::CrashStart in;
    in.spec = f.spec;
    in.velocity = r.velocity;
    in.lat = at.lat;
    in.lon = at.lon;
    in.height = at.height;
    in.break_through = at.break_through;
    in.water = r.water;
    in.seed = s.frame_counter ^ cs.rng;
    in.position = plane::model_origin(a);  // where the zone meshes' body frame stands
    in.attitude = a.attitude;
    in.angular_velocity = plane::rotate(a.attitude, a.body_rates);
    in.damage = &a.damage;
    in.meshes = meshes;
    in.wind = a.wind;
    cs.site.reset();
    cs.site = crash::start_crash(in, *f.world);
    if (s.renderer) render::reset_fire_stats(*s.renderer);  // the last crash's totals say nothing of this one
    const crash::Crash& c = *cs.site;
    // The site's particles are made near it: the effects anchor moves there.
    EffectsState& e = effects_state(s);
    if (e.anchor_set) e.shift = e.shift + (e.anchor - c.site);
    e.anchor = c.site;
    e.anchor_set = true;
    // On land the impact digs a crater into the ground the scenery shows (the eight newest kept).
    if (!c.on_water && s.world) {
        auto& craters = s.world->craters;
        if (craters.size() >= 8) craters.erase(craters.begin());
        craters.push_back({c.site, crash::crater_radius(c)});
    }
    crash_impact_effects(s, c, r);
    const auto sections = std::count_if(c.pieces.begin(), c.pieces.end(), [](const crash::CrashPiece& p) { return p.tag == 1; });
    const auto boxes = std::count_if(c.pieces.begin(), c.pieces.end(), [](const crash::CrashPiece& p) { return p.boxed; });
    log::get("verozeraz::crash")
        ->info("crash site: {} wreck pieces ({} sections, {} as boxes, {} chunks), {} blast(s) due, {} at {:.0f} m/s",
               c.pieces.size(), sections, boxes, c.pieces.size() - static_cast<std::size_t>(sections), c.pending_blasts.size(),
               c.on_water ? "in water" : "on land", length(r.velocity));
}

void crash_frame(AppState& s) {
    FlightState& f = s.flight;
    CrashState& cs = crash_state(s);
    // A crash site holds the effects anchor for 90 s; after that it ends as soon as the
    // aircraft is far enough away for the anchor to follow it.
    EffectsState& e = effects_state(s);
    if (cs.site && cs.site->clock > 90 && f.aircraft && e.anchor_set && length(f.aircraft->position - e.anchor) > 800)
        cs.site.reset();
    e.held = cs.site && cs.site->clock <= 90;
    const double dt = s.effects_dt;
    if (!(dt > 0)) return;
    damage::step_parts(cs.departing_parts, dt, *f.world);
    if (!cs.site) return;
    crash::Crash& c = *cs.site;
    fire_soot_exit(s, c);
    const bool moving = std::any_of(c.pieces.begin(), c.pieces.end(), [](const crash::CrashPiece& p) { return !(p.resting || p.sunk || p.afloat); });
    const auto due = std::count_if(c.pending_blasts.begin(), c.pending_blasts.end(),
                                   [&](const crash::PendingBlast& b) { return b.due <= c.clock + dt; });
    const std::size_t particles = effects_state(s).fresh.size();
    crash::emit_particles(c, dt, *f.world, effects_state(s).fresh);
    if (due > 0)
        log::get("verozeraz::crash")
            ->info("crash site: {} blast(s) at {:.2f} s, {} particles thrown", due, c.clock, effects_state(s).fresh.size() - particles);
    const bool still = std::none_of(c.pieces.begin(), c.pieces.end(), [](const crash::CrashPiece& p) { return !(p.resting || p.sunk || p.afloat); });
    if (moving && still) log::get("verozeraz::crash")->info("crash site: every wreck piece at rest after {:.1f} s", c.clock);
    replay_crash_hits(s, c);
    const double d = crash_site_distance(s).value_or(0);
    const double k = 1 / (1 + (d / 250) * (d / 250));
    for (float v : c.blast_sounds) push_sound(s, audio::EventKind::Boom, {static_cast<float>(v * (0.65 * k + 0.35))});
    for (float v : c.splash_sounds) push_sound(s, audio::EventKind::Splash, {static_cast<float>(v * (0.65 * k + 0.35))});
    c.blast_sounds.clear();
    c.splash_sounds.clear();
}

std::optional<double> crash_site_distance(const AppState& s) {
    const auto& site = crash_state(s).site;
    if (!site) return std::nullopt;
    const auto& cam = s.render_frame.flight_camera;
    return cam ? length(V3{cam->position[0], cam->position[1], cam->position[2]} - site->site) : 0.0;
}

void crash_globals(const AppState& s, const render::CameraView& cam, render::Globals& g) {
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    if (s.world) {
        g.crater = {};
        for (std::size_t i = 0; i < s.world->craters.size() && i < g.crater.size(); ++i) {
            const V3 r = s.world->craters[i].centre - eye;
            g.crater[i] = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z), s.world->craters[i].radius};
        }
    }
    if (!crash_state(s).site) return;
    const crash::Crash& c = *crash_state(s).site;
    const V3 site = c.site - V3{cam.position[0], cam.position[1], cam.position[2]};
    auto at = [&](const crash::F3& p, float w) {
        const V3 r = site + V3{p[0], p[1], p[2]};
        return render::Vec4{static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z), w};
    };
    g.scorch = {};
    for (std::size_t i = 0; i < c.scorches.size() && i < g.scorch.size(); ++i) g.scorch[i] = at(c.scorches[i].pos, c.scorches[i].radius);
    g.foam = {};
    for (std::size_t i = 0; i < c.foam.size() && 2 * i + 1 < g.foam.size(); ++i) {
        const crash::FoamSpot& f = c.foam[i];
        g.foam[2 * i] = at(f.pos, f.radius);
        g.foam[2 * i + 1] = {f.strength, static_cast<float>(c.clock - f.start), f.seed, 0};
    }
}

void crash_draws(const AppState& s, const render::CameraView& cam, std::vector<render::ObjDraw>& draws,
                 std::vector<ObjectInstance>& instances) {
    const auto& drawn = s.render_frame.aircraft;
    if (!s.flying || !drawn || !drawn->model) return;
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    const float kind = static_cast<float>(drawn->spec ? drawn->spec->id : 0);
    auto room = [&] { return draws.size() < render::max_obj_draws; };
    for (const damage::DepartingPart& p : crash_state(s).departing_parts) {
        if (!room()) break;
        if (p.mesh >= drawn->part_slots.size() || length(p.pos - eye) > part_draw_range) continue;
        render::ObjDraw d;
        d.model = airframe::mat_mul(placement(p.pos - eye, p.rotation, 1, p.pivot), p.matrix);
        d.glow = {0, p.shader_kind, 0, 0};
        d.slot = drawn->part_slots[p.mesh];
        d.shadow_mask = 0b0011;
        if (p.cut) put_tears(d, p.tears, p.raggedness), d.cut = 1;
        d.dmg[2] = p.scuff;
        draws.push_back(d);
    }
    if (!crash_state(s).site) return;
    const crash::Crash& c = *crash_state(s).site;
    for (const crash::CrashPiece& p : c.pieces) {
        if (p.sunk) continue;
        if (p.tag == 1) {
            const std::uint64_t mesh = p.source[1];
            if (mesh >= drawn->extra_slots.size() || !room()) continue;
            render::ObjDraw d;
            d.model = placement(p.pos - eye, p.rot, p.draw_scale, {p.pivot[0], p.pivot[1], p.pivot[2]});
            d.glow = {0, kind, 0, 0};
            d.slot = drawn->extra_slots[mesh];
            d.shadow_mask = 0b0011;
            put_tears(d, p.tears, p.raggedness);
            d.cut = 1;
            // Charring: how long it has burnt, darker while it still burns.
            d.dmg[2] = 0.4f;  // scraped in the crash
            d.dmg2 = {0, 0, std::min(p.burn + (p.fuel > 0 ? 0.25f : 0.0f), 1.0f), 0};
            draws.push_back(d);
        } else {
            // The two chunk shapes are the lumpy spheres of the object set.
            ObjectInstance o;
            o.kind = 9 + static_cast<std::uint32_t>(p.source[0] % 2);
            const double r = p.radius * p.draw_scale;
            const V3 x = plane::rotate(p.rot, {r, 0, 0}), y = plane::rotate(p.rot, {0, r, 0}), z = plane::rotate(p.rot, {0, 0, r});
            const V3 rel = p.pos - eye;
            o.rows = {{{static_cast<float>(x.x), static_cast<float>(y.x), static_cast<float>(z.x), static_cast<float>(rel.x)},
                       {static_cast<float>(x.y), static_cast<float>(y.y), static_cast<float>(z.y), static_cast<float>(rel.y)},
                       {static_cast<float>(x.z), static_cast<float>(y.z), static_cast<float>(z.z), static_cast<float>(rel.z)}}};
            const float shade = 0.35f * (1 - 0.8f * p.burn);
            o.tint = {shade, shade * 0.95f, shade * 0.9f, 1};
            instances.push_back(o);
        }
    }
}

}  // namespace vz::main
