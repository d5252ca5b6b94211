// The standard gamepad: a controller that no binding names flies with a fixed layout. The left
// stick flies, the triggers work the rudder, A and B hold the throttle up and down, X the
// brakes, and the other buttons, alone or with Y held, give the frequent commands.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/lang.h"
#include "main/app.h"
#include "main/frame/autopilot_command.h"
#include "main/screens/pad_menus.h"

namespace vz::main {

// Process-wide flags read by the screens.

namespace {

using pad::Control;
constexpr double pi = std::numbers::pi;

bool usable(const AppState& s, pad::Handle h) {
    const pad::Device* d = s.pads->device(h);
    return d != nullptr && d->connected && !bind::names_device(s.bindings, d->id);
}

std::optional<pad::Handle> choose(AppState& s) {
    if (!s.pads) return std::nullopt;
    if (s.pad.menu_pad && usable(s, *s.pad.menu_pad)) return s.pad.menu_pad;
    for (const pad::Device& d : s.pads->devices())
        if (d.connected && !bind::names_device(s.bindings, d.id)) return d.handle;
    return std::nullopt;
}

double stick(double raw, double centre) {
    double u = std::clamp(raw - centre, -1.0, 1.0);
    if (std::fabs(u) < 0.12) return 0.0;
    return std::copysign((std::fabs(u) - 0.12) / 0.88, u);
}

double trigger(double raw, double rest) {
    double t = std::clamp((raw - rest) / std::max(1 - rest, 0.1), 0.0, 1.0);
    if (std::isnan(t) || t < 0.06) return 0.0;
    return (t - 0.06) / 0.94;
}

// The view straight ahead, or turned to one side (+1 right, -1 left), or to the rear.
void look(AppState& s, Control c) {
    double yaw0 = default_view_yaw(s), pitch0 = default_view_pitch(s);
    bool cockpit = s.camera == 1;
    switch (c) {
        case Control::Up:
            s.chase_yaw = yaw0;
            s.chase_pitch = pitch0;
            break;
        case Control::Down:
            if (cockpit) {
                s.chase_yaw = yaw0;
                s.chase_pitch = 0.55;
            } else {
                s.chase_yaw = yaw0 + pi;
                s.chase_pitch = pitch0;
            }
            break;
        case Control::Left:
        case Control::Right: {
            double side = cockpit ? pi / 2 : -pi / 2;
            s.chase_yaw = c == Control::Left ? yaw0 - side : yaw0 + side;
            s.chase_pitch = std::min(pitch0, 0.15);
            break;
        }
        default: break;
    }
}

}  // namespace

// One button of the flying layout; y: Y is held.
void flying_button(AppState& s, Control c, bool y) {
    plane::AircraftState* a = s.flight.aircraft ? &*s.flight.aircraft : nullptr;
    bool jet = a != nullptr && a->spec->is_jet();
    switch (c) {
        case Control::A:
            if (s.crashed) {
                respawn_in_air(s);
            } else if (y && jet) {
                a->starter_engaged = true;
                show_message(s, "Starters engaged", "Démarreurs engagés", "Marşlar devrede", 3);
            }
            break;
        case Control::B:
            if (y) {
                s.parking_brake = !s.parking_brake;
                if (s.parking_brake) show_message(s, "Parking brake set", "Frein de parc serré", "Park freni çekildi", 2);
                else show_message(s, "Parking brake released", "Frein de parc desserré", "Park freni bırakıldı", 2);
            }
            break;
        case Control::X:
            if (y) autopilot_command(s, 0, 0);
            break;
        case Control::LB:
            if (y) time_rate_command(s, 1);
            else if (!s.crashed) flap_step(s, -1);
            break;
        case Control::RB:
            if (y) time_rate_command(s, s.time_rate < 16 ? 2 * s.time_rate : 1);
            else if (!s.crashed) flap_step(s, +1);
            break;
        case Control::View:
            if (y) s.flight_panel_open = !s.flight_panel_open;
            else camera_step(s);
            break;
        case Control::Menu:
            if (!y || s.crashed) set_pause_menu(s, true);
            else engine_auto_toggle(s);
            break;
        case Control::L3:
            if (y) toggle_battery_master(s);
            else if (!s.crashed) gear_toggle(s);
            break;
        case Control::R3:
            if (y) {
                toggle_ignition(s);
            } else {
                s.chase_yaw = default_view_yaw(s);
                s.chase_pitch = default_view_pitch(s);
                s.cockpit_zoom = s.cockpit_zoom_target = 1;
            }
            break;
        case Control::Up:
        case Control::Down:
            if (!y) look(s, c);  // with Y held they trim
            break;
        case Control::Left:
            if (!y) look(s, c);
            else if (has_hardpoints(s)) master_arm_command(s);
            else sync_heading_indicator(s);
            break;
        case Control::Right:
            if (!y) look(s, c);
            else lock_command(s);
            break;
        default: break;
    }
}

void standard_pad_event(AppState& s, const pad::Event& e) {
    using K = pad::EventKind;
    switch (e.kind) {
        case K::ButtonPressed:
            s.pad.menu_pad = e.device;
            if (e.control != Control::None) s.pad.pressed.push_back(e.control);
            break;
        case K::ButtonReleased:
            if (e.control != Control::None) s.pad.released.push_back(e.control);
            break;
        case K::ButtonChanged:
        case K::AxisChanged:
            if (!s.pad.menu_pad) s.pad.menu_pad = e.device;
            break;
        case K::Disconnected:
            if (s.pad.menu_pad == e.device) s.pad.menu_pad.reset();
            break;
        default: break;
    }
}

void standard_pad_frame(AppState& s, double dt) {
    auto& p = s.pad;
    std::optional<pad::Handle> chosen = choose(s);
    if (!chosen) {
        s.pad_menu.repeat_key.reset();
        p.pad_controls = {};
        s.pad_drives_ui = false;
        s.pad_confirm_held = false;
        p.y_down = p.y_combined = false;
        return;
    }
    pad::Handle h = *chosen;
    const pad::Layer& layer = *s.pads;

    // 1. Mode: 0 flying, 1 menus and globe, 2 pause menu, 3 flight panel.
    s.pad_drives_ui = true;
    int mode = !s.flying ? 1 : s.pause_menu_open ? 2 : s.flight_panel_open ? 3 : 0;

    // 2. A new pad is calibrated afresh.
    if (p.calibrated_pad != h) {
        p.calibrated_pad = h;
        p.stick_centre = {0, 0, 0, 0};
        p.trigger_rest = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    }

    // 3. Raw values; 4. recentre and trigger rests.
    std::array<double, 6> raw = {layer.control(h, Control::LX), layer.control(h, Control::LY),
                                 layer.control(h, Control::RX), layer.control(h, Control::RY),
                                 layer.control(h, Control::LT), layer.control(h, Control::RT)};
    std::array<double, 2> rest;
    if (p.recentre_request) {
        p.recentre_request = false;
        p.stick_centre = {raw[0], raw[1], raw[2], raw[3]};
        rest = {raw[4], raw[5]};
    } else {
        for (int i = 0; i < 2; ++i)
            rest[i] = std::isnan(raw[4 + i]) ? p.trigger_rest[i] : std::min(p.trigger_rest[i], raw[4 + i]);
    }
    for (int i = 0; i < 2; ++i) p.trigger_rest[i] = std::min(rest[i], 0.5);
    p.pad_raw = raw;

    // 5. Sticks; 6. triggers.
    double lx = stick(raw[0], p.stick_centre[0]), ly = stick(raw[1], p.stick_centre[1]);
    double rx = stick(raw[2], p.stick_centre[2]), ry = stick(raw[3], p.stick_centre[3]);
    p.pad_stick = {lx, ly};
    double lt = trigger(raw[4], p.trigger_rest[0]), rt = trigger(raw[5], p.trigger_rest[1]);
    p.pad_triggers = {lt, rt};

    // 7. Held buttons; 8. the mixture modifier.
    bool y = layer.pressed(h, Control::Y), a_held = layer.pressed(h, Control::A);
    bool b_held = layer.pressed(h, Control::B), x_held = layer.pressed(h, Control::X);
    s.pad_confirm_held = mode != 0 && a_held;
    plane::AircraftState* a = s.flight.aircraft ? &*s.flight.aircraft : nullptr;
    bool jet = a != nullptr && a->spec->is_jet();
    bool mixture_mode = s.flying && y && !s.pause_menu_open && !jet;

    // 9. The contribution.
    plane::ControlInputs c;
    c.throttle_mode = 0;
    c.pitch = -ly;
    c.roll = lx;
    c.yaw = mixture_mode ? 0.0 : std::clamp(rt - lt, -1.0, 1.0);
    c.throttle_rate = mode == 3 ? 0.0 : (a_held && !y ? 1.0 : 0.0) - (b_held && !y ? 1.0 : 0.0);
    c.brakes = x_held;
    c.starter = mode == 0 && a_held && y && !jet;

    // 10. Mixture.
    if (mixture_mode && !s.crashed && rt - lt != 0 && a != nullptr)
        a->mixture = std::clamp(a->mixture + (rt - lt) * 0.5 * dt, 0.0, 1.0);

    // 12. Trim input.
    double trim_d = y && mode != 3 ? (layer.pressed(h, Control::Down) ? 1.0 : 0.0) - (layer.pressed(h, Control::Up) ? 1.0 : 0.0)
                                   : 0.0;

    // 14. Hold timers: boost past full throttle, reversers at idle on the ground.
    bool blocked = s.pause_menu_open || !s.flying || mode == 3;
    double lever = a != nullptr ? a->throttle_lever : 0.0;
    p.full_throttle_hold = a_held && !y && !blocked && lever >= 0.99 ? p.full_throttle_hold + dt : 0.0;
    p.idle_brake_hold =
        b_held && !y && !blocked && a != nullptr && a->on_ground && lever <= 0.01 ? p.idle_brake_hold + dt : 0.0;
    c.boost = p.full_throttle_hold > 0.35;
    c.reversers = p.idle_brake_hold > 0.3;
    p.pad_controls = c;

    // 15. Looking around and trim while flying.
    if (s.flying && !s.pause_menu_open) {
        double k = s.mouse_look_speed * 2.2 * dt;
        if (s.camera == 1) s.chase_yaw += rx * k;
        else s.chase_yaw -= rx * k;
        s.chase_pitch = std::clamp(s.chase_pitch - 0.8 * ry * k, -1.2, 1.4);
        if (trim_d != 0 && !s.crashed && a != nullptr)
            a->trim_alpha = std::clamp(a->trim_alpha + 0.035 * trim_d * dt, -0.05, 0.24);
    }

    // 13 and 16. Buttons of the flying layout; outside flying the gamepad drives the screens.
    if (mode == 0)
        for (Control b : p.pressed) flying_button(s, b, y);
    pad_menus_frame(s, layer, h, mode, y, dt);

    // 17. A tap of Y alone fires a missile once a lock is complete.
    bool y_pressed = std::ranges::find(p.pressed, Control::Y) != p.pressed.end();
    if (y_pressed) {
        p.y_down = true;
        p.y_combined = false;
    }
    if (p.y_down && std::ranges::any_of(p.pressed, [](Control b) { return b != Control::Y; })) p.y_combined = true;
    if (std::ranges::find(p.released, Control::Y) != p.released.end()) {
        if (p.y_down && !p.y_combined && mode == 0 && !s.crashed && has_hardpoints(s) && s.weapons.state.lock_progress >= 1)
            s.weapons.state.fire_request = true;
        p.y_down = p.y_combined = false;
    }
}

}  // namespace vz::main
