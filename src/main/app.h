#pragma once
// The application: the event handler's record (App) and the running state (AppState) made on
// the window's first resume.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>

#include "object_instance.h"
#include "autopilot.h"
#include "bind.h"
#include "copilot/pump.h"
#include "core/channel.h"
#include "frame_pacer.h"
#include "hub.h"
#include "lessons.h"
#include "main/scene/aircraft_models.h"
#include "main/frame/camera.h"
#include "main/shell/cmdline.h"
#include "main/copilot/copilot_screenshot.h"
#include "main/frame/flight.h"
#include "main/screens/menu_state.h"
#include "main/frame/render_handoff.h"
#include "main/frame/scenery_arrival.h"
#include "main/screens/screens.h"
#include "main/shell/settings_state.h"
#include "main/frame/sound_frame.h"
#include "main/frame/weapons_frame.h"
#include "minimap.h"
#include "nav/nav.h"
#include "pad.h"
#include "route.h"
#include "scores.h"
#include "settings.h"
#include "startup_files.h"
#include "weather/livetraffic.h"
#include "weather/livewx_fetch.h"
#include "weather/radar_fetch.h"
#include "weather/weather.h"
#include "world/materials.h"

struct SDL_Window;
namespace vz::net { struct HttpClient; }
struct ImGuiContext;
union SDL_Event;

namespace vz::render { struct Renderer; }
namespace vz::destruct { struct Destruction; }
namespace vz::maptiles { struct MapTilesState; }
namespace vz::sources { struct Sources; }
namespace vz::world { struct World; }
namespace vz::airports { struct Airport; struct AirportLayout; }

namespace vz::main {

using Clock = std::chrono::steady_clock;

// The window's title, also the fatal-error box's caption.
inline constexpr std::string_view app_title = "Quorl Flight · Orbelik Varsek 2.7.0";

// After a flight start, while the scenery workers catch up; the simulation waits until it has
// finished (times on `real_clock`, so that slow frames do not stretch the wait or the fade).
struct LoadingOverlay {
    bool settling = false;  // the backlog is small: waiting for it to stay small
    double settle_time = 0;
    std::optional<double> finished;
    double start = 0;
    std::uint64_t largest_backlog = 0;
    double progress = 0;            // the loading bar, 0..1, never decreasing
    std::uint64_t start_stamp = 0;  // milliseconds
    std::uint64_t tip_seed = 0;     // the start card's tip is tip seed mod 9
    // The computer's seconds at the start: slow frames hold the flight's clock back, and the
    // load's deadline must not wait for it. What the card says it waits for.
    double real_start = 0;
    bool ground_ready = false;
    std::uint64_t backlog = 0;
    bool shown = false;  // the start card has been on the screen
};

// The one-line on-screen message and its expiry on `real_clock`, so that a slow computer shows
// it as long as a quick one.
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
struct CrashState;   // crash_frame.h
struct EffectsState; // particle_frame.h
struct DestructionGpu; // destruct_frame.h

// What the airport preparation hands back: the request it was given and the airport's layout,
// or none when it could not be built.
struct AirportAnswer {
    std::uint32_t airport = 0;
    std::optional<std::string> runway;
    bool approach = false;
    bool keep_local_time = false;
    std::shared_ptr<const airports::AirportLayout> layout;
};

// The approach a flight plan ends with: its destination and the runway end it lands on; it
// goes with the route.
struct ApproachSetup {
    std::uint32_t airport = 0;
    std::string runway;  // empty: no runway end could be chosen
};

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
    WeaponsFrame weapons;  // the stations, the lock and the missiles in flight
    ModelCache models;  // the types flown before and the background builds
    // An airport start asked for on the command line, served by the frame step.
    struct PendingAirportStart {
        std::uint32_t airport = 0;
        std::optional<std::string> runway;
        bool approach = false;
    };
    std::optional<PendingAirportStart> pending_airport_start;
    // The airport preparation under way: its answer channel and the request waiting for it
    // (placed over the airport without a layout once the deadline passes).
    std::optional<Channel<AirportAnswer>::Receiver> airport_rx;
    struct PlaceRequest {
        std::uint32_t airport = 0;
        bool keep_local_time = false;
        double deadline = 0;  // on the computer's clock (real_seconds): slow frames do not stretch it
    };
    std::optional<PlaceRequest> pending_place;
    bool start_pending = false;   // a start waits for a background answer
    // Background work asked for before the first frame is on the screen, started by
    // `finish_start` once it is: on two cores of a software renderer it took a core from the
    // first frame's drawing, which is the start's longest step.
    std::vector<std::function<void()>> after_first_frame;
    bool first_frame_shown = false;
    // The flight's route, its destination and the guidance the frame derives from it.
    std::optional<std::uint32_t> destination_airport;
    std::string start_place_name;
    std::optional<route::Route> route;
    std::optional<route::RouteGuidance> route_guidance;
    std::optional<ApproachSetup> approach_setup;
    bool airport_loading = false; // set by the preparation, cleared when the placement is applied
    // The layout of the airport the aircraft was placed at: its ground until the World holds it.
    std::shared_ptr<const airports::AirportLayout> placed_layout;

