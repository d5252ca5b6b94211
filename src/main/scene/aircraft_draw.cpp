#include "main/scene/aircraft_draw.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "airframe/poses.h"
#include "core/log.h"
#include "crash/pose.h"
#include "damage.h"
#include "main/app.h"
#include "main/scene/cockpit_gauges.h"
#include "main/frame/crash_frame.h"
#include "main/frame/world_frame.h"
#include "plane/plane.h"
#include "render/paint.h"
#include "render/render.h"

namespace vz::main {

void refresh_aircraft_meshes(AppState& s) {
    RenderFrameState& rf = s.render_frame;
    const auto& model = s.flight.model;
    if (!s.renderer || !model || !s.flight.spec) return;
    render::poll_aircraft_paint(*s.renderer);
    // A type flown before brings its meshes back from the cache: only a model the renderer has
    // never had is uploaded.
    if (!rf.aircraft || rf.aircraft->model != model) {
        if (rf.aircraft) rf.earlier_aircraft.push_back(std::move(*rf.aircraft));
        rf.aircraft = render::upload_aircraft(*s.flight.spec, model, *s.renderer);
        log::get("verozeraz::render")
            ->info("aircraft {} uploaded: {} parts, {} lights", s.flight.spec->name, rf.aircraft->part_slots.size(),
                   rf.aircraft->lights.size());
    }
    // The zone meshes only a crash site draws come when the first one does.
    if (crash_state(s).site) render::upload_extra_meshes(*rf.aircraft, *s.renderer);
    // A new type brings its paint pictures (or none) for every mesh without its own group.
    if (rf.painted != s.flight.spec) {
        render::set_aircraft_paint(*s.renderer, s.flight.spec->paint ? &*s.flight.spec->paint : nullptr);
        rf.painted = s.flight.spec;
    }
}

float propeller_disc(double engine_speed) {
    double t = std::clamp((engine_speed - 40.0) / 50.0, 0.0, 1.0);
    return static_cast<float>(t * t * (3 - 2 * t));
}

float dry_power(const plane::AircraftState& a, const aircraft::Spec& spec) {
    const auto* j = spec.jet();
    if (j == nullptr || !(j->idle_spool < 1)) return 0;
    const double t = (a.spool - j->idle_spool) / (1 - j->idle_spool);
    return static_cast<float>(t > 0 ? std::min(t, 1.0) : 0.0);  // NaN reads idle
}

RocketPlume rocket_plume(const plane::AircraftState& a, const aircraft::Spec& spec) {
    RocketPlume p;
    if (!spec.is_rocket()) return p;
    if (a.engine_running && a.throttle > 0.02) p.burn = static_cast<float>(std::min(a.throttle, 1.0));
    const auto group = plane::rocket::engine_group(a);
    const double share = group && group->engine_count > 0 ? static_cast<double>(group->engines) / group->engine_count : 0.0;
    p.stage = static_cast<float>((a.staging_timer > 0 ? 2.0 : static_cast<double>(a.stage)) + 0.9 * share);
    const double altitude = std::max(plane::length(a.position) - plane::earth_radius, -500.0);
    const double sigma = std::clamp(plane::standard_atmosphere(altitude).sigma, 0.0, 1.0);
    p.thin = static_cast<float>(1 - std::pow(sigma, 0.25));
    return p;
}

bool part_drawn(std::uint8_t visibility, float control, double drag_device) {
    switch (visibility) {
        case airframe::VIS_SLOW_PROP: return control < 0.99999997f;
        case airframe::VIS_FAST_PROP: return control > 0.0f;  // 2^-150 rounds to zero in f32: any deployment at all
        case airframe::VIS_DRAG_DEVICE: return drag_device >= 0.02;
        default: return true;
    }
}

airframe::PoseInputs pose_inputs(const plane::AircraftState& a, const aircraft::Spec& spec) {
    airframe::PoseInputs in;
    in.roll_cmd = a.roll_cmd;
    in.pitch_cmd = a.pitch_cmd;
    in.yaw_cmd = a.yaw_cmd;
    in.flaps = a.flaps;
    in.flap_notch = a.flap_notch;
    in.flap_detents = spec.flap_detents.size();
    in.slats = a.slats;
    in.drag_device = a.drag_device;
    in.roll_spoilers = spec.cd_spoiler > 0;
    in.gear = a.gear;
    in.gear_down_cmd = a.gear_down_cmd;
    in.gear_compression = a.gear_compression;
    in.wheel_angle = a.wheel_angle;
    in.steer_gain = spec.steer_gain;
    in.steer_fade_speed = spec.steer_fade_speed;
    in.ground_speed = plane::length(a.velocity);
    in.engine_angle = a.engine_angle;
    in.throttle_lever = a.throttle_lever;
    in.trim_alpha = a.trim_alpha;
    in.reverser = a.reverser;
    in.canopy = a.canopy;
    in.age = a.age;
    // The air the surfaces feel: its density and Mach number at the aircraft's height, from
    // the velocity through the air (gusts included, as every other reading takes it).
    in.air_density = plane::standard_atmosphere(plane::altitude_of(a)).density;
    in.air_speed = plane::length(a.velocity - a.wind - a.gust);
    in.mach = plane::mach_number(a);
    in.flutter_eas = spec.flutter_eas;
    in.flutter_mach = spec.flutter_mach;
    in.aileron_health = {a.damage.aileron[0], a.damage.aileron[1]};
    return in;
}

bool part_in_view(const world::Frustum& planes, const render::Mat4& m, const std::array<float, 4>& sphere) {
    const float x = sphere[0], y = sphere[1], z = sphere[2];
    const V3 c{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
               m[2] * x + m[6] * y + m[10] * z + m[14]};
    // The poses turn and move the parts; the largest axis length covers any stretch as well.
    auto axis = [&](int k) { return std::sqrt(m[k] * m[k] + m[k + 1] * m[k + 1] + m[k + 2] * m[k + 2]); };
    const double scale = std::max({axis(0), axis(4), axis(8)});
    // Some room for the anti-aliasing's sub-pixel offset and rounding.
    const double r = sphere[3] * scale * 1.02 + 0.05;
    for (const world::Plane& p : planes)
        if (!(dot(p.normal, c) + p.offset > -r)) return false;
    return true;
}

bool eye_outside(const render::Mat4& m, const std::array<float, 4>& sphere) {
    const float x = sphere[0], y = sphere[1], z = sphere[2];
    const V3 c{m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
               m[2] * x + m[6] * y + m[10] * z + m[14]};
    auto axis = [&](int k) { return std::sqrt(m[k] * m[k] + m[k + 1] * m[k + 1] + m[k + 2] * m[k + 2]); };
    const double r = sphere[3] * std::max({axis(0), axis(4), axis(8)});
    return length(c) > r;  // NaN reads inside
}

std::vector<render::ObjDraw> aircraft_draws(const AppState& s, const render::CameraView& cam) {
    std::vector<render::ObjDraw> out;
    const RenderFrameState& rf = s.render_frame;
    const auto& a = s.flight.aircraft;
    const aircraft::Spec* spec = s.flight.spec;
    if (!s.flying || s.crashed || !a || !spec || !rf.aircraft || !rf.aircraft->model) return out;
    const airframe::AircraftModel& model = *rf.aircraft->model;

    const airframe::PoseInputs in = pose_inputs(*a, *spec);
    auto poses = airframe::part_poses(in, model.parts);

    // Body frame to the world, relative to the camera (the difference taken in doubles).
    const plane::V3 origin = plane::model_origin(*a);
    plane::V3 bx = plane::rotate(a->attitude, {1, 0, 0}), by = plane::rotate(a->attitude, {0, 1, 0}),
              bz = plane::rotate(a->attitude, {0, 0, 1});
    airframe::Mat4 body = {static_cast<float>(bx.x), static_cast<float>(bx.y), static_cast<float>(bx.z), 0,
                           static_cast<float>(by.x), static_cast<float>(by.y), static_cast<float>(by.z), 0,
                           static_cast<float>(bz.x), static_cast<float>(bz.y), static_cast<float>(bz.z), 0,
                           static_cast<float>(origin.x - cam.position[0]),
                           static_cast<float>(origin.y - cam.position[1]),
                           static_cast<float>(origin.z - cam.position[2]), 1};
    const float disc = propeller_disc(a->engine_speed), dry = dry_power(*a, *spec);
    // The rocket's plumes read its burn, stage and the thinness of the air where the
    // afterburner, the dry power and the rain's clock are for the others.
    const RocketPlume rocket = rocket_plume(*a, *spec);
    const airframe::PoseContext ctx = airframe::make_pose_context(in);
    // The instruments read the same values in every part that carries a face.
    const CockpitGauges gauges = instruments(s, altimeter_reading(s).height_above_ground_m);
    // The view's side planes (through the eye, normals inward), to leave out of the G-buffer
    // the parts wholly outside it (from the cockpit, most of the airframe behind the eye). The
    // rocket's plume shells widen in the shader beyond their mesh, so the rocket keeps them all.
    std::optional<world::Frustum> planes;
    if (s.renderer && s.renderer->render_height > 0 && !spec->is_rocket())
        planes = view_planes(cam, static_cast<double>(s.renderer->render_width) / s.renderer->render_height);
    out.reserve(model.parts.size());
    bool eye_in_cabin = false;
    for (std::size_t i = 0; i < model.parts.size() && i < rf.aircraft->part_slots.size(); ++i) {
        const airframe::ModelPart& p = model.parts[i];
        float control = 0;
        if (p.visibility == airframe::VIS_SLOW_PROP || p.visibility == airframe::VIS_FAST_PROP) control = disc;
        else if (const auto* d = std::get_if<airframe::Driven>(&p.motion)) control = airframe::control_term_value(ctx, d->swing);
        if (!part_drawn(p.visibility, control, a->drag_device)) continue;
        // A part that broke off flies on as a piece of its own, or is simply gone.
        if (damage::part_gone(a->damage_prev, p)) continue;
        // A fired missile has left its rail: it flies as a missile of its own.
        if (weapons::fired_store(s.weapons.state, i)) continue;
        render::ObjDraw d;
        d.model = airframe::mat_mul(body, poses[i]);
        // The afterburner's share and the dry power, which the engine instruments and the
        // nozzles show.
        d.tint = {disc, static_cast<float>(a->reheat), dry, 0};
        if (spec->is_rocket()) d.tint = {disc, rocket.burn, rocket.stage, 0};
        d.params = gauges;
        // The cockpits' flap lamps read the flaps' share of full travel, the arming lamps the
        // master arm (the glass keeps these two for its rain).
        d.glow = {0, static_cast<float>(spec->id), static_cast<float>(a->flaps), s.weapons.state.master_arm ? 1.0f : 0.0f};
        d.slot = rf.aircraft->part_slots[i];
        if (planes && i < rf.aircraft->part_spheres.size())
            d.in_view = part_in_view(*planes, d.model, rf.aircraft->part_spheres[i]) ? 1 : 0;
        d.shadow_mask = 0b1011;  // the two near sun cascades and the aircraft's own shadow
        d.glass = p.apart ? 1 : 0;
        if (p.apart) {
            // The rain on the glass moves on the windscreen's clocks: beads turning over, drops
            // running down, drops driven back by the airflow.
            const auto& ph = s.weather.windscreen.phases;
            d.glow[2] = static_cast<float>(ph[0]);
            d.glow[3] = static_cast<float>(ph[1]);
            d.tint[3] = static_cast<float>(ph[2]);
            if (spec->is_rocket()) d.tint[3] = rocket.thin;
            // The windshield's oil film and its crack (centre across and up in the body frame).
            const auto& dm = a->damage;
            d.dmg2 = {dm.oil, dm.crack_position[0], dm.crack_position[1], dm.crack_size};
        }
        d.cut = rf.aircraft->cut[i] ? 1 : 0;
        // The cabin seen from outside, through its windows: its runs too small for a pixel are
        // left out. From within its sphere (the cockpit's own view) it is drawn whole.
        const bool cabin_part = i < rf.aircraft->interior.size() && rf.aircraft->interior[i] && i < rf.aircraft->part_spheres.size();
        const bool outside = cabin_part && eye_outside(d.model, rf.aircraft->part_spheres[i]);
        d.interior = outside ? 1 : 0;
        eye_in_cabin = eye_in_cabin || (cabin_part && !outside);
        // The stump of a torn wing, tail, fin or rudder ends at its break.
        const auto tears = damage::part_pose(a->damage_prev, p.zone, p.damage_role);
        put_tears(d, tears, damage::edge_raggedness(tears));
        // The scrape marks of the part's damage group.
        if (p.zone < a->damage_prev.scrapes.size()) d.dmg[2] = a->damage_prev.scrapes[p.zone];
        out.push_back(d);
    }
    // From within the cabin its glass is seen from inside (the glass program made for that
    // eye), and the walls and panel round the eye hide most of the rest: the G-buffer's
    // programs that keep the near bound draw it.
    if (eye_in_cabin)
        for (render::ObjDraw& d : out) d.from_cabin = 1;
    return out;
}

std::vector<render::ObjDraw> missile_draws(const weapons::WeaponsState& w, const render::AircraftMeshes& meshes,
                                           const render::CameraView& cam) {
    std::vector<render::ObjDraw> out;
    if (w.missiles.empty() || !meshes.model || w.model != meshes.model.get()) return out;
    const float kind = static_cast<float>(meshes.spec ? meshes.spec->id : 0);
    for (const weapons::Missile& m : w.missiles) {
        if (!m.active || m.station >= w.hardpoints.size()) continue;
        const weapons::Hardpoint& h = w.hardpoints[m.station];
        if (!h.present || h.part >= meshes.part_slots.size()) continue;
        // The part hangs at its pivot in the aircraft's frame: that point goes to the missile's
        // place, and the body axes turn with the missile's attitude (nose along -z).
        const plane::V3 x = plane::rotate(m.attitude, {1, 0, 0}), y = plane::rotate(m.attitude, {0, 1, 0}),
                        z = plane::rotate(m.attitude, {0, 0, 1});
        const plane::V3 at = m.position - plane::V3{cam.position[0], cam.position[1], cam.position[2]} -
                             (x * h.pivot.x + y * h.pivot.y + z * h.pivot.z);
        render::ObjDraw d;
        d.model = {static_cast<float>(x.x), static_cast<float>(x.y), static_cast<float>(x.z), 0,
                   static_cast<float>(y.x), static_cast<float>(y.y), static_cast<float>(y.z), 0,
                   static_cast<float>(z.x), static_cast<float>(z.y), static_cast<float>(z.z), 0,
                   static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z), 1};
        d.glow = {0, kind, 0, 0};
        d.slot = meshes.part_slots[h.part];
        d.shadow_mask = 0b0011;  // the near sun cascades only: it is not part of the aircraft
        d.cut = h.part < meshes.cut.size() && meshes.cut[h.part] ? 1 : 0;
        out.push_back(d);
    }
    return out;
}

