// Placing the flown aircraft again: a fresh state flying at a point with the rest of the
// previous flight put back to a clean state, and the respawn above the ground.
#include <cmath>

#include "core/log.h"
#include "core/num.h"
#include "main/app.h"

namespace vz::main {

namespace {
constexpr double rad = 57.29577951308232;
// The reported wind is 10 m above the ground; the air mass at flying heights moves faster.
constexpr double wind_aloft = 1.6256135930564983;  // 30^(1/7)
}  // namespace

void recreate_aircraft_at(AppState& s, double lat, double lon, double altitude, double heading, double speed) {
    FlightState& f = s.flight;
    if (f.spec == nullptr) return;
    s.parking_brake = false;
    s.throttle_override.reset();
    plane::AircraftState a = plane::new_aircraft_state(*f.spec, lat, lon, altitude, heading, speed);

    // The autopilot starts over, keeping the pilot's selections.
    autopilot::Autopilot& ap = s.autopilot;
    autopilot::Autopilot fresh;
    fresh.selected_altitude = ap.selected_altitude;
    fresh.speed_target = ap.speed_target;
    fresh.nav_source_gps = ap.nav_source_gps;
    fresh.heading_bug = std::round(num::wrap_360(heading * rad));
    ap = std::move(fresh);

    if (s.config.fuel) {
        double cap = f.spec->rocket() ? f.spec->rocket()->stages[0].fuel_capacity : f.spec->fuel_capacity;
        a.fuel = std::clamp(*s.config.fuel, 0.0, 1.0) * cap;
    }
    // The aircraft moves with the air mass from the start.
    plane::V3 up, east, north;
    plane::local_axes(a.position, up, east, north);
    double toward = (s.weather.wind_from + 180.0) / rad;
    a.wind = (east * std::sin(toward) + north * std::cos(toward)) * (s.weather.wind_speed * wind_aloft);
    a.velocity = a.velocity + a.wind;

    f.aircraft = std::move(a);
    f.crash.reset();
    f.controls = {};
    s.crashed = false;
    s.accumulator = 0;
    s.render_frame.camera_jumped = true;
}

void respawn_in_air(AppState& s) {
    FlightState& f = s.flight;
    if (!f.aircraft || f.spec == nullptr) return;
    const plane::AircraftState& a = *f.aircraft;
    plane::V3 p = s.crashed && f.crash ? f.crash->position : a.position;
    double lat, lon, h;
    plane::lat_lon_height(p, lat, lon, h);
    double g = ground_height(s, lat, lon, h);
    plane::V3 up, east, north;
    plane::local_axes(a.position, up, east, north);
    plane::V3 nose = plane::rotate(a.attitude, plane::V3{0, 0, -1});
    double heading = std::atan2(plane::dot(nose, east), plane::dot(nose, north));
    recreate_aircraft_at(s, lat, lon, g + 420.0, heading, f.spec->cruise_speed);
}

}  // namespace vz::main
