#pragma once
// Small helpers of the in-flight pages and the instrument panel: texts in the body or the
// monospace face, painted texts, the repeat of a held button, and the sink that collects the
// drawn texts for the screens' debug log.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "menu/widgets.h"

namespace vz::panel {

// Where the drawn texts of this pass go (none: nowhere); the screens set it for their pass.
void set_drawn_sink(std::vector<std::string>* sink);
void note_drawn(std::string_view text);

// A text line at a size and colour (premultiplied, as written in the designs).
void text(std::string_view t, float size, ImU32 colour, bool mono = false);
void wrapped_text(std::string_view t, float size, ImU32 colour);
// Text painted at a point without layout.
void paint(ImDrawList* dl, ImVec2 at, menu::Anchor anchor, std::string_view t, float size, ImU32 colour, bool mono = true);
// The same anchored by its bottom-left or top-right corner.
void paint_bottom_left(ImDrawList* dl, ImVec2 at, std::string_view t, float size, ImU32 colour);
void paint_top_right(ImDrawList* dl, ImVec2 at, std::string_view t, float size, ImU32 colour);
void space(float points);

// The repeat of a held button: the pair (start of the hold, time of the next step) of one
// widget. Not held forgets it; the first held frame waits 0.4 s; then a step every 0.08 s,
// and every 0.02 s once held for more than 2 s.
bool hold_repeat_step(std::optional<std::pair<double, double>>& pair, bool held, double now);
// The same for the last item, held with the mouse or, while the gamepad drives the UI, by A
// on the focused item; its pair lives under the item's id.
bool hold_repeat();
// Set by the frame before the GUI is drawn: while a gamepad's A button is held on the menus, the
// focused widget repeats as if clicked and held.
void set_pad_hold(bool held);

// A button that acts on a click and on every repeat step while held.
bool repeat_button(const char* label, ImVec2 size = ImVec2(0, 0));

}  // namespace vz::panel
