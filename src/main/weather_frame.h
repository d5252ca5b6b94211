#pragma once
// The weather in the running state: its start values and its step in the frame.
namespace vz::main {

struct AppState;
struct StartConfig;

// Start step 15: the weather's start values and the command line's weather options.
void start_weather(AppState& s, const StartConfig& config);

// Phase 4 of the frame, while flying: the weather at the aircraft is stepped.
void weather_frame(AppState& s);

}  // namespace vz::main