namespace {
double length3(const render::DVec3& a, const render::DVec3& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
}  // namespace

void aircraft_shadows(const AppState& s, const render::CameraView& cam, render::FrameInputs& in) {
    render::ShadowInputs si;
    const render::Vec4& sd = in.globals.sun_dir;
    si.sun = {sd[0], sd[1], sd[2]};
    si.camera = cam.position;
    si.centre = cam.position;
    si.plane_centre = cam.position;
    if (s.renderer) {
        si.side = s.renderer->shadow_map_size;
        si.integrated_gpu = s.renderer->integrated_gpu;
    }
    si.on = s.flying && s.graphics.shadows != settings::GraphicsLevel::Off;
    si.plane_on = !s.crashed;
    if (const auto& a = s.flight.aircraft) {
        si.centre = {a->position.x, a->position.y, a->position.z};
        si.plane_centre = si.centre;
        if (const auto& m = s.render_frame.aircraft) {
            plane::V3 c = plane::rotate(a->attitude, {m->box_centre[0], m->box_centre[1], m->box_centre[2]});
            si.plane_centre = {a->position.x + c.x, a->position.y + c.y, a->position.z + c.z};
            si.plane_radius = std::sqrt(m->box_half[0] * m->box_half[0] + m->box_half[1] * m->box_half[1] +
                                        m->box_half[2] * m->box_half[2]);
        }
    }
    render::ShadowFrame f = render::shadow_frame(si);
    in.cascades = f.slots;
    in.first_deep = f.first_deep;
    render::apply_shadow_globals(in.globals, f);
    // The aircraft stands at the cascades' centre: the middle cascade, where only its
    // shadow on ground deeper than the first cascade reaches would show, goes without it
    // otherwise (its many vertices cost a whole pass).
    const double reach = std::max(si.plane_radius + length3(si.plane_centre, si.centre), 1.0);
    if (!render::centre_shows_in_middle_cascade(si.centre, si.sun, reach))
        for (render::ObjDraw& d : in.objects)
            if (d.shadow_mask & 0b1000) d.shadow_mask &= static_cast<std::uint8_t>(~0b0010u);
}

}  // namespace vz::main
