#pragma once
// The autopilot's commands from keys, gamepad buttons, menus and the tool server, the drain of
// its reports onto the message line and the flight screen, and its controls for one fixed step.
#include <cstdint>

#include "autopilot.h"
#include "plane/state.h"

namespace vz::main {

struct AppState;

// What the autopilot reads from the running state (no flight plan yet).
autopilot::AutopilotInputs autopilot_inputs(const AppState& s);

// Applies one command: 0 AP, 1 HDG, 2 NAV, 3 APR, 4 ALT, 5 VS, 6 A/T, 7 heading bug + x,
// 8 bug to the heading, 9 selected altitude + x, 10 vertical speed + x (held altitude + 0.2 x
// in ALT), 11 speed + x, 12 OBS + x, 13 NAV source, 14 full screen.
void autopilot_command(AppState& s, std::uint8_t code, double x);

// Turns the waiting autopilot reports into messages (the last one shows); a disconnect that
// the pilot did not ask for becomes a flight-screen alert with the disconnect tone instead.
void autopilot_messages(AppState& s);

// The controls of one fixed step: the control law's when the autopilot is engaged, else the
// pilot's. Call before each aircraft step.
plane::ControlInputs autopilot_controls(AppState& s, const plane::ControlInputs& pilot);

}  // namespace vz::main