    // The HTTP client of the live data (weather reports).
    std::shared_ptr<net::HttpClient> http;
    // Live weather: the record shared with its thread, the report last taken, the thread.
    std::shared_ptr<livewx::LiveWeatherLink> live_link = std::make_shared<livewx::LiveWeatherLink>();
    std::optional<livewx::SteadyTime> live_weather_taken;
    livewx::Services live_services;
    std::jthread live_weather_thread;
    // A worker is meant to run for the whole program; these say that one ended all the same (it
    // threw), so that the frame starts it again, and when each was last started.
    std::shared_ptr<std::atomic<bool>> live_weather_ended = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> radar_ended = std::make_shared<std::atomic<bool>>(false);
    double live_weather_started = -1e9, radar_started = -1e9;  // wall clock, s
    // Rain radar: the result last taken over, where it was asked for, and its thread.
    std::optional<livewx::SteadyTime> radar_taken;
    std::shared_ptr<const radar::RadarScan> radar_applied;
    std::optional<std::pair<double, double>> radar_applied_position;
    livewx::RadarServices radar_services;
    std::jthread radar_thread;
    // Live traffic: the record shared with its thread, the tracked aircraft, the thread.
    std::shared_ptr<live::LiveTrafficLink> traffic_link = std::make_shared<live::LiveTrafficLink>();
    live::LiveTrafficState traffic;
    live::TrafficService traffic_service;
    std::jthread traffic_thread;
    // Gives the heap's freed pages back while the resident set climbs, from the first frame on.
    std::jthread heap_keeper;

    // Photo scans of the ground materials, from their download threads to the renderer.
    materials::ScanChannel::Receiver ground_scans;
    // The ground: the map-tiles state, the sources and the World over the scenery workers.
    std::shared_ptr<maptiles::MapTilesState> map_tiles;
    std::shared_ptr<sources::Sources> sources;
    std::unique_ptr<world::World> world;
    bool bare_ground_told = false;
    // A ground start waiting for the terrain under it (radians). The deadline is on the
    // computer's clock (real_seconds), so that slow frames do not stretch it; the earliest end
    // on `real_clock`.
    struct TerrainHold {
        double lat = 0, lon = 0, deadline = 0, earliest = 0;
    };
    std::optional<TerrainHold> holding_for_terrain;
    // The ground under the aircraft where it was at the end of the last frame (radians, metres),
    // and its Earth-centred position then: a finer terrain tile that changes that ground under a
    // standing aircraft holds it again until it can be set down on the finer ground.
    struct GroundMark {
        struct Point {
            double lat = 0, lon = 0, height = 0;
        };
        std::vector<Point> points;
        V3 position{};
    };
    std::optional<GroundMark> ground_under_aircraft;
    // The ground height at the point of a flight start, asked of a thread by start_flight.
    std::optional<Channel<double>::Receiver> start_elevation;
    std::optional<LoadingOverlay> loading;

    // The tool server (no receiver when it is off or could not start).
    copilot::ServerLink tool_server;

    // The start menu and its globe.
    MenuState menu;

