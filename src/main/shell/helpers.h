#pragma once
// Small helpers of the main module.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "gui/image.h"

struct SDL_Window;

namespace vz::main {

// "512 B", "2 KB", "1.0 MB", "4.66 GB" (French: o, Ko, Mo, Go).
std::string format_bytes(std::uint64_t n);

// The window icon's pixels (64 x 64 RGBA), or none when the embedded picture does not decode.
std::optional<gui::Image> window_icon();
// Sets the icon on a window; a failure leaves the default icon.
void set_window_icon(SDL_Window* window);

struct AppState;
// The main window's size in screen points, and its drawable surface in pixels; without a window
// (the tests' frame runner), the configured size for both.
struct WindowSize {
    int width = 0, height = 0;
};
WindowSize window_size(const AppState& s);
WindowSize drawable_size(const AppState& s);

// The size the main window opens at: the one asked for, made no larger than the screen's room
// for windows (when it is known), so that nothing the screens lay out for the window lies past
// the screen's edge.
WindowSize window_fitting(WindowSize wanted, std::optional<WindowSize> room);

// Windowed <-> borderless full screen on the monitor that holds most of the window.
void toggle_fullscreen(SDL_Window* window);

}  // namespace vz::main
