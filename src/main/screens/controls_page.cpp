// The controls page: the connected controllers and their presets, the six flight axes with
// their live value and dead zone, a controller button for every action and the keyboard key of
// every action that can move. A binding is made by capture: the page starts and cancels it, the
// controller step and the key handler complete it.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "i18n.h"
#include "main/app.h"
#include "main/screens/settings_pages.h"
#include "menu/help.h"
#include "menu/widgets.h"
#include "panel/uihelper.h"

namespace vz::main {

using bind::AxisAction;
using bind::BindCapture;

namespace {

// The English text is the lookup key, so changing a literal passed here also requires changing its
// entry in the translations.
std::string_view t(std::string_view english) { return menu::tr(english); }

// One row of the axes table, and the movement the user is asked to make when that axis is
// captured. A centred axis runs from -1 to 1 and rests in the middle; the others run from 0 to 1.
struct Role {
    AxisAction axis;
    std::string_view name, prompt;
    bool centred;
};
// The order here is the order of the rows on the page.
constexpr std::array<Role, 6> roles = {{
    {AxisAction::Pitch, "Pitch", "Pull the stick back, nose up, all the way.", true},
    {AxisAction::Roll, "Roll", "Push the stick all the way right.", true},
    {AxisAction::Rudder, "Rudder", "Push the right rudder pedal all the way.", true},
    {AxisAction::Throttle, "Throttle", "Push the throttle all the way forward.", false},
    {AxisAction::BrakeLeft, "Left toe brake", "Press the left toe brake all the way.", false},
    {AxisAction::BrakeRight, "Right toe brake", "Press the right toe brake all the way.", false},
}};

// The preset menu's entries, in the order of the presets table.
constexpr std::array<std::string_view, 3> preset_entries = {
    "Turtle Beach VelocityOne Flightstick", "Standard joystick (X/Y, twist, throttle)", "Rudder pedals (rudder, toe brakes)"};

// A copy of what the list needs about one device, so that drawing and changing bindings in the
// same loop does not touch the controller list.
struct ConnectedDevice {
    std::string name;
    bind::DeviceId id{};
    bool bound = false;
};

// Disconnected devices are left out even if they still have bindings. Without a controller source
// the list is empty, and device_list then shows its message.
std::vector<ConnectedDevice> connected_devices(const AppState& s) {
    std::vector<ConnectedDevice> out;
    if (!s.pads) return out;
    for (const pad::Device& d : s.pads->devices())
        if (d.connected) out.push_back({d.name, d.id, bind::names_device(s.bindings, d.id)});
    return out;
}

// The "Clear" of a binding: the lookup's "Clear" is the weather's.
std::string_view clear_text() { return pick("Clear", "Effacer", "Temizle"); }

// Shown while a capture runs. The pops at the end must match the pushes: one colour and two style
// variables.
void prompt_box(AppState& s) {
    bind::Bindings& b = s.bindings;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, menu::premultiplied(56, 43, 14, 56));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
    ImGui::BeginChild("##capture_prompt", ImVec2(0, 40), false, ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar);
    page_text(s, capture_prompt(b), 13.5f, menu::white);
    ImGui::SameLine(0, 12);
    // Cancelling puts the capture back to its default state and leaves the bindings as they were.
    if (page_button(s, t("Cancel"), "cancel capture")) b.capture = {};
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
}

void device_list(AppState& s) {
    std::vector<ConnectedDevice> devices = connected_devices(s);
    if (devices.empty()) {
        page_text(s, t("No joystick, pedals or gamepad found."), 12, menu::muted_text);
        return;
    }
    bind::Bindings& b = s.bindings;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const ConnectedDevice& d = devices[i];
        // The index keeps the widgets of two devices with the same name apart. It also means that
        // opening the popup and drawing it must both happen inside this ID scope, or the popup
        // would not be found.
        ImGui::PushID(static_cast<int>(i));
        page_text(s, fmt::format("{}  ·  {}", d.name, d.bound ? t("bound") : t("gamepad layout")), 12.5f, menu::light_text);
        ImGui::Dummy(ImVec2(12, 0));
        ImGui::SameLine(0, 0);
        std::string_view apply = t("Apply a preset…");
        if (page_button(s, apply, fmt::format("apply preset {}", i))) ImGui::OpenPopup("##presets");
        if (ImGui::BeginPopup("##presets")) {
            const auto& presets = bind::presets();
            // Bounded by both tables, so a preset without an entry text, or an entry without a
            // preset, is not shown.
            for (std::size_t p = 0; p < preset_entries.size() && p < presets.size(); ++p) {
                std::string_view entry = p == 0 ? preset_entries[p] : t(preset_entries[p]);  // a product name
                if (ImGui::Selectable(fmt::format("{}##preset{}", entry, p).c_str()))
                    bind::apply_preset(b, presets[p], d.id, d.name, true);
                menu::note_item(fmt::format("preset {} {}", i, p));
                note_drawn(s, entry);
            }
            ImGui::EndPopup();
        }
        // The flag was read before the loop, so after a removal or a new preset this button
        // follows on the next frame.
        if (d.bound) {
            ImGui::SameLine(0, 8);
            if (page_button(s, t("Remove its bindings"), fmt::format("remove bindings {}", i))) bind::remove_device(b, d.id);
        }
        ImGui::PopID();
    }
}

