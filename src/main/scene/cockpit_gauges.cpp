#include "main/scene/cockpit_gauges.h"

#include <algorithm>
#include <cmath>

#include "core/atmosphere.h"
#include "core/geo.h"
#include "main/app.h"
#include "main/screens/guidance_cues.h"
#include "main/scene/instruments.h"
#include "weather/clock_text.h"

namespace vz::main {

namespace {
using geo::earth_radius;
double wrap(double v, double period) {
    double r = std::fmod(v, period);
    return r < 0 ? r + period : r;
}
struct Egt {
    double idle, rise;
};
Egt egt_of(std::uint32_t type_id) {
    switch (type_id) {
        case 2: return {400, 380};
        case 3: return {250, 330};
        case 4: return {400, 380};
        case 5: return {440, 200};
        case 6: return {350, 400};
        case 7: return {80, 740};
        default: return {440, 200};
    }
}
}  // namespace

float strobe_flash(double t) {
    const double phase = wrap(t, 1.3);
    return phase < 0.045 || (phase > 0.16 && phase < 0.2) ? 1.0f : 0.0f;
}

float beacon_flash(double t) {
    const double x = 1.1 * t;
    return static_cast<float>(std::max(0.0, 1.0 - 7.0 * std::fabs(x - std::floor(x) - 0.15)));
}

CockpitGauges instruments(const AppState& s, double height_above_ground_m) {
    CockpitGauges g{};
    if (!s.flight.aircraft || !s.flight.spec) return g;
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& spec = *s.flight.spec;
    const InstrumentState& st = s.screens.instruments;
    const bool powered = a.master_switch && a.bus_volts > 18;
    const double setting = s.radios.altimeter_setting.value_or(s.weather.qnh);
    // A light aircraft's needles are the lagged instruments; a jet's attitude and heading are
    // the true ones (its displays are fed by inertial references, not vacuum gyros).
    const route::GuidanceCues c = route::guidance_cues(st, a);
    double heading = c.heading, pitch = c.pitch, bank = c.bank;
    if (spec.is_jet()) {
        const plane::FlightData fd = plane::flight_data(a);
        heading = fd.heading;
        pitch = fd.pitch;
        bank = fd.roll;
    }
    g[0] = {static_cast<float>(c.airspeed_kt), static_cast<float>(c.altitude_ft + (setting - s.weather.qnh) * 27.3),
            static_cast<float>(c.vertical_speed_fpm), static_cast<float>(heading)};
    g[1] = {static_cast<float>(pitch), static_cast<float>(bank), static_cast<float>(c.turn_rate), static_cast<float>(c.slip)};
    double lat, lon, h;
    plane::lat_lon_height(a.position, lat, lon, h);
    // The cockpit clock shows the zone time, as the status box and the pages do.
    const double clock = weather::zone_clock_hours(s.time_of_day, lat / geo::deg, lon / geo::deg) * 3600.0;
    const double flap_full = spec.flap_detents.empty() ? 0.0 : spec.flap_detents.back();
    g[4] = {static_cast<float>(c.suction_inhg), static_cast<float>(clock), static_cast<float>(a.gear),
            static_cast<float>(a.flaps * flap_full)};
    g[5] = {static_cast<float>(wrap(c.compass, 360.0) + (powered ? 1000.0 : 0.0)),
            powered ? strobe_flash(s.sim_seconds) : 0.0f, powered ? beacon_flash(s.sim_seconds) : 0.0f,
            powered && s.landing_lights ? 1.0f : 0.0f};
    if (!spec.is_jet()) {
        g[2] = {static_cast<float>(c.rpm), static_cast<float>(c.manifold_inhg), static_cast<float>(c.fuel_left_gal),
                static_cast<float>(c.fuel_right_gal)};
        g[3] = {static_cast<float>(c.oil_temperature), static_cast<float>(c.oil_pressure), static_cast<float>(c.exhaust),
                static_cast<float>(c.ammeter)};
        return g;
    }
    const double height = plane::length(a.position) - earth_radius;
    const double S = height > 11000 ? -56.5 : 15 - 6.5 * std::max(height, 0.0) / 1000;
    const double mach = plane::length(a.velocity - a.wind - a.gust) / atmosphere::sound_speed(height);
    const plane::V3 up = plane::normalize(a.position);
    const double ground_speed = plane::length(a.velocity - up * plane::dot(a.velocity, up)) * 1.94384;
    const Egt e = egt_of(spec.id);
    const double n = a.spool;
    const double x = a.engine_running ? std::clamp(n / 0.15, 0.0, 1.0) : 0.0;
    const double v = std::pow(std::clamp((n - 0.2) / 0.82, 0.0, 1.2), 1.4);
    const double engines = static_cast<double>(std::max<std::uint64_t>(spec.jet()->engine_count, 1));
    g[2] = {static_cast<float>(n), static_cast<float>(S + x * (e.idle - S + e.rise * v)),
            static_cast<float>(a.fuel_flow * 3600 / engines), static_cast<float>(a.fuel)};
    g[3] = {static_cast<float>(mach), static_cast<float>(ground_speed), static_cast<float>(height_above_ground_m * 3.28084),
            static_cast<float>(S + (273.15 + S) * 0.2 * mach * mach)};
    g[4][0] = static_cast<float>(a.throttle_lever);
    return g;
}

}  // namespace vz::main
