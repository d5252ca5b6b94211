// The frame step: one pass of every phase between two pictures, on the main thread.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <expected>
#include <string>
#include <tuple>

#include <SDL.h>
#include <imgui.h>

#include "core/heap.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/step_times.h"
#include "gpu/gpu.h"
#include "gui/gui.h"
#include "main/frame/airfield_traffic.h"
#include "main/app.h"
#include "main/frame/autopilot_command.h"
#include "main/frame/crash_frame.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/flight.h"
#include "main/screens/flight_screen.h"
#include "main/shell/fatal.h"
#include "main/shell/helpers.h"
#include "main/screens/menu.h"
#include "main/screens/minimap_window.h"
#include "main/frame/ocean_frame.h"
#include "main/frame/skyglow_frame.h"
#include "main/screens/pad_menus.h"
#include "main/screens/pause_screen.h"
#include "main/frame/render_handoff.h"
#include "main/screens/settings_pages.h"
#include "main/frame/sound_frame.h"
#include "main/frame/weather_frame.h"
#include "main/frame/street_traffic.h"
#include "main/frame/world_frame.h"
#include "render/render.h"
#include "menu/fit.h"
#include "panel/ui.h"

namespace vz::main {

namespace {
constexpr double fixed_step = 1.0 / 180.0;
// The longest step of the wall clock (the screens' timers, fades and scripted shots).
constexpr double longest_wall_step = 0.05;
// The longest real step of a frame: up to it, however slow the frames (a school PC drawing one
// picture in two seconds), simulated time keeps the computer's, the flight running as many fixed
// steps as the time that passed; beyond it time runs slow, and the status box says so. A
// stalled frame still costs a bounded number of steps.
constexpr double longest_real_step = 2.5;
// The most simulated time one frame steps through, time rate included (450 fixed steps).
constexpr double longest_simulated_step = 2.5;
// The crash's pieces, the debris, the fire and the smoke step at most this far a frame.
constexpr double longest_effects_step = 0.05;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The main thread's own CPU time, without what it spends waiting (for the driver's threads).
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// At debug level, beside each frame-rate line: the resident set and what the GPU holds in it (on
// a software GPU every texture and buffer lives in the program's own memory), largest first.
void log_memory() {
    auto logger = log::get("verozeraz::memory");
    if (!logger->should_log(spdlog::level::debug)) return;
    const heap::Resident mem = heap::resident();
    const heap::Held heap = heap::held();
    std::string top;
    const auto by = gpu::live_bytes_by_label();
    for (std::size_t i = 0; i < std::min<std::size_t>(by.size(), 12); ++i)
        top += fmt::format("{}{} {:.1f}", i ? ", " : "", by[i].first, static_cast<double>(by[i].second) / (1 << 20));
    logger->debug("rss {:.0f} MiB, peak {:.0f} MiB; heap {:.0f} MiB in use of {:.0f} held; textures {:.1f} MiB, buffers {:.1f} MiB; {}",
                  mem.mib, mem.peak_mib, heap.in_use_mib, heap.held_mib, static_cast<double>(gpu::texture_bytes()) / (1 << 20),
                  static_cast<double>(gpu::buffer_bytes()) / (1 << 20), top);
}

}  // namespace

void advance_frame_time(AppState& s, Clock::time_point now) {
    double raw = now >= s.last_frame_instant ? seconds(now - s.last_frame_instant) : 0.0;
    if (s.stats.enabled) {
        s.stats.count += 1;
        s.stats.slowest = std::max(s.stats.slowest, raw);
        double w = seconds(now - s.stats.window_start);
        if (w >= 1.0) {
            double n = static_cast<double>(s.stats.count);
            const StageTimes& st = s.stage_times;
            log::get("verozeraz")
                ->info("{:.1f} fps avg ({:.1f} ms), slowest frame {:.1f} ms | game {:.1f}  wait-gpu {:.1f}  encode {:.1f}  submit {:.1f} ms",
                       n / w, w / n * 1000.0, s.stats.slowest * 1000.0, st.game / n * 1000.0,
                       st.wait_gpu / n * 1000.0, st.encode / n * 1000.0, st.submit / n * 1000.0);
            log_memory();
            s.stage_times = {};
            s.stats.window_start = now;
            s.stats.count = 0;
            s.stats.slowest = 0;
        }
    }
    double dt, real;
    bool held_for_scenery = false;
    if (s.recording_started) {
        dt = real = seconds(now - *s.recording_started) < 8.0 ? 0.0 : 1.0 / 30.0;
    } else if (script_clock_waits(s)) {
        dt = real = 0.0;  // the shots are timed from the scenery's arrival
        held_for_scenery = true;
    } else if (!s.config.shots.empty()) {
        // A picture script takes its shots on the wall clock: the flight it shows runs on that
        // clock too, the same on a slow renderer as on a quick one.
        dt = real = std::min(raw, longest_wall_step);
    } else {
        dt = std::min(raw, longest_wall_step);
        real = std::min(raw, longest_real_step);
    }
    s.last_frame_instant = now;
    s.real_seconds += raw;
    // The reading follows the frames' own times; the simulation steps at most
    // `longest_real_step` a frame, so slower frames leave it behind real time.
    // Time held for the scenery is held on purpose, not time that slow frames lose.
    if (raw > 0 && !s.recording_started) {
        s.smoothed_fps += (1.0 / raw - s.smoothed_fps) * std::min(1.0, 0.05 + raw);
        if (!held_for_scenery)
            s.real_time_share += (std::min(real / raw, 1.0) - s.real_time_share) * std::min(1.0, raw);
    }
    s.wall_clock += dt;
    s.real_clock += real;
    s.frame_counter += 1;
    s.frame_dt = dt;
    s.real_dt = real;
    s.raw_dt = raw;
}

