// Command-line parsing into the start configuration.
#include "main/shell/cmdline.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "aircraft/aircraft.h"
#include "damage.h"
#include "core/num.h"
#include "i18n.h"
#include "tiles3d/pave.h"
#include "weather/weather.h"

namespace vz::main {

namespace {


using num::lower_ascii;
using num::trim_ascii;

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (num::ascii_lower(a[i]) != num::ascii_lower(b[i])) return false;
    return true;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = s.find(sep, start);
        if (p == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, p - start));
        start = p + 1;
    }
}

// Every comma-separated piece that reads as a number, in order.
std::vector<double> number_list(std::string_view s) {
    std::vector<double> out;
    for (std::string_view piece : split(s, ','))
        if (auto v = num::parse_f64(piece)) out.push_back(*v);
    return out;
}

// A number's range: a value from outside the program is taken only when it is finite and
// within it (an infinity or a NaN, or a height of 1e308 m, breaks the flight and its displays).
struct Span {
    double lo, hi;
    bool holds(double v) const { return std::isfinite(v) && v >= lo && v <= hi; }
};

// What each option that takes one number accepts. Where the option's rule keeps a number within
// its range (`clamps`), any finite number is taken and brought within it; otherwise a number
// outside the range is refused. Either way a value that is not a finite number is refused.
struct NumberRule {
    std::string_view word;
    Span span;
    std::string_view unit;  // said after the range
    bool clamps = false;
};
constexpr double day_seconds = 86400;
constexpr NumberRule number_rules[] = {
    {"--lat", {-90, 90}, "degrees"},
    {"--lon", {-180, 180}, "degrees"},
    {"--alt", {-500, 1000000}, "metres"},
    {"--agl", {0, 1000000}, "metres"},
    {"--heading", {-360, 360}, "degrees"},
    {"--speed", {0, 4000}, "knots"},
    {"--time", {0, 24}, "hours"},
    {"--day", {0, 364}, ""},
    {"--time-rate", {0, 3600}, "", true},
    {"--clouds", {0, 1}, ""},
    {"--storms", {0, 1}, "", true},
    {"--alto", {0, 1}, "", true},
    {"--haze", {0.2, 40}, "", true},
    {"--rain", {0, 1}, "", true},
    {"--wet", {0, 1}, "", true},
    {"--fuel", {0, 1}, "", true},
    {"--fov", {30, 90}, "degrees", true},
    {"--render-scale", {0.5, 2}, "", true},
    {"--max-zoom", {8, 19}, "", true},
    {"--mcp-port", {1, 65535}, "", true},
    {"--width", {0, 4294967295.0}, "pixels", true},
    {"--height", {0, 4294967295.0}, "pixels", true},
    {"--engines", {0, 18446744073709551615.0}, "", true},
    {"--hold", {0, day_seconds}, "seconds"},
    {"--menu-go", {0, day_seconds}, "seconds"},
    {"--crash-at", {0, day_seconds}, "seconds"},
    {"--boost-at", {0, day_seconds}, "seconds"},
    {"--stage-at", {0, day_seconds}, "seconds"},
};

const NumberRule* number_rule(std::string_view word) {
    for (const NumberRule& r : number_rules)
        if (r.word == word) return &r;
    return nullptr;
}

std::string number_text(double v) { return v == 18446744073709551615.0 ? "18446744073709551615" : fmt::format("{}", v); }

std::string refusal(const NumberRule& r) {
    return fmt::format("{} takes a number from {} to {}{}{}", r.word, number_text(r.span.lo), number_text(r.span.hi),
                       r.unit.empty() ? "" : " ", r.unit);
}

