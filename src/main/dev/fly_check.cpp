// Three scripted flights of one type with the real aircraft step: a take-off, three minutes
// at full power and a power-off slow-down to the stall, each in one line of the report.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "aircraft/aircraft.h"
#include "hangar/load.h"
#include "main/dev/devmodes.h"
#include "plane/plane.h"
#include "core/atmosphere.h"
#include "core/geo.h"

namespace vz::main {

namespace {

constexpr double to_deg = 57.29577951308232;
constexpr double to_kt = 1.94384;
constexpr double dt = 1.0 / 120.0;
constexpr double lat = 0.6562437987498679, lon = -2.135759405665461;

V3 up_of(const plane::AircraftState& s) { return s.position / length(s.position); }
double height(const plane::AircraftState& s) { return length(s.position) - geo::earth_radius; }
double vertical_speed(const plane::AircraftState& s) { return dot(s.velocity, up_of(s)); }
double pitch_deg(const plane::AircraftState& s) {
    return std::asin(std::clamp(dot(up_of(s), plane::rotate(s.attitude, V3{0, 0, -1})), -1.0, 1.0)) * to_deg;
}
double bank_term(const plane::AircraftState& s) { return dot(up_of(s), plane::rotate(s.attitude, V3{1, 0, 0})); }
double eas_kt(const plane::AircraftState& s) {
    return length(s.velocity - s.wind - s.gust) * std::sqrt(atmosphere::density_ratio(height(s))) * to_kt;
}
double roll_law(const plane::AircraftState& s) {
    return std::clamp(3 * bank_term(s) + 0.5 * s.body_rates.z, -1.0, 1.0);
}

// A text in double quotes with quotes, backslashes and control characters escaped.
std::string quote_text(std::string_view t) {
    std::string out = "\"";
    for (unsigned char c : t) {
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += char(c);
    }
    return out + "\"";
}

std::string messages(const plane::AircraftState& s) {
    std::vector<std::string> q;
    for (const std::string& m : s.messages) q.push_back(quote_text(m));
    return fmt::format("[{}]", fmt::join(q, ", "));
}

std::string gear(const plane::AircraftState& s) {
    std::vector<std::string> g;
    for (bool b : s.damage.gear_present) g.push_back(b ? "true" : "false");
    return fmt::format("[{}]", fmt::join(g, ", "));
}

// A number always with a decimal point (5.0).
std::string with_point(double v) {
    std::string t = shortest(v);
    if (t.find_first_of(".") == std::string::npos && t.find_first_of("ni") == std::string::npos) t += ".0";
    return t;
}

plane::ControlInputs controls(double pitch, double roll, double throttle_rate) {
    plane::ControlInputs in;
    in.throttle_mode = 0;
    in.throttle_rate = throttle_rate;
    in.pitch = pitch;
    in.roll = roll;
    return in;
}

std::string take_off(const aircraft::Spec& t, const plane::World& world) {
    plane::AircraftState s = plane::spawn_on_ground(t, lat, lon, 0, 0.5, 0);
    s.held = false;
    s.age = 2;
    if (t.flap_detents.size() >= 2) {
        s.flap_notch = 1;
        s.flaps = t.flap_detents[1] / std::max(t.flap_detents.back(), 1e-6);
    }
    // Rotation at 1.15 times the stall speed of the take-off configuration at this mass, as the
    // type's own numbers give it (a handbook's rotation speed over its stall with that flap).
    const double cl_max = t.cl0 + t.cl_a * (t.stall_alpha - t.stall_flap * s.flaps) + t.flap_cl * s.flaps;
    const double vr = 1.15 * std::sqrt(2 * plane::total_mass(s) * plane::gravity /
                                       (plane::standard_atmosphere(0).density * t.wing_area * std::max(cl_max, 0.1)));
    const V3 start = s.position;
    bool crashed = false, lifted = false;
    double lift_t = 0, lift_dist = 0, lift_kt = 0;
    for (double time = 0; time < 120; time += dt) {
        double pitch = 0;
        if (length(s.velocity) > vr) pitch = std::clamp(0.1 * (10 - pitch_deg(s)) - 0.3 * s.body_rates.x, -1.0, 1.0);
        if (plane::aircraft_step(s, dt, controls(pitch, roll_law(s), 1), world)) {
            crashed = true;
            break;
        }
        if (!lifted && time > 5 && !s.on_ground) {
            lifted = true;
            lift_t = time, lift_dist = length(s.position - start), lift_kt = length(s.velocity) * to_kt;
        }
        if (lifted && time > lift_t + 20) break;
    }
    const char* mark = crashed ? ", CRASHED" : "";
    std::string out =
        lifted ? fmt::format("  take-off: lift-off after {} s, {} m, {} kt; 20 s later {} m{}\n", shortest(lift_t),
                             shortest(lift_dist), shortest(lift_kt), shortest(height(s)), mark)
               : fmt::format("  take-off: never left the ground ({} kt){}\n", shortest(length(s.velocity) * to_kt), mark);
    return out + fmt::format("    notes {}, gear {}\n", messages(s), gear(s));
}

double level_pitch(const plane::AircraftState& s) {
    return std::clamp(0.002 * (1500 - height(s)) - 0.02 * vertical_speed(s) - 0.3 * s.body_rates.x, -1.0, 1.0);
}

std::string level_flight(const aircraft::Spec& t, const plane::World& world) {
    plane::AircraftState s = plane::new_aircraft_state(t, lat, lon, 1500, 0, t.cruise_speed);
    s.throttle_lever = s.throttle = 1;
    std::string trace;
    for (int n = 0; n < 21600; ++n) {
        if (plane::aircraft_step(s, dt, controls(level_pitch(s), roll_law(s), 1), world)) {
            trace += " CRASHED";
            break;
        }
        if (n % 3600 == 0) trace += fmt::format("  {}kt/{}m", shortest(eas_kt(s)), shortest(height(s)));
    }
    return fmt::format("  level, full power:{}  -> {} kt, alpha {:.1f}°, wings [{}, {}], notes {}\n", trace,
                       shortest(eas_kt(s)), s.alpha * to_deg, with_point(s.damage.span[0]),
                       with_point(s.damage.span[1]), messages(s));
}

std::string slow_down(const aircraft::Spec& t, const plane::World& world) {
    plane::AircraftState s = plane::new_aircraft_state(t, lat, lon, 1500, 0, 0.7 * t.cruise_speed);
    s.throttle_lever = s.throttle = 0;
    bool stalled = false;
    double at_kt = 0, at_deg = 0;
    for (int n = 0; n < 28800; ++n) {
        if (plane::aircraft_step(s, dt, controls(level_pitch(s), roll_law(s), 0), world)) break;
        if (!stalled && n / 120.0 > 5 && (s.alpha > 0.98 * t.stall_alpha || 1500 - height(s) > 60)) {
            stalled = true;
            at_kt = eas_kt(s), at_deg = s.alpha * to_deg;
        }
    }
    if (!stalled) return "  slow-down: no stall in 240 s\n";
    return fmt::format("  slow-down, power off: stalls at {} kt, {:.1f}°\n", shortest(at_kt), at_deg);
}

}  // namespace

int fly_check(std::optional<std::string> key) {
    // Imported types fly too.
    hangar::load_installed();
    const aircraft::Spec* t = key ? aircraft::find_spec(*key) : nullptr;
    if (t == nullptr) {
        std::vector<std::string> first;
        for (const aircraft::Spec* s : aircraft::all_specs())
            if (!s->aliases.empty()) first.push_back(s->aliases[0]);
        std::fputs(fmt::format("--fly-check KEY: one of {}\n", fmt::join(first, ", ")).c_str(), stderr);
        return 1;
    }
    // The ground is flat at sea level everywhere, as a world that fetches no tiles gives.
    plane::FlatWorld world;
    std::string out = fmt::format("{}: mass {} kg, cruise {} kt, approach {} kt, vne {} kt\n", t->name,
                                  shortest(t->reference_mass), shortest(t->cruise_speed * to_kt),
                                  shortest(t->approach_speed * to_kt), shortest(t->flutter_eas * to_kt));
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    for (auto run : {take_off, level_flight, slow_down}) {
        out = run(*t, world);
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace vz::main