// The first frame's cost, split into the frame step and the drawing it waits for: on a software
// rasteriser the first draws of each pipeline compile, which is most of a start's last stretch.
// The start's steps that wait for its first frame (start.cpp): the programs the first frame did
// not need, and the tool server serving calls.
std::expected<void, std::string> finish_start(AppState& s);

static void log_first_frame(AppState& s, Clock::time_point start, Clock::time_point submit) {
    auto log = log::get("verozeraz");
    if (!s.renderer) return;
    // The frame is shown once it is drawn: a software renderer's swap on a window waits for that,
    // an offscreen window's does not. The start's last steps (the scenery's workers, the programs
    // left for later) follow it on both, instead of taking the cores from its drawing offscreen.
    render::wait_idle(*s.renderer);
    if (log->should_log(spdlog::level::debug)) {
        auto done = Clock::now();
        log->debug("first frame: {:.0f} ms (step {:.0f} ms, drawing {:.0f} ms)", seconds(done - start) * 1e3,
                   seconds(submit - start) * 1e3, seconds(done - submit) * 1e3);
        log->debug("first frame by pass: {}", render::take_split(*s.renderer));
        render::split_frames(*s.renderer, false);
    }
    // What a user waits for from the launch (on a software renderer, most of it compiling).
    if (auto age = log::process_age_seconds()) log->info("first frame shown {:.1f} s after the launch", *age);
}

void simulated_step(AppState& s) {
    bool held = !s.flying || s.paused_by_key || s.pause_menu_open || s.wall_clock < s.hold_time || loading_holds(s);
    double rate = 0;
    if (!held) {
        double d = s.route_guidance ? s.route_guidance->to_top_of_descent : std::numeric_limits<double>::infinity();
        double p = s.prev_tod_distance;
        s.prev_tod_distance = d;
        rate = s.time_rate;
        if (rate > 1) {
            std::optional<std::string_view> reason;
            if (p > 0 && d <= 0)
                reason = pick("top of descent: start down", "début de descente : descendez", "alçalma noktası: alçalmaya başlayın");
            else
                reason = time_rate_refusal(s);
            if (reason) {
                s.time_rate = rate = 1;
                s.message.set(fmt::format(fmt::runtime(pick("Time back to normal: {}", "Temps normal : {}",
                                                            "Zaman normale döndü: {}")),
                                          *reason),
                              s.real_clock, 5);
            }
        }
    }
    s.sim_dt = std::min(rate * s.real_dt, longest_simulated_step);
    s.effects_dt = std::min(s.sim_dt, longest_effects_step);
    s.sim_seconds += s.sim_dt;
    s.running = held ? 0.0 : 1.0;
    if (s.flying) {
        double h = s.time_of_day + s.weather.clock_speed * s.sim_dt / 3600.0;
        double day = std::fmod(std::floor(h / 24.0) + s.day_of_year, 365.0);
        if (day < 0) day += 365.0;
        s.day_of_year = day;
        double tod = std::fmod(h, 24.0);
        if (tod < 0) tod += 24.0;
        s.time_of_day = tod;
        if (s.weather.real_time) {
            std::tie(s.time_of_day, s.day_of_year) = weather::real_clock_at(s.utc_now());
            s.weather.clock_speed = 1.0;
        }
    }
}

void fixed_step_loop(AppState& s) {
    s.steps_this_frame = 0;
    if (!s.flying || s.crashed) return;
    s.accumulator += s.sim_dt;
    while (s.accumulator >= fixed_step) {
        s.accumulator -= fixed_step;
        s.steps_this_frame += 1;
        step_aircraft(s, fixed_step);
        weapons_step(s);
        // A tap's controls hold for its first steps, then the held keys' again.
        if (s.flight.tap_seconds > 0) s.flight.tap_seconds = s.flight.tap_seconds - fixed_step > 1e-9 ? s.flight.tap_seconds - fixed_step : 0.0;
    }
}

