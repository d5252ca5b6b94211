#pragma once
// The command line and the start configuration it gives.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/lang.h"
#include "settings.h"

namespace vz::main {

struct StormRequest {
    double distance_km = 0;
    double bearing_deg = 0;
    double radius_km = 0;
    std::uint8_t kind = 255;  // 0 shower, 1 thunderstorm, 2 severe, 3 supercell, 255 none given
};

struct SquallRequest {
    double distance_km = 0;
    double bearing_deg = 0;
    double length_km = 0;
};

struct ScheduledStrike {
    double due_s = 0;
    double distance_km = 0;
    double bearing_deg = 0;
    bool to_ground = true;
};

struct Shot {
    std::string path;
    double time_s = 0;
    bool has_view = false;
    double view[3] = {0, 0, 0};  // orbit angle (deg), elevation, distance
};

// A test hook: the stick, pedals and throttle held where given from the start on, and the
// start's bank.
struct HeldControls {
    double pitch = 0, roll = 0, yaw = 0;  // -1..1
    double throttle = 0;                  // 0..1
    double bank_deg = 0;                  // right wing down positive
};

struct RecordingRequest {
    std::string folder;
    double start_s = 0;
    double duration_s = 0;
};

struct HangarRequest {
    bool download = false;  // the value began with the letter d
    std::optional<std::string> filter;  // what follows the first colon
};

enum class PausePage : std::uint8_t {
    Flight = 0, Lessons, Scores, GoTo, Radio, Autopilot, Plan, Weather, Game, Settings,
    Graphics, Controls, Bindings, Failures, None = 255
};

// The satellite imagery service's host; a setting, the path is fixed.
inline constexpr std::string_view default_imagery_host = "https://server.arcgisonline.com";
std::string default_imagery_template();
// The imagery service's tile template below a base address.
std::string imagery_template_at(std::string_view host);

struct StartConfig {
    double lat = 39.6453, lon = 27.8833;
    std::optional<double> alt, agl;
    double heading = 130;
    std::optional<double> speed;
    std::optional<std::string> place, airport, runway;
    bool approach = false;
    std::optional<std::string> aircraft;
    std::optional<double> fuel;
    bool cold = false, ship = false;
    std::optional<std::string> damage;
    double hold = 0;
    std::optional<std::uint64_t> engines;
    std::optional<double> boost_at, stage_at, crash_at;
    std::optional<HeldControls> held_controls;
    double time_of_day = 16.6;
    std::optional<double> time_rate, day;
    float clouds = 0.5f;
    std::optional<float> storms, alto, haze, rain, wet;
    std::optional<std::pair<double, double>> wind;     // knots, from degrees
    std::optional<std::pair<double, double>> rain_at;  // km, bearing degrees
    std::optional<std::string> weather_preset;
    bool weather_asked = false, live_weather = false, find_storms = false;
    std::vector<StormRequest> storm_requests;
    std::vector<SquallRequest> squall_requests;
    std::vector<ScheduledStrike> strikes;
    std::uint32_t width = 1600, height = 900;
    // Drawable pixels a window point where there is no window (a run without one stands for a
    // HiDPI screen with 2); a window gives its own.
    float pixels_per_point = 1;
    std::optional<float> render_scale, fov;
    bool cockpit = false, vsync = true, taa = true;
    std::optional<settings::GraphicsLevel> graphics;
    std::optional<std::uint8_t> photo_detail;
    std::uint8_t max_zoom = 17;
    bool headless = false, fps_log = false, no_hud = false, mute = false;
    std::optional<Language> lang;
    std::optional<bool> minimap_plan, minimap_heading_up;
    bool mcp = true;
    std::uint16_t mcp_port = 42761;
    bool offline = false;
    std::string imagery = default_imagery_template();
    std::optional<bool> google, photoreal;
    std::optional<std::string> google_key;
    std::optional<bool> menu;
    std::optional<std::array<double, 3>> menu_view;
    std::optional<double> menu_go;
    bool settings_page = false;
    std::optional<HangarRequest> hangar;
    std::optional<std::uint64_t> lesson;
    PausePage pause_menu_page = PausePage::None;
    double pause_menu_at = 0;
    std::optional<std::array<double, 3>> cam;
    std::vector<Shot> shots;
    std::optional<RecordingRequest> recording;
    bool no_pave = false;  // --no-pave was given (the paving switch itself is global)
    // Whether --clouds and --time were given at all (their fields have defaults); the start
    // needs it for the live-weather and real-clock switches.
    bool clouds_given = false;
    bool time_given = false;
};

// An --agl at most this high starts the aircraft standing on the ground (without --alt).
inline constexpr double ground_start_agl = 0.5;
bool starts_on_ground(const StartConfig& c);

// What parsing ends with besides the record: the process must end with this status.
struct ParseOutcome {
    StartConfig config;
    std::optional<int> exit_status;  // set for --help (0) and a value an option does not take (2)
    std::string out;                 // text for standard output (the usage)
    std::string err;                 // text for standard error (one line each, "\n"-ended)
};

// Parses the arguments (program name excluded); `google_key_env` is GOOGLE_MAPS_API_KEY.
ParseOutcome parse_args(const std::vector<std::string>& args, std::optional<std::string> google_key_env);

// Reads the process's own arguments and environment, prints the messages, and ends the
// process where the command line says so.
StartConfig parse_command_line(int argc, char** argv);

std::string_view usage_text();

// One word the command line accepts, with what --help says of it. The parser takes no word
// that is not in its table, and the help is made from the same table, so neither can leave an
// option out.
struct OptionInfo {
    enum class Takes : std::uint8_t { Nothing, Value, OptionalValue };
    std::string_view word;
    Takes takes = Takes::Value;
    std::string_view value;  // how the help writes what follows ("HOURS"), empty for a flag
    std::string_view what;   // what it does
    std::string_view alias{};  // another word for it ("-h"), empty when none
};
struct OptionGroup {
    std::string_view heading;
    std::span<const OptionInfo> options;
};
// The options in the help's order, by section.
std::span<const OptionGroup> option_groups();
const OptionInfo* find_option(std::string_view word);
// The developer modes, in the order that decides between two given together: each ends the
// program with its report before any window opens.
std::span<const OptionInfo> developer_modes();

std::optional<std::uint8_t> parse_quality(std::string_view text);
std::optional<settings::GraphicsLevel> parse_level_or_off(std::string_view text);

// Process-wide ground paving switch: on at start, turned off by --no-pave.
bool paving_enabled();
void set_paving_enabled(bool on);

}  // namespace vz::main
