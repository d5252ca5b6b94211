#pragma once
// The flight panel: the side window of the flight screen with its eight pages (flight data,
// lessons, scores, places, radios, autopilot, flight plan, weather), and the snapshot of the
// instruments that its Autopilot page and the instrument-panel window draw from.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/screens/flight_screen.h"
#include "main/screens/screens.h"
#include "nav/nav.h"
#include "panel/autopilot_controls.h"
#include "panel/snapshot.h"
#include "weather/livetraffic.h"

namespace vz::aircraft { struct Spec; }

namespace vz::main {

struct AppState;

// The flight panel's pages (values of the page byte).
enum class PanelPage : std::uint8_t { Flight = 0, Lessons = 1, Scores = 2, GoTo = 3, Radio = 4, Autopilot = 5, Plan = 6, Weather = 7 };
// The tabs from left to right.
inline constexpr std::array<std::uint8_t, 8> panel_tab_order{0, 1, 2, 6, 3, 4, 5, 7};
// The page one tab to the right (step +1) or left (-1) of a page, wrapping at both ends.
std::uint8_t next_panel_page(std::uint8_t page, int step);
// The English name of a page's tab (the translation key).
std::string_view panel_page_name(std::uint8_t page);

// The Concorde's nose and visor positions name its "flap" notches.
inline constexpr const char* concorde_nose_notches[] = {"NOSE UP", "VISOR DOWN", "NOSE 5°", "NOSE 12.5°"};
// The label of a flap notch: the type's own name for it, or "FLAPS {}°" of its detent.
std::string flap_notch_label(const aircraft::Spec& spec, std::uint8_t notch);

// --- The snapshot ---
panel::PanelSnapshot panel_snapshot(const AppState& s);
panel::AutopilotSnapshot autopilot_snapshot(const AppState& s, double indicated_altitude);

// --- The window ---
// The panel at the top right of the flight screen, at most `max_height` high.
void flight_panel(AppState& s, const FlightScreenArgs& f, float max_height);
// The gamepad's buttons while the panel is shown: RB and LB page through the tabs, B closes.
void flight_panel_pad_button(AppState& s, int control);

// --- The Flight page's readouts ---
struct Readout {
    std::string label, value;
    Rgba colour;
};

// A readout's value broken at its "  ·  " separators into lines no wider than `width` (as
// `measure` gives widths) where it does not fit on one: a long translation in the panel's
// column. A single piece wider than the column stays whole.
std::string fit_readout_value(std::string_view value, float width, const std::function<float(std::string_view)>& measure);
// Values the Flight page computes from the aircraft before its grids.
struct FlightPageValues {
    double wind_kt = 0, rpm = 0, vertical_speed = 0, track = 0;
    bool jet = false;
};
FlightPageValues flight_page_values(const AppState& s);
std::vector<Readout> flight_readouts(const AppState& s, const FlightScreenArgs& f, const FlightPageValues& v);
std::vector<Readout> aircraft_readouts(const AppState& s, const FlightPageValues& v);
// Latitude and longitude in degrees, local hours as the screen has them.
std::vector<Readout> conditions_readouts(const AppState& s, double lat_deg, double lon_deg, double local_hours, double wind_kt);
// The live aircraft nearest first (a stable sort by distance from the aircraft).
std::vector<const live::LiveTrack*> nearest_tracks(const AppState& s);
// The Flight page's live-traffic status line when there is no grid (none when there is one).
std::optional<std::string> traffic_status(const AppState& s);

// --- The Go to page ---
struct WorldAirport {
    const char* code;
    const char* name;
};
struct FlyToPlace {
    const char* name;
    double lat, lon;
};
extern const std::array<WorldAirport, 21> world_airports;
extern const std::array<FlyToPlace, 15> fly_to_places;
// The nearest airports within 120 km with a paved runway or of medium size or more: at most
// six (airport index, distance m).
std::vector<std::pair<std::uint32_t, double>> nearest_airfields(double lat_deg, double lon_deg);

// --- The Radio page ---
// "ILS", "{:.2f}" MHz of a VOR, "{}" kHz of an NDB.
std::string frequency_text(const nav::Navaid& n);
// "ident name", or "name ident" for an ILS.
std::string identity_text(const nav::Navaid& n);
// The NAV 1 list: the eight nearest VORs within 200 km and ILS within 40 km, by distance.
std::vector<nav::NavaidHit> nav1_stations(double lat_deg, double lon_deg);
// A course stepped by a whole number of degrees from its rounded value, into 0..360.
double step_course(double course, double step);
// The altimeter reading (ft) and the true altitude (ft) for a setting (none: the QNH).
std::pair<double, double> altimeter_with_setting(const AppState& s);

// --- The radio-navigation instruments of the flight screen ---
struct NavIndication {
    nav::Navaid station;
    nav::NavReading reading;  // without power: not received, no glide slope, no DME
};
struct AdfIndication {
    nav::Navaid station;
    bool valid = false;  // powered and within range
    double bearing = 0;  // relative to the nose
};
struct NavIndications {
    std::optional<NavIndication> nav1;
    std::optional<AdfIndication> adf;
    double obs = 0;
};
NavIndications nav_indications(const AppState& s);
// The course-deviation indicator and the ADF dial in one row of the current window.
void nav_instruments_paint(const NavIndications& in);

// --- The Plan page ---
// The direct route from here to the airport, with the cruise altitude and the message line.
void plan_direct_route(AppState& s, std::uint32_t airport);

// --- The Weather page, and the weather and time window that F3 opens over the flight ---
void weather_panel(AppState& s, double lat_deg, double lon_deg, float slider_width);
// The window's title in the screen's language.
std::string_view weather_window_title();
// The window, while the `Weather`'s open flag is set; its close button clears the flag. Its
// right top corner stands at `top_right` until the pilot drags it; its rectangle of the frame
// goes into `box` once the window is laid out.
void weather_window(AppState& s, double lat_deg, double lon_deg, float right, float top, ScreenBox* box);

}  // namespace vz::main
