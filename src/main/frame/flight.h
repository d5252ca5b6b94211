#pragma once
// The flown aircraft in the running state: made at the start, advanced by the fixed steps.
#include <memory>

#include "airframe/model.h"
#include "plane/plane.h"

namespace vz::main {

struct AppState;
struct StartConfig;
struct HeldControls;

// The aircraft part of the running state.
struct FlightState {
    const aircraft::Spec* spec = nullptr;
    std::optional<plane::AircraftState> aircraft;
    std::shared_ptr<const airframe::AircraftModel> model;  // the built model, once a build has made it
    plane::ControlInputs controls;  // the pilot's controls (neutral until an input step fills them)
    // A key tapped between two frames: its controls fly the frame's first `tap_seconds`.
    plane::ControlInputs tapped_controls;
    double tap_seconds = 0;
    std::unique_ptr<plane::World> world = std::make_unique<plane::FlatWorld>();  // sea-level sphere for now
    std::optional<plane::CrashReport> crash;
};

// Start step 10: the start place, altitude, type, heading and speed, and the aircraft there.
void start_aircraft(AppState& s, const StartConfig& config);

// Puts the stick, pedals and throttle lever where the command line holds them.
void hold_controls(plane::AircraftState& a, const HeldControls& h);

// One fixed step of 1/180 s of the aircraft (called by the fixed-step loop).
void step_aircraft(AppState& s, double dt);

// Empties the aircraft's event lists once a frame: its messages become notices on the flight
// screen; parts, trees, dust, sparks and spray are dropped until something draws them.
void take_aircraft_events(AppState& s);

}  // namespace vz::main
