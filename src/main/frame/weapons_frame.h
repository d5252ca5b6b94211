#pragma once
// The engagement in the frame step: the aircraft that can be targeted this frame, the weapons'
// fixed steps after the aircraft's, and what they did told as messages, notices and sounds.
#include <optional>
#include <utility>
#include <vector>

#include "render/globals.h"
#include "weapons.h"

namespace vz::main {

struct AppState;

// The weapons' record of the running flight, with this frame's targets and step events.
// A detonation as the scene remembers it for its flash.
struct Explosion {
    weapons::V3 position;
    double intensity = 0;
    double time = 0;  // wall clock
};
struct WeaponsFrame {
    weapons::WeaponsState state;
    std::vector<weapons::Target> targets;
    weapons::StepEvents events;
    std::vector<Explosion> explosions;  // the last few seconds' detonations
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
// A detonation's share of the fire grid: it feeds the crash site's box when it lies inside it,
// and starts a box of its own when there is no site, or the site is over 90 s old and the
// detonation more than 800 m from the effects anchor (which then moves to it).
void detonation_fire(AppState& s, const weapons::Detonation& d);
// The flash of a detonation in its first half second, as the scene's point light (where no
// fire lights it); none when nothing has gone off.
std::optional<std::pair<render::Vec4, render::Vec4>> explosion_light(const AppState& s, weapons::V3 camera);
// The smoke trails of the missiles in flight, once a frame.
void missile_trails(AppState& s);

// The keys and buttons: the master arm switch, the lock and the fire requests (with "No
// missiles on this aircraft" on a type without stations).
void master_arm_command(AppState& s);
void lock_command(AppState& s);
void fire_command(AppState& s);

}  // namespace vz::main
