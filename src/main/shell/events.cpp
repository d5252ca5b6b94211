// The window and its event handler: resume, window events, keyboard and mouse, redraws and
// the idle point of every loop turn.
#include <algorithm>
#include <array>
#include <cmath>

#include <SDL.h>
#include <imgui.h>

#include "core/close_watch.h"
#include "core/lang.h"
#include "core/log.h"
#include "gui/gui.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "main/shell/fatal.h"
#include "main/screens/flight_screen.h"
#include "main/shell/helpers.h"
#include "main/screens/menu.h"
#include "main/screens/panel_window.h"
#include "render/render.h"

namespace vz::main {

namespace {

bool is_main_window_event(const AppState& s, std::uint32_t window_id) {
    return s.window != nullptr && window_id == SDL_GetWindowID(s.window);
}

// Whether the window can be seen: a minimised or hidden one (or one without area) is not drawn.
// A window made hidden (a headless run) is drawn all the same, as it never hears of a hiding.
void set_window_hidden(AppState& s, bool hidden) {
    if (s.renderer) s.renderer->occluded = hidden;
}

bool without_area(const AppState& s) {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(s.window, &dw, &dh);
    return dw == 0 || dh == 0;
}

void on_window_event(App& app, const SDL_WindowEvent& w) {
    AppState& s = *app.state;
    switch (w.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: {
            int dw = 0, dh = 0;
            SDL_GL_GetDrawableSize(s.window, &dw, &dh);
            set_window_hidden(s, dw == 0 || dh == 0);
            if (dw > 0 && dh > 0 && s.renderer &&
                (static_cast<std::uint32_t>(dw) != s.renderer->width ||
                 static_cast<std::uint32_t>(dh) != s.renderer->height))
                render::resize(*s.renderer);
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: set_window_hidden(s, true); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED: {
            set_window_hidden(s, without_area(s));
            if (w.event == SDL_WINDOWEVENT_EXPOSED) app.redraw_requested = true;
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: s.window_focused = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // A key released while another window has the focus would otherwise stay down.
            s.window_focused = false;
            s.held_keys.clear();
            s.pressed_keys.clear();
            s.held_latches = {};
            break;
        case SDL_WINDOWEVENT_CLOSE: leave(app);
        default: break;
    }
}

void on_key(AppState& s, const SDL_KeyboardEvent& k, bool gui_consumed) {
    bind::KeyCode key = bind::from_scancode(k.keysym.scancode);
    if (key == bind::no_key) return;  // only keys with a known code
    bool press = k.type == SDL_KEYDOWN;
    bool repeat = k.repeat != 0;
    static const bind::KeyCode escape = *bind::key_by_name("Escape");
    static const bind::KeyCode tab = *bind::key_by_name("Tab");
    auto& capture = s.bindings.capture;

    // 1. The controls page waits for a key for an action.
    if (capture.kind == bind::BindCapture::Kind::Key) {
        if (!press) {
            if (bind::KeyCode t = bind::translate_key(s.bindings, key); t != bind::no_key) s.held_keys.erase(t);
            return;
        }
        if (key == escape) {
            capture = {};
        } else if (bind::is_bindable(key)) {
            std::string action = capture.action;
            capture = {};
            bind::bind_key(s.bindings, action, key);
        }
        s.held_keys.clear();
        s.pressed_keys.clear();
        return;
    }
    // 2. Waiting for an axis or a button: Escape ends it, other keys go on as usual.
    if (capture.kind != bind::BindCapture::Kind::None && press && key == escape) {
        capture = {};
        return;
    }

    // The start card takes the keys while it is up: Enter, Space and Escape skip it.
    if (s.flying && s.loading && !s.loading->finished) {
        static const bind::KeyCode enter = *bind::key_by_name("Enter"), pad_enter = *bind::key_by_name("NumpadEnter"),
                                   space = *bind::key_by_name("Space");
        if (press) {
            if (key == enter || key == pad_enter || key == space || key == escape) skip_start_card(s);
            return;
        }
    }
    // 3. Normal handling with the default key of the bound action.
    bind::KeyCode t = bind::translate_key(s.bindings, key);
    if (t == bind::no_key) return;
    if (!press) {
        s.held_keys.erase(t);
        return;
    }
    bool e = s.goto_input_open || (s.gui != nullptr && gui::wants_keyboard(s.gui));
    bool tab_or_escape = t == tab || t == escape;
    auto with_repeat = [&] {
        static const std::array<bind::KeyCode, 6> stepping = {
            bind::default_key_of("hdg_bug_left"), bind::default_key_of("hdg_bug_right"),
            bind::default_key_of("alt_sel_down"), bind::default_key_of("alt_sel_up"),
            bind::default_key_of("vs_down"),      bind::default_key_of("vs_up")};
        if (!repeat || std::find(stepping.begin(), stepping.end(), t) != stepping.end()) key_command(s, t);
        s.held_keys.insert(t);
        if (!repeat) s.pressed_keys.insert(t);
    };
    if (gui_consumed && s.flying && !s.pause_menu_open && !e) {
        // The GUI had the focus without a text field: give the keys back to the flight.
        if (s.gui != nullptr) gui::drop_keyboard_focus(s.gui);
        if (tab_or_escape) {
            if (!repeat) key_command(s, t);
        } else if (!s.goto_input_open) {
            with_repeat();
        }
        return;
    }
    if (tab_or_escape) {
        if (!e && !repeat) key_command(s, t);
    } else if (!gui_consumed && !s.goto_input_open) {
        with_repeat();
    }
}

void on_mouse(AppState& s, const SDL_Event& e, bool gui_consumed) {
    // The globe takes what the menu's panels did not (and every move, for its drags).
    if (!s.flying && (!gui_consumed || e.type == SDL_MOUSEMOTION)) globe_mouse(s, e);
    switch (e.type) {
        case SDL_MOUSEMOTION: {
            double x = e.motion.x, y = e.motion.y;
            if (s.flying && s.look_drag && !s.pause_menu_open && s.cursor_known) {
                double f = s.camera == 1 ? s.cockpit_zoom : 1.0;
                s.chase_yaw += (x - s.cursor_x) * -0.005 * f * s.mouse_look_speed;
                s.chase_pitch = std::clamp(s.chase_pitch + (y - s.cursor_y) * 0.004 * f * s.mouse_look_speed, -1.2, 1.4);
            }
            s.cursor_known = true;
            s.cursor_x = x;
            s.cursor_y = y;
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (gui_consumed) break;
            double v = e.wheel.preciseY;
            if (s.flying && s.camera == 1 && !s.crashed)
                s.cockpit_zoom_target = std::clamp((1 - 0.08 * v) * s.cockpit_zoom_target, 0.35, 1.3);
            else if (s.flying)
                s.chase_distance = std::clamp((1 - 0.1 * v) * s.chase_distance, 6.0, 400.0);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (gui_consumed) break;
            bool right = e.button.button == SDL_BUTTON_RIGHT;
            bool left = e.button.button == SDL_BUTTON_LEFT;
            if (right || (left && s.flying)) {
                s.look_drag = e.type == SDL_MOUSEBUTTONDOWN;
                s.cursor_known = false;
            }
            break;
        }
        default: break;
    }
}

}  // namespace

void resume(App& app) {
    if (app.state) return;
    const StartConfig& c = app.config;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= c.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    // A shown window fits the screen it opens on (a hidden one is drawn off any screen).
    std::optional<WindowSize> room;
    if (SDL_Rect usable; !c.headless && SDL_GetDisplayUsableBounds(0, &usable) == 0) room = WindowSize{usable.w, usable.h};
    const WindowSize size = window_fitting({static_cast<int>(std::min<std::uint32_t>(c.width, 1u << 15)),
                                            static_cast<int>(std::min<std::uint32_t>(c.height, 1u << 15))},
                                           room);
    SDL_Window* window = SDL_CreateWindow(std::string(app_title).c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          size.width, size.height, flags);
    if (window == nullptr) fatal(fmt::format("window: {}", SDL_GetError()));
    set_window_icon(window);
    auto state = start_app(window, c);
    if (!state && state.error() == closed_during_start) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    }
    if (!state) {
        std::fprintf(stderr, "failed to start: %s\n", state.error().c_str());
        report_error(state.error());
        SDL_DestroyWindow(window);
        // A start that could not be made is a failure of the program: status 1.
        app.exit_status = 1;
        app.quit = true;
        return;
    }
    app.state = std::move(*state);
    SDL_StartTextInput();
}

void handle_event(App& app, const SDL_Event& e) {
    if (e.type == SDL_QUIT) {
        if (app.state) leave(app);
        app.quit = true;
        return;
    }
    if (!app.state) return;
    AppState& s = *app.state;
    if (panel_event(s, e)) return;
    if (s.pads && s.pads->handle_sdl_event(e)) return;
    bool consumed = s.gui != nullptr && gui::process_event(s.gui, e);
    switch (e.type) {
        case SDL_WINDOWEVENT:
            if (is_main_window_event(s, e.window.windowID)) on_window_event(app, e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: on_key(s, e.key, consumed); break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: on_mouse(s, e, consumed); break;
        default: break;
    }
}

namespace {
constexpr Uint32 unpictured_frame_pause_ms = 20;
}  // namespace

void redraw(App& app) {
    if (!app.state) return;
    AppState& s = *app.state;
    auto now = Clock::now();
    if (!frame_pacer::begin_frame(app.pacer, s.graphics.fps_cap, now)) return;
    run_frame(s);
    // A frame without its picture is over in a few milliseconds: the scenery's workers, whose
    // tiles it waits for, get the processors until the next.
    if (!s.render_frame.pictured) SDL_Delay(unpictured_frame_pause_ms);
    if (s.panel) panel_redraw(s, now);
    if (s.exit_request) leave(app);
}

void idle_point(App& app) {
    if (!app.state) return;
    AppState& s = *app.state;
    panel_upkeep(s);
    pump_tool_calls(s);
    auto due = frame_pacer::next_due(app.pacer, s.graphics.fps_cap, Clock::now());
    if (!due) {
        app.redraw_requested = true;
        return;
    }
    // Wait for an event or the next frame, whichever comes first.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count() - 1;
    if (left > 0) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(left)) != 0) {
            handle_event(app, e);
            return;
        }
    }
    frame_pacer::sleep_until_precise(*due);
    app.redraw_requested = true;
}

