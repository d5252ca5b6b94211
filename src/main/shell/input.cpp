// The input step of every frame: held keys, controller axes and buttons through the
// bindings, device presets, the standard gamepad and the timed test hooks, into the pilot's
// controls of the frame.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/lang.h"
#include "core/num.h"
#include "i18n.h"
#include "main/app.h"

namespace vz::main {

namespace {

using bind::AxisAction;

// How long a tap shorter than a frame holds its key, as a quick press does.
constexpr double short_tap_seconds = 0.1;

struct Keys {
    bind::KeyCode w, s, a, d, q, e, up, down, left, right, shift_l, shift_r, ctrl_l, ctrl_r, b, space, z, o,
        page_up, page_down, equal, minus, bracket_l, bracket_r, num1, num7, escape;
};

const Keys& keys() {
    static const Keys k = [] {
        auto n = [](std::string_view name) { return *bind::key_by_name(name); };
        return Keys{n("KeyW"),        n("KeyS"),        n("KeyA"),      n("KeyD"),         n("KeyQ"),
                    n("KeyE"),        n("ArrowUp"),     n("ArrowDown"), n("ArrowLeft"),    n("ArrowRight"),
                    n("ShiftLeft"),   n("ShiftRight"),  n("ControlLeft"), n("ControlRight"), n("KeyB"),
                    n("Space"),       n("KeyZ"),        n("KeyO"),      n("PageUp"),       n("PageDown"),
                    n("Equal"),       n("Minus"),       n("BracketLeft"), n("BracketRight"), n("Numpad1"),
                    n("Numpad7"),     n("Escape")};
    }();
    return k;
}

bool same_input(const bind::ButtonBinding& bb, const pad::DeviceId& id, std::uint32_t code) {
    return bb.device == id && bb.code == code;
}

// One event of the layer: run-time tables, captures, bound buttons, then the standard pad.
void controller_event(AppState& s, const pad::Event& e) {
    bind::Bindings& b = s.bindings;
    const pad::Device* dev = s.pads->device(e.device);
    if (dev == nullptr) return;
    const pad::DeviceId& id = dev->id;
    std::pair<bind::DeviceId, std::uint32_t> key{id, e.code};
    using K = pad::EventKind;

    if (e.kind == K::ButtonPressed || e.kind == K::ButtonReleased) {
        bool pressed = e.kind == K::ButtonPressed;
        b.button_states[key] = pressed;
        if (b.capture.kind == bind::BindCapture::Kind::Button && pressed) {
            std::erase_if(b.buttons, [&](const auto& entry) { return same_input(entry.second, id, e.code); });
            b.buttons[b.capture.action] = bind::ButtonBinding{dev->name, id, e.code};
            b.capture = {};
        } else {
            for (const auto& [action, bb] : b.buttons)
                if (same_input(bb, id, e.code)) b.pending_buttons.emplace_back(action, pressed);
        }
    } else if (e.kind == K::AxisChanged) {
        b.axis_values[key] = e.value;
        if (b.capture.kind == bind::BindCapture::Kind::Axis) {
            float base = b.capture_baselines.try_emplace(key, e.value).first->second;
            float delta = e.value - base;
            if (std::fabs(delta) > 0.6f) {
                AxisAction x = b.capture.axis;
                std::erase_if(b.axes, [&](const auto& entry) {
                    return entry.second.device == id && entry.second.code == e.code;
                });
                bool centred = x == AxisAction::Pitch || x == AxisAction::Roll || x == AxisAction::Rudder;
                b.axes[x] = bind::AxisBinding{dev->name, id, e.code, delta > 0 ? 1.0f : -1.0f, centred ? 0.05f : 0.02f};
                b.capture = {};
            }
        }
    }
    if (!bind::names_device(b, id) && b.capture.kind == bind::BindCapture::Kind::None) standard_pad_event(s, e);
}

// A controller seen for the first time and not yet bound gets the preset its name asks for.
void device_presets(AppState& s) {
    bind::Bindings& b = s.bindings;
    for (const pad::Device& d : s.pads->devices()) {
        if (!d.connected) continue;
        if (!b.presets_applied.insert(d.id).second) continue;
        if (bind::names_device(b, d.id)) continue;
        std::string lower = d.name;
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const bind::DevicePreset* found = nullptr;
        for (const bind::DevicePreset& p : bind::presets()) {
            if (std::ranges::any_of(p.match_words, [&](std::string_view w) { return lower.find(w) != std::string::npos; })) {
                found = &p;
                break;
            }
        }
        if (found == nullptr) continue;
        bind::apply_preset(b, *found, d.id, d.name, false);
        std::string_view label = found->label_en;
        if (language() == Language::French) label = found->label_fr;
        else if (language() == Language::Turkish) label = i18n::lookup_tr(found->label_en).value_or(found->label_en);
        s.message.set(fmt::format(fmt::runtime(pick("{}: preset \"{}\" applied (see Bindings)",
                                                    "{} : préréglage « {} » appliqué (voir Assignations)",
                                                    "{}: \"{}\" hazır ayarı uygulandı (Atamalar'a bakın)")),
                                  d.name, label),
                      s.real_clock, 8);
    }
}

}  // namespace

std::optional<double> pad_axis_value(const bind::Bindings& b, AxisAction x) {
    auto ab = b.axes.find(x);
    if (ab == b.axes.end()) return std::nullopt;
    auto v = b.axis_values.find({ab->second.device, ab->second.code});
    if (v == b.axis_values.end()) return std::nullopt;
    double value = static_cast<double>(v->second * ab->second.sign);
    double dz = std::clamp(static_cast<double>(ab->second.dead), 0.0, 0.5);
    if (x == AxisAction::Pitch || x == AxisAction::Roll || x == AxisAction::Rudder) {
        if (std::fabs(value) < dz) return 0.0;
        return std::copysign((std::fabs(value) - dz) / (1 - dz), value);
    }
    double u = std::clamp((value + 1) * 0.5, 0.0, 1.0);
    if (u < dz) return 0.0;
    return (u - dz) / (1 - dz);
}

plane::ControlInputs gamepad_frame(AppState& s, double dt) {
    const Keys& k = keys();
    // A key pressed and released since the last frame is a tap: held for a short while at the
    // frame's start (at most the whole frame), so that on a slow computer it still nudges.
    const double tap = std::clamp(short_tap_seconds, 0.0, std::max(dt, 0.0));
    std::set<bind::KeyCode> tapped;
    for (bind::KeyCode c : s.pressed_keys)
        if (!s.held_keys.contains(c)) tapped.insert(c);
    s.pressed_keys.clear();
    s.flight.tap_seconds = 0;
    plane::AircraftState* a = s.flight.aircraft ? &*s.flight.aircraft : nullptr;

    // 1. Keyboard: the held keys, and the held or tapped ones for the frame's first steps.
    struct KeyControls {
        double pitch, roll, yaw, rate;
        bool brakes, boost, reversers, starter;
    };
    auto key_controls = [&](bool with_taps) {
        auto down = [&](bind::KeyCode c) { return s.held_keys.contains(c) || (with_taps && tapped.contains(c)) ? 1.0 : 0.0; };
        return KeyControls{std::max(down(k.s), down(k.down)) - std::max(down(k.w), down(k.up)),
                           std::max(down(k.d), down(k.right)) - std::max(down(k.a), down(k.left)),
                           down(k.e) - down(k.q),
                           std::max(down(k.shift_l), down(k.shift_r)) - std::max(down(k.ctrl_l), down(k.ctrl_r)),
                           down(k.b) > 0,
                           down(k.space) > 0,
                           down(k.z) > 0,
                           down(k.o) > 0};
    };
    const KeyControls held_only = key_controls(false), tap_keys = key_controls(true);
    double pitch = held_only.pitch, roll = held_only.roll, yaw = held_only.yaw, rate = held_only.rate;
    bool brakes_c = held_only.brakes, boost_c = held_only.boost, reversers_c = held_only.reversers,
         starter_c = held_only.starter;
    // The seconds a key turns its value this frame: the frame's for a held one, a tap's for a tap.
    auto seconds = [&](bind::KeyCode c) { return s.held_keys.contains(c) ? dt : tapped.contains(c) ? tap : 0.0; };
    if (double d = seconds(k.page_up) - seconds(k.page_down); d != 0 && a != nullptr && !a->spec->is_jet())
        a->mixture = std::clamp(a->mixture + 0.5 * d, 0.0, 1.0);
    if (double d = seconds(k.equal) - seconds(k.minus); d != 0)
        s.autopilot.heading_bug = num::wrap_360(s.autopilot.heading_bug + 20 * d);
    if (double d = seconds(k.bracket_r) - seconds(k.bracket_l); d != 0) s.radios.obs = num::wrap_360(s.radios.obs + 20 * d);
    if (double d = seconds(k.num1) - seconds(k.num7); d != 0 && s.flying && !s.pause_menu_open && !s.crashed && a != nullptr)
        a->trim_alpha = std::clamp(a->trim_alpha + 0.035 * d, -0.05, 0.24);

    // 2. Controller events; 3. presets.
    s.pad.pressed.clear();
    s.pad.released.clear();
    if (s.pads) {
        while (auto e = s.pads->next_event()) controller_event(s, *e);
        device_presets(s);
    }

    // 4. The standard gamepad's share.
    standard_pad_frame(s, dt);
    const plane::ControlInputs& pc = s.pad.pad_controls;
    // 5. Bound axes.
    const bind::Bindings& b = s.bindings;
    const std::optional<double> pitch_axis = pad_axis_value(b, AxisAction::Pitch), roll_axis = pad_axis_value(b, AxisAction::Roll),
                                yaw_axis = pad_axis_value(b, AxisAction::Rudder);
    // The keys' values with the pad's and the bound axes' shares.
    auto with_devices = [&](double& p, double& r, double& y, double& t) {
        p = std::clamp(p + pc.pitch, -1.0, 1.0);
        r = std::clamp(r + pc.roll, -1.0, 1.0);
        y = std::clamp(y + pc.yaw, -1.0, 1.0);
        t = std::clamp(t + pc.throttle_rate, -1.0, 1.0);
        if (pitch_axis) p = std::clamp(*pitch_axis + p, -1.0, 1.0);
        if (roll_axis) r = std::clamp(*roll_axis + r, -1.0, 1.0);
        if (yaw_axis) y = std::clamp(*yaw_axis + y, -1.0, 1.0);
    };
    with_devices(pitch, roll, yaw, rate);
    double tap_pitch = tap_keys.pitch, tap_roll = tap_keys.roll, tap_yaw = tap_keys.yaw, tap_rate = tap_keys.rate;
    with_devices(tap_pitch, tap_roll, tap_yaw, tap_rate);
    brakes_c = brakes_c || pc.brakes;
    boost_c = boost_c || pc.boost;
    reversers_c = reversers_c || pc.reversers;
    starter_c = starter_c || pc.starter;
    plane::ControlInputs out;
    if (auto v = pad_axis_value(b, AxisAction::Throttle)) {
        out.throttle = *v;
        if (rate != 0) {
            s.throttle_override.reset();
            out.throttle_mode = 0;
        } else if (s.throttle_override) {
            out.throttle_mode = 1;
            if (s.lever_seen && std::fabs(*v - s.lever_last) > 0.02) s.throttle_override.reset();
            else out.throttle = *s.throttle_override;
        } else {
            out.throttle_mode = 1;
        }
        s.lever_seen = true;
        s.lever_last = *v;
    } else {
        s.lever_seen = false;
        out.throttle_mode = 0;
    }
    double l = pad_axis_value(b, AxisAction::BrakeLeft).value_or(0.0);
    double r = pad_axis_value(b, AxisAction::BrakeRight).value_or(0.0);
    double m = std::isnan(std::max(l, r)) ? l : std::max(l, r);
    bool brakes = s.parking_brake || m > 0.3 || brakes_c;

    // 6. Bound buttons act as their action's default key.
    auto pending = std::move(s.bindings.pending_buttons);
    s.bindings.pending_buttons.clear();
    for (const auto& [id, pressed] : pending) {
        const bind::BindingAction* act = bind::action_by_id(id);
        if (act == nullptr) continue;
        bind::KeyCode key = act->default_key;
        if (pressed) {
            if (!(key == k.escape && !s.flying)) key_command(s, key);
            s.held_keys.insert(key);
            s.pressed_keys.insert(key);  // a tap when released before the next frame
        } else {
            s.held_keys.erase(key);
        }
    }

    // 7. Timed test hooks.
    a = s.flight.aircraft ? &*s.flight.aircraft : nullptr;  // a command may have made it again
    double now = s.wall_clock;
    if (s.dive_at && now > *s.dive_at && !s.crashed) {
        pitch = -1;
        rate = 1;
    }
    if (s.boost_at && now > *s.boost_at) {
        boost_c = true;
        rate = 1;
    }
    if (s.engine_group_hook && a != nullptr && !a->held) {
        a->engine_group = *s.engine_group_hook;
        s.engine_group_hook.reset();
    }
    if (s.stage_at && now > *s.stage_at) {
        s.stage_at.reset();
        if (a != nullptr) a->stage_request = a->spec->is_rocket() && a->stage == 0;
    }

    // The held controls of the command line win over every other source, and stand on the
    // aircraft at once: a held flight runs no step that would ease them in.
    if (s.held_controls) {
        const HeldControls& h = *s.held_controls;
        pitch = h.pitch, roll = h.roll, yaw = h.yaw, rate = 0;
        out.throttle_mode = 1;
        out.throttle = h.throttle;
        if (a != nullptr) hold_controls(*a, h);
    }

    // 8. The frame's controls; a tap's for its first steps, when a tap changes them.
    // (The test hooks and the held controls of the command line leave no room for a tap.)
    const bool hooked = s.held_controls || (s.dive_at && now > *s.dive_at && !s.crashed) || (s.boost_at && now > *s.boost_at);
    const bool taps = !hooked && (tap_pitch != pitch || tap_roll != roll || tap_yaw != yaw || tap_rate != rate ||
                                  tap_keys.brakes != held_only.brakes || tap_keys.boost != held_only.boost ||
                                  tap_keys.reversers != held_only.reversers || tap_keys.starter != held_only.starter);
    out.pitch = pitch;
    out.roll = roll;
    out.yaw = yaw;
    out.throttle_rate = rate;
    out.brakes = brakes;
    out.boost = boost_c;
    out.reversers = reversers_c;
    out.starter = starter_c;
    if (taps && tap > 0) {
        plane::ControlInputs t = out;
        t.pitch = tap_pitch;
        t.roll = tap_roll;
        t.yaw = tap_yaw;
        t.throttle_rate = tap_rate;
        t.brakes = brakes || tap_keys.brakes;
        t.boost = boost_c || tap_keys.boost;
        t.reversers = reversers_c || tap_keys.reversers;
        t.starter = starter_c || tap_keys.starter;
        s.flight.tapped_controls = t;
        s.flight.tap_seconds = tap;
    }
    return out;
}

}  // namespace vz::main
