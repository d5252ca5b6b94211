// The frame's warning cues: near the stall, beyond the speed limits, in a steep dive, and the
// ground-proximity alerts that look ahead along the flight path.
#include <algorithm>
#include <cmath>
#include <limits>

#include "main/app.h"
#include "main/screens/screens.h"
#include "main/screens/flight_screen.h"
#include "plane/plane.h"

namespace vz::main {

namespace {

using plane::V3;
constexpr double rad_to_deg = 57.29577951308232;

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

std::optional<double> ground_under(const AppState& s, V3 p) {
    if (!s.flight.world) return std::nullopt;
    double lat = 0, lon = 0, h = 0;
    plane::lat_lon_height(p, lat, lon, h);
    auto g = plane::ground_at(*s.flight.world, lat, lon);
    if (!g) return std::nullopt;
    return g->height;
}

}  // namespace

void warning_cues(AppState& s) {
    WarningCues& c = s.screens.cues;
    c.stall = c.overspeed = c.dive = 0;
    c.alerts = {};
    if (!s.flight.aircraft || !s.flight.aircraft->spec) return;
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& spec = *a.spec;
    if (!s.flying || s.crashed || s.sim_dt <= 0 || a.on_ground || spec.is_rocket()) return;
    auto ground = ground_under(s, a.position);
    if (!ground) return;
    const double h_alt = plane::length(a.position) - geo::earth_radius;
    const double h = h_alt - *ground;
    if (h < 3) return;

    const LimitAirData air = limit_air_data(a);
    const double eas = air.eas;
    const V3 up = plane::normalize(a.position);
    const double vs = plane::dot(a.velocity, up);

    if (eas > 8) {
        double stall_angle = spec.stall_alpha - spec.stall_flap * a.flaps + spec.stall_slat * a.slats;
        c.stall = static_cast<float>(smoothstep((std::fabs(a.alpha) - (stall_angle - 0.07)) / 0.06));
    }
    c.overspeed = air.excess > 0 ? static_cast<float>(std::clamp(air.excess / 13, 0.1, 1.0)) : 0.0f;
    if (vs < -10) {
        double speed = plane::length(a.velocity);
        double gamma = std::asin(std::clamp(vs / std::max(speed, 1e-9), -1.0, 1.0)) * rad_to_deg;
        double d = smoothstep((gamma + 20) / -35);
        if (vs < -40 || gamma < -22) d = std::max(d, 0.2);
        c.dive = static_cast<float>(d);
    }

    // Time to impact along the present velocity: the ground, or a building standing there
    // (where no photorealistic surface covers the point, which has the buildings in it).
    double time_to_terrain = std::numeric_limits<double>::infinity();
    bool building_ahead = false;
    if (h < 1500 && plane::length(a.velocity) > 15) {
        static constexpr double ahead[] = {0.5, 1, 1.5, 2, 2.5, 3, 4, 5, 6, 7, 8, 10, 12};
        for (double t : ahead) {
            V3 q = a.position + a.velocity * t;
            auto g = ground_under(s, q);
            if (!g) continue;
            const double alt = plane::length(q) - geo::earth_radius;
            const double above = alt - *g;
            if (above >= 400) continue;
            if (above < 3) {
                time_to_terrain = t;
                break;
            }
            const plane::World& world = *s.flight.world;
            double lat = 0, lon = 0, hq = 0;
            plane::lat_lon_height(q, lat, lon, hq);
            if (world.has_photoreal() && world.photoreal_height(lat, lon, false, 0)) continue;
            if (auto b = world.building_at(lat, lon); b && alt >= b->base - 3 && alt < b->roof + 3) {
                time_to_terrain = t;
                building_ahead = true;
                break;
            }
        }
    }
    const bool gear_down = a.gear >= 1;
    const bool landing = gear_down && vs > -5 && !building_ahead;
    const bool hazard[4] = {
        !landing && ((vs < -1 && h / -vs < 5) || time_to_terrain <= 5),
        !landing && (time_to_terrain <= 10 || (vs < -1.5 && h < 46 && !gear_down)),
        h < 600 && vs < -12,
        !gear_down && h < 150 && a.throttle_lever < 0.35,
    };
    // Held on the simulation clock, as the hazards themselves are.
    for (std::size_t i = 0; i < 4; ++i) {
        if (hazard[i]) c.stamps[i] = s.sim_seconds;
        c.alerts[i] = s.sim_seconds < c.stamps[i] + 0.6 ? 1 : 0;
    }
}

}  // namespace vz::main
