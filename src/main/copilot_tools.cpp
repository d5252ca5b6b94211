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

}  // namespace vz::main