// The ranges of the numbers inside the options that take several.
constexpr Span bearing{-360, 360}, distance_km{0, 1000}, seconds{0, day_seconds}, yaw_deg{-360, 360},
    pitch_rad{-1.6, 1.6}, view_m{0, 10000}, any_finite{-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

// The IEEE total order as a signed key: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int64_t total_order_key(double v) {
    auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

void set_if_absent(std::optional<bool>& field, bool value) {
    if (!field) field = value;
}

std::optional<PausePage> pause_page_of(std::string_view word) {
    std::string w = lower_ascii(word);
    if (w == "menu" || w == "pause") return PausePage::Game;
    if (w == "places" || w == "airports") return PausePage::GoTo;
    struct Named {
        std::string_view name;
        PausePage page;
    };
    // The order decides ambiguous prefixes ("g" is Go to, "set" Settings).
    static constexpr Named names[] = {
        {"flight", PausePage::Flight},     {"lessons", PausePage::Lessons},
        {"scores", PausePage::Scores},     {"plan", PausePage::Plan},
        {"go to", PausePage::GoTo},        {"radio", PausePage::Radio},
        {"autopilot", PausePage::Autopilot}, {"weather", PausePage::Weather},
        {"game", PausePage::Game},         {"settings", PausePage::Settings},
        {"graphics", PausePage::Graphics}, {"controls", PausePage::Controls},
        {"bindings", PausePage::Bindings}, {"failures", PausePage::Failures},
    };
    for (const Named& n : names)
        if (n.name.starts_with(w)) return n.page;
    return std::nullopt;
}

std::optional<std::uint8_t> storm_kind_of(std::string_view word) {
    std::string w = lower_ascii(trim_ascii(word));
    if (w == "sh" || w == "cu" || w == "tcu" || w == "shower" || w == "showers") return 0;
    if (w == "ts" || w == "storm" || w == "ordinary" || w == "thunder") return 1;
    if (w == "cb" || w == "severe") return 2;
    if (w == "sc" || w == "super" || w == "supercell") return 3;
    return std::nullopt;
}

std::optional<StormRequest> storm_request(std::string_view value) {
    auto pieces = split(value, ',');
    std::vector<double> nums;
    std::size_t i = 0;
    for (; i < pieces.size() && nums.size() < 3; ++i) {
        auto v = num::parse_f64(pieces[i]);
        if (!v) break;
        nums.push_back(*v);
    }
    if (nums.size() < 2) return std::nullopt;
    StormRequest r;
    for (; i < pieces.size(); ++i) {
        if (auto k = storm_kind_of(pieces[i])) {
            r.kind = *k;
            break;
        }
    }
    r.distance_km = nums[0];
    r.bearing_deg = nums[1];
    if (nums.size() == 3)
        r.radius_km = nums[2];
    else
        r.radius_km = r.kind == 3 ? 9.0 : r.kind == 0 ? 1.8 : 6.0;
    return r;
}

std::optional<ScheduledStrike> strike_request(std::string_view value) {
    auto at = split(value, '@');
    if (at.size() < 2) return std::nullopt;
    auto due = num::parse_f64(at[1]);
    auto parts = split(at[0], ',');
    auto distance = parts.size() > 1 ? num::parse_f64(parts[1]) : std::nullopt;
    if (!due || !distance) return std::nullopt;
    ScheduledStrike s;
    s.due_s = *due;
    s.distance_km = *distance;
    s.bearing_deg = parts.size() > 2 ? num::parse_f64(parts[2]).value_or(0.0) : 0.0;
    s.to_ground = !iequals_ascii(parts[0], "ic");
    return s;
}

std::string known_aircraft_list() {
    std::string out;
    for (const aircraft::Spec* spec : aircraft::all_specs()) {
        if (spec->aliases.empty()) continue;  // an imported type may have none; nothing to suggest
        if (!out.empty()) out += ", ";
        out += spec->aliases.front();
    }
    return out;
}

// A word --weather names: a preset of the weather, or one of the storm words.
bool weather_word_known(std::string_view word) {
    const std::string w = lower_ascii(word);
    if (w == "storm" || w == "storms" || w == "thunderstorm") return true;
    weather::Weather scratch;
    return weather::preset_by_name(scratch, word);
}

}  // namespace

bool starts_on_ground(const StartConfig& c) { return !c.alt && c.agl && *c.agl <= ground_start_agl; }

std::string imagery_template_at(std::string_view host) {
    return fmt::format("{}/ArcGIS/rest/services/World_Imagery/MapServer/tile/{{z}}/{{y}}/{{x}}", host);
}
std::string default_imagery_template() { return imagery_template_at(default_imagery_host); }

bool paving_enabled() { return pave::enabled(); }
void set_paving_enabled(bool on) { pave::set_enabled(on); }

std::optional<std::uint8_t> parse_quality(std::string_view text) {
    std::string w = lower_ascii(trim_ascii(text));
    if (w == "low") return 0;
    if (w == "medium") return 1;
    if (w == "high") return 2;
    if (w == "ultra") return 3;
    return std::nullopt;
}

std::optional<settings::GraphicsLevel> parse_level_or_off(std::string_view text) {
    using settings::GraphicsLevel;
    std::string w = lower_ascii(trim_ascii(text));
    if (w == "off") return GraphicsLevel::Off;
    if (w == "low") return GraphicsLevel::Low;
    if (w == "medium") return GraphicsLevel::Medium;
    if (w == "high") return GraphicsLevel::High;
    if (w == "ultra") return GraphicsLevel::Ultra;
    return std::nullopt;
}

// The line's options in the order people read them; the options it leaves out follow (usage_text).
constexpr std::string_view usage_line_head() {
    return R"usage(verozeraz [--menu | --no-menu] [--place "city or address"] [--lat D --lon D] [--alt M | --agl M] [--heading DEG] [--speed KT] [--time HOURS] [--time-rate X] [--day 0..364] [--clouds 0..1] [--storms 0..1] [--alto 0..1] [--wind KT,FROM_DEG] [--haze 0.2..40] [--rain 0..1] [--rain-at KM,BEARING] [--wet 0..1] [--weather [clear|fair|hazy|overcast|windy|storm]] [--storm-at KM,BEARING[,RADIUS_KM][,shower|thunder|severe]] [--squall-at KM,BEARING[,LENGTH_KM]] [--strike cg|ic,KM,BEARING@SECONDS] [--pause-menu flight|places|weather|game|settings|controls[@SECONDS]] [--airport CODE [--runway 28L] [--approach]] [--max-zoom 8..19] [--cockpit] [--fov DEG] [--no-vsync] [--no-taa] [--graphics low|medium|high|ultra] [--render-scale 0.5..2] [--headless] [--minimap plan|satellite] [--minimap-up north|heading] [--fps-log] [--mute] [--lang tr|en|fr] [--fuel 0..1] [--cold] [--mcp | --no-mcp] [--mcp-port PORT] [--offline] [--imagery URL_TEMPLATE] [--google | --no-google] [--photoreal | --no-photoreal] [--photo-detail low|medium|high|ultra] [--no-pave] [--google-key KEY] [--hold SECONDS] [--boost-at SECONDS] [--stage-at SECONDS] [--engines GROUP] [--ship] [--damage rwing=4.3,laileron=0,rudder=0.5,prop=0.5,engine=0.4,oil=0.6,crack=1,nosegear=0,lsnap=3.4,rfold=3.2,tail=2.0])usage";
}

