#pragma once
// The copilot's tools that set the aircraft's levers and switches.
#include <functional>
#include <span>

#include <nlohmann/json.hpp>

#include "copilot/args.h"
#include "copilot/pump.h"
#include "nav/nav.h"

namespace vz::airports {
struct Airport;
struct Runway;
}  // namespace vz::airports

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

// The live traffic around the aircraft, nearest first.
nlohmann::json get_traffic(const AppState& s, const copilot::TrafficArgs& args);
// A station as the answers show it (kind, ident, name, frequency, position, DME, course).
nlohmann::json navaid_answer(const nav::Navaid& n);
// An airport as the answers show it (codes, name, place, size, elevation, runways).
nlohmann::json airport_summary(const airports::Airport& a);
// An airport's database runways as the answers list them.
nlohmann::json runway_answer(std::span<const airports::Runway> runways);
// A named airport from the database; without a code the loaded airfield around the aircraft
// with its active runway, wind and approach guidance, else the nearest airport within 50 km.
copilot::Outcome get_airport_info(const AppState& s, const copilot::AirportArgs& args);
// The position, the radios and the nearest airports, VORs, NDBs and ILS, nearest first.
nlohmann::json get_navigation(const AppState& s, const copilot::NavigationArgs& args);
// The navigation radios as the pilot reads them.
nlohmann::json radios_block(const AppState& s);
// Tunes NAV 1 and the ADF, sets the OBS and the altimeter.
copilot::Outcome set_radios(AppState& s, const copilot::RadiosArgs& args);

}  // namespace vz::main
