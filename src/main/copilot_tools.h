#pragma once
// The copilot's tools that set the aircraft's levers and switches.
#include <functional>

#include <nlohmann/json.hpp>

#include "copilot/args.h"
#include "copilot/pump.h"

namespace vz::main {

struct AppState;

// Both run after the executor's guards (a flight is on, the aircraft is not wrecked); the
// function given builds the answer's block from the state after the change.
copilot::Outcome set_aircraft_config(AppState& s, const copilot::AircraftConfigArgs& args,
                                     const std::function<nlohmann::json()>& configuration);
copilot::Outcome set_engine(AppState& s, const copilot::EngineArgs& args, const std::function<nlohmann::json()>& engine);

// The weather, the air at the aircraft and the clock.
nlohmann::json environment_report(const AppState& s);
// Sets the hand-set weather and the clock; answers with the report after the change.
copilot::Outcome set_environment(AppState& s, const copilot::EnvironmentArgs& args);

}  // namespace vz::main