namespace {

using Takes = OptionInfo::Takes;
constexpr Takes flag = Takes::Nothing;
constexpr Takes value = Takes::Value;

constexpr OptionInfo start_options[] = {
    {"--menu", flag, "", "open the start menu first (also without options)"},
    {"--no-menu", flag, "", "fly at once, without the start menu"},
    {"--place", value, "\"city or address\"", "start over a place found by name (flies at once)"},
    {"--lat", value, "D", "start over this latitude, degrees (flies at once)"},
    {"--lon", value, "D", "start over this longitude, degrees (flies at once)"},
    {"--alt", value, "M", "start this many metres above the sea"},
    {"--agl", value, "M", "start this many metres above the ground (0: standing on it)"},
    {"--heading", value, "DEG", "the aircraft's heading at the start"},
    {"--speed", value, "KT", "the airspeed at the start (knots)"},
    {"--airport", value, "CODE",
     "start on a runway of this airport (ICAO code, e.g. LTBA); with --menu it is the start menu's destination"},
    {"--runway", value, "28L", "the runway of --airport to start on (with --menu, the runway the menu's start takes)"},
    {"--approach", flag, "", "start on the final approach to --airport instead of on its runway (with --menu, the menu's start mode, and the destination's approach guided)"},
    {"--aircraft", value, "NAME", "the aircraft: c172, dr400, 747, hornet, f4, f22, concorde, sr71, starship, fg:NAME"},
    {"--fuel", value, "0..1", "the part of full fuel loaded"},
    {"--cold", flag, "", "start on the ground with the engines off (cold and dark)"},
    {"--ship", flag, "", "with --aircraft starship: the rocket's upper stage flying alone"},
    {"--lesson", value, "N", "fly lesson N (1 to 17) at once"},
    {"--settings", flag, "", "open the start menu with its settings window"},
    {"--hangar", value, "download|installed[:FOLDER]",
     "open the start menu with the hangar: on the catalogue to download from (a value beginning with d) or on the installed aircraft; after a colon, the aircraft folder to select"},
};

constexpr OptionInfo time_weather_options[] = {
    {"--time", value, "HOURS", "the hour on the clock at the start place, in its time zone (e.g. 14.5)"},
    {"--time-rate", value, "X", "how fast the sun's clock runs (1 = real time, up to 3600)"},
    {"--day", value, "0..364", "the day of the year"},
    {"--clouds", value, "0..1", "how much of the sky the clouds cover"},
    {"--storms", value, "0..1", "how many thunderstorms there are"},
    {"--alto", value, "0..1", "how much mid-level (alto) cloud there is"},
    {"--wind", value, "KT,FROM_DEG", "the wind's speed and the direction it blows from"},
    {"--haze", value, "0.2..40", "the haze (larger is thicker; 1 is a clear day)"},
    {"--rain", value, "0..1", "how hard it rains"},
    {"--wet", value, "0..1", "how wet the windscreen is at the start"},
    {"--rain-at", value, "KM,BEARING", "a rain shower at this distance and bearing"},
    {"--weather", Takes::OptionalValue, "[clear|fair|hazy|overcast|windy|storm]",
     "a named weather; without a name, it opens the weather and time window (F3)"},
    {"--storm-at", value, "KM,BEARING[,RADIUS_KM][,shower|thunder|severe]", "a storm cell at this distance and bearing"},
    {"--squall-at", value, "KM,BEARING[,LENGTH_KM]", "a squall line at this distance and bearing"},
    {"--strike", value, "cg|ic,KM,BEARING@SECONDS", "a lightning strike (to the ground or in cloud) at a given time"},
    {"--live-weather", flag, "", "take the weather from the live reports, even with weather options given"},
};

constexpr OptionInfo screen_options[] = {
    {"--pause-menu", value, "flight|lessons|scores|plan|places|radio|autopilot|weather|game|settings|graphics|controls|bindings|failures[@SECONDS]",
     "open this page of the pause menu (after so many seconds)"},
    {"--width", value, "W", "the window's width (default 1600)"},
    {"--height", value, "H", "the window's height (default 900)"},
    {"--max-zoom", value, "8..19", "the finest map zoom level the scenery loads"},
    {"--cockpit", flag, "", "start in the cockpit view"},
    {"--cam", value, "YAW,PITCH,DIST", "the chase camera's yaw (degrees), pitch (radians) and distance (metres)"},
    {"--fov", value, "DEG", "the cockpit view's field of view (30 to 90)"},
    {"--no-hud", flag, "", "start with the HUD hidden (H shows it)"},
    {"--no-vsync", flag, "", "draw without waiting for the screen"},
    {"--no-taa", flag, "", "draw without smoothing the edges (for this run)"},
    {"--graphics", value, "low|medium|high|ultra", "the graphics quality"},
    {"--render-scale", value, "0.5..2", "draw the 3D view at this part of the window's size"},
    {"--headless", flag, "", "run with a hidden window, no vertical sync and no message boxes"},
    {"--minimap", value, "plan|satellite", "the minimap's kind of map"},
    {"--minimap-up", value, "north|heading", "whether the minimap turns with the aircraft"},
    {"--menu-view", value, "LAT,LON,DIST", "the start menu's globe over this point from DIST metres, not turning"},
    {"--fps-log", flag, "", "write the frame rate to the log once a second"},
    {"--mute", flag, "", "open no sound output"},
    {"--lang", value, "tr|en|fr", "the language of the screens (Turkish, English or French)"},
};

constexpr OptionInfo network_options[] = {
    {"--mcp", flag, "", "start the copilot's tool server (the default)"},
    {"--no-mcp", flag, "", "do not start the copilot's tool server"},
    {"--mcp-port", value, "PORT", "the tool server's port on 127.0.0.1 (default 42761)"},
    {"--offline", flag, "", "reach no network at all (only what is on disk)"},
    {"--imagery", value, "URL_TEMPLATE", "the map imagery's address ({z}, {x} and {y} in it)"},
    {"--google", flag, "", "use the photographic map service's imagery (it needs its key)"},
    {"--no-google", flag, "", "do not use the photographic map service's imagery"},
    {"--photoreal", flag, "", "show the photorealistic 3D tiles (they need the key)"},
    {"--no-photoreal", flag, "", "do not show the photorealistic 3D tiles"},
    {"--photo-detail", value, "low|medium|high|ultra", "the photorealistic tiles' detail"},
    {"--no-pave", flag, "", "no paving of the ground under towns"},
    {"--google-key", value, "KEY", "the map service's key (or GOOGLE_MAPS_API_KEY)"},
    {"--find-storms", flag, "", "print the strongest rain-radar echoes of the moment and the options that fly there, then end"},
};

constexpr OptionInfo test_options[] = {
    {"--shot", value, "PATH@SECONDS[@ANGLE,ELEVATION,DISTANCE]",
     "save a picture of the frame at that time, and end after the last one (flies at once)"},
    {"--record", value, "FOLDER@START@SECONDS",
     "record pictures at 30 a second of flight time and the sound (audio.wav) into FOLDER (flies at once)"},
    {"--menu-go", value, "SECONDS", "in the start menu, take off at the start point once so many seconds have passed"},
    {"--hold", value, "SECONDS", "hold the simulation still for its first so many seconds"},
    {"--hold-controls", value, "PITCH,ROLL,YAW,THROTTLE[,BANK_DEG]", "hold the stick, pedals and throttle there from the start"},
    {"--crash-at", value, "SECONDS", "push the nose down at full power from this time on, into the ground"},
    {"--boost-at", value, "SECONDS", "full boost (afterburner or rocket) from this time on"},
    {"--stage-at", value, "SECONDS", "a rocket drops its first stage at this time"},
    {"--engines", value, "GROUP", "the engine group a rocket flies with"},
    {"--damage", value, "rwing=4.3,laileron=0,rudder=0.5,prop=0.5,engine=0.4,oil=0.6,crack=1,nosegear=0,lsnap=3.4,rfold=3.2,tail=2.0",
     "start with these parts damaged"},
    {"--help", flag, "", "this text", "-h"},
};

constexpr OptionGroup groups[] = {
    {"Start and place", start_options},
    {"Time and weather", time_weather_options},
    {"Screen and graphics", screen_options},
    {"Network and services", network_options},
    {"Tests and displays", test_options},
};

constexpr OptionInfo developer_mode_table[] = {
    {"--jsbsim-compare", value, "FILE [--aircraft KEY]",
     "compare a built-in type (the light single by default) with a JSBSim aircraft file"},
    {"--fg-survey", Takes::OptionalValue, "[FILTER]",
     "try every aircraft of the repository's catalogue (those whose name holds FILTER) and say how each would fly"},
    {"--jsbsim-fit", value, "FILE...", "convert each JSBSim or YASim file as an install would and say how it would fly"},
    {"--fly-check", value, "KEY", "fly a type's scripted take-off, level flight and power-off slow-down over flat ground"},
    {"--fg-install", value, "NAME...", "install these aircraft of the repository's catalogue"},
};

// A row of the help: the words, then what they do from the 32nd column on (on the next line
// when the words leave no room), wrapped at 100 columns.
void help_row(std::string& out, const OptionInfo& o) {
    std::string words = o.alias.empty() ? std::string(o.word) : fmt::format("{}, {}", o.alias, o.word);
    if (!o.value.empty()) words += fmt::format(" {}", o.value);
    constexpr std::size_t column = 29, width = 100 - 2 - column;
    if (words.size() < column - 1) out += fmt::format("\n  {:<{}}", words, column);
    else out += fmt::format("\n  {}\n  {:<{}}", words, "", column);
    std::string_view what = o.what;
    for (std::size_t line = 0; !what.empty(); ++line) {
        std::size_t cut = what.size();
        if (cut > width) {
            cut = what.rfind(' ', width);
            if (cut == std::string_view::npos) cut = what.find(' ');
            if (cut == std::string_view::npos) cut = what.size();
        }
        if (line > 0) out += fmt::format("\n  {:<{}}", "", column);
        out += what.substr(0, cut);
        what.remove_prefix(std::min(what.size(), cut + 1));
    }
}

}  // namespace

