// The copilot's lever-and-switch tools: the aircraft configuration and the engine.
#include "main/copilot/copilot_tools.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "core/num.h"
#include "main/app.h"
#include "main/frame/radios.h"
#include "weather/clock_text.h"
#include "copilot/blocks.h"

namespace vz::main {

namespace {

constexpr double deg = 0.017453292519943295;
// The highest cloud base or layer thickness the copilot may set: 20 km.
constexpr double highest_cloud_ft = 65616.8;

}  // namespace

// Both refusals come before the first write, so a refused request changes nothing. After that each
// given control is set on its own, and a value that is out of range or can't be applied mostly
// yields a note rather than an error. An aircraft must exist, as it is dereferenced unchecked.
copilot::Outcome set_aircraft_config(AppState& s, const copilot::AircraftConfigArgs& args,
                                     const std::function<nlohmann::json()>& configuration) {
    plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& sp = *a.spec;
    // The mixture check goes by the selected aircraft when there is one; the flaps, gear and drag
    // rules below go by the spec of the aircraft being flown.
    const aircraft::Spec* selected = s.flight.spec != nullptr ? s.flight.spec : &sp;
    if (args.mixture && !selected->is_propeller()) return std::unexpected(std::string("this aircraft has no mixture control"));
    if (!args.throttle && !args.flaps_notch && !args.flaps_delta && !args.gear_down && !args.speedbrake &&
        !args.parking_brake && !args.mixture && !args.trim_deg)
        return std::unexpected(std::string(
            "nothing to set: give at least one of throttle, flaps_notch, flaps_delta, gear_down, speedbrake, "
            "parking_brake, mixture, trim_deg"));

    nlohmann::json notes = nlohmann::json::array();
    if (args.throttle) {
        // A throttle of 1.3 becomes 1 and is noted as "throttle clamped to 100%". The result goes
        // both to the lever and to the override, which have to agree.
        double c = std::min(std::max(*args.throttle, 0.0), 1.0);
        if (std::fabs(c - *args.throttle) > 1e-9) notes.push_back(fmt::format("throttle clamped to {:.0f}%", c * 100));
        a.throttle_lever = c;
        s.throttle_override = c;
    }
    // Highest notch index. Without detents it is 0, so every flap request ends at notch 0.
    int top = sp.flap_detents.empty() ? 0 : static_cast<int>(sp.flap_detents.size()) - 1;
    if (args.flaps_notch) {
        int notch = *args.flaps_notch < 0 ? 0 : std::min(*args.flaps_notch, top);
        if (notch != *args.flaps_notch) notes.push_back(fmt::format("flaps notch clamped to {} (0..{})", notch, top));
        a.flap_notch = static_cast<std::uint8_t>(notch);
        // An absolute notch wins over a relative step; the two are not added.
        if (args.flaps_delta) notes.push_back("flaps_delta ignored because flaps_notch was given");
    } else if (args.flaps_delta && *args.flaps_delta != 0) {
        // Only the sign of the delta counts: +3 moves one notch, as +1 does. At either end the
        // notch stays where it is, without a note.
        int notch = std::clamp(static_cast<int>(a.flap_notch) + (*args.flaps_delta > 0 ? 1 : -1), 0, top);
        a.flap_notch = static_cast<std::uint8_t>(notch);
    }
    if (args.gear_down) {
        if (sp.is_rocket()) notes.push_back("this aircraft has no landing gear");
        else if (!*args.gear_down && a.on_ground) notes.push_back("the squat switch keeps the gear down on the ground");
        else a.gear_down_cmd = *args.gear_down;
    }
    if (args.speedbrake) {
        bool want = *args.speedbrake;
        double& x = a.drag_device_cmd;
        // Acts only when the device isn't already in the wanted state, so repeating a request
        // can't release a deployed parachute.
        if ((x > 0) != want) {
            if (sp.drag_chute) {
                if (x > 0) {
                    // A released parachute is gone for this flight.
                    x = 0;
                    // The actual position is zeroed together with the command, so the parachute is
                    // gone at once. chute_spent then blocks the branch that would deploy it again.
                    a.drag_device = 0;
                    a.chute_spent = true;
                } else if (!a.chute_spent) {
                    x = 1.0;
                }
            } else if (sp.cd_spoiler > 0) {
                // The state differs from the wanted one here, so flipping it is enough: closed
                // goes to half, and any open setting goes to closed.
                x = x > 0 ? 0.0 : 0.5;
            }
        }
        // Judged by the result: if the command is still 0 although it was asked for, no branch
        // above could deploy anything.
        if (want && x <= 0) notes.push_back("the speedbrake/parachute is unavailable (already spent or not fitted)");
    }
    if (args.parking_brake) s.parking_brake = *args.parking_brake;
    // Clamped without a note, unlike the throttle and the trim.
    if (args.mixture) a.mixture = std::clamp(*args.mixture, 0.0, 1.0);
    if (args.trim_deg) {
        // The limits are in radians, about -2.9 to 13.8 degrees. A request of 20 degrees is 0.349
        // rad, is held at 0.24 and is noted as 13.8 deg.
        double r = *args.trim_deg * deg;
        double c = std::min(std::max(r, -0.05), 0.24);
        if (std::fabs(c - r) > 1e-9) notes.push_back(fmt::format("trim clamped to {:.1f} deg", c * 57.29577951308232));
        a.trim_alpha = c;
    }
    // configuration() is called only now, so the answer shows the state after the changes.
    return nlohmann::json{{"ok", true}, {"notes", std::move(notes)}, {"configuration", configuration()}};
}

// The action is matched trimmed and in lower case, and the answer repeats it in that form. An
// unknown action, or a starter action on an aircraft that isn't a jet, returns an error before
// anything is changed. As above, an aircraft must exist, and the engine block is built after the
// change.
copilot::Outcome set_engine(AppState& s, const copilot::EngineArgs& args, const std::function<nlohmann::json()>& engine) {
    plane::AircraftState& a = *s.flight.aircraft;
    bool jet = a.spec->is_jet();
    std::string action = num::lower_ascii(num::trim_ascii(args.action));
    std::string note;
    if (action == "start") {
        if (a.engine_running) {
            note = "the engine is already running";
        } else {
            // An empty tank doesn't stop the sequence from being started; the note only warns of
            // it.
            plane::begin_engine_start(a);
            note = a.fuel > 0 ? "start sequence begun" : "start sequence begun, but there is no fuel";
        }
    } else if (action == "stop") {
        plane::begin_engine_shutdown(a);
        note = "engine shutdown begun";
    } else if (action == "ignition_on" || action == "ignition_off") {
        // Sets the control directly, without the start or shutdown sequence that the first two
        // actions go through.
        a.engine_on = action == "ignition_on";
        note = a.engine_on ? "ignition/fuel control on" : "ignition/fuel control off";
    } else if (action == "starter_on" || action == "starter_off") {
        if (!jet)
            return std::unexpected(std::string(action == "starter_on"
                                                   ? "only a jet has a separate starter control; use action=start for a piston engine"
                                                   : "only a jet has a separate starter control"));
        a.starter_engaged = action == "starter_on";
        note = a.starter_engaged ? "starter engaged" : "starter released";
    } else {
        return std::unexpected(fmt::format(
            "unknown action {}; use start, stop, ignition_on, ignition_off, starter_on or starter_off", action));
    }
    return nlohmann::json{{"ok", true}, {"action", action}, {"note", note}, {"engine", engine()}};
}

namespace {

// The highest cloud top (m) of the layer, raised for thunderstorms.
float cloud_ceiling_m(const weather::Weather& w) {
    float top = w.cloud_base + w.cloud_depth;
    // With any sign of a storm the top is at least 14300 m and at least 1500 m above the layer: a
    // top of 3000 m gives 14300, one of 14000 m gives 15500.
    if (w.storms > 0 || !w.storm_cells.empty() || !w.cells.empty()) top = std::max(top + 1500.0f, std::max(top, 14300.0f));
    return top;
}

}  // namespace

// Builds the whole report from the current state, and also serves as the answer of
// set_environment. Lengths are held in metres, speeds in metres per second and the position in
// radians; they are converted here to feet, knots and degrees. Without an aircraft the position
// reads as zeros.
nlohmann::json environment_report(const AppState& s) {
    const weather::Weather& w = s.weather;
    nlohmann::json r;
    double lat = 0, lon = 0, h = 0;
    if (s.flight.aircraft) plane::lat_lon_height(s.flight.aircraft->position, lat, lon, h);
    constexpr double rad = 57.29577951308232, ft = 3.28084;
    r["position"] = {{"latitude_deg", copilot::num(lat * rad)}, {"longitude_deg", copilot::num(lon * rad)}, {"altitude_msl_ft", copilot::num(h * ft)}};
    r["weather"] = {
        {"live", w.live_weather},
        {"live_station", w.live_source},
        {"live_report", w.live_status},
        {"cloud_cover", copilot::num(w.cloud_cover)},
        {"cloud_base_ft", copilot::num(w.cloud_base * ft)},
        {"cloud_depth_ft", copilot::num(w.cloud_depth * ft)},
        {"cloud_ceiling_ft", copilot::num(cloud_ceiling_m(w) * ft)},
        {"storms", copilot::num(w.storms)},
        {"alto", copilot::num(w.alto)},
        {"haze", copilot::num(w.haze)},
        {"visibility_km", copilot::num(weather::visibility_km(w.haze))},
        {"wind_from_deg", copilot::num(w.wind_from)},
        {"wind_speed_kt", copilot::num(w.wind_speed * 1.94384)},
        {"gusts", copilot::num(w.gustiness)},
        {"qnh_hpa", copilot::num(w.qnh)},
    };
    const weather::AircraftAir& air = weather::air_at_aircraft(w);
    r["air"] = {{"turbulence_sigma_w_ms", copilot::num(air.sigma_w)}, {"turbulence_sigma_h_ms", copilot::num(air.sigma_h)},
                {"length_scale_w_m", copilot::num(air.length_w)},     {"length_scale_h_m", copilot::num(air.length_h)},
                {"updraft_ms", copilot::num(air.updraft)}};
    // The sun where the report stands at the present clock: the weather's own value follows it
    // only while a flight steps the weather, and not before a changed clock's next frame.
    const double sun = weather::sun_height_at(s.flight.aircraft ? s.flight.aircraft->position : plane::V3{plane::earth_radius, 0, 0},
                                              s.time_of_day, s.day_of_year);
    // The mean solar hour of the aircraft's longitude, the clock the sun keeps there (the
    // screens' clocks show the zone's hour, which the report does not carry).
    double local = std::fmod(lon * rad / 15.0 + s.time_of_day, 24.0);
    if (local < 0) local += 24.0;
    r["clock"] = {{"utc_hours", copilot::num(s.time_of_day)},
                  {"local_hours", copilot::num(local)},
                  {"day_of_year", copilot::num(s.day_of_year)},
                  {"time_rate", copilot::num(w.clock_speed)},
                  {"real_time", w.real_time},
                  {"sun_elevation_deg", copilot::num(std::asin(std::clamp(sun, -1.0, 1.0)) * rad)}};
    return r;
}

// Writes the members that were given and answers with a fresh report. Weather and clock each have
// an automatic mode, live_weather and real_time. Setting a value by hand switches the matching
// mode off unless the same request explicitly turns it on.
copilot::Outcome set_environment(AppState& s, const copilot::EnvironmentArgs& a) {
    // Written as a negated comparison so that NaN is refused as well. It stands before the first
    // write, so a refusal leaves the weather as it was.
    if (a.visibility_km && !(*a.visibility_km > 0)) return std::unexpected(std::string("visibility_km must be positive"));
    weather::Weather& w = s.weather;
    bool any = false;
    if (a.weather_live) {
        w.live_weather = *a.weather_live;
        any = true;
    }
    auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    bool hand_weather = a.clouds || a.cloud_base_ft || a.cloud_depth_ft || a.storms || a.alto || a.visibility_km ||
                        a.wind_speed_kt || a.wind_from_deg || a.gusts;
    if (a.clouds) w.cloud_cover = unit(*a.clouds);
    // Held within a layer's reach like every other member: a base of 1e308 ft was an infinite
    // single-precision height for the clouds and the cloud ceiling.
    auto layer = [](double ft) { return static_cast<float>(std::clamp(ft, 0.0, highest_cloud_ft) / 3.28084); };
    if (a.cloud_base_ft) w.cloud_base = layer(*a.cloud_base_ft);
    if (a.cloud_depth_ft) w.cloud_depth = layer(*a.cloud_depth_ft);
    if (a.storms) w.storms = unit(*a.storms);
    if (a.alto) w.alto = unit(*a.alto);
    if (a.visibility_km)
        w.haze = static_cast<float>(std::clamp(weather::haze_for_visibility(*a.visibility_km), 0.2, 40.0));
    if (a.wind_speed_kt) w.wind_speed = livewx::wind_within_range(*a.wind_speed_kt / 1.94384);
    if (a.wind_from_deg) w.wind_from = num::wrap_360(*a.wind_from_deg);
    if (a.gusts) w.gustiness = std::clamp(*a.gusts, 0.0, 1.0);
    if (hand_weather) {
        any = true;
        // Values given along with weather_live = true are still written, but live weather stays
        // on.
        if (!(a.weather_live && *a.weather_live)) w.live_weather = false;
    }
    bool hand_clock = a.time_utc_hours || a.day_of_year || a.time_rate;
    if (a.time_utc_hours) {
        // fmod keeps the sign of its input: 25.5 gives 1.5, while -1 stays -1 and becomes 23 on
        // the next line.
        double h = std::fmod(*a.time_utc_hours, 24.0);
        s.time_of_day = h < 0 ? h + 24.0 : h;
    }
    if (a.day_of_year) {
        // Days run from 0 to just under 365: 365 wraps to 0 and -1 to 364.
        double d = std::fmod(*a.day_of_year, 365.0);
        s.day_of_year = d < 0 ? d + 365.0 : d;
    }
    // A negative rate becomes 0; time can't be made to run backwards.
    if (a.time_rate) w.clock_speed = std::clamp(*a.time_rate, 0.0, 3600.0);
    if (hand_clock) {
        any = true;
        if (!(a.real_time && *a.real_time)) w.real_time = false;
    }
    // Comes after the hand-set clock, so an explicit real_time has the last word in either
    // direction.
    if (a.real_time) {
        w.real_time = *a.real_time;
        any = true;
    }
    // Reached with `any` false only when no member was given, so nothing has been written by then.
    if (!any) return std::unexpected(std::string("nothing to set"));
    return environment_report(s);
}

namespace {

// For an ILS the name comes before the ident, the same order in which find_nav1 reads a two-part
// text.
std::string label(const nav::Navaid& n) {
    return n.kind == nav::NavKind::Ils ? fmt::format("{} {}", n.name, n.ident) : fmt::format("{} {}", n.ident, n.name);
}

bool same_ascii(std::string_view a, std::string_view b) { return num::lower_ascii(a) == num::lower_ascii(b); }

// The nearest of the stations (by straight-line distance), the first of equals.
const nav::Navaid* nearest_of(const std::vector<const nav::Navaid*>& list, const plane::V3& p) {
    // Stays null for an empty list, which the callers use as "no match" before trying the next way
    // to read the text.
    const nav::Navaid* best = nullptr;
    double best_d = 0;
    for (const nav::Navaid* n : list) {
        double d = plane::length(station_position(*n) - p);
        if (best == nullptr || d < best_d) {
            best = n;
            best_d = d;
        }
    }
    return best;
}

// The result points into the list that nav::navaids() returns, so that list has to outlive the
// loop. The find functions copy the chosen station before returning it.
std::vector<const nav::Navaid*> of_kind(nav::NavKind kind, const std::function<bool(const nav::Navaid&)>& keep) {
    std::vector<const nav::Navaid*> out;
    for (const nav::Navaid& n : nav::navaids())
        if (n.kind == kind && keep(n)) out.push_back(&n);
    return out;
}

// Rounds halves away from zero.
std::optional<double> as_number(std::string_view s) {
    auto v = num::parse_f64(s);
    // Infinity and NaN count as no number, so the callers can round and convert to an integer
    // without meeting them.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

// Tries the readings in order: a VOR frequency, an ILS within 80 km, then a VOR ident at any
// distance. A step without a match falls through to the next, so a number that fits no VOR is
// still compared with names and idents. Empty text matches nothing.
std::optional<nav::Navaid> find_nav1(std::string_view text, double lat, double lon, const plane::V3& p) {
    std::string s(num::trim_ascii(text));
    if (s.empty()) return std::nullopt;
    if (auto f = as_number(s); f && *f >= 108 && *f <= 118) {
        // Stations are stored in whole kHz, so the product is rounded rather than cut: "113.9" has
        // to become exactly 113900 even if the multiplication lands just below it.
        auto khz = static_cast<std::uint32_t>(std::round(*f * 1000));
        // Several stations may share a frequency; the one closest to the aircraft is taken.
        if (auto* n = nearest_of(of_kind(nav::NavKind::Vor, [&](const nav::Navaid& v) { return v.freq_khz == khz; }), p)) return *n;
    }
    auto ils = nav::nearest(lat, lon, 80000, nav::NavKind::Ils);
    // Split at the first space: the part before it must equal the station's name and the part
    // after it the ident. Both are trimmed, so extra spaces do no harm.
    if (auto space = s.find(' '); space != std::string::npos) {
        std::string a(num::trim_ascii(std::string_view(s).substr(0, space)));
        std::string b(num::trim_ascii(std::string_view(s).substr(space + 1)));
        for (const auto& h : ils)
            if (same_ascii(h.navaid.name, a) && same_ascii(h.navaid.ident, b)) return h.navaid;
    } else {
        // Two separate passes, so an ident match anywhere in the list beats a name match that
        // stands earlier in it.
        for (const auto& h : ils)
            if (same_ascii(h.navaid.ident, s)) return h.navaid;
        for (const auto& h : ils)
            if (same_ascii(h.navaid.name, s)) return h.navaid;
    }
    // Also reached by text with a space that matched no ILS.
    if (auto* n = nearest_of(of_kind(nav::NavKind::Vor, [&](const nav::Navaid& v) { return same_ascii(v.ident, s); }), p)) return *n;
    return std::nullopt;
}

std::optional<nav::Navaid> find_adf(std::string_view text, const plane::V3& p) {
    std::string s(num::trim_ascii(text));
    if (s.empty()) return std::nullopt;
    if (auto f = as_number(s)) {
        // Read as kHz and rounded, so "350.4" looks for 350. The clamp to the largest 32-bit value
        // is needed because converting a double outside the target's range is undefined.
        auto khz = static_cast<std::uint32_t>(std::clamp(std::round(*f), 0.0, 4294967295.0));
        if (auto* n = nearest_of(of_kind(nav::NavKind::Ndb, [&](const nav::Navaid& v) { return v.freq_khz == khz; }), p)) return *n;
    }
    if (auto* n = nearest_of(of_kind(nav::NavKind::Ndb, [&](const nav::Navaid& v) { return same_ascii(v.ident, s); }), p)) return *n;
    return std::nullopt;
}

std::string nearby(double lat, double lon, double radius, nav::NavKind kind, std::string_view what) {
    auto hits = nav::nearest(lat, lon, radius, kind);
    // Empty rather than a heading with no entries, so the callers can append the result to their
    // error text unconditionally.
    if (hits.empty()) return "";
    std::string out = fmt::format("; nearby {}: ", what);
    for (std::size_t i = 0; i < std::min<std::size_t>(6, hits.size()); ++i) {
        if (i > 0) out += ", ";
        out += label(hits[i].navaid);
    }
    return out;
}

}  // namespace

// Lists the tracks within the radius, closest first. The radius is held to 1 to 200 nautical miles
// (40 if not given) and the limit to 1 to 50 (15 if not given). The filter and the distances use
// straight lines between positions, not paths over the ground.
nlohmann::json get_traffic(const AppState& s, const copilot::TrafficArgs& a) {
    double radius_nm = std::min(200.0, std::max(1.0, a.radius_nm.value_or(40.0)));
    std::uint64_t limit = std::min<std::uint64_t>(50, std::max<std::uint64_t>(1, a.limit.value_or(15)));
    double radius_m = radius_nm * 1852.0;
    plane::V3 p = s.flight.aircraft ? s.flight.aircraft->position : plane::V3{0, 0, plane::earth_radius};
    // Height above a sphere: the distance from the earth's centre less its radius.
    double own_ft = (plane::length(p) - plane::earth_radius) * 3.28084;
    std::vector<std::pair<double, nlohmann::json>> near;
    for (const live::LiveTrack& t : s.traffic.tracks) {
        double d = plane::length(t.shown - p);
        // The negated form also drops a track whose distance is NaN, which would break the
        // ordering the sort needs.
        if (!(d <= radius_m)) continue;
        double lat, lon, h;
        plane::lat_lon_height(t.shown, lat, lon, h);
        near.emplace_back(d, nlohmann::json{{"hex", t.hex},
                                            {"callsign", t.callsign},
                                            {"type", t.type},
                                            {"latitude_deg", copilot::num(lat * 57.29577951308232)},
                                            {"longitude_deg", copilot::num(lon * 57.29577951308232)},
                                            {"altitude_ft", copilot::num(t.altitude_ft)},
                                            {"relative_altitude_ft", copilot::num(t.altitude_ft - own_ft)},
                                            {"ground_speed_kt", copilot::num(t.speed_kt)},
                                            {"vertical_speed_fpm", copilot::num(t.vertical_fpm)},
                                            {"distance_nm", copilot::num(d / 1852.0)},
                                            {"bearing_deg", copilot::num(bearing_to(p, t.shown))},
                                            {"falling", t.falling > 0}});
    }
    // Compares distances only, never the JSON; contacts at equal distance keep their track order.
    // The limit is applied after this, so it cuts off the farthest ones.
    std::stable_sort(near.begin(), near.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    nlohmann::json contacts = nlohmann::json::array();
    for (std::size_t i = 0; i < near.size() && i < limit; ++i) contacts.push_back(std::move(near[i].second));
    std::string error;
    {
        // The lock covers only the copy of the text, and the answer is built after its release.
        std::lock_guard lock(s.traffic_link->mutex);
        error = s.traffic_link->error;
    }
    // count_total counts every track, including those outside the radius or cut by the limit, so
    // it can exceed the number of contacts.
    return {{"contacts", std::move(contacts)},
            {"count_total", s.traffic.tracks.size()},
            {"enabled", s.live_traffic_enabled->load()},
            {"error", error},
            {"radius_nm", radius_nm}};
}

// The frequency text depends on the kind: a VOR at 113900 kHz reads "113.90", an NDB at 350 reads
// "350", and an ILS just "ILS", with the number left to frequency_khz. Station coordinates are
// already in degrees, unlike an aircraft's position, so they aren't converted.
nlohmann::json navaid_answer(const nav::Navaid& n) {
    std::string kind = n.kind == nav::NavKind::Vor ? "VOR" : n.kind == nav::NavKind::Ndb ? "NDB" : "ILS";
    std::string frequency = n.kind == nav::NavKind::Vor   ? fmt::format("{:.2f}", n.freq_khz / 1000.0)
                            : n.kind == nav::NavKind::Ndb ? fmt::format("{}", n.freq_khz)
                                                          : std::string("ILS");
    return {{"kind", kind},
            {"ident", n.ident},
            {"name", n.name},
            {"frequency", frequency},
            {"frequency_khz", n.freq_khz},
            {"latitude_deg", copilot::num(n.lat)},
            {"longitude_deg", copilot::num(n.lon)},
            {"elevation_ft", copilot::num(n.elevation_m * 3.28084)},
            {"dme", n.dme},
            {"course_deg", copilot::num(n.course_deg)}};
}

// The radio state shared by get_navigation and set_radios. An untuned receiver is reported as
// null, not left out, so the keys are the same in each answer.
nlohmann::json radios_block(const AppState& s) {
    const auto& r = s.radios;
    plane::V3 p = s.flight.aircraft ? s.flight.aircraft->position : plane::V3{0, 0, plane::earth_radius};
    double heading = s.flight.aircraft ? plane::flight_data(*s.flight.aircraft).heading : 0.0;
    nlohmann::json o;
    auto located = [&](const nav::Navaid& n) {
        nlohmann::json j = navaid_answer(n);
        plane::V3 st = station_position(n);
        j["distance_nm"] = copilot::num(plane::length(st - p) / 1852.0);
        j["bearing_deg"] = copilot::num(bearing_to(p, st));
        return j;
    };
    if (r.nav1) {
        nlohmann::json j = located(*r.nav1);
        nav::NavReading rd = nav::receive(*r.nav1, r.obs, {p.x, p.y, p.z});
        // An ILS shows "ILS" in place of a flag. For other stations a missing flag reads "FROM",
        // so `live` has to be read along with it.
        std::string to_from = r.nav1->kind == nav::NavKind::Ils ? "ILS"
                              : rd.to_from                      ? (*rd.to_from ? "TO" : "FROM")
                                                                : "FROM";
        j["reading"] = {{"live", rd.valid},
                        {"cdi", copilot::num(rd.deviation)},
                        {"to_from", to_from},
                        {"glide_slope", rd.gs_deviation ? copilot::num(*rd.gs_deviation) : nlohmann::json(nullptr)},
                        {"dme_nm", rd.dme_nm ? copilot::num(*rd.dme_nm) : nlohmann::json(nullptr)},
                        {"radial_deg", copilot::num(rd.radial_deg)}};
        o["nav1"] = std::move(j);
    } else {
        o["nav1"] = nullptr;
    }
    if (r.adf) {
        nlohmann::json j = located(*r.adf);
        auto needle = nav::adf_bearing(*r.adf, {p.x, p.y, p.z}, heading);
        j["bearing_relative_to_nose_deg"] = needle ? copilot::num(*needle) : nlohmann::json(nullptr);
        o["adf"] = std::move(j);
    } else {
        o["adf"] = nullptr;
    }
    o["obs_deg"] = copilot::num(r.obs);
    // With no setting of its own the altimeter shows the weather's QNH; altimeter_follows_qnh
    // tells this apart from a setting that happens to be equal.
    o["altimeter_setting_hpa"] = copilot::num(r.altimeter_setting.value_or(s.weather.qnh));
    o["qnh_hpa"] = copilot::num(s.weather.qnh);
    o["altimeter_follows_qnh"] = !r.altimeter_setting.has_value();
    o["nav_display_on"] = s.nav_display_on;
    return o;
}

// The longest runway and the paved flag are gathered independently, so the paved runway need not
// be the longest one. An airport without runways reports 0 and false.
nlohmann::json airport_summary(const airports::Airport& a) {
    double longest = 0;
    bool paved = false;
    for (const airports::Runway& r : a.runways) {
        longest = std::max(longest, static_cast<double>(r.length_m));
        paved = paved || r.paved;
    }
    const char* kind = a.size == airports::AirportSize::Large    ? "large"
                       : a.size == airports::AirportSize::Medium ? "medium"
                                                                 : "small";
    return {{"icao", a.ident},
            {"iata", a.iata},
            {"name", a.name},
            {"city", a.city},
            {"country", a.country},
            {"kind", kind},
            {"elevation_ft", copilot::num(a.elevation_m * 3.28084)},
            {"longest_runway_m", copilot::num(longest)},
            {"any_paved_runway", paved}};
}

// Collects airports and three kinds of station around the aircraft. The limit (1 to 50, 8 if not
// given) applies to each list separately, so up to four times as many entries can come back. The
// radius is held to 1 to 500 nautical miles.
nlohmann::json get_navigation(const AppState& s, const copilot::NavigationArgs& args) {
    double radius_nm = std::min(500.0, std::max(1.0, args.radius_nm.value_or(50.0)));
    double radius_m = radius_nm * 1852.0;
    std::uint64_t limit = std::min<std::uint64_t>(50, std::max<std::uint64_t>(1, args.limit.value_or(8)));
    plane::V3 p = s.flight.aircraft ? s.flight.aircraft->position : plane::V3{0, 0, geo::earth_radius};
    geo::LatLonH here = geo::lat_lon_h(p);
    // Degrees from here on, as the airport and station searches are given them.
    double lat = here.lat / geo::deg, lon = here.lon / geo::deg;
    auto located = [&](nlohmann::json j, double distance_m, V3 at) {
        j["distance_nm"] = copilot::num(distance_m / 1852.0);
        j["bearing_deg"] = copilot::num(bearing_to(p, at));
        return j;
    };

    const airports::AirportDb& db = airports::db();
    nlohmann::json fields = nlohmann::json::array();
    // Keeps the first `limit` results, so the list holds the nearest airports only as long as
    // within_radius returns them by distance. The station lists below depend on nav::nearest in
    // the same way.
    for (const auto& [index, distance] : airports::within_radius(db, lat, lon, radius_m)) {
        if (fields.size() >= limit) break;
        const airports::Airport& a = db.airports[index];
        fields.push_back(located(airport_summary(a), distance, geo::ecef_deg(a.lat, a.lon)));
    }
    auto stations = [&](nav::NavKind kind) {
        nlohmann::json list = nlohmann::json::array();
        for (const nav::NavaidHit& h : nav::nearest(lat, lon, radius_m, kind)) {
            if (list.size() >= limit) break;
            list.push_back(located(navaid_answer(h.navaid), h.distance_m, station_position(h.navaid)));
        }
        return list;
    };
    return {{"nearest_airports", std::move(fields)},
            {"nearest_vors", stations(nav::NavKind::Vor)},
            {"nearest_ndbs", stations(nav::NavKind::Ndb)},
            {"nearest_ils", stations(nav::NavKind::Ils)},
            {"position",
             {{"latitude_deg", copilot::num(lat)},
              {"longitude_deg", copilot::num(lon)},
              {"altitude_msl_ft", copilot::num(here.h * 3.28084)}}},
            {"radios", radios_block(s)}};
}

// Handles the members in a fixed order: NAV1, ADF, OBS, altimeter. The order matters because
// tuning NAV1 sets the OBS too. The answer's radio block is built last and shows the final state.
// An aircraft must exist.
copilot::Outcome set_radios(AppState& s, const copilot::RadiosArgs& a) {
    if (!a.nav1 && !a.adf && !a.obs_deg && !a.altimeter_hpa)
        return std::unexpected(std::string("nothing to set: give nav1, adf, obs_deg or altimeter_hpa"));
    plane::V3 p = s.flight.aircraft->position;
    double lat = 0, lon = 0, h = 0;
    plane::lat_lon_height(p, lat, lon, h);
    constexpr double rad = 57.29577951308232;
    // find_nav1 and nearby search in degrees, while lat_lon_height returns radians.
    lat *= rad;
    lon *= rad;
    nlohmann::json notes = nlohmann::json::array();
    if (a.nav1) {
        auto n = find_nav1(*a.nav1, lat, lon, p);
        // The error names up to six VORs within 100 km, giving the caller something valid to try
        // next; the ADF does the same with NDBs within 150 km.
        if (!n)
            return std::unexpected(fmt::format("no NAV1 station matches {}{}", *a.nav1,
                                               nearby(lat, lon, 100000, nav::NavKind::Vor, "VORs")));
        tune_nav1(s, *n, p);
        notes.push_back(fmt::format("NAV1 tuned to {}; OBS set to the station", label(*n)));
    }
    if (a.adf) {
        auto n = find_adf(*a.adf, p);
        if (!n)
            return std::unexpected(fmt::format("no ADF station matches {}{}", *a.adf,
                                               nearby(lat, lon, 150000, nav::NavKind::Ndb, "NDBs")));
        s.radios.adf = *n;
        // Tuning the ADF also turns the navigation display on.
        s.nav_display_on = true;
        notes.push_back(fmt::format("ADF tuned to {}", label(*n)));
    }
    // Stands after the NAV1 tuning so that a course given in the same request replaces the one
    // tuning has set.
    if (a.obs_deg) s.radios.obs = num::wrap_360(*a.obs_deg);
    if (a.altimeter_hpa) {
        const nlohmann::json& v = *a.altimeter_hpa;
        if (v.is_number() && std::isfinite(v.get<double>())) {
            // Always taken as hPa, with no guess at other units: 29.92 is held at 850, and the
            // note shows the value used.
            double hpa = std::clamp(v.get<double>(), 850.0, 1100.0);
            s.radios.altimeter_setting = hpa;
            notes.push_back(fmt::format("altimeter set to {:.0f} hPa", hpa));
        } else if (v.is_string() && v.get<std::string>().size() == 3 && same_ascii(v.get<std::string>(), "qnh")) {
            // Clearing the setting, rather than copying today's QNH, lets the altimeter follow
            // later changes of the weather.
            s.radios.altimeter_setting.reset();
            notes.push_back("altimeter set to the QNH");
        } else {
            return std::unexpected(std::string("altimeter_hpa must be a number or the string \"qnh\""));
        }
    }
    return nlohmann::json{{"ok", true}, {"notes", std::move(notes)}, {"radios", radios_block(s)}};
}

}  // namespace vz::main