// While a capture runs, busy greys out only Assign; the dead zone, Invert and Clear stay usable.
// Changes are written straight into the bindings, with no separate step to apply them.
void axes_grid(AppState& s, bool busy) {
    bind::Bindings& b = s.bindings;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 2));
    if (!ImGui::BeginTable("##axes", 5, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        // The early return has to undo the style variable itself, since the pop at the end is not
        // reached.
        ImGui::PopStyleVar();
        return;
    }
    for (const Role& r : roles) {
        ImGui::PushID(static_cast<int>(r.axis));
        // This iterator is used through the whole row, so nothing may erase the axis before the
        // last control has been drawn.
        auto it = b.axes.find(r.axis);
        bool bound = it != b.axes.end();
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        page_text(s, t(r.name), 13, menu::light_text);
        ImGui::TableNextColumn();
        page_text(s,
                  bound ? fmt::format(fmt::runtime(t("{} · axis {}")), bind::short_device_name(it->second.name),
                                      bind::code_name(it->second.code))
                        : std::string("—"),
                  12, menu::muted_text);
        ImGui::TableNextColumn();
        if (bound) {
            // An axis that gives no value now counts as 0, which puts a centred bar at half and
            // leaves the others empty.
            double v = pad_axis_value(b, r.axis).value_or(0.0);
            // Brings both kinds of axis to the bar's range of 0 to 1. Roll at -0.5 gives (-0.5 +
            // 1) / 2 = 0.25, and a throttle at 0.25 stays 0.25. The clamp catches values slightly
            // outside.
            double f = std::clamp(r.centred ? (v + 1) / 2 : v, 0.0, 1.0);
            ImGui::ProgressBar(static_cast<float>(f), ImVec2(70, 8), "");
            menu::note_item(fmt::format("axis bar {}", bind::axis_ids[static_cast<int>(r.axis)]));
        } else {
            ImGui::TextUnformatted("");
        }
        ImGui::TableNextColumn();
        if (bound) {
            ImGui::SetNextItemWidth(70);
            std::string value = percent_text(it->second.dead);
            // The slider edits the binding in place. AlwaysClamp also holds typed values to the
            // range, so the dead zone cannot pass 0.3 here.
            ImGui::SliderFloat("##dead", &it->second.dead, 0.0f, 0.3f, slider_format(value).c_str(), ImGuiSliderFlags_AlwaysClamp);
            uihelper::value_over_grab(value);
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(t("Dead zone: how much travel does nothing")).c_str());
            note_drawn(s, value);
        } else {
            ImGui::TextUnformatted("");
        }
        ImGui::TableNextColumn();
        std::string_view id = bind::axis_ids[static_cast<int>(r.axis)];
        if (page_button(s, t("Assign"), fmt::format("assign axis {}", id), !busy))
            bind::begin_capture(b, BindCapture{BindCapture::Kind::Axis, r.axis, {}});
        if (bound) {
            ImGui::SameLine(0, 6);
            // The direction is kept as the sign of the binding. Ticking the box negates the
            // number, so its magnitude is kept.
            bool inverted = it->second.sign < 0;
            std::string_view invert = t("Invert");
            if (ImGui::Checkbox(fmt::format("{}##invert", invert).c_str(), &inverted)) it->second.sign = -it->second.sign;
            menu::note_item(fmt::format("invert {}", id));
            note_drawn(s, invert);
            ImGui::SameLine(0, 6);
            // Erasing invalidates the iterator, so this has to remain the last use of the binding
            // in the row.
            if (page_button(s, clear_text(), fmt::format("clear axis {}", id))) b.axes.erase(r.axis);
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// Lists every action, including those whose keyboard key is fixed, because a controller button can
// be given to any of them.
void buttons_grid(AppState& s, bool busy) {
    bind::Bindings& b = s.bindings;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 1.5f));
    if (!ImGui::BeginTable("##buttons", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::PopStyleVar();
        return;
    }
    for (const bind::BindingAction& a : bind::actions()) {
        // The id is a string view, which need not end in a null character, so both ends are
        // passed.
        ImGui::PushID(a.id.data(), a.id.data() + a.id.size());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        page_text(s, action_label(a), 12.5f, menu::light_text);
        ImGui::TableNextColumn();
        auto it = b.buttons.find(a.id);
        page_text(s,
                  it != b.buttons.end() ? fmt::format(fmt::runtime(t("{} · button {}")), bind::short_device_name(it->second.name),
                                                      bind::button_name(it->second.code))
                                        : std::string("—"),
                  12, menu::muted_text);
        ImGui::TableNextColumn();
        if (page_button(s, t("Assign"), fmt::format("assign button {}", a.id), !busy))
            bind::begin_capture(b, BindCapture{BindCapture::Kind::Button, AxisAction::Pitch, std::string(a.id)});
        if (it != b.buttons.end()) {
            ImGui::SameLine(0, 6);
            // The iterator is dead after this, so the clear button comes last in the row.
            if (page_button(s, clear_text(), fmt::format("clear button {}", a.id))) b.buttons.erase(it);
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// Gives the display name of keys whose code name does not suit the screen. An empty French column
// means that the common name serves, so "Comma" is "," in both languages while "ShiftLeft" is
// "Left Shift" or "Maj gauche". An empty result means the key is not in the table. The views point
// at static text and stay valid after the return.
std::string_view key_fixed_name(std::string_view n, bool french) {
    struct Row {
        std::string_view key, name, french;
    };
    static constexpr std::array<Row, 22> rows = {{
        {"Backquote", "`", {}},          {"Comma", ",", {}},
        {"Equal", "=", {}},              {"Minus", "-", {}},
        {"Period", ".", {}},             {"Quote", "'", {}},
        {"Semicolon", ";", {}},          {"Slash", "/", {}},
        {"AltLeft", "Alt", {}},          {"AltRight", "Alt Gr", {}},
        {"ControlLeft", "Left Ctrl", "Ctrl gauche"},
        {"ControlRight", "Right Ctrl", "Ctrl droite"},
        {"ShiftLeft", "Left Shift", "Maj gauche"},
        {"ShiftRight", "Right Shift", "Maj droite"},
        {"Space", "Space", "Espace"},    {"PageDown", "Page Down", "Page suiv."},
        {"PageUp", "Page Up", "Page préc."},
        {"ArrowDown", "↓", {}},          {"ArrowLeft", "←", {}},
        {"ArrowRight", "→", {}},         {"ArrowUp", "↑", {}},
        {"Escape", "Esc", "Échap"},
    }};
    for (const Row& r : rows)
        if (r.key == n) return french && !r.french.empty() ? r.french : r.name;
    return {};
}

}  // namespace

// The French label comes with the action, while the Turkish one is looked up by the English label
// and falls back to it if there is no entry.
std::string_view action_label(const bind::BindingAction& a) {
    switch (language()) {
        case Language::French: return a.label_fr;
        case Language::Turkish: return i18n::lookup_tr(a.label_en).value_or(a.label_en);
        default: return a.label_en;
    }
}

// Tries the name prefixes first, then the fixed table, and finally falls back to the raw code
// name. "KeyW" becomes "W", "Digit5" becomes "5" and "Numpad7" becomes "Num 7", or "Pavé num. 7"
// in French. The language is a parameter because bound_key_text needs English names for matching,
// whatever the user's language.
std::string key_label(bind::KeyCode key, Language language) {
    std::string_view n = bind::key_name(key);
    bool french = language == Language::French;
    if (n.starts_with("Key")) return std::string(n.substr(3));
    if (n.starts_with("Digit")) return std::string(n.substr(5));
    if (n.starts_with("Numpad")) return fmt::format("{} {}", french ? "Pavé num." : "Num", n.substr(6));
    if (std::string_view fixed = key_fixed_name(n, french); !fixed.empty()) return std::string(fixed);
    return std::string(n);
}

std::string bound_key_text(const bind::Bindings& b, std::string_view keys) {
    // A row names its keys as "W / S", "Shift / Ctrl", "F6 / F7 / F8"; each key that is the
    // default of an action moved to another key shows that key instead.
    auto moved = [&](std::string_view part) -> std::optional<std::string> {
        for (const bind::BindingAction& a : bind::actions()) {
            auto it = b.keys.find(a.id);
            if (it == b.keys.end() || a.default_key == bind::no_key) continue;
            // The rows are written with English key names, so the comparison has to use English
            // too; only the replacement is in the user's language.
            std::string shown = key_label(a.default_key, Language::English);
            if (shown.starts_with("Left ")) shown.erase(0, 5);  // "Shift", "Ctrl" name the left ones
            // An override can also be "no key", which is shown as a dash.
            if (shown == part) return it->second == bind::no_key ? std::string("—") : key_label(it->second, language());
        }
        return std::nullopt;
    };
    std::string out;
    bool changed = false;
    std::size_t i = 0;
    // With "W / S" the first pass takes "W" at 0 and moves on to 4, the second takes "S" and moves
    // to 8, past the length of 5, which ends the loop. If the action with default W is now on I,
    // the result is "I / S".
    while (i <= keys.size()) {
        std::size_t j = keys.find(" / ", i);
        if (j == std::string_view::npos) j = keys.size();
        std::string_view part = keys.substr(i, j - i);
        if (!out.empty()) out += " / ";
        if (auto k = moved(part)) {
            out += *k;
            changed = true;
        } else {
            out += part;
        }
        i = j + 3;
    }
    // An unchanged row is translated as a whole, since the lookup knows complete texts. A changed
    // one is returned as assembled, and its untouched parts keep their original wording.
    return changed ? out : std::string(menu::tr(keys));
}

// The returned function holds a reference, so the bindings must outlive it. In return it reads
// them at each call and shows later changes without being made again.
menu::KeyNamer bound_key_text(const bind::Bindings& b) {
    return [&b](std::string_view keys) { return bound_key_text(b, keys); };
}

std::string capture_prompt(const bind::Bindings& b) {
    const BindCapture& c = b.capture;
    // An id that matches no action gives "?" rather than a null access.
    auto label = [&]() -> std::string_view {
        const bind::BindingAction* a = bind::action_by_id(c.action);
        return a != nullptr ? action_label(*a) : std::string_view("?");
    };
    // Each kind reads only its own field of the capture: the axis for an axis, the action id for a
    // button or a key. With no capture running the text is empty.
    switch (c.kind) {
        case BindCapture::Kind::Axis:
            for (const Role& r : roles)
                if (r.axis == c.axis) return std::string(t(r.prompt));
            return {};
        case BindCapture::Kind::Button: return fmt::format(fmt::runtime(t("Press the button for: {}")), label());
        case BindCapture::Kind::Key: return fmt::format(fmt::runtime(t("Press the key for: {}  (Esc: cancel)")), label());
        default: return {};
    }
}

void keyboard_rows(AppState& s, bool busy) {
    bind::Bindings& b = s.bindings;
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 1.5f));
    if (!ImGui::BeginTable("##keyboard", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::PopStyleVar();
        return;
    }
    for (const bind::BindingAction& a : bind::actions()) {
        // Actions with a fixed key are left out, since there is nothing to change.
        if (!a.rebindable) continue;
        ImGui::PushID(a.id.data(), a.id.data() + a.id.size());
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        page_text(s, action_label(a), 12.5f, menu::light_text);
        ImGui::TableNextColumn();
        bind::KeyCode k = bind::key_of_action(b, a);
        // An entry in b.keys marks an override, even one that leaves the action with no key. Such
        // a row is drawn in amber and gets the Default button.
        bool moved = b.keys.contains(a.id);
        std::string text = k == bind::no_key ? std::string(t("(none)")) : key_label(k, language());
        page_text(s, text, 12.5f, moved ? menu::amber : menu::muted_text);
        menu::note_item(fmt::format("key {}", a.id));
        ImGui::TableNextColumn();
        if (page_button(s, t("Change"), fmt::format("change key {}", a.id), !busy)) {
            bind::begin_capture(b, BindCapture{BindCapture::Kind::Key, AxisAction::Pitch, std::string(a.id)});
            // The key state is emptied as the capture starts, so a key that is down at this moment
            // does not go on counting as held or pressed.
            s.held_keys.clear();
            s.pressed_keys.clear();
        }
        if (moved) {
            ImGui::SameLine(0, 6);
            if (page_button(s, t("Default"), fmt::format("default key {}", a.id))) {
                b.keys.erase(std::string(a.id));
                // The key map is derived from the overrides, so it must be rebuilt after one is
                // removed; otherwise the old key would keep its action.
                bind::rebuild_key_map(b);
            }
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

// Draws the page from top to bottom, and each section edits s.bindings directly. The prompt comes
// first so that it is in view whichever Assign or Change button started the capture.
void controls_page(AppState& s) {
    bind::Bindings& b = s.bindings;
    if (b.capture.kind != BindCapture::Kind::None) {
        prompt_box(s);
        ImGui::Dummy(ImVec2(0, 4));
    }
    auto heading = [&](std::string_view text) {
        menu::section_heading(text);
        note_drawn(s, text);
    };
    heading(t("CONNECTED DEVICES"));
    device_list(s);
    page_text(s, t("A device with anything bound to it no longer works as a gamepad."), 12, menu::muted_text, true);
    // Read after the prompt box, so a Cancel there enables the buttons below in the same frame.
    // Since it is fixed from here on, a capture started further down greys them out, and shows its
    // prompt, only from the next frame.
    const bool busy = b.capture.kind != BindCapture::Kind::None;
    heading(t("AXES"));
    page_text(s, t("Binding · value · dead zone (travel that does nothing)"), 12, menu::muted_text, true);
    axes_grid(s, busy);
    heading(t("BUTTONS (JOYSTICK, THROTTLE, WHEEL)"));
    buttons_grid(s, busy);
    heading(t("KEYBOARD"));
    keyboard_rows(s, busy);
    ImGui::Dummy(ImVec2(0, 6));
    if (page_button(s, t("Reset all bindings"), "reset bindings", !busy)) {
        // Replaces the whole set, so axes, buttons, keys and dead zones all go back at once. The
        // local reference still refers to the same object. The key state is cleared too, because a
        // key now held may belong to a different action.
        s.bindings = bind::new_bindings();
        s.held_keys.clear();
        s.pressed_keys.clear();
    }
}

}  // namespace vz::main
