#pragma once
// The weather in the running state: its start values and its step in the frame.
namespace vz::main {

struct AppState;
struct StartConfig;

// Start step 15: the weather's start values and the command line's weather options.
void start_weather(AppState& s, const StartConfig& config);

// Phase 4 of the frame, while flying: the weather at the aircraft is stepped.
void weather_frame(AppState& s);

// After the camera is placed: the camera is kept 1.5 m clear of the ground, then the rain,
// the lightning and the storm cells are worked out where it is.
void weather_at_camera(AppState& s);

}  // namespace vz::main
