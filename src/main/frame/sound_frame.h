#pragma once
// The sound in the running state: the start's choice of output, the events the frame step
// sends to the synthesiser, the parameter block it writes once per frame, and the sound of a
// recorded flight.
#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "audio/output.h"
#include "audio/shared.h"

namespace vz::main {

struct AppState;
struct StartConfig;

// The frame step's own bookkeeping for the sound, kept from frame to frame.
struct SoundState {
    bool seen = false;                  // the aircraft's previous values below are set
    double load_factor_smooth = 1;
    double last_jolt = -std::numeric_limits<double>::infinity();
    bool was_on_ground = false;
    double last_vertical_speed = 0;
    double last_gear = 0;
    double last_flaps = 0;
    std::optional<double> landing_rate;  // ft/min of the last touchdown
    std::array<float, 2> weather_at_camera{};
    // This frame: scrape records of the fixed steps; whether a crash was already heard.
    std::uint32_t scrapes = 0;
    bool crash_heard = false;
};

// A flight recorded as numbered pictures and "audio.wav".
struct Recording {
    std::filesystem::path folder;
    double start_s = 0, duration_s = 0;
    std::vector<audio::StereoFrame> audio;  // collected from the start time on
    std::vector<audio::StereoFrame> scratch;
    std::uint32_t frames = 0;               // pictures saved so far
    bool finished = false;
};

// Start step 19: the audio output (or none, or the offline synthesiser of a recording).
void start_sound(AppState& s, const StartConfig& config);

// One event to the synthesiser, when there is an audio output.
void push_sound(AppState& s, audio::EventKind kind, std::array<float, 5> values);
// After the fixed steps, before the aircraft's event lists are emptied: a report per message,
// the scrapes of the frame, and a new crash.
void sound_aircraft_events(AppState& s);
// Empties the thunder queue, each clap to the synthesiser when there is one.
void thunder_to_sound(AppState& s);
// The parameter block of this frame; the frame's own events are appended to `events`.
audio::SynthParams sound_params(AppState& s, std::vector<audio::SynthEvent>& events);
// Once all subsystems have stepped: the frame's events, then the parameter block.
void sound_frame(AppState& s);
// While recording, before the frame is drawn: the frame's sound and its picture's path; the
// recording's end writes "audio.wav" and asks the program to exit.
void recording_frame(AppState& s, std::optional<std::filesystem::path>& capture);

}  // namespace vz::main
