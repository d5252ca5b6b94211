#pragma once
// The lists of controls shown to the user: the gamepad's in two columns (flying, menus, the
// globe) and the keyboard's in two columns (six sections, the last the gamepad's flying layout).
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>

namespace vz::menu {

// One row: a control (key or glyph text) and its label, both English keys.
struct HelpRow {
    std::string_view control, label;
};
struct HelpSection {
    std::string_view heading;  // English key
    std::span<const HelpRow> rows;
};

// The gamepad list: flying, menus, globe.
std::span<const HelpSection> gamepad_sections();
// The keyboard list: FLYING, AUTOPILOT, VIEW, WORLD, GAME and the gamepad layout.
std::span<const HelpSection> keyboard_sections();

// Two equal columns with the gamepad list.
void gamepad_help();
// The text of a key cap from the row's key text (the translated text when not given): the
// program's own bindings can name the key an action has now.
using KeyNamer = std::function<std::string(std::string_view)>;
// Two columns of the given width with the keyboard list, sections before `split` first.
void key_help(float column_width, std::size_t split, const KeyNamer& namer = {});
// The list the user needs now: the gamepad's while it drives the interface, else the keys'.
void controls_help(bool gamepad, const KeyNamer& namer = {});
}  // namespace vz::menu
