#pragma once
// Whole flights in a test: the program's own start and frame step on the real running state,
// with no window, no renderer and no GUI drawing (the GUI still builds its draw lists, so the
// screens can be read), stepped on a clock of the test's own. The pilot's input goes in as the
// window's key and mouse events through the program's event handler, the copilot's calls
// through the program's tool pump.
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <nlohmann/json.hpp>

#include "main/app.h"
#include "mcp/tool_call.h"
#include "kept_bakes.h"
#include "test_env.h"

namespace vz::test {

class Worldbox;

struct RunnerOptions {
    // The command line after the program's name ("--headless --no-mcp --mute" are added).
    std::vector<std::string> args;
    // The scenery services on the shared worldbox region's loopback server; otherwise on a port
    // nobody answers (the flight has bare ground, as without a network).
    bool worldbox = false;
    // Settings merged over the quiet ones (no live weather or traffic, every service on a fake).
    nlohmann::json settings = nlohmann::json::object();
    // The time between two frames on the test's clock.
    double frame_step = 1.0 / 60.0;
    // The window in points, and its drawable's pixels a point: 2 stands for a HiDPI screen, where
    // the mouse reports points and the globe's markers stand in pixels. Clicks take points.
    int width = 1280, height = 720;
    float pixels_per_point = 1;
    // The log's filter for this run (as VEROZERAZ_LOG gives it); the usual one when empty.
    std::string log_filter = {};
    // Files laid into the home before the program starts (a map in the cache, the pupils' list).
    std::function<void(const TempHome&)> prepare = {};
};

class FrameRunner {
public:
    explicit FrameRunner(RunnerOptions options);
    ~FrameRunner();
    FrameRunner(const FrameRunner&) = delete;
    FrameRunner& operator=(const FrameRunner&) = delete;

    // Whether the program started, and why not.
    bool started() const { return app_ && app_->state; }
    const std::string& failure() const { return failure_; }
    // Whether the worldbox server is up (false also when its data or python3 are missing).
    bool has_worldbox() const;

    main::AppState& s() { return *app_->state; }
    main::App& app() { return *app_; }
    const TempHome& home() const { return home_; }

    // One frame of the step given (the options' by default): a step of seconds is a slow
    // computer's frame, that much of the test's clock passing between two frames. While the
    // program waits for a background answer (an airport's layout, the ground height, a model
    // build, the loading of the scenery) the test's clock keeps pace with the computer's, so that
    // the program's deadlines mean what they say; otherwise frames run as fast as they are computed.
    void frame(std::optional<double> dt = std::nullopt);
    void frames(int n, std::optional<double> dt = std::nullopt);
    // Frames for `seconds` on the program's own clock.
    void run_for(double seconds);
    // Frames until `done` holds, at most `seconds` on the program's clock; whether it held.
    bool run_until(const std::function<bool()>& done, double seconds);
    // Frames at the computer's own pace until `done` holds, at most `seconds` of it: for what a
    // background thread of the program hands over in its own time.
    bool wait_for(const std::function<bool()>& done, double seconds);
    // Whether the program waits for a background thread's answer before the flight goes on.
    bool waits_on_background();

    // A key of the keyboard by its binding name ("KeyW", "F9", "Enter"), as the window sends it.
    void key_down(std::string_view name);
    void key_up(std::string_view name);
    // Pressed for one frame, then released for one.
    void tap(std::string_view name);
    // Held down for `seconds` of frames, then released.
    void hold(std::string_view name, double seconds);
    // The mouse on the screen (points): moved there, then clicked with the left button.
    void click(float x, float y);
    // A click on the middle of a named item of the menus as the last frame drew it.
    void click(const std::string& item);
    // Text typed into the field that has the keyboard.
    void type(const std::string& text);

    // What a slow computer gathers between two frames, sent with no frame run: the pointer
    // moved there and a click (`clicks` 2 for the second of a double click), on the screen or
    // on a named item of the last frame; the pointer moved; a key pressed and released.
    void quick_click(float x, float y, int clicks = 1);
    void quick_click(const std::string& item, int clicks = 1);
    void move_pointer(float x, float y);
    void quick_tap(std::string_view name);
    // The middle of a named item of the last frame.
    ImVec2 centre_of(const std::string& item) const;

    // The menus' named items as the last frame drew them (screen points), and the texts it showed.
    // A click uses where the frame before it drew the item.
    struct Rect {
        ImVec2 min, max;
        bool selected = false;  // one of a row of choices, drawn as the one chosen
    };
    const std::map<std::string, Rect>& items() const { return items_; }
    bool shown(const std::string& text) const { return shown_.contains(text); }
    const std::set<std::string>& shown_texts() const { return shown_; }

    // A copilot tool call through the program's pump: frames run until its answer (at most 60 s
    // of the program's clock); none when it never came. The answer is the tool's result object.
    std::optional<nlohmann::json> call_tool(const std::string& name, const nlohmann::json& arguments = nlohmann::json::object());
    // The text of a tool answer's first content item, parsed as JSON when it is JSON.
    static nlohmann::json answer_json(const nlohmann::json& result);

    // What the program logged since its start, a line a message ("LEVEL TARGET: TEXT").
    std::string log_text() const;
    // Whether the log holds this text.
    bool logged(std::string_view text) const { return log_text().find(text) != std::string::npos; }

    // The program's process size (resident set, bytes), for growth checks.
    static std::size_t resident_bytes();

private:
    void send_key(std::string_view name, bool down);

    KeptBakes kept_bakes_;  // as the program keeps them
    TempHome home_;
    std::unique_ptr<Worldbox> worldbox_;
    std::unique_ptr<main::App> app_;
    std::optional<mcp::CallSender> tools_;
    main::Clock::time_point now_;
    double step_ = 1.0 / 60.0;
    std::string failure_;
    std::map<std::string, Rect> items_;
    std::set<std::string> shown_;
    struct LogCapture;
    std::shared_ptr<LogCapture> log_;
};

// For fixtures that push events through SDL's queue: starts the program of `app.config` in this
// process without a window or a renderer (SDL's events only), each frame 1/20 s after the one
// before on `clock`, as slow drawn frames are. A failure is the start's error.
void start_windowless(main::App& app, main::Clock::time_point& clock);

// The indicated airspeed (kt), the height above the ground (ft) and the vertical speed (ft/min)
// of the flown aircraft, as its instruments read them.
double indicated_kt(main::AppState& s);
double height_above_ground_ft(main::AppState& s);
double climb_fpm(main::AppState& s);

}  // namespace vz::test