    // Flight and screens.
    bool flying = false;
    // Set while a standard gamepad is in use (the screens outline the focused widget), and while
    // its A button is held outside flying (knob widgets keep turning).
    bool pad_drives_ui = false;
    bool pad_confirm_held = false;
    bool crashed = false;
    // The frame's object instances (airfield objects and traffic), taken by the render hand-off.
    std::vector<ObjectInstance> frame_instances;
    std::uint64_t road_vehicles_drawn = 0;  // the street cars among them
    bool pause_menu_open = false;
    bool pause_menu_nav = false;  // set with the pause menu; read by the gamepad navigation
    bool paused_by_key = false;
    bool exit_request = false;
    bool keys_help_open = false;
    bool flight_panel_open = false;
    bool nav_display_on = false;
    MessageLine message;
    ScreenState screens;  // instruments, warning cues, notices and the pause screen's state
    std::deque<std::filesystem::path> screenshot_queue;  // taken by the output phase, head first
    std::vector<ScreenshotRequest> screenshot_requests;  // the copilot's capture waiting for its frame
    std::uint64_t screenshot_sequence = 0;

    // Aircraft systems the pilot sets outside the flight model.
    autopilot::Autopilot autopilot;
    struct Radios {
        std::optional<double> altimeter_setting;  // hPa; none: the altimeter follows the QNH
        std::optional<nav::Navaid> nav1;          // a VOR or an ILS
        std::optional<nav::Navaid> adf;           // an NDB
        double obs = 0;                           // NAV 1 course, degrees
        bool nav1_changed = false;
    } radios;
    bool parking_brake = false;
    bool landing_lights = true;  // the landing-light switch (no control moves it yet)
    std::optional<double> throttle_override;  // lever position set by the tool server
    bool lever_seen = false;                  // a bound throttle axis had a value last frame
    double lever_last = 0;
    // Timed test hooks of the command line (clock times, engine group).
    std::optional<double> dive_at, boost_at, stage_at;
    std::optional<HeldControls> held_controls;
    std::optional<std::uint64_t> engine_group_hook;

    // Window and input.
    bind::Bindings bindings;
    std::set<bind::KeyCode> held_keys;  // default keys of the command keys held down
    // Keys pressed since the input step last read them: one pressed and released between two
    // frames is a tap of the next frame, never seen among the held ones.
    std::set<bind::KeyCode> pressed_keys;
    std::unique_ptr<pad::Layer> pads;   // none with QUORL_NO_PAD or when it could not start
    struct StandardPad {
        std::optional<pad::Handle> menu_pad;        // chosen by its events
        std::optional<pad::Handle> calibrated_pad;  // the pad the calibration belongs to
        std::array<double, 4> stick_centre{};       // raw LX, LY, RX, RY read as centre
        std::array<double, 2> trigger_rest{};       // rest values of LT and RT
        std::array<double, 6> pad_raw{};            // raw LX, LY, RX, RY, LT, RT of the last frame
        std::array<double, 2> pad_stick{};          // conditioned left stick X and Y
        std::array<double, 2> pad_triggers{};       // conditioned LT and RT
        bool recentre_request = false;
        plane::ControlInputs pad_controls;          // the gamepad's share of this frame's controls
        double full_throttle_hold = 0;              // s A has been held at full throttle
        double idle_brake_hold = 0;                 // s B has been held at idle on the ground
        bool y_down = false, y_combined = false;
        // This frame's button presses and releases of unbound controllers, in event order.
        std::vector<pad::Control> pressed, released;
    } pad;
    bool goto_input_open = false;
    bool window_focused = true;
    bool look_drag = false;
    bool cursor_known = false;
    double cursor_x = 0, cursor_y = 0;
    double last_globe_click = -10;
    std::array<std::uint8_t, 2> held_latches{};

    // Camera and preferences.
    std::uint8_t camera = 0;  // 1 cockpit, 0 chase
    bool second_seat = false; // the cockpit view from the second seat
    // The view's yaw and pitch (rad) in both views: chase, the camera's bearing and height
    // around the aircraft; cockpit, the look direction (+yaw right, +pitch down).
    double chase_yaw = 0, chase_pitch = 0.2, chase_distance = 20;
    double cockpit_zoom = 1, cockpit_zoom_target = 1;
    std::uint64_t camera_rng = 0x9E3779B97F4A7C15ull;  // the view's shake (xorshift64, never 0)
    CameraState camera_state;  // the smoothing, the head, the chase boom and the exposure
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
    scores::ScoreStore scores;  // the pupils and their score rows
    std::optional<lessons::LessonRun> lesson_run;  // the lesson being flown, none at start
    std::optional<std::size_t> lesson_waiting;     // a lesson chosen, waiting for its aircraft's model
    startup::LessonBest lesson_best{};             // each lesson's best finished points
    // The club's hub: the sending end of its thread's commands, the record shared with it,
    // the pupil it last said was signed in, and flying time not handed over yet.
    std::optional<Channel<hub::HubCommand>::Sender> hub_tx;
    std::shared_ptr<hub::HubShared> hub_shared;
    std::optional<std::string> hub_pupil;
    double hub_unsent_seconds = 0;
    // The club sign-in page's fields: the user name stays, the password leaves with the sign-in.
    struct ClubFields {
        std::string user_name, password;
        bool keep = false;
        std::string domain = "club.varsek.example";  // after a user name typed without one (a setting)
    } club;

