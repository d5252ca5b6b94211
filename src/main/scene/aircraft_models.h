#pragma once
// The built models of the aircraft types: building one (timed and logged), the types flown
// before kept ready with their meshes on the GPU, builds started in the background and taken
// over when they are done.
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "aircraft/aircraft.h"
#include "airframe/model.h"
#include "render/meshes.h"

namespace vz::main {

struct AppState;

using SharedModel = std::shared_ptr<const airframe::AircraftModel>;

// The model of a type, from its build function (a type without one has an empty model).
// Runs on the calling thread and logs the piece and vertex counts and the time taken.
airframe::AircraftModel build_aircraft_model(const aircraft::Spec& spec);

// Has this process keep the models of the types built in code in `dir` (none, the default: every
// model is built): a model is read back only by the same program build, for the same build
// function, so it is the model the build would make. Only a model that takes longer to build
// than to read back is kept.
void keep_models(const std::optional<std::filesystem::path>& dir);

// A type with its built model and, once the renderer has drawn it, the model's meshes in the
// renderer's table (none without a renderer), so that flying the type again uploads nothing.
struct LoadedAircraft {
    const aircraft::Spec* spec = nullptr;
    SharedModel model;
    std::optional<render::AircraftMeshes> meshes;
};

// A model being built on a thread of its own. The future holds the model, or nothing when the
// build failed. An imported type flown before its own model is done gets its stand-in (the
// base body of its build function) built beside it, drawn until the model arrives. Dropping
// the record waits for its threads.
struct PendingBuild {
    const aircraft::Spec* spec = nullptr;
    std::future<SharedModel> result;
    std::future<SharedModel> stand_in_result;
    LoadedAircraft stand_in;  // the stand-in once it has arrived
    bool stand_in_asked = false;
    std::jthread thread, stand_in_thread;
};

// What the running program keeps of the models: the types flown before and the builds in
// flight. The flown type's model is `FlightState::model`, its meshes the frame's aircraft.
struct ModelCache {
    std::vector<LoadedAircraft> cached;
    std::vector<PendingBuild> pending;
};

// Starts a background build of the type unless it is flown, cached or already building.
void start_background_build(AppState& s, const aircraft::Spec& spec);

// Makes the type the flown one with its cached model and meshes, else with the model its
// background build delivers later (the frame takes it over; never waited for here), else with
// a model built here. The previous type's model and meshes go into the cache. Resets the
// autopilot and the chase distance for the type. Does nothing when the type is already flown.
void switch_aircraft(AppState& s, const aircraft::Spec& spec);

// Called by the frame step, never waiting: every finished background build goes to the
// flown aircraft when it is the flown type's (replacing its stand-in) and to the cache
// otherwise. While a flight waits for an imported type's own model its stand-in is built and
// drawn. A flown type with neither a model nor a build gets its model built here.
void take_started_model(AppState& s);

// Whether the flown type's model is still on its way (a picture taken now would not show it).
bool flown_model_pending(const AppState& s);

// Whether the type can be flown at once: flown with its model, or its model kept ready.
bool model_at_hand(const AppState& s, const aircraft::Spec& spec);
// Whether a background build of the type is still running.
bool model_building(const AppState& s, const aircraft::Spec& spec);

}  // namespace vz::main