[[noreturn]] void leave(App& app) {
    auto logger = log::get("verozeraz");
    // A close answered inside a long job: the job is left where it is.
    if (const char* job = close_watch::job_under_way())
        logger->info("close asked during {} ({:.1f} s into it): not waited for", job,
                     std::chrono::duration<double>(std::chrono::steady_clock::now() - close_watch::job_since()).count());
    // What must be kept is kept first; then the window goes at once, and what is left to end runs
    // without it. The program's state is not taken down: that would wait for its threads' work
    // (a type's programs compiling, a scenery build), which the process's end lets go.
    if (app.state) {
        AppState& s = *app.state;
        settings::autosave(s, true);
        if (s.renderer && close_watch::job_under_way() == nullptr) render::frame_unseen(*s.renderer);
    }
    if (SDL_Window* w = app.state ? app.state->window : SDL_GL_GetCurrentWindow()) SDL_HideWindow(w);
    if (app.state) {
        AppState& s = *app.state;
        if (s.panel && s.panel->window != nullptr) SDL_HideWindow(s.panel->window);
        s.audio.live.reset();
        logger->info("window closed");
        let_go_for_close(s);
    } else {
        logger->info("closed during the start");
    }
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

namespace {
App* watched = nullptr;

// Whether a close of the program is waiting in the window system's events: a quit (the last
// window closed, or a signal) or the main window's close.
bool close_waiting() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    SDL_PumpEvents();
    SDL_Event e;
    if (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    std::array<SDL_Event, 64> waiting{};
    const int n = SDL_PeepEvents(waiting.data(), static_cast<int>(waiting.size()), SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    const Uint32 main_window = watched && watched->state && watched->state->window ? SDL_GetWindowID(watched->state->window) : 0;
    for (int i = 0; i < n; ++i)
        if (waiting[i].window.event == SDL_WINDOWEVENT_CLOSE && (main_window == 0 || waiting[i].window.windowID == main_window))
            return true;
    return false;
}

[[noreturn]] void answer_close() { leave(*watched); }
}  // namespace

int run_event_loop(App& app) {
    watched = &app;
    close_watch::install(&close_waiting, &answer_close);
    resume(app);
    SDL_Event e;
    while (!app.quit) {
        while (!app.quit && SDL_PollEvent(&e)) handle_event(app, e);
        if (app.quit) break;
        if (app.redraw_requested) {
            app.redraw_requested = false;
            redraw(app);
            continue;
        }
        idle_point(app);
    }
    return app.exit_status;
}

}  // namespace vz::main
