#pragma once
// The engagement in the frame step: the aircraft that can be targeted this frame, the weapons'
// fixed steps after the aircraft's, and what they did told as messages, notices and sounds.
#include <vector>

#include "weapons.h"

namespace vz::main {

struct AppState;

// The weapons' record of the running flight, with this frame's targets and step events.
struct WeaponsFrame {
    weapons::WeaponsState state;
    std::vector<weapons::Target> targets;
    weapons::StepEvents events;
};

// The stations for the type and model now flown; nothing armed, nothing in flight.
void reset_weapons(AppState& s);
// Once per frame before the fixed steps: the target list (only for a type with stations), and
// the stations again once the flown model has changed.
void weapons_targets(AppState& s);
// One fixed step of the engagement, after the aircraft's step.
void weapons_step(AppState& s);
// After the fixed steps: the step events as messages, notices, sounds, particles and downed
// traffic.
void weapons_report(AppState& s);
// The smoke trails of the missiles in flight, once a frame.
void missile_trails(AppState& s);

// The keys and buttons: the master arm switch, the lock and the fire requests (with "No
// missiles on this aircraft" on a type without stations).
void master_arm_command(AppState& s);
void lock_command(AppState& s);
void fire_command(AppState& s);

}  // namespace vz::main
