#pragma once
// The lists of controls shown to the user: the gamepad's in two columns (flying, menus, the
// globe), the keyboard's in two columns (six sections, the last the gamepad's flying layout),
// and a one-line strip of glyph hints.
#include <span>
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
// Two columns of the given width with the keyboard list, sections before `split` first.
void key_help(float column_width, std::size_t split);
// The list the user needs now: the gamepad's while it drives the interface, else the keys'.
void controls_help(bool gamepad);
// A strip of (glyph, label) hints, the labels as given.
void hint_strip(std::span<const std::pair<std::string_view, std::string_view>> pairs, float glyph_size,
                float label_size, ImU32 label_colour);

}  // namespace vz::menu
