// The keyboard commands: one dispatcher for every discrete command, reached with the default
// key of the bound action, and the hotkey actions that report on the message line.
#include <algorithm>
#include <cmath>
#include <span>
#include <tuple>

#include <fmt/format.h>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "core/lang.h"
#include "core/log.h"
#include "main/scene/instruments.h"
#include "gui/gui.h"
#include "main/app.h"
#include "main/frame/autopilot_command.h"
#include "main/screens/flight_panel.h"
#include "main/frame/world_frame.h"
#include "settings.h"

namespace vz::main {

namespace {

// The lookup result is dereferenced unchecked, so pass only names that bind::key_by_name knows.
bind::KeyCode k(std::string_view name) { return *bind::key_by_name(name); }

// Null when the flight holds no aircraft. The pointer reaches into s.flight and owns nothing, so
// fetch it again after anything that replaces the aircraft.
plane::AircraftState* aircraft(AppState& s) { return s.flight.aircraft ? &*s.flight.aircraft : nullptr; }

void screenshot(AppState& s) {
    // Only the request is queued here. The frame counter keeps names apart between frames; two
    // requests within one frame get the same name.
    s.screenshot_queue.push_front(fmt::format("screenshot-{}.png", s.frame_counter));
}

// The menus and the globe: start, back out, or leave.
void menu_key(AppState& s, bind::KeyCode key) {
    // Page 2 stands for a closed hangar, which is why Escape below closes it by writing 2.
    const bool hangar_open = s.menu.hangar_page != 2;
    if (key == k("Enter") || key == k("NumpadEnter")) {
        // Over the hangar, Enter is the hangar's (its search field), never a start.
        if (!hangar_open) start_flight(s);
    } else if (key == k("Escape")) {
        // Escape backs out of the hangar, then the settings window.
        if (hangar_open) s.menu.hangar_page = 2;
        else if (s.menu.settings_open) s.menu.settings_open = false;
        else s.exit_request = true;
    } else if (key == k("F12")) {
        screenshot(s);
    }
}

// The autopilot's command code and step of a key.
std::optional<std::pair<std::uint8_t, double>> autopilot_key(std::string_view n) {
    // Keys that share a code differ only in the sign of the step: Digit0 gives code 9 with +100,
    // Digit9 the same code with -100. A step of 0 goes with the codes that have a single key.
    static const std::array<std::tuple<std::string_view, std::uint8_t, double>, 13> table = {{
        {"F5", 0, 0}, {"F6", 1, 0}, {"F7", 2, 0}, {"F8", 3, 0}, {"F9", 4, 0}, {"Digit7", 5, 0}, {"Digit8", 6, 0},
        {"Equal", 7, 1}, {"Minus", 7, -1}, {"Digit0", 9, 100}, {"Digit9", 9, -100}, {"Quote", 10, 100},
        {"Semicolon", 10, -100},
    }};
    for (const auto& [key, code, step] : table)
        if (key == n) return std::pair{code, step};
    // No match lets flight_key go on to the branches after the autopilot's.
    return std::nullopt;
}

}  // namespace

bool has_hardpoints(const AppState& s) { return !s.weapons.state.hardpoints.empty(); }

namespace {

// The first matching name wins and an unknown key does nothing. The autopilot table is consulted
// partway down the chain, so a key added to that table hides any later branch for the same key.
void flight_key(AppState& s, bind::KeyCode key) {
    plane::AircraftState* a = aircraft(s);
    // Branches that skip this test still work after a crash or without an aircraft, such as the
    // view, weather, time and window keys. A branch that uses `a` without it needs its own null
    // test, as KeyO has.
    bool can = !s.crashed && a != nullptr;  // commands marked "not crashed"
    std::string_view n = bind::key_name(key);

    if (n == "Backquote") {
        s.minimap.shown = !s.minimap.shown;
    } else if (n == "Digit1") {
        if (!can) return;
        // The switch comes first and the group is read back afterwards, so the message names the
        // newly selected group. Without a group, or with an empty name, the switch stays silent.
        plane::rocket::next_engine_group(*a);
        if (auto g = plane::rocket::engine_group(*a); g && *g->name != '\0') {
            s.message.set(fmt::format(fmt::runtime(pick("Engines: {} ({} burning)", "Moteurs : {} ({} allumés)",
                                                        "Motorlar: {} ({} çalışıyor)")),
                                      g->name, g->engines),
                          s.real_clock, 3);
        }
    } else if (n == "Digit2") {
        if (can) plane::rocket::toggle_auto_landing(*a);
    } else if (n == "Digit3") {
        if (can) master_arm_command(s);
    } else if (n == "Digit4") {
        if (can) lock_command(s);
    } else if (n == "Digit5") {
        if (can) fire_command(s);
    } else if (n == "Digit6") {
        // A model with no part on the canopy channel leaves both the command and the message line
        // untouched.
        if (!can || !s.flight.model || !model_has_channel_part(s.flight.model->parts)) return;
        a->canopy_cmd = !a->canopy_cmd;
        if (a->canopy_cmd) show_message(s, "Canopy open", "Verrière ouverte", "Kanopi açık", 3);
        else show_message(s, "Canopy shut", "Verrière fermée", "Kanopi kapalı", 3);
    } else if (auto ap = autopilot_key(n)) {
        autopilot_command(s, ap->first, ap->second);
    } else if (n == "KeyC") {
        camera_step(s);
    } else if (n == "KeyF") {
        if (can) flap_step(s, +1);
    } else if (n == "KeyV") {
        if (can) flap_step(s, -1);
    } else if (n == "KeyG") {
        open_goto(s);
    } else if (n == "KeyH") {
        s.hud = !s.hud;
    } else if (n == "KeyI") {
        toggle_ignition(s);
    } else if (n == "KeyJ") {
        s.nav_display_on = !s.nav_display_on;
    } else if (n == "KeyK") {
        sync_heading_indicator(s);
    } else if (n == "KeyL") {
        if (can) gear_toggle(s);
    } else if (n == "KeyM") {
        // Cover moves in tenths and stops at the ends: 0.05 becomes 0 here, and 0.95 becomes 1
        // with KeyN.
        s.weather.cloud_cover = std::max(s.weather.cloud_cover - 0.1f, 0.0f);
    } else if (n == "KeyN") {
        s.weather.cloud_cover = std::min(s.weather.cloud_cover + 0.1f, 1.0f);
    } else if (n == "KeyO") {
        if (a != nullptr && a->spec->is_jet()) {
            // The flag is only ever set by this key. engine_auto_toggle reads it as a start under
            // way and would then shut down.
            a->starter_engaged = true;
            show_message(s, "Starters engaged", "Démarreurs engagés", "Marşlar devrede", 3);
        }
    } else if (n == "KeyP") {
        s.paused_by_key = !s.paused_by_key;
    } else if (n == "KeyR") {
        respawn_in_air(s);
    } else if (n == "KeyT" || n == "KeyY") {
        // fmod keeps the sign of its argument, so stepping back from 0.25 gives -0.25, which the
        // next line turns into 23.75. Stepping forward from 23.75 gives 24.25 and wraps to 0.25.
        double h = std::fmod(s.time_of_day + (n == "KeyT" ? 0.5 : -0.5), 24.0);
        s.time_of_day = h < 0 ? h + 24.0 : h;
        // An hour chosen by hand takes the simulation off the real clock.
        s.weather.real_time = false;
    } else if (n == "KeyU") {
        s.sound_on = !s.sound_on;
        if (s.sound_on) show_message(s, "Sound on", "Son activé", "Ses açık", 2);
        else show_message(s, "Sound off", "Son coupé", "Ses kapalı", 2);
    } else if (n == "KeyX") {
        s.radios.altimeter_setting.reset();
        s.message.set(fmt::format(fmt::runtime(pick("Altimeter set to the QNH, {:.0f} hPa",
                                                    "Altimètre calé au QNH, {:.0f} hPa",
                                                    "Altimetre QNH'ye ayarlandı, {:.0f} hPa")),
                                  s.weather.qnh),
                      s.real_clock, 3);
    } else if (n == "Period") {
        s.parking_brake = !s.parking_brake;
        if (s.parking_brake) show_message(s, "Parking brake set", "Frein de parc serré", "Park freni çekildi", 2);
        else show_message(s, "Parking brake released", "Frein de parc desserré", "Park freni bırakıldı", 2);
    } else if (n == "Slash") {
        if (can) plane::toggle_chute_or_airbrake(*a);
    } else if (n == "Backspace") {
        // The result is assigned either way, so pressing the key on a non-rocket, or past stage 0,
        // also clears a request still standing.
        if (can) a->stage_request = a->spec->is_rocket() && a->stage == 0;
    } else if (n == "Tab") {
        s.flight_panel_open = !s.flight_panel_open;
    } else if (n == "Insert") {
        toggle_battery_master(s);
    } else if (n == "Escape") {
        // Each press undoes one layer: the key help first, then the weather window, and only with
        // both closed does the pause menu open.
        if (s.keys_help_open) s.keys_help_open = false;
        else if (s.weather.window_open) s.weather.window_open = false;
        else set_pause_menu(s, true);
    } else if (n == "F1") {
        s.keys_help_open = !s.keys_help_open;
    } else if (n == "F2") {
        s.graphics.taa = !s.graphics.taa;
        // Written at once, so the choice does not depend on a later save.
        settings::save_graphics(s);
    } else if (n == "F3") {
        s.weather.window_open = !s.weather.window_open;
    } else if (n == "F4") {
        engine_auto_toggle(s);
    } else if (n == "F10") {
        // Repeated presses run 1, 2, 4, 8, 16 and back to 1. The return to 1 is never refused,
        // because time_rate_command checks only rates above 1.
        time_rate_command(s, s.time_rate >= 16 ? 1.0 : 2.0 * s.time_rate);
    } else if (n == "F11") {
        // Only the wish is flipped here, and the message follows the wish rather than the window's
        // actual state.
        s.panel_wanted = !s.panel_wanted;
        if (s.panel_wanted)
            show_message(s, "Instrument panel window opened (F11 closes it)", "Fenêtre du tableau de bord ouverte (F11 la ferme)",
                "Gösterge paneli penceresi açıldı (F11 kapatır)", 4);
        else
            show_message(s, "Instrument panel window closed", "Fenêtre du tableau de bord fermée",
                "Gösterge paneli penceresi kapandı", 4);
    } else if (n == "F12") {
        screenshot(s);
    }
}

}  // namespace

// The language is chosen once, at the call, and the display time counts from s.real_clock.
void show_message(AppState& s, std::string_view en, std::string_view fr, std::string_view tr, double seconds) {
    s.message.set(std::string(pick(en, fr, tr)), s.real_clock, seconds);
}

// The state picks the handler: outside a flight the menus get the key, under the pause menu just
// two keys count, and otherwise the flight commands get it.
void key_command(AppState& s, bind::KeyCode key) {
    if (!s.flying) {
        menu_key(s, key);
        return;
    }
    // Every other key is swallowed here, so nothing changes in the aircraft behind the open menu.
    if (s.pause_menu_open) {
        if (key == k("Escape")) set_pause_menu(s, false);
        else if (key == k("F12")) screenshot(s);
        return;
    }
    flight_key(s, key);
}

// Sets the type and the hour, then takes one of two paths. An airport start is handed to
// prepare_airport and returns with s.flying untouched; a start at a point places the aircraft and
// sets s.flying only if no ground height has to be awaited.
void start_flight(AppState& s) {
    MenuState& m = s.menu;
    // A start waiting for its airport or its ground height is not started twice.
    if (!m.start_point || !s.flight.aircraft || s.start_pending) return;
    // Stamped after the guard, so an ignored second press does not move the time of the request.
    s.take_off_asked = s.real_seconds;
    auto specs = aircraft::all_specs();
    // An index past the end of the list falls back to the c172. The pointer is dereferenced below,
    // so that type must stay registered.
    const aircraft::Spec* spec = m.aircraft_index < specs.size() ? specs[m.aircraft_index] : aircraft::find_spec("c172");
    // Compared before switch_aircraft, since afterwards the flight may already carry the new type
    // and the change would go unnoticed.
    bool new_type = spec != s.flight.spec;
    switch_aircraft(s, *spec);
    auto [lat, lon] = *m.start_point;
    // The chosen hour is local solar time at the start point.
    if (!s.weather.real_time) {
        // The sun moves 15 degrees an hour, so 12:00 at longitude 30 becomes 10:00 UTC. Hour 1 at
        // longitude 45 gives -2, which the next line wraps to 22.
        double tod = std::fmod(m.time_of_day - lon / 15.0, 24.0);
        s.time_of_day = tod < 0 ? tod + 24.0 : tod;
    }
    // Start mode 2 ignores a chosen airport and uses the start point.
    if (m.chosen_airport && m.start_mode != 2) {
        if (s.destination_airport && *s.destination_airport != *m.chosen_airport) {
            s.route = route::direct(*m.chosen_airport, *s.destination_airport, *spec);
            s.autopilot.nav_source_gps = true;
            s.autopilot.selected_altitude = s.route->cruise_altitude;
        } else {
            // With no destination, or one equal to the departure, a route and approach left from
            // an earlier flight must not carry over.
            s.route.reset();
            s.approach_setup.reset();
        }
        prepare_airport(s, *m.chosen_airport, m.runway_choice, m.start_mode == 1, false);
        return;
    }
    // The aircraft waits at the start point for the ground height there.
    const auto& p = s.flight.aircraft->position;
    // The position is Earth-centred x, y, z. The conversion yields radians, hence the division by
    // geo::deg before comparing with the menu's degrees.
    auto here = geo::lat_lon_h({p.x, p.y, p.z});
    // The tolerance of 1e-7 degrees is about a centimetre of latitude, so rounding in the
    // conversion does not count as a move. An aircraft of the same type already at the point is
    // kept as it is.
    if (new_type || std::abs(here.lat / geo::deg - lat) > 1e-7 || std::abs(here.lon / geo::deg - lon) > 1e-7)
        recreate_aircraft_at(s, lat * geo::deg, lon * geo::deg, m.air_start_height, m.air_start_heading, spec->cruise_speed);
    make_flight_route(s);
    // Over the ground: the flight begins when its height has come (the frame's start requests).
    if (request_start_elevation(s)) return;
    s.flying = true;
    // The view may now be far from the last frame's, so the renderer is told not to treat the two
    // as continuous.
    s.render_frame.camera_jumped = true;
}

double default_view_yaw(const AppState&) { return 0.0; }
// Reads s.camera, so callers set the camera first and ask for the pitch afterwards.
double default_view_pitch(const AppState& s) { return s.camera == 1 ? 0.0 : 0.2; }

// With a second seat the cycle is camera 1, camera 1 from the second seat, camera 0, then camera 1
// again. Without one it alternates between 1 and 0.
void camera_step(AppState& s) {
    bool two_seats = s.flight.spec != nullptr && s.flight.spec->second_seat_eye.has_value();
    if (s.camera == 1 && !s.second_seat && two_seats) {
        s.second_seat = true;
    } else {
        s.second_seat = false;
        s.camera = s.camera == 1 ? 0 : 1;
        // The view angles return to their defaults only when the camera changes; moving to the
        // second seat keeps them.
        s.chase_yaw = default_view_yaw(s);
        s.chase_pitch = default_view_pitch(s);
    }
    s.render_frame.camera_jumped = true;
}

void flap_step(AppState& s, int delta) {
    plane::AircraftState* a = aircraft(s);
    if (a == nullptr) return;
    // The size is unsigned, so it is raised to at least 1 before the subtraction. An empty list
    // gives top 0 and the notch stays at 0; four detents give top 3.
    int top = static_cast<int>(std::max<std::size_t>(a->spec->flap_detents.size(), 1)) - 1;
    // Worked out in int, so notch 0 with delta -1 is -1 and clamps to 0 instead of wrapping to
    // 255.
    int notch = std::clamp(static_cast<int>(a->flap_notch) + delta, 0, top);
    a->flap_notch = static_cast<std::uint8_t>(notch);
}

void gear_toggle(AppState& s) {
    plane::AircraftState* a = aircraft(s);
    // A gear rate of zero or less marks gear that does not move.
    if (a == nullptr || a->spec->is_rocket() || a->spec->gear_rate <= 0) return;
    // Blocks only raising the gear on the ground; a lever already up can still be put down there.
    if (a->gear_down_cmd && a->on_ground) return;
    a->gear_down_cmd = !a->gear_down_cmd;
}

void engine_auto_toggle(AppState& s) {
    plane::AircraftState* a = aircraft(s);
    if (a == nullptr) return;
    // A start still under way counts as running, so a second press during cranking shuts down
    // instead of starting again.
    if (a->engine_running || a->starter_engaged) {
        plane::begin_engine_shutdown(*a);
        show_message(s, "Engine shut down", "Moteur coupé", "Motor durduruldu", 3);
    } else {
        plane::begin_engine_start(*a);
        show_message(s, "Starting the engine…", "Démarrage du moteur…", "Motor çalıştırılıyor…", 3);
    }
}

void toggle_battery_master(AppState& s) {
    plane::AircraftState* a = aircraft(s);
    if (a == nullptr) return;
    a->master_switch = !a->master_switch;
    if (a->master_switch) show_message(s, "Battery master on", "Batterie (master) sur ON", "Akü ana şalteri açık", 3);
    else show_message(s, "Battery master off", "Batterie (master) sur OFF", "Akü ana şalteri kapalı", 3);
}

void sync_heading_indicator(AppState& s) {
    plane::AircraftState* a = aircraft(s);
    // The key's branch calls this without testing for a crash, so the test is made here.
    if (a == nullptr || s.crashed) return;
    route::sync_heading_bug(s.screens.instruments, *a);
    show_message(s, "Heading indicator set to the compass", "Conservateur de cap recalé sur le compas",
                 "Yön göstergesi pusulaya göre ayarlandı", 2);
}

void toggle_ignition(AppState& s) {
    plane::AircraftState* a = aircraft(s);
    if (a == nullptr) return;
    // One flag serves every engine type; only the wording differs, fuel control switches for jets
    // and magnetos for the rest.
    a->engine_on = !a->engine_on;
    if (a->spec->is_jet()) {
        if (a->engine_on)
            show_message(s, "Fuel control switches: RUN", "Robinets carburant moteurs : RUN", "Yakıt kontrol anahtarları: RUN", 3);
        else
            show_message(s, "Fuel control switches: CUTOFF", "Robinets carburant moteurs : CUTOFF",
                "Yakıt kontrol anahtarları: CUTOFF", 3);
    } else {
        if (a->engine_on) show_message(s, "Magnetos on", "Magnétos sur BOTH", "Manyetolar açık", 3);
        else show_message(s, "Magnetos off", "Magnétos coupés", "Manyetolar kapalı", 3);
    }
}

void time_rate_command(AppState& s, double rate) {
    if (rate > 1) {
        if (auto reason = time_rate_refusal(s)) {
            // A refusal also ends an acceleration already running, rather than leaving the old
            // rate in force.
            s.time_rate = 1;
            s.message.set(fmt::format(fmt::runtime(pick("Time acceleration: {}", "Accélération du temps : {}",
                                                        "Zaman hızlandırma: {}")),
                                      *reason),
                          s.real_clock, 4);
            return;
        }
    }
    // Callers may pass any rate: 0.5 becomes 1 and 40 becomes 16. The message below shows the
    // clamped value.
    s.time_rate = std::clamp(rate, 1.0, 16.0);
    if (s.time_rate > 1)
        s.message.set(fmt::format(fmt::runtime(pick("Time x{:.0f} (F10: faster, back to x1 after x16)",
                                                    "Temps x{:.0f} (F10 : plus vite, retour à x1 après x16)",
                                                    "Zaman x{:.0f} (F10: daha hızlı, x16'dan sonra x1)")),
                                  s.time_rate),
                      s.real_clock, 3);
    else
        show_message(s, "Time x1", "Temps x1", "Zaman x1", 3);
}

void set_pause_menu(AppState& s, bool open) {
    // Asking for the present state does nothing, so a repeated call cannot disturb the focus or
    // close the key help.
    if (open == s.pause_menu_open || !s.flying) return;
    s.pause_menu_open = open;
    s.pause_menu_nav = open;
    // A mouse look begun before the change must not go on after it, in either direction.
    s.look_drag = false;
    s.keys_help_open = false;
    s.screens.focus_request = open;
    if (s.gui != nullptr) gui::drop_keyboard_focus(s.gui);
}

// True as soon as one part really moves with the canopy channel, which is what makes the canopy
// key meaningful for a model.
bool model_has_channel_part(std::span<const airframe::ModelPart> parts) {
    constexpr std::uint8_t canopy_channel = 20;
    for (const airframe::ModelPart& p : parts) {
        const auto* d = std::get_if<airframe::Driven>(&p.motion);
        // Parts with another kind of motion hold no control terms and are passed over.
        if (d == nullptr) continue;
        for (const airframe::ControlTerm* t : {&d->swing, &d->swing2, &d->slide})
            if (t->channel == canopy_channel && t->gain != 0) return true;
    }
    return false;
}

}  // namespace vz::main
