#pragma once
// The start menu drawn over the globe: its screen and panels, the start-location sections with
// the places lists, the settings sections with the language selector, and the frame step's
// part (the menu pass and what is done with its requests).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <imgui.h>

#include "main/screens/menu_state.h"
#include "main/screens/weather_pickers.h"

namespace vz::aircraft { struct Spec; }

namespace vz::main {

struct AppState;

// A type's thumbnail texture, uploaded the first time it is asked for and kept; none without a
// renderer or for a picture that does not decode.
const gpu::Texture* thumbnail_texture(AppState& s, const aircraft::Spec& spec);

// A scenic place to start over: its English name key and position (degrees).
struct ScenicPlace {
    std::string_view name;
    double lat = 0, lon = 0;
};
// An airport quick pick: the code looked up in the airport database and its name key.
struct QuickAirport {
    std::string_view code, name;
};
std::span<const ScenicPlace> scenic_places();
std::span<const QuickAirport> quick_airports();
std::span<const QuickAirport> abroad_airports();
// The home row's codes without a name key of their own.
std::span<const std::string_view> home_extra_codes();

// A one-line text field over a string (extra input flags such as a password's); true when
// Enter was pressed in it.
bool text_field(const char* id, std::string& text, std::string_view hint, float width, ImVec2 padding, int flags = 0);

// The content of the menu's GUI pass: the globe overlay and the panels.
void menu_screen(AppState& s, MenuFrameInputs& in);
// Whether an airport marker drawn at `at` (points) is hovered: by the mouse within 14 pixels
// (`ppp` pixels a point), or, while the gamepad drives the menus, by the crosshair within 28
// points.
bool marker_hovered(ImVec2 at, std::optional<ImVec2> mouse, float ppp, std::optional<ImVec2> crosshair);
// The start-location panel's sections: Search, Places, Airports and the start point.
void start_point_section(AppState& s, MenuFrameInputs& in);
// The airport picker of the destination: home picks, abroad picks and a search field.
std::optional<std::uint32_t> places_list(std::string& query, std::optional<std::uint32_t> current);
// The conditions panel's sections: flight, weather, time.
void conditions_sections(AppState& s);
// Zone time minus mean solar time at the start point (hours; 0 without a start point).
double clock_offset(const AppState& s);
// Days from the UTC day to the start point's calendar at the menu's hour (-1, 0 or +1).
int menu_day_shift(const AppState& s);
// The time section's summary: the zone time and date of the start point ("00:50 · Dec 20").
std::string time_summary(const AppState& s);
// The flight section's summary: the ground start's kind, or the air start's height and heading.
std::string flight_summary(const AppState& s);
// The settings window's sections.
void settings_sections(AppState& s);
// The summary a settings section's header shows ("graphics", "bindings", ...).
std::string settings_summary(const AppState& s, std::string_view key);
// Türkçe, English, Français: a click switches the interface and the saved settings.
void language_selector(AppState& s);

// The frame step's menu phase, while no flight runs: eases and turns the globe, takes the
// answers of the place search and the geocoder, runs one GUI pass of the menu and acts on
// its requests.
void menu_frame(AppState& s);
// What the frame step does with one pass's requests, in this order: place, airport choice,
// search text, start.
void apply_menu_requests(AppState& s, MenuFrameInputs& in);
// Makes the airport the start point (globe, label, chosen airport).
void choose_start_airport(AppState& s, std::uint32_t airport);
// The fuel chosen in the menu as a fraction of the type's capacity: half tanks unless chosen
// (full for the rocket, which cannot reach orbit on less).
double menu_fuel_fraction(const MenuState& m, const aircraft::Spec& spec);
// The fuel and payload chosen in the menu (the reference payload unless chosen), put aboard a
// new aircraft of the flown type: every start and placement carries them.
void apply_menu_load(const AppState& s, plane::AircraftState& a);
// The mouse on the globe (the event handler calls it with events the GUI did not take).
void globe_mouse(AppState& s, const union SDL_Event& e);

}  // namespace vz::main