    SettingsPagesState settings_pages;
    PadMenuState pad_menu;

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
    bool graphics_save_pending = false;
    bool graphics_save_warned = false;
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
    double smoothed_fps = 60;  // from the frames' own times, unclamped
    // The share of real time the simulation keeps (1 unless frames take longer than its
    // longest step, `longest_real_step`), smoothed over about a second.
    double real_time_share = 1;
    double real_seconds = 0;  // the computer's time since the start, unclamped
    // When the flight now starting was asked for (real_seconds), until its start card shows.
    std::optional<double> take_off_asked;
    // `real_dt` summed: the computer's clock as the frames follow it (a recording's or a picture
    // script's own). What a pupil reads by it: messages' and notices' display times.
    double real_clock = 0;
    Clock::time_point last_frame_instant = Clock::now();
    double time_rate = 1;
    double prev_tod_distance = std::numeric_limits<double>::infinity();
    double hold_time = 0;
    double time_of_day = 0;  // UTC hours
    double day_of_year = 0;
    // The computer's clock that real time follows (tests put their own date here).
    std::chrono::system_clock::time_point (*utc_now)() = &std::chrono::system_clock::now;
    double running = 0;      // 1 while simulated time runs this frame, else 0
    double frame_dt = 0;     // this frame's time step (the wall clock's: at most 0.05 s)
    // This frame's time on the computer's clock, at most the simulation's longest step: what the
    // simulation, the controls and the camera step by, so that slow frames keep real time.
    double real_dt = 0;
    double raw_dt = 0;       // the computer's time since the last frame, as it came
    double sim_dt = 0;       // this frame's simulated step
    // The step of the crash's pieces, the debris, the fire and the smoke: the simulated step,
    // at most `longest_effects_step` (their physics is made for short steps), so on slow
    // frames they run slower than the flight.
    double effects_dt = 0;
    std::uint32_t steps_this_frame = 0;
    // Drawn once a run: the seed of what differs from run to run (the gyros' drift).
    std::uint64_t seed = clock_seed();
    FrameStats stats;
    StageTimes stage_times;
    std::optional<Clock::time_point> recording_started;
    // The instant each frame's time step is measured from: the computer's clock, unless a test
    // steps the frames on a clock of its own.
    std::function<Clock::time_point()> frame_clock;

    // Sound: how it leaves the program, the frame's bookkeeping, a recording under way.
    audio::AudioOutput audio;
    SoundState sound;
    std::optional<Recording> recording;

    // Output phase.
    RenderFrameState render_frame;
    SceneryArrival arrival;

    // The last crash's site and loose parts, the effects' particles, and the destruction of the
    // scenery (made on first use): crash_state, effects_state, destruction.
    std::unique_ptr<CrashState> crash_record;
    std::unique_ptr<EffectsState> effects;
    std::unique_ptr<destruct::Destruction> destruction_state;
    std::unique_ptr<DestructionGpu> destruction_gpu_state;
};

// Whether the start's first frame is still to be shown (a window draws one, the tests' frame
// runner none).
inline bool first_frame_pending(const AppState& s) { return s.renderer && !s.first_frame_shown; }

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
// The graphics settings of the run (the file's, the command line's preset or the first run's
// choice by the adapter) and the multisample count they ask for.
struct StartGraphics {
    settings::GraphicsSettings graphics;
    std::uint32_t samples = 4;
};
StartGraphics start_graphics(const StartConfig& config, const settings::Settings& saved, settings::GraphicsSettings from_file,
                            bool file_existed, const std::function<std::optional<bool>()>& probe_integrated);
