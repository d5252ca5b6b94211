#include "main/shell/helpers.h"

#include "main/app.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/lang.h"

namespace vz::main {
namespace {
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
}
}  // namespace

std::string format_bytes(std::uint64_t n) {
    std::string s;
    if (n < 1024) s = fmt::format("{} B", n);
    else if (n < 1048576) s = fmt::format("{:.0f} KB", static_cast<double>(n) / 1024.0);
    else if (n < 1073741824) s = fmt::format("{:.1f} MB", static_cast<double>(n) / 1048576.0);
    else s = fmt::format("{:.2f} GB", static_cast<double>(n) / 1073741824.0);
    if (language() == Language::French) {
        replace_all(s, " GB", " Go");
        replace_all(s, " MB", " Mo");
        replace_all(s, " KB", " Ko");
        replace_all(s, " B", " o");
    }
    return s;
}

std::optional<gui::Image> window_icon() {
    auto img = gui::decode_png_rgba(gui::window_icon_png());
    if (!img || img->width != 64 || img->height != 64 || img->rgba.size() != 64u * 64u * 4u) return std::nullopt;
    return std::move(*img);
}

void set_window_icon(SDL_Window* window) {
    auto icon = window_icon();
    if (!icon) return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon->rgba.data(), icon->width, icon->height, 32,
                                                              icon->width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

WindowSize window_fitting(WindowSize wanted, std::optional<WindowSize> room) {
    WindowSize z{std::max(wanted.width, 1), std::max(wanted.height, 1)};
    if (room && room->width > 0 && room->height > 0) z = {std::min(z.width, room->width), std::min(z.height, room->height)};
    return z;
}

WindowSize window_size(const AppState& s) {
    WindowSize z;
    if (s.window != nullptr) SDL_GetWindowSize(s.window, &z.width, &z.height);
    else z = {static_cast<int>(s.config.width), static_cast<int>(s.config.height)};
    return z;
}

WindowSize drawable_size(const AppState& s) {
    WindowSize z;
    if (s.window != nullptr) {
        SDL_GL_GetDrawableSize(s.window, &z.width, &z.height);
        return z;
    }
    z = window_size(s);
    const float p = s.config.pixels_per_point;
    const float k = std::isfinite(p) && p > 0.1f ? std::min(p, 8.0f) : 1.0f;
    return {static_cast<int>(std::lround(z.width * k)), static_cast<int>(std::lround(z.height * k))};
}

void toggle_fullscreen(SDL_Window* window) {
    Uint32 flags = SDL_GetWindowFlags(window);
    if (flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        SDL_SetWindowFullscreen(window, 0);
        return;
    }
    // SDL picks the display holding the window's centre, which is the one with most of it.
    SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace vz::main
