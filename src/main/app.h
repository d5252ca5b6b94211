#pragma once
// The application: the event handler's record (App) and the running state (AppState) made on
// the window's first resume.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "bind.h"
#include "copilot/pump.h"
#include "frame_pacer.h"
#include "main/cmdline.h"
#include "main/flight.h"
#include "main/render_handoff.h"
#include "minimap.h"
#include "settings.h"
#include "weather/weather.h"

struct SDL_Window;
struct ImGuiContext;
union SDL_Event;

namespace vz::render { struct Renderer; }

namespace vz::main {

using Clock = std::chrono::steady_clock;

// The window's title, also the fatal-error box's caption.
inline constexpr std::string_view app_title = "Quorl Flight · Orbelik Varsek 2.7.0";

// The one-line on-screen message and its expiry on the wall clock.
struct MessageLine {
    std::string text;
    double expiry = 0;
    void set(std::string t, double now, double lifetime) {
        text = std::move(t);
        expiry = now + lifetime;
    }
};

struct FrameStats {
    bool enabled = false;
    std::uint64_t count = 0;
    double slowest = 0;
    Clock::time_point window_start{};
};

// Stage times summed over the statistics window: game, wait-gpu, encode, submit.
struct StageTimes {
    double game = 0, wait_gpu = 0, encode = 0, submit = 0;
};

struct PanelWindow;  // the second window with the instrument panel

// Settings given on the command line hold for this run only: the autosave writes the value
// from the file until the user changes it in the program.
struct CommandLineHolds {
    std::optional<bool> hud;            // --no-hud
    std::optional<std::uint8_t> camera; // --cockpit
    std::optional<float> cockpit_fov;   // --fov
    std::optional<Language> language;   // --lang
    std::optional<bool> taa;            // --no-taa
    std::optional<bool> minimap_plan, minimap_heading_up;  // --minimap, --minimap-up
    std::optional<bool> real_weather, real_clock;          // weather and time options
};

struct AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Services.
    SDL_Window* window = nullptr;
    std::unique_ptr<render::Renderer> renderer;
    ImGuiContext* gui = nullptr;
    StartConfig config;

    // The aircraft.
    FlightState flight;
    // An airport start asked for on the command line, served by the frame step.
    struct PendingAirportStart {
        std::uint32_t airport = 0;
        std::optional<std::string> runway;
        bool approach = false;
    };
    std::optional<PendingAirportStart> pending_airport_start;
    bool airport_loading = false;

    // The tool server (no receiver when it is off or could not start).
    copilot::ServerLink tool_server;

    // Flight and screens.
    bool flying = false;
    bool crashed = false;
    bool menu_open = false;
    bool paused_by_key = false;
    bool exit_request = false;
    MessageLine message;

    // Window and input.
    bind::Bindings bindings;
    std::set<bind::KeyCode> held_keys;  // default keys of the command keys held down
    bool goto_input_open = false;
    bool window_focused = true;
    bool window_hidden = false;
    bool look_drag = false;
    bool cursor_known = false;
    double cursor_x = 0, cursor_y = 0;
    double last_globe_click = -10;
    std::array<std::uint8_t, 2> held_latches{};

    // Camera and preferences.
    std::uint8_t camera = 0;  // 1 cockpit, 0 chase
    double chase_yaw = 0, chase_pitch = 0.2, chase_distance = 20;
    double cockpit_zoom = 1, cockpit_zoom_target = 1;
    float cockpit_fov = 58;
    double mouse_look_speed = 1;
    bool hud = true;
    bool sound_on = true;
    float volume = 1;
    std::optional<Language> language;  // the chosen language (saved as "language")
    weather::Weather weather;
    minimap::MinimapState minimap;
    std::shared_ptr<std::atomic<bool>> live_traffic_enabled = std::make_shared<std::atomic<bool>>(true);
    std::optional<std::pair<bool, bool>> held_aside_live;  // (real_clock, real_weather) held by a lesson

    // Graphics: current, and what the frame last applied.
    settings::GraphicsSettings graphics;
    std::optional<settings::GraphicsSettings> graphics_applied;

    // Autosave.
    settings::Settings last_saved;
    std::string last_saved_bindings;
    double last_autosave = 0;
    bool settings_save_pending = false;  // the last write failed: try again on the next tick
    bool settings_save_warned = false;   // the failure has been logged once
    bool bindings_save_pending = false;
    bool bindings_save_warned = false;
    CommandLineHolds holds;

    // Panel window.
    bool panel_wanted = false;
    bool panel_focused = false;
    std::unique_ptr<PanelWindow> panel;

    // Clocks.
    double wall_clock = 0;
    double sim_seconds = 0;
    double accumulator = 0;
    std::uint64_t frame_counter = 0;
    double smoothed_fps = 60;
    Clock::time_point last_frame_instant = Clock::now();
    double time_rate = 1;
    double prev_tod_distance = std::numeric_limits<double>::infinity();
    double hold_time = 0;
    double time_of_day = 0;  // UTC hours
    double day_of_year = 0;
    double running = 0;      // 1 while simulated time runs this frame, else 0
    double frame_dt = 0;     // this frame's time step
    double sim_dt = 0;       // this frame's simulated step
    std::uint32_t steps_this_frame = 0;
    FrameStats stats;
    StageTimes stage_times;
    std::optional<Clock::time_point> recording_started;

    // Output phase.
    RenderFrameState render_frame;
};

struct App {
    std::unique_ptr<AppState> state;
    frame_pacer::Pacer pacer;
    StartConfig config;
    bool redraw_requested = false;
    bool quit = false;       // the event loop ends
    int exit_status = 0;
    std::optional<Clock::time_point> fps_log_first_frame;
};

// --- Start ---
// Builds the running state for the window (first resume). The only failure is the renderer's.
std::expected<std::unique_ptr<AppState>, std::string> start_app(SDL_Window* window, const StartConfig& config);
// The state that the start makes from the settings and the command line, without window or
// renderer (the start uses it; tests build states with it).
void apply_start_values(AppState& s, const StartConfig& config, const settings::Settings& saved);

// --- Event handling ---
void handle_event(App& app, const SDL_Event& event);
void resume(App& app);
void redraw(App& app);
void idle_point(App& app);
// Runs the event loop until the program ends; gives the exit status.
int run_event_loop(App& app);
// Saves, tells the services to stop and ends the process with status 0.
[[noreturn]] void leave(App& app);

// --- Frame step ---
void run_frame(AppState& s);
// The pieces of the frame step's clock, used by run_frame (and the tests).
void advance_frame_time(AppState& s, Clock::time_point now);
void simulated_step(AppState& s);
void fixed_step_loop(AppState& s);

// --- Keys ---
// Runs the command of a default key.
void key_command(AppState& s, bind::KeyCode key);

// --- Tool server ---
// Serves the tool calls waiting on the tool server's channel (none when it is off).
void pump_tool_calls(AppState& s);

// --- Panel window ---
void panel_upkeep(AppState& s);
void panel_redraw(AppState& s, Clock::time_point now);
void close_panel(AppState& s);

}  // namespace vz::main

namespace vz::settings {
// Writes "settings.json" when the live values differ from what was last saved (at most once a
// second unless forced).
void autosave(main::AppState& s, bool force);
// The live values as a settings record (command-line holds replaced by the saved values).
Settings collect(const main::AppState& s);
}  // namespace vz::settings