std::span<const OptionGroup> option_groups() { return groups; }
std::span<const OptionInfo> developer_modes() { return developer_mode_table; }

const OptionInfo* find_option(std::string_view word) {
    for (const OptionGroup& g : groups)
        for (const OptionInfo& o : g.options)
            if (o.word == word || (!o.alias.empty() && o.alias == word)) return &o;
    return nullptr;
}

namespace {
// Whether the line names the option: the word between a bracket or a space and one of " ]|".
bool line_names(std::string_view line, std::string_view word) {
    for (std::size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        const std::size_t end = at + word.size();
        const bool starts = at > 0 && (line[at - 1] == '[' || line[at - 1] == ' ');
        const bool ends = end == line.size() || line[end] == ' ' || line[end] == ']' || line[end] == '|';
        if (starts && ends) return true;
    }
    return false;
}

// The usage line with every option of the table: those the head leaves out after it.
std::string usage_line() {
    std::string line(usage_line_head());
    for (const OptionGroup& g : groups)
        for (const OptionInfo& o : g.options) {
            if (line_names(line, o.word)) continue;
            std::string words = o.alias.empty() ? std::string(o.word) : fmt::format("{} | {}", o.alias, o.word);
            line += o.value.empty() ? fmt::format(" [{}]", words) : fmt::format(" [{} {}]", words, o.value);
        }
    return line;
}
}  // namespace

