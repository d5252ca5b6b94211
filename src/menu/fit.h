#pragma once
// Whether the menus' texts fit the boxes they are drawn in, and the gamepad's focus ring.
#include <functional>
#include <string_view>

namespace vz::menu {

// Reports, while set (tests), every text wider than the box it is drawn in: a label or a
// widget reaching past what its window or cell shows, a button's text wider than the button,
// a section title running into its summary.
void set_cut_recorder(std::function<void(std::string_view)> recorder);
// Reports the text when the span from `left` of that width is cut by the current box.
void check_fits(std::string_view text, float left, float width);
// After a button of a fixed size: reports its text when it does not fit the button.
void check_button_text(std::string_view text);
// After a text field: reports its hint when it does not fit inside the field's margins.
void check_field_hint(std::string_view hint, float margin);
// Every collapsible section drawn fully open while set (tests walk every body this way).
void set_every_section_open(bool open);

// While the gamepad drives the screens: an amber ring around the widget holding the focus
// (its rectangle of the last frame), over every window. Gives whether one was drawn.
bool pad_focus_ring(bool pad_drives_ui);

}  // namespace vz::menu
