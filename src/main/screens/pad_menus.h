#pragma once
// The standard gamepad driving the menus, the pause menu and the flight panel through the
// GUI's keyboard focus.
#include "main/shell/settings_state.h"
#include "pad.h"

namespace vz::main {

struct AppState;

// One frame of the gamepad outside flying (mode 1 menus and globe, 2 pause menu, 3 flight
// panel; 0 flying clears the key repeat): focus moves with repeat, the buttons' actions, the
// globe's stick and triggers.
void pad_menus_frame(AppState& s, const pad::Layer& layer, pad::Handle h, int mode, bool y_held, double dt);
// An arrow (or A) for the GUI: with nothing focused it only asks the screen for a focus.
void pad_press_direction(AppState& s, PadMenuState::Dir d);
void pad_press_confirm(AppState& s);
// Once a frame, first thing in the GUI pass: an arrow that has not yet taken the focus out
// of its text field is sent again (at most six more times, two frames apart).
void apply_pad_focus_move(AppState& s);
// Whether such an arrow is still being sent (tests).
bool focus_follow_pending();
// Before the GUI frame: the keys the gamepad pressed go into the GUI's input, and the GUI's
// keyboard navigation is on while the gamepad drives a screen.
void feed_pad_keys(AppState& s);
// One button of the flying layout (y: Y is held); the flight panel passes the stick presses on.
void flying_button(AppState& s, pad::Control c, bool y);
// Right after a screen's first control: takes the focus when asked; gives whether it did.
bool take_focus_on_request(const AppState& s, bool& request);

}  // namespace vz::main
