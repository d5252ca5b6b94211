#include "main/flight.h"

#include <cmath>

#include "core/log.h"
#include "main/app.h"

namespace vz::main {

namespace {
constexpr double deg = 0.017453292519943295;
constexpr double start_agl = 450;
// Below this height above the ground a start stands on its wheels instead of flying.
constexpr double ground_start_agl = 0.5;
}  // namespace

void start_aircraft(AppState& s, const StartConfig& config) {
    FlightState& f = s.flight;
    const aircraft::Spec* spec = config.aircraft ? aircraft::find_spec(*config.aircraft) : nullptr;
    if (!spec) spec = aircraft::find_spec("c172");
    f.spec = spec;
    double ground = 0;  // no terrain yet: the ground is the sphere at sea level
    double lat = config.lat * deg, lon = config.lon * deg, heading = config.heading * deg;
    double alt = config.alt ? *config.alt : ground + (config.agl ? *config.agl : start_agl);
    double speed = config.speed ? *config.speed / 1.94384 : spec->cruise_speed;
    bool on_ground = !config.alt && config.agl && *config.agl <= ground_start_agl;
    plane::AircraftState a = on_ground ? plane::spawn_on_ground(*spec, lat, lon, ground, heading, 0)
                                       : plane::new_aircraft_state(*spec, lat, lon, alt, heading, speed);
    if (on_ground) {
        // Placed, not held on a pad: it rests on its wheels at once.
        a.age = 2;
        a.held = spec->is_rocket();
    }
    if (config.fuel) {
        double cap = spec->rocket() ? spec->rocket()->stages[0].fuel_capacity : spec->fuel_capacity;
        a.fuel = std::clamp(*config.fuel, 0.0, 1.0) * cap;
    }
    if (config.cold && on_ground) {
        a.engine_on = a.engine_running = a.starter_engaged = a.master_switch = false;
        a.throttle_lever = a.engine_speed = a.spool = a.engine_output = a.throttle = a.fuel_flow = 0;
        a.mixture = a.starter_timer = 0;
    }
    f.controls = {};
    f.controls.throttle_mode = 1;
    f.controls.throttle = a.throttle_lever;
    f.crash.reset();
    f.aircraft = std::move(a);
    log::get("verozeraz::plane")->info("aircraft {} at {:.4f}, {:.4f}, {:.0f} m", spec->name, config.lat, config.lon,
                                       on_ground ? ground : alt);
}

void step_aircraft(AppState& s, double dt) {
    FlightState& f = s.flight;
    if (!f.aircraft) return;
    auto crash = plane::aircraft_step(*f.aircraft, dt, f.controls, *f.world);
    if (crash) {
        f.crash = crash;
        s.crashed = true;
        s.accumulator = 0;
        log::get("verozeraz::plane")->info("crash: {}", f.aircraft->crash_cause);
    }
}

}  // namespace vz::main