std::string_view usage_text() {
    // One line to paste from, then each option with what it does: the bare line alone left
    // people guessing what "--alto" or "--wet" change.
    static const std::string text = [] {
        std::string out = usage_line();
        out += "\n";
        for (const OptionGroup& g : groups) {
            out += fmt::format("\n{}:", g.heading);
            for (const OptionInfo& o : g.options) help_row(out, o);
        }
        out += "\nDeveloper modes (each prints its report and ends, with no window):";
        for (const OptionInfo& o : developer_mode_table) help_row(out, o);
        return out;
    }();
    return text;
}

ParseOutcome parse_args(const std::vector<std::string>& args, std::optional<std::string> google_key_env) {
    ParseOutcome outcome;
    StartConfig& c = outcome.config;
    c.google_key = std::move(google_key_env);

    const std::size_t n = args.size();
    std::size_t i = 0;
    while (i < n) {
        const std::string& arg = args[i];
        // An option with a value always takes the next argument, usable or not, present or not.
        std::optional<std::string_view> value;
        if (i + 1 < n) value = args[i + 1];
        // A value the option does not understand ends the parse as a bad --lang does: the
        // option's message, then status 2 (checked after the option's branch).
        auto refuse = [&](std::string message) {
            if (outcome.exit_status) return;
            outcome.err += message + "\n";
            outcome.exit_status = 2;
        };
        // The option's number: absent when no value follows; a value that is not a finite
        // number in the option's range is refused.
        auto number = [&]() -> std::optional<double> {
            if (!value) return std::nullopt;
            auto v = num::parse_f64(*value);
            const NumberRule* rule = number_rule(arg);
            if (rule == nullptr) return v;
            if (v && std::isfinite(*v) && (rule->clamps || rule->span.holds(*v))) return v;
            refuse(refusal(*rule));
            return std::nullopt;
        };
        // Numbers of a list: each must be finite and within the span of its place (the last
        // span serves the places after it); false when one is not, after the option's message.
        auto numbers_within = [&](const std::vector<double>& nums, std::initializer_list<Span> spans,
                                  std::string_view message) {
            std::size_t k = 0;
            for (double v : nums) {
                const Span& sp = *(spans.begin() + std::min(k++, spans.size() - 1));
                if (!sp.holds(v)) {
                    refuse(fmt::format("{} takes {}", arg, message));
                    return false;
                }
            }
            return true;
        };
        auto text = [&]() -> std::optional<std::string> {
            return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
        };
        auto as_f32 = [&]() -> std::optional<float> {
            auto v = number();
            return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
        };
        auto triple = [&](std::optional<std::array<double, 3>>& field, std::initializer_list<Span> spans,
                          std::string_view message) {
            if (!value) return;
            auto nums = number_list(*value);
            if (!numbers_within(nums, spans, message)) return;
            if (nums.size() == 3) field = std::array<double, 3>{nums[0], nums[1], nums[2]};
        };
        const OptionInfo* option = find_option(arg);
        if (option == nullptr) {
            outcome.err += fmt::format("unknown argument {}\n", arg);
            i += 1;
            continue;
        }
        std::size_t step = option->takes == OptionInfo::Takes::Nothing ? 1 : 2;

        if (arg == "-h" || arg == "--help") {
            outcome.out = fmt::format("{}\n", usage_text());
            outcome.exit_status = 0;
            return outcome;
        } else if (arg == "--lat" || arg == "--lon") {
            if (auto v = number()) (arg == "--lat" ? c.lat : c.lon) = *v;
            set_if_absent(c.menu, false);
        } else if (arg == "--alt") {
            c.alt = number();
        } else if (arg == "--agl") {
            c.agl = number();
        } else if (arg == "--speed") {
            c.speed = number();
        } else if (arg == "--day") {
            c.day = number();
        } else if (arg == "--time-rate") {
            c.time_rate = number();
        } else if (arg == "--menu-go") {
            c.menu_go = number();
        } else if (arg == "--crash-at") {
            c.crash_at = number();
        } else if (arg == "--hold-controls") {
            // PITCH,ROLL,YAW,THROTTLE[,BANK_DEG]: anything else (a word, an infinity) is refused.
            c.held_controls.reset();
            if (value) {
                std::vector<double> nums;
                bool numbers = true;
                for (std::string_view piece : split(*value, ',')) {
                    auto v = num::parse_f64(piece);
                    numbers = numbers && v && std::isfinite(*v);
                    if (v) nums.push_back(*v);
                }
                if (!numbers || (nums.size() != 4 && nums.size() != 5))
                    refuse("--hold-controls takes PITCH,ROLL,YAW,THROTTLE[,BANK_DEG]: four or five finite numbers");
                else {
                    HeldControls h;
                    h.pitch = std::clamp(nums[0], -1.0, 1.0);
                    h.roll = std::clamp(nums[1], -1.0, 1.0);
                    h.yaw = std::clamp(nums[2], -1.0, 1.0);
                    h.throttle = std::clamp(nums[3], 0.0, 1.0);
                    if (nums.size() == 5) h.bank_deg = std::clamp(nums[4], -180.0, 180.0);
                    c.held_controls = h;
                }
            }
        } else if (arg == "--boost-at") {
            c.boost_at = number();
        } else if (arg == "--stage-at") {
            c.stage_at = number();
        } else if (arg == "--heading") {
            if (auto v = number()) c.heading = *v;
        } else if (arg == "--time") {
            c.time_given = true;
            if (auto v = number()) c.time_of_day = *v;
        } else if (arg == "--hold") {
            c.hold = number().value_or(0.0);
        } else if (arg == "--fuel") {
            // NaN would pass a clamp untouched; treat it as no number.
            auto v = number();
            c.fuel = v && !std::isnan(*v) ? std::optional<double>(std::clamp(*v, 0.0, 1.0)) : std::nullopt;
        } else if (arg == "--engines") {
            auto v = number();
            c.engines = v ? std::optional<std::uint64_t>(num::sat_cast<std::uint64_t>(*v)) : std::nullopt;
        } else if (arg == "--storms") {
            c.storms = as_f32();
        } else if (arg == "--alto") {
            c.alto = as_f32();
        } else if (arg == "--haze") {
            c.haze = as_f32();
        } else if (arg == "--rain") {
            c.rain = as_f32();
        } else if (arg == "--wet") {
            c.wet = as_f32();
        } else if (arg == "--fov") {
            c.fov = as_f32();
        } else if (arg == "--render-scale") {
            auto v = as_f32();
            c.render_scale = v && !std::isnan(*v) ? std::optional<float>(std::clamp(*v, 0.5f, 2.0f)) : std::nullopt;
        } else if (arg == "--clouds") {
            c.clouds_given = true;
            c.clouds = as_f32().value_or(0.5f);
        } else if (arg == "--width") {
            auto v = number();
            c.width = v ? num::sat_cast<std::uint32_t>(*v) : 1600;
        } else if (arg == "--height") {
            auto v = number();
            c.height = v ? num::sat_cast<std::uint32_t>(*v) : 900;
        } else if (arg == "--max-zoom") {
            auto v = number();
            double z = v && !std::isnan(*v) ? *v : 17.0;
            c.max_zoom = num::sat_cast<std::uint8_t>(std::clamp(z, 8.0, 19.0));
        } else if (arg == "--mcp-port") {
            if (auto v = number(); v && !std::isnan(*v))
                c.mcp_port = num::sat_cast<std::uint16_t>(std::clamp(*v, 1.0, 65535.0));
        } else if (arg == "--wind") {
            if (value) {
                auto nums = number_list(*value);
                if (numbers_within(nums, {{0, 194}, bearing},
                                   "KT,FROM_DEG: a speed from 0 to 194 knots and a direction from -360 to 360 degrees") &&
                    nums.size() == 2)
                    c.wind = std::pair{nums[0], nums[1]};
            }
        } else if (arg == "--rain-at") {
            if (value) {
                auto nums = number_list(*value);
                if (numbers_within(nums, {distance_km, bearing},
                                   "KM,BEARING: a distance from 0 to 1000 km and a bearing from -360 to 360 degrees") &&
                    nums.size() >= 2)
                    c.rain_at = std::pair{nums[0], nums[1]};
            }
        } else if (arg == "--cam") {
            triple(c.cam, {yaw_deg, pitch_rad, view_m},
                   "YAW,PITCH,DIST: a yaw from -360 to 360 degrees, a pitch from -1.6 to 1.6 radians and a distance "
                   "from 0 to 10000 metres");
        } else if (arg == "--menu-view") {
            triple(c.menu_view, {{-90, 90}, {-180, 180}, {0, 26'000'000}},
                   "LAT,LON,DIST: a latitude from -90 to 90 degrees, a longitude from -180 to 180 degrees and a "
                   "distance from 0 to 26000000 metres");
        } else if (arg == "--place") {
            c.place = text();
            set_if_absent(c.menu, false);
        } else if (arg == "--airport") {
            c.airport = text();
            set_if_absent(c.menu, false);
        } else if (arg == "--runway") {
            c.runway = text();
        } else if (arg == "--damage") {
            c.damage = text();
            if (c.damage)
                if (auto fault = damage::option_fault(*c.damage))
                    refuse(fmt::format("--damage takes NAME=NUMBER items separated by commas, each naming a part: {}", *fault));
        } else if (arg == "--google-key") {
            c.google_key = text();
        } else if (arg == "--aircraft") {
            c.aircraft = text();
            if (c.aircraft && !aircraft::find_spec(*c.aircraft))
                outcome.err += fmt::format("unknown aircraft {} (try {})\n", *c.aircraft, known_aircraft_list());
        } else if (arg == "--imagery") {
            if (value) c.imagery = std::string(*value);
        } else if (arg == "--weather") {
            if (value && !value->starts_with("--")) {
                c.weather_preset = std::string(*value);
                if (!weather_word_known(*value)) refuse("--weather takes clear, fair, hazy, overcast, windy or storm");
            } else {
                c.weather_asked = true;
                step = 1;
            }
        } else if (arg == "--hangar") {
            std::string_view v = value.value_or(std::string_view{});
            HangarRequest h;
            h.download = v.starts_with('d');
            if (auto colon = v.find(':'); colon != std::string_view::npos) h.filter = std::string(v.substr(colon + 1));
            c.hangar = std::move(h);
            set_if_absent(c.menu, true);
        } else if (arg == "--settings") {
            c.settings_page = true;
            set_if_absent(c.menu, true);
        } else if (arg == "--menu" || arg == "--no-menu") {
            c.menu = arg == "--menu";
        } else if (arg == "--minimap") {
            c.minimap_plan = value == "plan" ? std::optional(true) : value == "satellite" ? std::optional(false)
                                                                                           : std::nullopt;
        } else if (arg == "--minimap-up") {
            c.minimap_heading_up = value == "heading" ? std::optional(true) : value == "north" ? std::optional(false)
                                                                                               : std::nullopt;
        } else if (arg == "--google" || arg == "--no-google") {
            c.google = arg == "--google";
        } else if (arg == "--photoreal" || arg == "--no-photoreal") {
            c.photoreal = arg == "--photoreal";
        } else if (arg == "--mcp" || arg == "--no-mcp") {
            c.mcp = arg == "--mcp";
        } else if (arg == "--no-vsync") {
            c.vsync = false;
        } else if (arg == "--no-taa") {
            c.taa = false;
        } else if (arg == "--no-pave") {
            set_paving_enabled(false);
            c.no_pave = true;
        } else if (bool* flag = arg == "--cockpit"       ? &c.cockpit
                                : arg == "--approach"    ? &c.approach
                                : arg == "--ship"        ? &c.ship
                                : arg == "--cold"        ? &c.cold
                                : arg == "--mute"        ? &c.mute
                                : arg == "--headless"    ? &c.headless
                                : arg == "--fps-log"     ? &c.fps_log
                                : arg == "--no-hud"      ? &c.no_hud
                                : arg == "--offline"     ? &c.offline
                                : arg == "--live-weather" ? &c.live_weather
                                : arg == "--find-storms" ? &c.find_storms
                                                         : nullptr) {
            *flag = true;
        } else if (arg == "--graphics") {
            auto level = value ? parse_level_or_off(*value) : std::nullopt;
            c.graphics = level && *level != settings::GraphicsLevel::Off ? level : std::nullopt;
        } else if (arg == "--photo-detail") {
            c.photo_detail = value ? parse_quality(*value) : std::nullopt;
            if (!c.photo_detail) {
                outcome.err += "--photo-detail takes low, medium, high or ultra\n";
                outcome.exit_status = 2;
                return outcome;
            }
        } else if (arg == "--lang") {
            c.lang = value ? i18n::parse_language(*value) : std::nullopt;
            if (!c.lang) {
                outcome.err += "--lang takes tr, en or fr\n";
                outcome.exit_status = 2;
                return outcome;
            }
        } else if (arg == "--lesson") {
            auto v = value ? num::parse_u64(*value) : std::nullopt;
            c.lesson = v ? std::optional<std::uint64_t>(*v == 0 ? 0 : *v - 1) : std::nullopt;
        } else if (arg == "--pause-menu") {
            if (value) {
                auto pieces = split(*value, '@');
                if (auto page = pause_page_of(pieces[0])) {
                    c.pause_menu_page = *page;
                    c.pause_menu_at = pieces.size() > 1 ? num::parse_f64(pieces[1]).value_or(0.0) : 0.0;
                    if (!seconds.holds(c.pause_menu_at))
                        refuse("--pause-menu takes PAGE[@SECONDS] with a time from 0 to 86400 seconds");
                }
            }
        } else if (arg == "--storm-at") {
            if (value)
                if (auto r = storm_request(*value);
                    r && numbers_within({r->distance_km, r->bearing_deg, r->radius_km}, {distance_km, bearing, any_finite},
                                        "KM,BEARING[,RADIUS_KM][,shower|thunder|severe]: a distance from 0 to 1000 km, a "
                                        "bearing from -360 to 360 degrees and a radius (kept within 1 to 12 km)"))
                    c.storm_requests.push_back(*r);
        } else if (arg == "--squall-at") {
            if (value) {
                auto nums = number_list(*value);
                if (numbers_within(nums, {distance_km, bearing, any_finite},
                                   "KM,BEARING[,LENGTH_KM]: a distance from 0 to 1000 km, a bearing from -360 to 360 "
                                   "degrees and a length (kept within 10 to 400 km)") &&
                    nums.size() >= 2)
                    c.squall_requests.push_back({nums[0], nums[1], nums.size() > 2 ? nums[2] : 100.0});
            }
        } else if (arg == "--strike") {
            if (value)
                if (auto s = strike_request(*value);
                    s && numbers_within({s->distance_km, s->bearing_deg}, {distance_km, bearing},
                                        "cg|ic,KM,BEARING@SECONDS: a distance from 0 to 1000 km, a bearing from -360 to "
                                        "360 degrees and a time from 0 to 86400 seconds") &&
                    numbers_within({s->due_s}, {seconds},
                                   "cg|ic,KM,BEARING@SECONDS: a distance from 0 to 1000 km, a bearing from -360 to "
                                   "360 degrees and a time from 0 to 86400 seconds"))
                    c.strikes.push_back(*s);
        } else if (arg == "--shot") {
            auto pieces = value ? split(*value, '@') : std::vector<std::string_view>{};
            if (pieces.size() >= 2) {
                Shot s;
                s.path = std::string(pieces[0]);
                s.time_s = num::parse_f64(pieces[1]).value_or(5.0);
                constexpr std::string_view shot_message =
                    "PATH@SECONDS[@ANGLE,ELEVATION,DISTANCE]: a time from 0 to 86400 seconds, and a view of an angle "
                    "from -360 to 360 degrees, an elevation from -1.6 to 1.6 radians and a distance from 0 to 10000 metres";
                bool usable = numbers_within({s.time_s}, {seconds}, shot_message);
                if (usable && pieces.size() > 2) {
                    auto view = number_list(pieces[2]);
                    usable = numbers_within(view, {yaw_deg, pitch_rad, view_m}, shot_message);
                    if (usable && view.size() == 3) {
                        s.has_view = true;
                        std::copy(view.begin(), view.end(), s.view);
                    }
                }
                if (usable) c.shots.push_back(std::move(s));
            }
            set_if_absent(c.menu, false);
        } else if (arg == "--record") {
            auto pieces = value ? split(*value, '@') : std::vector<std::string_view>{};
            if (pieces.size() == 3) {
                RecordingRequest r{std::string(pieces[0]), num::parse_f64(pieces[1]).value_or(0.0),
                                   num::parse_f64(pieces[2]).value_or(10.0)};
                if (numbers_within({r.start_s, r.duration_s}, {seconds},
                                   "FOLDER@START@SECONDS: a start and a length from 0 to 86400 seconds"))
                    c.recording = std::move(r);
            }
            set_if_absent(c.menu, false);
        } else {
            // A word of the table that no branch reads: a fault of this file, said as for a word
            // nobody knows, which the tests catch.
            outcome.err += fmt::format("unknown argument {}\n", arg);
            step = 1;
        }
        if (outcome.exit_status) return outcome;
        i += step;
    }
    // The ship flies alone only as the rocket's upper stage, falling from a start in the air.
    if (c.ship) {
        const aircraft::Spec* spec = c.aircraft ? aircraft::find_spec(*c.aircraft) : nullptr;
        if (spec == nullptr || !spec->is_rocket() || starts_on_ground(c)) {
            outcome.err += "--ship flies the upper stage of --aircraft starship alone, from a start in the air (not --agl 0)\n";
            outcome.exit_status = 2;
            return outcome;
        }
    }

    std::stable_sort(c.shots.begin(), c.shots.end(), [](const Shot& a, const Shot& b) {
        return total_order_key(a.time_s) < total_order_key(b.time_s);
    });
    return outcome;
}

StartConfig parse_command_line(int argc, char** argv) {
    std::optional<std::string> key;
    if (const char* env = std::getenv("GOOGLE_MAPS_API_KEY")) key = env;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    ParseOutcome outcome = parse_args(args, std::move(key));
    if (!outcome.out.empty()) std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    if (!outcome.err.empty()) std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
    if (outcome.exit_status) {
        std::fflush(stdout);
        std::exit(*outcome.exit_status);
    }
    return std::move(outcome.config);
}

}  // namespace vz::main
