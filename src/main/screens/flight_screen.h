#pragma once
// The flight screen drawn over the 3D view: its boxes, flight display, warnings, notices and
// prompts. The texts of each box are made by functions of their own, which the tests call.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/frame/approach_guide.h"
#include "plane/plane.h"

namespace vz::weather {
struct Weather;
}

namespace vz::main {

struct AppState;
struct LoadingOverlay;

// (r, g, b, a) premultiplied, as the palette is written.
struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
    Rgba scaled(double k) const;
};

namespace palette {
inline constexpr Rgba bright{235, 235, 235, 235}, dim{150, 150, 150, 150}, white{240, 240, 240, 240},
    good{110, 235, 140, 255}, danger{255, 90, 60, 255}, caution{255, 180, 50, 255}, amber{255, 190, 60, 255},
    alert_red{255, 80, 50, 255}, green{120, 230, 140, 255}, magenta{240, 120, 240, 255};
}

// One line of a box: its text, size in points and colour; while the gamepad drives the
// screens, the hints after the text (each glyph text with its label) at their glyph size.
struct ScreenLine {
    ScreenLine() = default;
    ScreenLine(std::string t, float z, Rgba c, std::vector<std::pair<std::string, std::string>> h = {}, float g = 0)
        : text(std::move(t)), size(z), colour(c), hints(std::move(h)), glyph_size(g) {}
    std::string text;
    float size = 14;
    Rgba colour;
    std::vector<std::pair<std::string, std::string>> hints;
    float glyph_size = 0;
};

// The values of the frame that every box reads (SI units, angles in degrees but the position).
struct FlightScreenArgs {
    double latitude = 0, longitude = 0;  // rad
    double local_hours = 0;
    double ias = 0;                      // m/s, as the airspeed indicator shows it
    double altitude = 0;                 // m, as the altimeter shows it
    double height_agl = 0;               // m, may be negative
    double heading = 0;
    double vertical_speed = 0;           // m/s
    double wind_kt = 0;
    double tas = 0, ground_speed = 0;    // m/s
    double rocket_height = 0;            // m
    std::uint64_t tiles_drawn = 0, tiles_loading = 0;
    plane::V3 velocity, east, north;
    std::optional<ApproachGuide> approach;  // the landing guide, when there is one
    std::vector<AirfieldLine> guidance;     // about the nearest airfield, when there is one
};

FlightScreenArgs flight_screen_args(const AppState& s);

// Air data of the speed limits: equivalent and true airspeed (m/s), Mach, and how far the
// aircraft flies beyond its never-exceed speed or Mach limit (m/s; 0 or less within them).
struct LimitAirData {
    double eas = 0, tas = 0, mach = 0, excess = 0;
};
LimitAirData limit_air_data(const plane::AircraftState& a);
// The limit speed (m/s) of the flap detent that a flap position 0..1 is at; none at 0.25 or less.
std::optional<double> flap_limit(const aircraft::Spec& spec, double flaps);

// The mass (kg) and the centre of gravity (fraction of the chord) of the aircraft as loaded now:
// the rocket's whole stack, else the type's reference mass with the fuel beyond half tanks and
// the payload beyond the reference one.
struct MassBalance {
    double mass = 0, cg = 0;
    bool out_of_limits = false;  // the centre of gravity lies outside the type's limits
};
MassBalance mass_balance(const plane::AircraftState& a);

// The top-left status box.
std::vector<ScreenLine> hud_status_lines(const AppState& s, const FlightScreenArgs& f);
// The top-centre box of the airfield lines: the first larger, each coloured by its kind.
std::vector<ScreenLine> guidance_lines(const std::vector<AirfieldLine>& lines);
// The warnings of the top-right box, in their order.
std::vector<ScreenLine> flight_warnings(const AppState& s, const FlightScreenArgs& f);
// The damage part of that box: its heading and the translated damage lines (none when intact
// or crashed).
std::vector<ScreenLine> damage_lines(const AppState& s);
// The bottom-left box: message line, position and local time, statistics.
std::vector<ScreenLine> info_lines(const AppState& s, const FlightScreenArgs& f);
// The wreck prompt's lines (with its title) or the crash prompt's (without).
std::vector<ScreenLine> prompt_lines(bool wrecked, bool pad_drives_ui);
// A notice's opacity at its age: full for 2.5 s, then fading out over 1.5 s.
double notice_alpha(double age);
// Whether a wreck has stood still long enough for its prompt (adds this frame's time).
bool wreck_prompt_due(AppState& s);

// The start card over the whole window while a new flight's scenery loads, fading out once it
// has (or once skipped).
void start_card(AppState& s);
// Skips the card: full progress and the fade from now (only while it is shown and not fading).
void skip_start_card(AppState& s);
// The card's opacity at a time: 1 until the fade, then down to 0 over 0.6 s.
double start_card_alpha(const LoadingOverlay& card, double now);
// Whether this frame's start card covers the whole window opaquely (nothing of the scene shows).
bool start_card_covers(const AppState& s);
// The tip of a seed, in the current language.
std::string_view start_card_tip(std::uint64_t seed);
// What the start card says the load waits for ("Ready" once it has finished).
std::string start_card_status(const LoadingOverlay& card);
// The wind and QNH line.
std::string start_card_weather(double wind_from, double wind_speed, double qnh);
// What the card says under the wind and QNH while live weather is on and no live report has come
// (the weather shown is then the one set in the program): the live status, or that a report is
// awaited. None otherwise.
std::optional<std::string> start_card_weather_note(const weather::Weather& w);
// The picture's width and the bar's on a screen of a width.
struct StartCardSizes {
    float picture_w = 0, picture_h = 0, bar_w = 0;
};
StartCardSizes start_card_sizes(float screen_w);

// The whole layer, inside an open GUI frame.
void flight_screen(AppState& s, const FlightScreenArgs& f);

}  // namespace vz::main