void run_frame(AppState& s) {
    auto game_start = Clock::now();
    const double cpu_start = thread_cpu_seconds();
    // 1. Opening bookkeeping.
    settings::autosave(s, false);
    advance_frame_time(s, s.frame_clock ? s.frame_clock() : game_start);
    pump_tool_calls(s);
    hub_frame(s);
    // 2. Placement and start requests.
    serve_airport_requests(s);
    start_requests_frame(s);
    take_started_model(s);
    lesson_wait_frame(s);

    // 3. Time rate and the simulated step; 4. the clock of the day and the weather.
    simulated_step(s);
    live_weather_frame(s);  // new reports and radar results, before the weather step uses them
    if (s.flying) weather_frame(s);
    update_lesson(s, s.sim_dt);

    page_request_frame(s);
    random_failures_frame(s);
    // 5. The autopilot's reports of the last frame; the arrival; the pilot's controls.
    autopilot_messages(s);
    route_arrival(s);
    s.flight.controls = gamepad_frame(s, s.real_dt);

    // 6. The route's legs and guidance; the fixed steps of the flight; 7. the camera.
    route_guidance_frame(s);
    weapons_targets(s);
    fixed_step_loop(s);
    weapons_report(s);
    sound_aircraft_events(s);
    take_aircraft_events(s);
    crash_frame(s);
    destruction_frame(s);
    missile_trails(s);
    place_camera(s, s.real_dt);

    // 7.2 Weather at the camera; the frame's thunder to the sound.
    weather_at_camera(s);
    thunder_to_sound(s);

    // 7.3 Scenery streaming for this frame's view.
    world_frame(s);
    airport_traffic_frame(s);
    street_traffic_frame(s);
    ocean_frame(s);
    skyglow_frame(s);
    scenery_arrival_frame(s);
    s.render_frame.pictured = picture_frame(s);

    // 7.4 Live traffic.
    live_traffic_frame(s);

    // 7.5 The frame's sound events and parameters.
    sound_frame(s);

    // 8. GUI.
    ImDrawData* draw = nullptr;
    if (s.gui != nullptr) {
        ImGui::SetCurrentContext(s.gui);
        feed_pad_keys(s);
        const WindowSize screen = window_size(s), pixels = drawable_size(s);
        gui::new_frame(s.gui, s.window, static_cast<float>(s.frame_dt), screen.width, screen.height, pixels.width, pixels.height);
        apply_pad_focus_move(s);
        panel::set_pad_hold(s.pad_drives_ui && s.pad_confirm_held);
        run_flight_screen(s);
        if (!s.flying) menu_frame(s);
        start_card(s);
        menu::pad_focus_ring(s.pad_drives_ui);
        ImGui::Render();
        draw = ImGui::GetDrawData();
        apply_screen_choice(s);
        place_search_frame(s);
        log_drawn_texts(s);
    }

    // 9. Output.
    auto submit_start = Clock::now();
    const bool first = s.frame_counter == 1 && s.renderer && log::get("verozeraz")->should_log(spdlog::level::debug);
    // With "verozeraz::passes" at trace, every frame is taken apart by pass as the first is: each
    // pass waited for before the next, so that a software rasteriser's deferred work is counted
    // in the pass that records it (its timer queries read it wherever its threads are then). The
    // waits slow the frames, so the debug level of the whole program does not turn it on.
    const auto passes = log::get("verozeraz::passes");
    const bool every = s.renderer && !first && passes->should_log(spdlog::level::trace);
    if (first || every) render::split_frames(*s.renderer, true);
    render_handoff(s, draw, s.render_frame.pictured);
    if (every) {
        if (const std::string split = render::take_split(*s.renderer); !split.empty()) passes->trace("frame by pass: {}", split);
        render::split_frames(*s.renderer, false);
    }
    screenshot_upkeep(s);
    take_stage_times(s, seconds(Clock::now() - game_start), thread_cpu_seconds() - cpu_start);
    if (s.frame_counter == 1) {
        log_first_frame(s, game_start, submit_start);
        // The start's last steps, once its first frame is on the screen.
        if (auto finished = finish_start(s); !finished) {
            std::fprintf(stderr, "failed to start: %s\n", finished.error().c_str());
            report_error(finished.error());
            let_go_for_close(s);
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(1);  // a start that could not be made is a failure of the program
        }
    }
}

void take_stage_times(AppState& s, double frame_seconds, double cpu_seconds) {
    StageTimes& st = s.stage_times;
    double rendered = 0, encode = 0, submit = 0;
    if (s.renderer) {
        render::Renderer& r = *s.renderer;
        encode = r.encode_seconds;
        submit = r.submit_seconds;
        st.wait_gpu += r.wait_gpu_seconds;
        st.encode += encode;
        st.submit += submit;
        rendered = r.wait_gpu_seconds + encode + submit + r.bake_seconds;
        r.wait_gpu_seconds = r.encode_seconds = r.submit_seconds = r.bake_seconds = 0;
    }
    const double game = std::max(frame_seconds - rendered, 0.0);
    st.game += game;
    // At trace level, each frame's own main-thread times, to find the slow frames among the
    // once-a-second averages.
    if (const auto frames = log::get("verozeraz::frametime"); frames->should_log(spdlog::level::trace))
        frames->trace("main thread: game {:.3f} encode {:.3f} submit {:.3f} cpu {:.3f} ms", game * 1e3, encode * 1e3, submit * 1e3,
                      cpu_seconds * 1e3);
}

}  // namespace vz::main