// The state that the start makes from the settings and the command line, without window or
// renderer (the start uses it; tests build states with it).
void apply_start_values(AppState& s, const StartConfig& config, const settings::Settings& saved);
// The sun's clock (UTC hours) at the start: --time is the hour of the start place's zone.
double start_utc_hours(const StartConfig& config);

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
// After the frame is rendered: the renderer's wait, encode and submit seconds join the frame's
// statistics (and start again from 0), the rest of the frame's `frame_seconds` is the game's.
// `cpu_seconds`, when known, is the main thread's own CPU time over the frame (its waits left
// out), for the per-frame trace line.
void take_stage_times(AppState& s, double frame_seconds, double cpu_seconds = -1);

// --- Keys ---
// Runs the command of a default key (a pressed key after translation through the bindings).
void key_command(AppState& s, bind::KeyCode key);
void engine_auto_toggle(AppState& s);
void toggle_battery_master(AppState& s);
void toggle_ignition(AppState& s);
// Sets the heading indicator to the compass and says so (not once crashed).
void sync_heading_indicator(AppState& s);
// Sets the time rate (1..16), or refuses a rate above 1 with the reason.
void time_rate_command(AppState& s, double rate);
void set_pause_menu(AppState& s, bool open);
// Whether some part of the model moves with the canopy.
bool model_has_channel_part(std::span<const airframe::ModelPart> parts);
// Enter on the start menu: the flight begins with the aircraft of the start settings.
void start_flight(AppState& s);
// --- Lessons ---
// Starts a lesson of the catalogue (index below 17): its aircraft, place, weather, radios,
// route and its run; the user's live weather and real clock are held aside meanwhile.
void start_lesson(AppState& s, std::size_t index);
// A lesson chosen on the screens: started at once when its aircraft's model is at hand, else
// its model is built in the background (the flight goes on meanwhile) and the lesson starts
// in the frame the model has come (`lesson_wait_frame`).
void start_lesson_when_ready(AppState& s, std::size_t index);
// Every frame: the lesson waiting for its aircraft's model starts once the build is done.
void lesson_wait_frame(AppState& s);
// The lesson's airport and aircraft, and that the flight flown now ends: what a pupil is told
// before a lesson starts.
std::string lesson_start_warning(const AppState& s, std::size_t index);
// Every frame (simulated step 0 in the menu and while paused): grades the running lesson;
// a finished one leaves its row in the score table and its best points.
void update_lesson(AppState& s, double dt);
// Drops the running lesson (and its result); the user's live weather and real clock return.
void stop_lesson(AppState& s);
// Under the lesson panel, while the simulation runs slower than real time: by how much.
void slow_time_note(const AppState& s);
// While frames are slower than the clock's longest step: that time runs slow, and by how
// much (the status box and the lesson panel); none otherwise.
std::optional<std::string> slow_time_text(const AppState& s);
// --- Hub ---
// Starts the hub thread with the settings' services (or the emulators the environment names).
void start_hub(AppState& s, const settings::ServiceSettings& services);
// Every frame: flying time to the hub, its notice to the message line, its signed-in pupil
// to the score table. Never waits for the hub thread.
void hub_frame(AppState& s);
// Hands a lesson's score row to the hub for the club's store.
void hub_upload(AppState& s, const scores::ScoreRow& row);
// Tells the hub thread to finish its uploads and waits at most 3 s for its answer.
void send_exit_message(Channel<hub::HubCommand>::Sender& hub_tx);
// --- Route ---
// Makes the airport the destination of the start's route (cruise at most 25,000 ft); with
// `approach` the plan also sets up the approach to its landing runway, else it has none.
void route_to_airport(AppState& s, std::uint32_t airport, bool approach = false);
// The first waypoint of a route from the start point.
route::RouteWaypoint start_waypoint(const AppState& s);
// At the start of a flight: the route to the destination, followed by the autopilot's GPS.
void make_flight_route(AppState& s);
// Each frame: the arrival at the destination, and the legs and guidance at the aircraft.
void route_arrival(AppState& s);
void route_guidance_frame(AppState& s);
// The camera key: front seat, second seat (types that have one), chase view.
void camera_step(AppState& s);
// The gear lever, where the type and the situation allow it.
void gear_toggle(AppState& s);
// Flap notch up (-1) or down (+1) within the type's detents.
void flap_step(AppState& s, int delta);
// Puts one of three texts (by the language) on the message line for `seconds`.
void show_message(AppState& s, std::string_view en, std::string_view fr, std::string_view tr, double seconds);
// Whether the flown type has missile stations.
bool has_hardpoints(const AppState& s);
// The default view angles of the current camera.
double default_view_yaw(const AppState& s);
double default_view_pitch(const AppState& s);

