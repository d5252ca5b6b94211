#pragma once
// The second window: the instrument panel, drawn at most 60 times a second with its own GUI.
#include <memory>
#include <optional>

#include "main/app.h"
#include "panel/autopilot_controls.h"

namespace vz::gui { class Painter; }

namespace vz::main {

struct PanelWindow {
    SDL_Window* window = nullptr;
    std::uint32_t window_id = 0;
    ImGuiContext* gui = nullptr;
    std::unique_ptr<gui::Painter> painter;
    std::optional<Clock::time_point> last_paint;
    std::optional<Clock::time_point> last_fullscreen_request;
    int width = 0, height = 0;

    PanelWindow() = default;
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;
};

// The panel's title in the current language.
std::string_view panel_title();

// Opens the panel window; the error text says why it could not be.
std::expected<std::unique_ptr<PanelWindow>, std::string> open_panel(AppState& s);

// A full-screen request from the panel: toggles only on the second request within 0.4 s.
// Returns true when the window is to be toggled now.
bool fullscreen_request(std::optional<Clock::time_point>& previous, Clock::time_point now);

// After the window's GUI pass: the background's full-screen requests, then every autopilot
// command in order.
void apply_panel_commands(AppState& s, panel::Commands& commands, Clock::time_point now);

// Gives one event of the panel's window to its GUI; true when the event belonged to it.
bool panel_event(AppState& s, const SDL_Event& e);

}  // namespace vz::main
