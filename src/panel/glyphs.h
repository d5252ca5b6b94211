#pragma once
// Glyph texts: a line of words in which each word naming a gamepad control ("A", "LB", "View",
// "Up" ...) is drawn as a small picture of that control and every other word as text; the
// widget that shows one such line, and a row of several hints with their labels.
#include <span>
#include <string_view>
#include <utility>

#include <imgui.h>

namespace vz::panel {

// Draws the glyph text from x, vertically centred on y, with glyph size e; ordinary words in
// the proportional face at 0.7·e in the text colour.
void draw_glyph(ImDrawList* dl, float x, float y, std::string_view text, float e, ImU32 text_colour);
// The width draw_glyph takes for the text (0 for an empty or blank one).
float glyph_text_width(std::string_view text, float e);
// Takes exactly (width, e) in the layout, without sensing, and draws the text there in a
// translucent white; gives the rectangle taken.
struct GlyphRect {
    ImVec2 min, max;
};
GlyphRect glyph_hint(std::string_view text, float e);

// One hint of a bar: the glyph text and its label (shown as given).
using HintEntry = std::pair<std::string_view, std::string_view>;
// A row as wide as the room left and as high as a widget: each entry's glyph, then its label,
// 6 points apart, 10 points between entries; right to left while `right_to_left` is set.
void hint_bar(std::span<const HintEntry> entries, float glyph_size, ImU32 label_colour, float label_size,
              bool right_to_left = false);
// The width a hint bar's entries take.
float hint_bar_width(std::span<const HintEntry> entries, float glyph_size, float label_size);

}  // namespace vz::panel
