#include "main/screens/panel_window.h"

#include <algorithm>

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include "core/lang.h"
#include "core/log.h"
#include "gui/gui.h"
#include "main/frame/autopilot_command.h"
#include "main/screens/flight_panel.h"
#include "main/shell/helpers.h"
#include "panel/instrument_panel.h"
#include "render/render.h"

namespace vz::main {

PanelWindow::~PanelWindow() {
    painter.reset();
    if (gui != nullptr) ImGui::DestroyContext(gui);
    if (window != nullptr) SDL_DestroyWindow(window);
}

std::string_view panel_title() {
    return pick("Instrument panel · Quorl Flight", "Tableau de bord · Quorl Flight", "Gösterge paneli · Quorl Flight");
}

bool fullscreen_request(std::optional<Clock::time_point>& previous, Clock::time_point now) {
    if (previous && now - *previous < std::chrono::milliseconds(400)) {
        previous.reset();
        return true;
    }
    previous = now;
    return false;
}

std::expected<std::unique_ptr<PanelWindow>, std::string> open_panel(AppState& s) {
    if (!s.renderer) return std::unexpected(std::string("the panel window cannot be drawn to"));
    // The primary monitor holds (0, 0); the first other monitor gets the panel full screen.
    int displays = SDL_GetNumVideoDisplays();
    int primary = 0;
    for (int i = 0; i < displays; ++i) {
        SDL_Rect b;
        if (SDL_GetDisplayBounds(i, &b) == 0 && b.x <= 0 && b.y <= 0 && b.x + b.w > 0 && b.y + b.h > 0) {
            primary = i;
            break;
        }
    }
    int other = -1;
    for (int i = 0; i < displays; ++i)
        if (i != primary) { other = i; break; }

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.config.headless) flags |= SDL_WINDOW_HIDDEN;
    std::string title(panel_title());
    auto p = std::make_unique<PanelWindow>();
    if (other >= 0) {
        SDL_Rect b;
        SDL_GetDisplayBounds(other, &b);
        p->window = SDL_CreateWindow(title.c_str(), b.x, b.y, b.w, b.h, flags | SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        p->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 720, flags);
    }
    if (p->window == nullptr) return std::unexpected(std::string(SDL_GetError()));
    p->window_id = SDL_GetWindowID(p->window);
    set_window_icon(p->window);
    // One GL context draws both windows.
    if (SDL_GL_MakeCurrent(p->window, static_cast<SDL_GLContext>(s.renderer->gl_context)) != 0)
        return std::unexpected(std::string("the panel window cannot be drawn to"));
    float ppp = 1.0f;
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(p->window, &w, &h);
    SDL_GL_GetDrawableSize(p->window, &dw, &dh);
    if (w > 0 && dw > 0) ppp = static_cast<float>(dw) / static_cast<float>(w);
    ImGuiContext* previous = ImGui::GetCurrentContext();
    p->gui = gui::create_context(ppp);
    auto painter = gui::Painter::create();
    ImGui::SetCurrentContext(previous);
    SDL_GL_MakeCurrent(s.window, static_cast<SDL_GLContext>(s.renderer->gl_context));
    if (!painter) return std::unexpected(painter.error());
    p->painter = std::make_unique<gui::Painter>(std::move(*painter));
    return p;
}

void close_panel(AppState& s) {
    if (!s.panel) return;
    if (s.renderer) SDL_GL_MakeCurrent(s.panel->window, static_cast<SDL_GLContext>(s.renderer->gl_context));
    s.panel.reset();
    if (s.renderer) SDL_GL_MakeCurrent(s.window, static_cast<SDL_GLContext>(s.renderer->gl_context));
}

void panel_upkeep(AppState& s) {
    if (s.panel_wanted && !s.panel) {
        auto p = open_panel(s);
        if (!p) {
            log::get("verozeraz")->warn("instrument panel window: {}", p.error());
            s.panel_wanted = false;
            s.message.set(std::string(pick("The instrument panel window could not be opened",
                                           "Impossible d'ouvrir la fenêtre du tableau de bord",
                                           "Gösterge paneli penceresi açılamadı")),
                          s.real_clock, 5.0);
            return;
        }
        s.panel = std::move(*p);
    } else if (!s.panel_wanted && s.panel) {
        close_panel(s);
    }
}

bool panel_event(AppState& s, const SDL_Event& e) {
    if (!s.panel) return false;
    Uint32 id = 0;
    switch (e.type) {
        case SDL_WINDOWEVENT: id = e.window.windowID; break;
        case SDL_KEYDOWN: case SDL_KEYUP: id = e.key.windowID; break;
        case SDL_TEXTINPUT: id = e.text.windowID; break;
        case SDL_MOUSEMOTION: id = e.motion.windowID; break;
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
        case SDL_MOUSEWHEEL: id = e.wheel.windowID; break;
        default: return false;
    }
    if (id != s.panel->window_id) return false;
    if (e.type == SDL_WINDOWEVENT) {
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) s.panel_focused = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) s.panel_focused = false;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
            s.panel_wanted = false;
            s.panel_focused = false;
            close_panel(s);
            return true;
        }
    }
    gui::process_event(s.panel->gui, e);
    return true;
}

void panel_redraw(AppState& s, Clock::time_point now) {
    if (!s.panel || !s.renderer) return;
    PanelWindow& p = *s.panel;
    if (p.last_paint && now - *p.last_paint < std::chrono::duration<double>(1.0 / 60.0)) return;
    double dt = p.last_paint ? std::chrono::duration<double>(now - *p.last_paint).count() : 1.0 / 60.0;
    p.last_paint = now;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(p.window, &w, &h);
    if (w <= 0 || h <= 0) return;  // minimised: no painting, the window stays
    p.width = w;
    p.height = h;

    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(p.gui);
    gui::new_frame(p.gui, p.window, static_cast<float>(dt));
    const panel::PanelSnapshot snapshot = panel_snapshot(s);
    panel::Commands commands;
    panel::panel_window_ui(snapshot, commands);
    ImGui::Render();
    SDL_GL_MakeCurrent(p.window, static_cast<SDL_GLContext>(s.renderer->gl_context));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    glClearColor(0.02f, 0.022f, 0.026f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    p.painter->draw(ImGui::GetDrawData(), w, h);
    SDL_GL_SwapWindow(p.window);
    SDL_GL_MakeCurrent(s.window, static_cast<SDL_GLContext>(s.renderer->gl_context));
    ImGui::SetCurrentContext(previous);
    apply_panel_commands(s, commands, now);
}

void apply_panel_commands(AppState& s, panel::Commands& commands, Clock::time_point now) {
    // A double click on the background (two code-14 entries within 0.4 s) toggles full screen.
    if (auto it = std::find_if(commands.begin(), commands.end(), [](const auto& c) { return c.code == 14; }); it != commands.end()) {
        commands.erase(it);
        if (s.panel && fullscreen_request(s.panel->last_fullscreen_request, now)) toggle_fullscreen(s.panel->window);
    }
    for (const panel::AutopilotCommand& c : commands) autopilot_command(s, c.code, c.value);
}

}  // namespace vz::main