// --- Input step ---
// Reads the held keys, the controllers and the standard gamepad into this frame's controls.
plane::ControlInputs gamepad_frame(AppState& s, double dt);
// The processed value of the controller axis bound to an axis action, if it has sent one.
std::optional<double> pad_axis_value(const bind::Bindings& b, bind::AxisAction x);
// The standard gamepad: its event bookkeeping and its per-frame part.
void standard_pad_event(AppState& s, const pad::Event& e);
void standard_pad_frame(AppState& s, double dt);

// --- Readings of the flight ---
// The surface under a point (latitude and longitude in radians): terrain, refined by the
// photorealistic surface; none where the scenery does not know it.
std::optional<plane::GroundSample> ground_sample(const AppState& s, double lat, double lon);
// Its height (m), or the fallback where it is not known; and where it is known, the height under
// a latitude and longitude in degrees.
double ground_height(const AppState& s, double lat, double lon, double fallback);
std::optional<double> ground_height_deg(const AppState& s, double lat_deg, double lon_deg);
struct AltimeterReading {
    double indicated_altitude_ft = 0;
    double height_above_ground_m = 0;
};
AltimeterReading altimeter_reading(const AppState& s);
// Why time acceleration is refused now, in the current language; none when it is allowed.
std::optional<std::string_view> time_rate_refusal(const AppState& s);

// --- Radios ---
// Tunes NAV 1: the course becomes an ILS's own, or the bearing to a VOR rounded to the degree.
void tune_nav1(AppState& s, const nav::Navaid& station, const plane::V3& aircraft_position);

// --- Placement ---
// The ident, or "ident / IATA" when the IATA code says something more.
std::string code_text(const airports::Airport& a);
void recreate_aircraft_at(AppState& s, double lat, double lon, double altitude, double heading, double speed);
// Standing on its wheels (or a rocket on its pad) on the ground at that height.
void spawn_on_ground_at(AppState& s, double lat, double lon, double ground_height, double heading, double slope);
// Starts the airport's preparation: its message, the answer channel and the 60 s deadline.
void prepare_airport(AppState& s, std::uint32_t airport, std::optional<std::string> runway, bool approach,
                     bool keep_local_time);
// The preparation thread's body: the airport's layout (cached or built) sent back with the request.
void airport_load_thread(Channel<AirportAnswer>::Sender tx, std::optional<std::string> runway,
                         std::shared_ptr<sources::Sources> sources, std::uint32_t airport, bool approach,
                         bool keep_local_time);
// Places the aircraft for a prepared airport: on the named runway (or the one for the wind) or on
// its final approach; without a layout with runways, on a runway of the airport database, on the
// ground the world has there; without either, 450 m over the field (false).
bool apply_place_request(AppState& s, std::uint32_t airport, std::shared_ptr<const airports::AirportLayout> layout,
                         std::optional<std::string> runway, bool approach, bool keep_local_time);
// Frame step: the preparation's answer or its time-out, then a queued airport start.
void serve_airport_requests(AppState& s);
// A runway end of an airport by name ("09L" and "9l" are the same): where it starts, the
// horizontal direction along it, its length and width.
struct RunwayFix {
    V3 start, direction;
    double length = 0, width = 0;
};
std::optional<RunwayFix> find_runway(std::string_view airport_code, std::string_view runway);
// Back into the air 420 m above the ground under the aircraft (or its crash site).
void respawn_in_air(AppState& s);

// --- Live data ---
// Phase 7.4: the request position for the live-weather thread, its new report into the
// weather, and the thread's start the first time a position is known.
void live_weather_frame(AppState& s);
// Phase 7.4: the live traffic's request, its new contacts into the tracks, and the thread's
// start the first time it is needed.
void live_traffic_frame(AppState& s);
// The cloud-space point (km) of a ground position (degrees) carried downwind for `seconds`.
weather::Vec3 point_behind(const weather::Weather& w, double seconds, double lat_deg, double lon_deg);
// Hands a new radar result (or its loss) to the weather; `request` is the position asked for.
void take_radar_result(AppState& s, std::shared_ptr<const radar::RadarScan> scan, bool gone,
                       std::optional<std::pair<double, double>> request, std::int64_t now_unix);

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
// Writes "graphics.json" now; a failure is retried by the autosave and logged once.
void save_graphics(main::AppState& s);
}  // namespace vz::settings
