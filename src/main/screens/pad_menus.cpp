// The standard gamepad outside flying, in the pause menu and in the flight panel: the D-pad
// moves the GUI's keyboard focus (repeating while held), A presses the focused control, B goes
// back, the bumpers turn the pages, and over the start menu the left stick turns the globe,
// the triggers zoom it, X picks the point under the crosshair and Menu takes off. The gamepad
// never clicks: it presses keys of the GUI.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "core/geo.h"
#include "gui/gui.h"
#include "main/shell/helpers.h"
#include "main/app.h"
#include "main/screens/flight_panel.h"
#include "main/screens/globe.h"
#include "main/screens/menu.h"
#include "main/screens/pad_menus.h"
#include "menu/widgets.h"

namespace vz::main {

namespace {

using pad::Control;
using Dir = PadMenuState::Dir;

// An arrow that has to take the focus out of a text field: sent again, a few frames apart,
// while the focus still sits in the field it left from. One GUI, driven on the main thread.
struct FocusFollow {
    std::optional<Dir> dir;
    ImGuiID from = 0;            // the field's GUI id
    std::uint8_t frames = 0;     // frames since the last send
    std::uint8_t repeats = 0;    // sends after the first
};
FocusFollow follow;

int scancode_of(Dir d) {
    switch (d) {
        case Dir::Up: return SDL_SCANCODE_UP;
        case Dir::Right: return SDL_SCANCODE_RIGHT;
        case Dir::Down: return SDL_SCANCODE_DOWN;
        default: return SDL_SCANCODE_LEFT;
    }
}

std::optional<Dir> dir_of(Control c) {
    switch (c) {
        case Control::Up: return Dir::Up;
        case Control::Down: return Dir::Down;
        case Control::Left: return Dir::Left;
        case Control::Right: return Dir::Right;
        default: return std::nullopt;
    }
}

std::optional<Dir> held_direction(const pad::Layer& layer, pad::Handle h, int mode) {
    for (Control c : {Control::Up, Control::Down, Control::Left, Control::Right})
        if (layer.pressed(h, c)) return dir_of(c);
    if (mode != 2) return std::nullopt;
    // In the pause menu the left stick stands in for the D-pad.
    double x = layer.control(h, Control::LX), y = layer.control(h, Control::LY);
    if (std::max(std::fabs(x), std::fabs(y)) <= 0.6) return std::nullopt;
    if (std::fabs(x) < std::fabs(y)) return y > 0 ? Dir::Up : Dir::Down;
    return x > 0 ? Dir::Right : Dir::Left;
}

void key_repeat(AppState& s, const pad::Layer& layer, pad::Handle h, int mode) {
    PadMenuState& p = s.pad_menu;
    std::optional<Dir> held = held_direction(layer, h, mode);
    const double now = s.wall_clock;
    if (!held) {
        p.repeat_key.reset();
        p.repeat_at = 0;
        for (Control c : s.pad.pressed)
            if (auto d = dir_of(c)) {
                pad_press_direction(s, *d);
                break;
            }
        return;
    }
    if (held == p.repeat_key) {
        if (p.repeat_at <= now) {
            pad_press_direction(s, *held);
            p.repeat_at = std::max(p.repeat_at + 0.085, now);
        }
        return;
    }
    pad_press_direction(s, *held);
    p.repeat_key = held;
    p.repeat_at = now + 0.4;
}

double conditioned(double v) {
    double m = std::fabs(v);
    if (m < 0.12) return 0;
    double u = std::copysign((m - 0.12) / 0.88, v);
    return std::fabs(u) * u;
}

void globe_stick(AppState& s, const pad::Layer& layer, pad::Handle h, double dt) {
    MenuState& m = s.menu;
    const double height = std::max(window_size(s).height, 1);
    double qx = conditioned(layer.control(h, Control::LX)), qy = conditioned(layer.control(h, Control::LY));
    if (qx != 0 || qy != 0) {
        constexpr double radius = geo::earth_radius, to_deg = 180 / std::numbers::pi;
        double p = 0.8 * height * dt;
        double mpp = std::min(m.globe_distance, 7'008'109.68) * 2 * 0.5773502691896257 / height;
        m.globe_lat = std::clamp(m.globe_lat + p * qy * mpp / radius * to_deg, -84.0, 84.0);
        double lon = m.globe_lon + p * qx * mpp / (std::max(std::cos(m.globe_lat / to_deg), 0.15) * radius) * to_deg;
        double r = std::fmod(lon + 180, 360);
        if (r < 0) r += 360;
        m.globe_lon = r - 180;
        m.drag_travel += p * std::fabs(qx) + p * std::fabs(qy);
        m.spin_rate = 0;
    }
    double z = s.pad.pad_triggers[1] - s.pad.pad_triggers[0];
    if (std::fabs(z) > 0.05) {
        m.target_distance = std::clamp(m.target_distance * std::pow(0.82, z * 5 * dt), 900.0, 2.6e7);
        m.spin_rate = 0;
    }
}

// X on the start menu: the airport marker under the crosshair, else the Earth there.
void start_at_crosshair(AppState& s) {
    const int w = std::max(window_size(s).width, 1), h = std::max(window_size(s).height, 1);
    float scale = 1;
    if (const int dw = drawable_size(s).width; dw > 0) scale = static_cast<float>(dw) / static_cast<float>(w);
    const double cx = w / 2.0, cy = h / 2.0;
    std::optional<std::uint32_t> found;
    double best = 28.0 * scale;
    for (const AirportMarker& mk : s.menu.airport_markers) {
        double d = std::hypot(mk.x - cx, mk.y - cy);
        if (d < best) {
            best = d;
            found = mk.airport;
        }
    }
    if (found) {
        choose_start_airport(s, *found);
        return;
    }
    if (auto ll = globe_pick(s.menu, cx, cy, w, h)) globe_click(s, ll->first, ll->second);
}

std::uint8_t step_page(std::uint8_t page, int delta) {
    int p = page < 9 || page > 13 ? 8 : page;
    return static_cast<std::uint8_t>(8 + ((p - 8 + delta + 6) % 6));
}

}  // namespace

// Nothing holds the focus: the screen shown gives it to its first control.
void request_focus(AppState& s) {
    if (s.flying) s.screens.focus_request = true;
    else s.pad_menu.focus_request = true;
}

void pad_press_direction(AppState& s, Dir d) {
    ImGuiContext* g = s.gui;
    if (g == nullptr || g->NavId == 0 || g->NavWindow == nullptr) {
        request_focus(s);  // the first press only puts the focus somewhere
        return;
    }
    // An arrow in a text field takes the focus out of it instead of moving its cursor; the
    // field may hold on to it for a frame, so the move follows until the focus has left.
    follow = {};
    if (g->ActiveId != 0 && g->ActiveId == g->NavId && g->InputTextState.ID == g->ActiveId) {
        ImGuiContext* current = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(g);
        ImGui::ClearActiveID();
        ImGui::SetCurrentContext(current);
        follow = {d, g->NavId, 0, 0};
    }
    s.pad_menu.gui_keys.push_back(scancode_of(d));
}

bool focus_follow_pending() { return follow.dir.has_value(); }

void apply_pad_focus_move(AppState& s) {
    ImGuiContext* g = s.gui;
    if (!follow.dir || g == nullptr) return;
    if (follow.frames < 2) {
        ++follow.frames;
        return;
    }
    if (g->NavId != 0 && g->NavId == follow.from && follow.repeats < 6) {
        if (g->ActiveId == g->NavId) {
            ImGuiContext* current = ImGui::GetCurrentContext();
            ImGui::SetCurrentContext(g);
            ImGui::ClearActiveID();
            ImGui::SetCurrentContext(current);
        }
        s.pad_menu.gui_keys.push_back(scancode_of(*follow.dir));
        follow.frames = 1;
        ++follow.repeats;
        return;
    }
    follow = {};
}

void pad_press_confirm(AppState& s) {
    ImGuiContext* g = s.gui;
    if (g == nullptr || g->NavId == 0 || g->NavWindow == nullptr) {
        request_focus(s);
        return;
    }
    // The GUI's keyboard navigation presses the focused control with Space.
    s.pad_menu.gui_keys.push_back(SDL_SCANCODE_SPACE);
}

void pad_menus_frame(AppState& s, const pad::Layer& layer, pad::Handle h, int mode, bool y_held, double dt) {
    PadMenuState& p = s.pad_menu;
    if (mode == 0) {
        p.repeat_key.reset();
        p.repeat_at = 0;
        return;
    }
    key_repeat(s, layer, h, mode);
    if (mode == 1) globe_stick(s, layer, h, dt);
    for (Control b : s.pad.pressed) {
        switch (mode) {
            case 1:
                switch (b) {
                    case Control::A: pad_press_confirm(s); break;
                    case Control::B:
                        if (s.menu.hangar_page != 2) s.menu.hangar_page = 2;
                        else s.menu.settings_open = false;
                        break;
                    case Control::X: start_at_crosshair(s); break;
                    case Control::View: s.menu.settings_open = !s.menu.settings_open; break;
                    case Control::Menu: start_flight(s); break;
                    default: break;
                }
                break;
            case 2:
                switch (b) {
                    case Control::A: pad_press_confirm(s); break;
                    case Control::B:
                    case Control::Menu: set_pause_menu(s, false); break;
                    case Control::LB:
                    case Control::RB:
                        s.screens.pause_page = step_page(s.screens.pause_page, b == Control::LB ? -1 : 1);
                        s.screens.focus_request = true;
                        break;
                    default: break;
                }
                break;
            default:  // the flight panel
                switch (b) {
                    case Control::A: pad_press_confirm(s); break;
                    case Control::B: s.flight_panel_open = false; break;
                    case Control::LB:
                    case Control::RB: flight_panel_pad_button(s, static_cast<int>(b)); break;
                    case Control::View:
                        if (y_held) s.flight_panel_open = false;
                        else camera_step(s);
                        break;
                    case Control::Menu: set_pause_menu(s, true); break;
                    // The stick presses work as in flight: gear or battery, view or ignition.
                    case Control::L3:
                    case Control::R3: flying_button(s, b, y_held); break;
                    default: break;
                }
                break;
        }
    }
}

void feed_pad_keys(AppState& s) {
    if (s.gui == nullptr) return;
    ImGuiIO& io = s.gui->IO;
    // The GUI's keyboard navigation is what the gamepad drives; with the keyboard alone the
    // arrows stay the flight's.
    const bool driving = s.pad_drives_ui && (!s.flying || s.pause_menu_open || s.flight_panel_open);
    if (driving) io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    else io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard;
    for (int sc : s.pad_menu.gui_keys) {
        for (bool down : {true, false}) {
            SDL_Event e{};
            e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
            e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = static_cast<SDL_Scancode>(sc);
            gui::process_event(s.gui, e);
        }
    }
    s.pad_menu.gui_keys.clear();
}

bool take_focus_on_request(const AppState& s, bool& request) {
    if (!request || !s.pad_drives_ui) return false;
    request = false;
    menu::take_focus();
    return true;
}

}  // namespace vz::main
