#pragma once
// What the flight panel's pages share: their colours, headings, buttons and glyphs, and the
// page functions the panel window calls.
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "main/screens/flight_screen.h"
#include "menu/widgets.h"

namespace vz::main {

struct AppState;

namespace panel_ui {

inline constexpr Rgba near_white{232, 235, 240, 255}, grey{150, 158, 170, 255}, warning{255, 180, 50, 255}, red{255, 90, 60, 255},
    green{140, 220, 140, 255}, magenta{240, 120, 240, 255}, orange{255, 150, 80, 255}, amber{255, 196, 64, 255};
constexpr ImU32 u32(Rgba c) { return menu::premultiplied(c.r, c.g, c.b, c.a); }
inline constexpr ImU32 near_white_u32 = u32(near_white), grey_u32 = u32(grey), red_u32 = u32(red), amber_u32 = u32(amber),
                       magenta_u32 = u32(magenta);

// An amber section heading after 4 points of space.
void heading(std::string_view text);
// A button with the toolkit's look; `name` notes where it is for the tests.
bool button(std::string_view label, std::string_view name);

// A translated format text filled in.
template <class... Args>
std::string format(std::string_view english, Args&&... args) {
    return fmt::format(fmt::runtime(menu::tr(english)), std::forward<Args>(args)...);
}

}  // namespace panel_ui

// The pages other than Flight.
void lessons_page(AppState& s);
void scores_page(AppState& s);
void goto_page(AppState& s);
void radio_page(AppState& s, const FlightScreenArgs& f);
void autopilot_page(AppState& s);
void plan_page(AppState& s, const FlightScreenArgs& f);
void weather_page(AppState& s, const FlightScreenArgs& f);

}  // namespace vz::main
