// Read-only views of the state: flight data, gauges, mass and balance, the wreck test and the
// names of the active system failures.
#include <cmath>

#include "core/atmosphere.h"
#include "core/lang.h"
#include "plane/plane.h"

namespace vz::plane {
namespace {

constexpr double rad_to_deg = 57.29577951308232;

double wrap360(double deg) {
    double d = std::fmod(deg, 360.0);
    if (d < 0) d += 360.0;
    return d;
}

double heading_of(const AircraftState& s, V3 up, V3 east, V3 north) {
    V3 n = rotate(s.attitude, V3{0, 0, -1});
    return wrap360(std::atan2(dot(n, east), dot(n, north)) * rad_to_deg);
}

}  // namespace

double altitude_of(const AircraftState& s) { return length(s.position) - earth_radius; }

double total_mass(const AircraftState& s) {
    const aircraft::Spec& sp = *s.spec;
    if (const auto* rk = sp.rocket()) return rocket::stack_properties(s.fuel, s.stage, *rk).mass;
    return sp.reference_mass + s.fuel - sp.fuel_capacity / 2 + s.payload - sp.reference_payload;
}

double cg_percent_mac(const AircraftState& s) {
    const aircraft::Spec& sp = *s.spec;
    return sp.cg_ref + ((s.payload - sp.reference_payload) * sp.cg_payload_arm +
                        (s.fuel - sp.fuel_capacity / 2) * sp.cg_fuel_arm) /
                           total_mass(s) / sp.mac;
}

double mach_number(const AircraftState& s) {
    return length(s.velocity - s.wind - s.gust) / atmosphere::sound_speed(altitude_of(s));
}

V3 body_x_axis(const AircraftState& s) { return rotate(s.attitude, V3{1, 0, 0}); }
V3 body_y_axis(const AircraftState& s) { return rotate(s.attitude, V3{0, 1, 0}); }
double fuel_capacity(const aircraft::Spec& spec, std::uint64_t stage) {
    if (const auto* rk = spec.rocket()) return rk->stages[std::min<std::uint64_t>(stage, 1)].fuel_capacity;
    return spec.fuel_capacity;
}

V3 model_origin(const AircraftState& s) { return rocket::station_point(s, 0); }

FlightData flight_data(const AircraftState& s) {
    V3 up, east, north;
    local_axes(s.position, up, east, north);
    FlightData f;
    f.heading = heading_of(s, up, east, north);
    V3 horiz = s.velocity - up * dot(s.velocity, up);
    f.ground_speed = length(horiz);
    f.track = f.ground_speed > 1.0 ? wrap360(std::atan2(dot(horiz, east), dot(horiz, north)) * rad_to_deg) : f.heading;
    f.roll = std::atan2(-dot(body_x_axis(s), up), dot(body_y_axis(s), up)) * rad_to_deg;
    f.pitch = std::asin(clamp(dot(rotate(s.attitude, V3{0, 0, -1}), up), -1.0, 1.0)) * rad_to_deg;
    double vs = dot(s.velocity, up);
    f.flight_path_angle = std::asin(clamp(vs / std::max(length(s.velocity), 0.1), -1.0, 1.0));
    f.vertical_speed_fpm = vs / 0.3048 * 60.0;
    Atmosphere atm = standard_atmosphere(altitude_of(s));
    f.indicated_airspeed_kt = std::sqrt(atm.density / 1.225) * length(s.velocity - s.wind - s.gust) / 0.514444;
    return f;
}

GaugeReadings gauge_readings(const AircraftState& s) {
    V3 up, east, north;
    local_axes(s.position, up, east, north);
    double h = altitude_of(s);
    Atmosphere atm = standard_atmosphere(h);
    GaugeReadings g;
    g.airspeed_kt = std::sqrt(atm.density / 1.225) * length(s.velocity - s.wind - s.gust) * 1.94384;
    g.altitude_ft = h * 3.28084;
    g.vertical_speed_fpm = dot(s.velocity, up) * 196.85;
    g.heading = heading_of(s, up, east, north);
    g.rpm = s.engine_speed * 60.0 / 6.283185307179586;
    double t = s.throttle_lever;
    double e = clamp(s.damage.engine, 0.0, 1.0);
    double s1 = smoothstep((g.rpm - 250) / 350);
    double s2 = smoothstep((g.rpm - 500) / 1800);
    g.manifold_inhg = 29.92 * atm.pressure_ratio * (1.0 - std::max(0.62 - 0.6 * t, 0.0) * s1);
    g.temperature_gauge = 120 + s1 * (55 + 25 * t + 90 * (1 - e));
    g.pressure_gauge = s1 * std::sqrt(e) * (22 + 58 * s2);
    g.flow_gauge = s1 * (0.45 + 0.3 * t);
    g.vacuum_inhg = s.fail_vacuum ? 0.0 : 5.2 * (0.4 + 0.6 * e) * std::sqrt(smoothstep((g.rpm - 250) / 750));
    return g;
}

bool is_wrecked(const AircraftState& s) {
    const DamageState& d = s.damage;
    if (s.spec->is_rocket()) return d.dent_total > 0.6f;
    float limit = 0.58f * s.spec->semispan;
    if (d.span[0] < limit || d.span[1] < limit) return true;
    if (d.hanging[0].pending || d.hanging[1].pending) return true;
    if (d.tail_loss != 0) return true;
    if (d.dent_total > 0.6f) return true;
    if (s.water_settle > 0.3) return true;
    if (s.airframe_contact) {
        V3 up = normalize(s.position);
        if (dot(body_y_axis(s), up) < 0.2) return true;
    }
    return false;
}

std::optional<std::string_view> next_failure_text(FailureIterator& it) {
    // Rows of the table: 0 fuel leak, 1 engine, 2 alternator, 3 battery, 4 vacuum, 5 pitot, 6 static.
    static constexpr const char* texts[7][3] = {
        {"Fuel leak", "Fuite de carburant", "Yakıt kaçağı"},
        {"Engine failure", "Panne moteur", "Motor arızası"},
        {"Alternator (generators)", "Alternateur (génératrices)", "Alternatör (jeneratörler)"},
        {"Battery flat", "Batterie à plat", "Akü bitti"},
        {"Vacuum pump (attitude and heading gyros)", "Pompe à vide (horizon et conservateur de cap)",
         "Vakum pompası (ufuk ve yön cayroları)"},
        {"Pitot tube blocked (airspeed)", "Tube Pitot bouché (anémomètre)", "Pitot tüpü tıkalı (hava hızı)"},
        {"Static port blocked (altimeter, VSI)", "Prise statique bouchée (altimètre, variomètre)",
         "Statik delik tıkalı (altimetre, dikey hız)"},
    };
    const AircraftState& s = *it.state;
    // The state's flag order: engine, alternator, battery, vacuum, pitot, static, fuel leak.
    const bool flags[7] = {s.fail_engine, s.fail_alternator, s.fail_battery, s.fail_vacuum,
                           s.fail_pitot, s.fail_static, s.fail_fuel_leak};
    static constexpr int rows[7] = {1, 2, 3, 4, 5, 6, 0};
    while (it.next < it.end && it.next < 7) {
        int i = it.next++;
        if (flags[i]) {
            const auto& t = texts[rows[i]];
            return std::string_view(pick(t[0], t[1], t[2]));
        }
    }
    return std::nullopt;
}

}  // namespace vz::plane
