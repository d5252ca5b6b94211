#pragma once
// The built models of the aircraft types: building one (timed and logged), the types flown
// before kept ready, builds started in the background and taken over when a type is flown.
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "aircraft/aircraft.h"
#include "airframe/model.h"

namespace vz::main {

struct AppState;

using SharedModel = std::shared_ptr<const airframe::AircraftModel>;

// The model of a type, from its build function (a type without one has an empty model).
// Runs on the calling thread and logs the piece and vertex counts and the time taken.
airframe::AircraftModel build_aircraft_model(const aircraft::Spec& spec);

// A type with its built model.
struct LoadedAircraft {
    const aircraft::Spec* spec = nullptr;
    SharedModel model;
};

// A build running on a thread of its own; the future holds the model, or nothing when the
// build failed. Dropping it waits for the thread.
struct PendingBuild {
    const aircraft::Spec* spec = nullptr;
    std::future<SharedModel> result;
    std::jthread thread;
};

// What the running program keeps of the models: the types flown before and the builds in
// flight. The flown type's model is `FlightState::model`.
struct ModelCache {
    std::vector<LoadedAircraft> cached;
    std::vector<PendingBuild> pending;
};

// Starts a background build of the type unless it is flown, cached or already building.
void start_background_build(AppState& s, const aircraft::Spec& spec);

// Makes the type the flown one: its cached model, else its background build (waited for),
// else a build here. The previous type's model goes into the cache. Resets the autopilot and
// the chase distance for the type. Does nothing when the type is already flown.
void switch_aircraft(AppState& s, const aircraft::Spec& spec);

// The flown type's model when the start left its build running (it opens the start menu,
// which does not draw the aircraft): taken over once the build has finished, or waited for
// as soon as the flight is on, so that a flying frame always has its aircraft. Called by the
// frame step; does nothing once the flown type has its model.
void take_started_model(AppState& s);

}  // namespace vz::main
