// The copilot's lever-and-switch tools: the aircraft configuration and the engine.
#include "main/copilot_tools.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/num.h"
#include "main/app.h"

namespace vz::main {

namespace {

constexpr double deg = 0.017453292519943295;

}  // namespace

copilot::Outcome set_aircraft_config(AppState& s, const copilot::AircraftConfigArgs& args,
                                     const std::function<nlohmann::json()>& configuration) {
    plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& sp = *a.spec;
    const aircraft::Spec* selected = s.flight.spec != nullptr ? s.flight.spec : &sp;
    if (args.mixture && !selected->is_propeller()) return std::unexpected(std::string("this aircraft has no mixture control"));
    if (!args.throttle && !args.flaps_notch && !args.flaps_delta && !args.gear_down && !args.speedbrake &&
        !args.parking_brake && !args.mixture && !args.trim_deg)
        return std::unexpected(std::string(
            "nothing to set: give at least one of throttle, flaps_notch, flaps_delta, gear_down, speedbrake, "
            "parking_brake, mixture, trim_deg"));

    nlohmann::json notes = nlohmann::json::array();
    if (args.throttle) {
        double c = std::min(std::max(*args.throttle, 0.0), 1.0);
        if (std::fabs(c - *args.throttle) > 1e-9) notes.push_back(fmt::format("throttle clamped to {:.0f}%", c * 100));
        a.throttle_lever = c;
        s.throttle_override = c;
    }
    int top = sp.flap_detents.empty() ? 0 : static_cast<int>(sp.flap_detents.size()) - 1;
    if (args.flaps_notch) {
        int notch = *args.flaps_notch < 0 ? 0 : std::min(*args.flaps_notch, top);
        if (notch != *args.flaps_notch) notes.push_back(fmt::format("flaps notch clamped to {} (0..{})", notch, top));
        a.flap_notch = static_cast<std::uint8_t>(notch);
        if (args.flaps_delta) notes.push_back("flaps_delta ignored because flaps_notch was given");
    } else if (args.flaps_delta && *args.flaps_delta != 0) {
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
        if ((x > 0) != want) {
            if (sp.drag_chute) {
                if (x > 0) {
                    // A released parachute is gone for this flight.
                    x = 0;
                    a.drag_device = 0;
                    a.chute_spent = true;
                } else if (!a.chute_spent) {
                    x = 1.0;
                }
            } else if (sp.cd_spoiler > 0) {
                x = x > 0 ? 0.0 : 0.5;
            }
        }
        if (want && x <= 0) notes.push_back("the speedbrake/parachute is unavailable (already spent or not fitted)");
    }
    if (args.parking_brake) s.parking_brake = *args.parking_brake;
    if (args.mixture) a.mixture = std::clamp(*args.mixture, 0.0, 1.0);
    if (args.trim_deg) {
        double r = *args.trim_deg * deg;
        double c = std::min(std::max(r, -0.05), 0.24);
        if (std::fabs(c - r) > 1e-9) notes.push_back(fmt::format("trim clamped to {:.1f} deg", c * 57.29577951308232));
        a.trim_alpha = c;
    }
    return nlohmann::json{{"ok", true}, {"notes", std::move(notes)}, {"configuration", configuration()}};
}

copilot::Outcome set_engine(AppState& s, const copilot::EngineArgs& args, const std::function<nlohmann::json()>& engine) {
    plane::AircraftState& a = *s.flight.aircraft;
    bool jet = a.spec->is_jet();
    std::string action = num::lower_ascii(num::trim_ascii(args.action));
    std::string note;
    if (action == "start") {
        if (a.engine_running) {
            note = "the engine is already running";
        } else {
            plane::begin_engine_start(a);
            note = a.fuel > 0 ? "start sequence begun" : "start sequence begun, but there is no fuel";
        }
    } else if (action == "stop") {
        plane::begin_engine_shutdown(a);
        note = "engine shutdown begun";
    } else if (action == "ignition_on" || action == "ignition_off") {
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

nlohmann::json finite(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

double visibility_km_of_haze(double haze) { return 3.912 / (haze * 8.396e-6 + 1.3558e-5) / 1000.0; }

// The highest cloud top (m) of the layer, raised for thunderstorms.
float cloud_ceiling_m(const weather::Weather& w) {
    float top = w.cloud_base + w.cloud_depth;
    if (w.storms > 0 || !w.storm_cells.empty() || !w.cells.empty()) top = std::max(top + 1500.0f, std::max(top, 14300.0f));
    return top;
}

}  // namespace

nlohmann::json environment_report(const AppState& s) {
    const weather::Weather& w = s.weather;
    nlohmann::json r;
    double lat = 0, lon = 0, h = 0;
    if (s.flight.aircraft) plane::lat_lon_height(s.flight.aircraft->position, lat, lon, h);
    constexpr double rad = 57.29577951308232, ft = 3.28084;
    r["position"] = {{"latitude_deg", finite(lat * rad)}, {"longitude_deg", finite(lon * rad)}, {"altitude_msl_ft", finite(h * ft)}};
    r["weather"] = {
        {"live", w.live_weather},
        {"live_station", w.live_source},
        {"live_report", w.live_status},
        {"cloud_cover", finite(w.cloud_cover)},
        {"cloud_base_ft", finite(w.cloud_base * ft)},
        {"cloud_depth_ft", finite(w.cloud_depth * ft)},
        {"cloud_ceiling_ft", finite(cloud_ceiling_m(w) * ft)},
        {"storms", finite(w.storms)},
        {"alto", finite(w.alto)},
        {"haze", finite(w.haze)},
        {"visibility_km", finite(visibility_km_of_haze(w.haze))},
        {"wind_from_deg", finite(w.wind_from)},
        {"wind_speed_kt", finite(w.wind_speed * 1.94384)},
        {"gusts", finite(w.gustiness)},
        {"qnh_hpa", finite(w.qnh)},
    };
    const weather::AircraftAir& air = weather::air_at_aircraft(w);
    r["air"] = {{"turbulence_sigma_w_ms", finite(air.sigma_w)}, {"turbulence_sigma_h_ms", finite(air.sigma_h)},
                {"length_scale_w_m", finite(air.length_w)},     {"length_scale_h_m", finite(air.length_h)},
                {"updraft_ms", finite(air.updraft)}};
    double local = std::fmod(lon * rad / 15.0 + s.time_of_day, 24.0);
    if (local < 0) local += 24.0;
    r["clock"] = {{"utc_hours", finite(s.time_of_day)},
                  {"local_hours", finite(local)},
                  {"day_of_year", finite(s.day_of_year)},
                  {"time_rate", finite(w.clock_speed)},
                  {"real_time", w.real_time},
                  {"sun_elevation_deg", finite(std::asin(std::clamp(w.sun_height, -1.0, 1.0)) * rad)}};
    return r;
}

copilot::Outcome set_environment(AppState& s, const copilot::EnvironmentArgs& a) {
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
    if (a.cloud_base_ft) w.cloud_base = static_cast<float>(std::max(*a.cloud_base_ft, 0.0) / 3.28084);
    if (a.cloud_depth_ft) w.cloud_depth = static_cast<float>(std::max(*a.cloud_depth_ft, 0.0) / 3.28084);
    if (a.storms) w.storms = unit(*a.storms);
    if (a.alto) w.alto = unit(*a.alto);
    if (a.visibility_km)
        w.haze = static_cast<float>(std::clamp((3.912 / (*a.visibility_km * 1000.0) - 1.3558e-5) / 8.396e-6, 0.2, 40.0));
    if (a.wind_speed_kt) w.wind_speed = std::max(*a.wind_speed_kt, 0.0) / 1.94384;
    if (a.wind_from_deg) w.wind_from = num::wrap_360(*a.wind_from_deg);
    if (a.gusts) w.gustiness = std::clamp(*a.gusts, 0.0, 1.0);
    if (hand_weather) {
        any = true;
        if (!(a.weather_live && *a.weather_live)) w.live_weather = false;
    }
    bool hand_clock = a.time_utc_hours || a.day_of_year || a.time_rate;
    if (a.time_utc_hours) {
        double h = std::fmod(*a.time_utc_hours, 24.0);
        s.time_of_day = h < 0 ? h + 24.0 : h;
    }
    if (a.day_of_year) {
        double d = std::fmod(*a.day_of_year, 365.0);
        s.day_of_year = d < 0 ? d + 365.0 : d;
    }
    if (a.time_rate) w.clock_speed = std::clamp(*a.time_rate, 0.0, 3600.0);
    if (hand_clock) {
        any = true;
        if (!(a.real_time && *a.real_time)) w.real_time = false;
    }
    if (a.real_time) {
        w.real_time = *a.real_time;
        any = true;
    }
    if (!any) return std::unexpected(std::string("nothing to set"));
    return environment_report(s);
}

}  // namespace vz::main
