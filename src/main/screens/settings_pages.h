#pragma once
// The settings pages that the start menu's settings window and the pause screen both draw:
// graphics, controls (devices, axes, buttons, keys), and the pause screen's own Settings and
// Controls pages around them.
#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "bind.h"
#include "core/lang.h"
#include "main/screens/screens.h"
#include "menu/help.h"
#include "settings.h"

namespace vz::main {

struct AppState;

// "{:.0}%" of the value times 100 (0.75 reads 75%).
std::string percent_text(double value);
// A value text as the GUI's slider format, its % signs doubled.
std::string slider_format(std::string_view text);
// The frame rate's figure as the screens show it: whole frames a second, and "< 1" under one,
// which rounding would show as none.
std::string frame_rate_figure(double fps);

// The graphics page's grey explanations (English or Turkish, by the language).
std::string resolution_text(std::uint32_t width, std::uint32_t height, float scale);
std::string shadow_map_text(settings::GraphicsLevel shadows);  // empty for Off
std::string scenery_text(settings::GraphicsLevel scenery);
std::string city_text(settings::GraphicsLevel city);
std::string tree_text(settings::GraphicsLevel trees);
std::string traffic_text(settings::GraphicsLevel cars);

// One row of selectable level buttons, Off first when offered; `top` is the last level shown.
// Gives whether a click changed the level.
bool level_selector(AppState& s, std::string_view id, settings::GraphicsLevel& level, bool with_off,
                    settings::GraphicsLevel top = settings::GraphicsLevel::Ultra);
// The presets and the twelve rows; writes "graphics.json" in a frame that changed the record.
void graphics_page(AppState& s);

// The connected controllers, their presets, the axes and buttons grids, the keyboard list and
// the reset. Edits the bindings in memory; the autosave writes them.
void controls_page(AppState& s);
// The keyboard list: every action whose key can change, its key, Change and Default.
void keyboard_rows(AppState& s, bool busy);
// A key's name on screen ("A", "7", "Num 7", "Left Shift", "F5").
std::string key_label(bind::KeyCode key, Language language);
// A help row's key text with the keys of the actions moved by the bindings ("I / S" once the
// nose-down key is I); the translated text when none moved.
std::string bound_key_text(const bind::Bindings& b, std::string_view keys);
menu::KeyNamer bound_key_text(const bind::Bindings& b);
// An action's label in the current language.
std::string_view action_label(const bind::BindingAction& a);
// The capture prompt's sentence for the pending capture (empty when none is pending).
std::string capture_prompt(const bind::Bindings& b);

// The network check: its page, the answers taken without waiting, a new check, the summary.
void network_check_page(AppState& s);
void poll_network_check(AppState& s);
void start_network_check(AppState& s);
std::string network_summary(const AppState& s);

// The map imagery page: the provider's imagery and 3D tiles with the user's key, and its usage.
void photoreal_page(AppState& s);
void usage_row(AppState& s, std::string_view label, std::string_view value);
std::string imagery_summary(const AppState& s);

// The credit line of the outside data in use, and its corner of the screen.
std::string attribution_line(const AppState& s);
// Whether the photorealistic provider's mark goes with the line: its imagery or its 3D tiles
// are in use.
bool attribution_mark_needed(const AppState& s);
// Draws the line in the bottom-right corner, wrapped to at most `width` pixels (the whole
// screen when not given); gives the box it took.
// `bottom` (pixels) is where its lowest line ends; below 0, 5 points over the screen's bottom.
ScreenBox map_attribution(AppState& s, float width = 0, float bottom = -1);
// The live air-traffic service's name as its credits give it.
std::string_view traffic_service_name(const AppState& s);
// The live-traffic service's host, without its scheme ("api.adsb.lol").
std::string_view traffic_service_host(const AppState& s);
// What the live-traffic switch does: whom it asks, how often, for what.
std::string live_traffic_note(const AppState& s);

// The pause screen's pages.
void settings_page(AppState& s);
void pause_graphics_page(AppState& s);
void pause_bindings_page(AppState& s);
void pause_controls_page(AppState& s);
void settings_grid(AppState& s);
std::string fov_text(float degrees);
std::string look_speed_text(double speed);

// The pages' text: drawn as a label and noted among the frame's drawn texts.
void page_text(AppState& s, std::string_view text, float size, ImU32 colour, bool wrap = false);
// Notes a text a widget drew (buttons, checkboxes) among the frame's drawn texts.
void note_drawn(AppState& s, std::string_view text);
// A small button with a text and its own identity; notes the text and the item.
bool page_button(AppState& s, std::string_view text, std::string_view id, bool enabled = true);

}  // namespace vz::main
