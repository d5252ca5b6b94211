#pragma once
// The pause screen with its pages, and the keys-help window.
#include <cstdint>
#include <string>

namespace vz::main {

struct AppState;
struct FlightScreenArgs;
struct ScreenLine;

// What a screen asks for, carried out after the GUI pass.
enum class ScreenChoice : std::uint8_t {
    None = 255,
    Resume = 0,
    RespawnInAir = 1,
    SearchPlace = 2,
    FlyToPlace = 3,    // to the screens' choice_place
    GoToAirport = 4,   // to choice_airport, on its final approach when choice_approach is set
    BackToGlobe = 5,
    QuitToDesktop = 6,
    StartLesson = 7,   // the screens' choice_lesson
    StopLesson = 8,    // drops the running lesson and its result
};

// One text line of a box in the monospace face at its size and colour.
void status_line(AppState& s, const ScreenLine& line);

// The dimmed screen and the pause window (the flight screen draws nothing else meanwhile).
void pause_screen(AppState& s, const FlightScreenArgs& f);
// The keys-help window over the flight.
void keys_help(AppState& s);
// The place-search window's contents.
void goto_window(AppState& s);
// Carries out the choice a screen posted in this frame.
void apply_screen_choice(AppState& s);

// "{:02}:{:02}" of a time of day in hours, reduced into 0..24 first.
std::string clock_text(double hours);
// The failure interval as its slider shows it.
std::string minutes_text(double value);

}  // namespace vz::main
