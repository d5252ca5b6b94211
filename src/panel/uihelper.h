#pragma once
// Two small GUI helpers shared by the in-flight screens, the menus and the hangar: a value
// field that never stays in typed entry, and the amber label badge.
#include <string_view>

#include <imgui.h>

namespace vz::uihelper {

// After a value field (slider, drag) was added: releases the keyboard focus it took by a
// click, a finished drag, or a focus it lost this frame, so that it never switches to typed
// entry; a field reached by keyboard navigation keeps its focus. Gives whether it changed.
bool field_response(bool changed);
// After a slider with its value text inside: the text again on a plate of the slider's own
// colour, so that the grab passes under the figures instead of hiding them.
void value_over_grab(std::string_view text);
// An amber badge with the text in dark brown, its top-left corner at `at`.
void badge(ImDrawList* dl, ImVec2 at, std::string_view text);
// The badge's size for a text.
ImVec2 badge_size(std::string_view text);

}  // namespace vz::uihelper
