#include "main/frame/flight.h"

#include <algorithm>
#include <cmath>

#include "core/geo.h"
#include "core/log.h"
#include "damage.h"
#include "i18n.h"
#include "main/app.h"
#include "main/frame/autopilot_command.h"
#include "main/frame/crash_frame.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/particle_frame.h"
#include "main/frame/world_frame.h"
#include "world/world.h"

namespace vz::main {

namespace {
constexpr double start_agl = 450;
}  // namespace

// The type the start flies (start.cpp builds its model early): the command line's, else the
// light single.
const aircraft::Spec& start_type(const StartConfig& config) {
    const aircraft::Spec* spec = config.aircraft ? aircraft::find_spec(*config.aircraft) : nullptr;
    return spec ? *spec : *aircraft::find_spec("c172");
}

void hold_controls(plane::AircraftState& a, const HeldControls& h) {
    a.pitch_cmd = h.pitch;
    a.roll_cmd = h.roll;
    a.yaw_cmd = h.yaw;
    a.throttle_lever = h.throttle;
}

namespace {
// --ship: the rocket's ship alone in its landing fall, from a start in the air of the staged
// rocket; otherwise the start says why not.
void start_ship_alone(plane::AircraftState& a, bool on_ground) {
    auto log = log::get("verozeraz::plane");
    if (!a.spec->is_rocket()) {
        log->warn("--ship: only the staged rocket (--aircraft starship) has a ship to fly alone");
    } else if (on_ground) {
        log->warn("--ship: the ship flies alone from a start in the air; on the pad the whole stack stands");
    } else {
        plane::rocket::start_as_ship(a);
        log->info("the ship alone, falling to its landing with {:.0f} kg of propellant", a.fuel);
    }
}
}  // namespace

void start_aircraft(AppState& s, const StartConfig& config) {
    FlightState& f = s.flight;
    const aircraft::Spec* spec = &start_type(config);
    // The parts of another type no longer match the meshes drawn.
    if (crash_state(s).spec != spec) crash_state(s).departing_parts.clear();
    crash_state(s).spec = spec;
    f.spec = spec;
    if (!config.cam) s.chase_distance = spec->chase_distance;
    // Over the zoom-11 ground height there (0 when unknown); --alt counts from sea level.
    double ground = config.alt ? 0.0 : start_ground_height(s, config.lat, config.lon);
    double lat = config.lat * geo::deg, lon = config.lon * geo::deg, heading = config.heading * geo::deg;
    double alt = config.alt ? *config.alt : ground + (config.agl ? *config.agl : start_agl);
    double speed = config.speed ? *config.speed / 1.94384 : spec->cruise_speed;
    // Below a small height above the ground a start stands on its wheels instead of flying.
    bool on_ground = starts_on_ground(config);
    plane::AircraftState a = on_ground ? plane::spawn_on_ground(*spec, lat, lon, ground, heading, 0)
                                       : plane::new_aircraft_state(*spec, lat, lon, alt, heading, speed);
    if (on_ground) {
        // Placed, not held on a pad: it rests on its wheels at once.
        a.age = 2;
        a.held = spec->is_rocket();
    }
    if (config.fuel) {
        a.fuel = std::clamp(*config.fuel, 0.0, 1.0) * plane::fuel_capacity(*spec);
    }
    if (config.cold && on_ground) {
        a.engine_on = a.engine_running = a.starter_engaged = a.master_switch = false;
        a.throttle_lever = a.engine_speed = a.spool = a.engine_output = a.throttle = a.fuel_flow = 0;
        a.mixture = a.starter_timer = 0;
    }
    if (config.ship) start_ship_alone(a, on_ground);
    damage::preset(a, config.damage);
    if (config.held_controls) {
        // Banked about the nose, right wing down for a positive angle; the controls stand where
        // they are held from the first frame on.
        const HeldControls& h = *config.held_controls;
        const plane::V3 nose = plane::rotate(a.attitude, plane::V3{0, 0, -1});
        a.attitude = plane::normalize(plane::axis_angle(nose * (h.bank_deg * geo::deg)) * a.attitude);
        hold_controls(a, h);
    }
    f.controls = {};
    f.controls.throttle_mode = 1;
    f.controls.throttle = a.throttle_lever;
    f.crash.reset();
    f.aircraft = std::move(a);
    reset_instruments(s.screens.instruments, *f.aircraft);
    reset_weapons(s);
    log::get("verozeraz::plane")->info("aircraft {} at {:.4f}, {:.4f}, {:.0f} m", spec->name, config.lat, config.lon,
                                       on_ground ? ground : alt);
}

void step_aircraft(AppState& s, double dt) {
    FlightState& f = s.flight;
    if (!f.aircraft) return;
    // The autopilot, when engaged, flies this step in place of the pilot.
    plane::ControlInputs in = autopilot_controls(s, f.tap_seconds > 0 ? f.tapped_controls : f.controls);
    auto crash = plane::aircraft_step(*f.aircraft, dt, in, *f.world);
    step_instruments(s.screens.instruments, *f.aircraft, plane::gauge_readings(*f.aircraft));
    take_breaks(s);
    if (crash) {
        s.screens.crash_time = s.real_clock;
        f.crash = crash;
        start_crash_site(s);
        s.crashed = true;
        s.accumulator = 0;
        log::get("verozeraz::plane")->info("crash: {}", f.aircraft->crash_cause);
    }
}

void take_aircraft_events(AppState& s) {
    auto& a = s.flight.aircraft;
    if (!a) return;
    // Each message becomes a notice of its own near the top of the screen.
    post_notices(s, a->messages);
    a->detached_parts.clear();
    fell_broken_trees(s);
    a->broken_trees.clear();
    if (!a->dust_puffs.empty()) {
        const geo::LatLonH g = geo::lat_lon_h(a->position);
        const bool on_airfield = s.world && world::airfield_height(*s.world, g.lat, g.lon).has_value();
        emit_dust(effects_state(s), *a, on_airfield);
        a->dust_puffs.clear();
    }
    if (!a->wheel_contacts.empty()) {
        const world::World* w = s.world.get();
        EffectsState& e = effects_state(s);
        const std::size_t before = e.fresh.size();
        emit_tyre_smoke(e, *a, [w](V3 p) { return w != nullptr && world::on_pavement(*w, p); });
        a->wheel_contacts.clear();
        // Which puffs a skid raised says whether the ground under the wheels was found paved.
        if (auto log = log::get("verozeraz::particles"); e.fresh.size() > before && log->should_log(spdlog::level::debug)) {
            const auto smoke = std::count_if(e.fresh.begin() + static_cast<std::ptrdiff_t>(before), e.fresh.end(),
                                             [](const DebrisParticle& d) { return d.kind == render::particle_kind::rising_spray; });
            log->debug("tyre smoke: {} puffs, {} of dust", smoke, static_cast<std::ptrdiff_t>(e.fresh.size() - before) - smoke);
        }
    }
    emit_contact_particles(effects_state(s), *a);
    a->sparks.clear();
    a->spray.clear();
}

}  // namespace vz::main
