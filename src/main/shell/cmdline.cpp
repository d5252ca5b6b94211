// Command-line parsing into the start configuration.
#include "main/shell/cmdline.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "aircraft/aircraft.h"
#include "core/num.h"
#include "i18n.h"
#include "tiles3d/pave.h"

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

// The options that are read but that nothing acts on yet: the start says so once for each
// one given. A row goes when its part of the program is built.
struct NotBuilt {
    std::string_view option;
    bool bare_only = false;  // only when no value follows it
};
constexpr NotBuilt not_built_options[] = {
    {"--weather", true},  // the weather window
};

std::string known_aircraft_list() {
    std::string out;
    for (const aircraft::Spec* spec : aircraft::all_specs()) {
        if (spec->aliases.empty()) continue;  // an imported type may have none; nothing to suggest
        if (!out.empty()) out += ", ";
        out += spec->aliases.front();
    }
    return out;
}

}  // namespace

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

std::string_view usage_line() {
    return R"usage(verozeraz [--menu | --no-menu] [--place "city or address"] [--lat D --lon D] [--alt M | --agl M] [--heading DEG] [--speed KT] [--time HOURS] [--time-rate X] [--day 0..364] [--clouds 0..1] [--storms 0..1] [--alto 0..1] [--wind KT,FROM_DEG] [--haze 0.2..40] [--rain 0..1] [--rain-at KM,BEARING] [--wet 0..1] [--weather [clear|fair|hazy|overcast|windy|storm]] [--storm-at KM,BEARING[,RADIUS_KM][,shower|thunder|severe]] [--squall-at KM,BEARING[,LENGTH_KM]] [--strike cg|ic,KM,BEARING@SECONDS] [--pause-menu flight|places|weather|game|settings|controls[@SECONDS]] [--airport CODE [--runway 28L] [--approach]] [--max-zoom 8..19] [--cockpit] [--fov DEG] [--no-vsync] [--no-taa] [--graphics low|medium|high|ultra] [--render-scale 0.5..2] [--headless] [--minimap plan|satellite] [--minimap-up north|heading] [--fps-log] [--mute] [--lang tr|en|fr] [--fuel 0..1] [--cold] [--mcp | --no-mcp] [--mcp-port PORT] [--offline] [--imagery URL_TEMPLATE] [--google | --no-google] [--photoreal | --no-photoreal] [--photo-detail low|medium|high|ultra] [--no-pave] [--google-key KEY] [--hold SECONDS] [--boost-at SECONDS] [--stage-at SECONDS] [--engines GROUP] [--ship] [--damage rwing=4.3,laileron=0,rudder=0.5,prop=0.5,engine=0.4,oil=0.6,crack=1,nosegear=0,lsnap=3.4,rfold=3.2,tail=2.0])usage";
}

std::string_view usage_text() {
    // One line to paste from, then each option with what it does: the bare line alone left
    // people guessing what "--alto" or "--wet" change.
    static const std::string text = fmt::format("{}{}", usage_line(), R"help(

Start and place:
  --menu, --no-menu            open the start menu first, or fly at once
  --place "city or address"    start over a place found by name
  --lat D --lon D              start over this latitude and longitude (degrees)
  --alt M, --agl M             start height above the sea, or above the ground (metres)
  --heading DEG                the aircraft's heading at the start
  --speed KT                   the airspeed at the start (knots)
  --airport CODE               start at an airport (ICAO code, e.g. LTBA)
  --runway 28L                 the airport's runway to use
  --approach                   start on the runway's final approach instead of lined up
  --fuel 0..1                  the part of full fuel loaded
  --cold                       start with the engines off (cold and dark)
Time and weather:
  --time HOURS                 the local hour of day at the start (e.g. 14.5)
  --time-rate X                how fast the simulation's clock runs (1 = real time)
  --day 0..364                 the day of the year
  --clouds 0..1                how much of the sky the clouds cover
  --storms 0..1                how many thunderstorms there are
  --alto 0..1                  how much high (alto) cloud there is
  --wind KT,FROM_DEG           the wind's speed and the direction it blows from
  --haze 0.2..40               the haze (larger is thicker; 1 is a clear day)
  --rain 0..1, --wet 0..1      how hard it rains, and how wet the ground is
  --rain-at KM,BEARING         a rain shower at this distance and bearing
  --weather [clear|fair|hazy|overcast|windy|storm]
                               a named weather, or the weather window without a name
  --storm-at KM,BEARING[,RADIUS_KM][,shower|thunder|severe]
                               a storm cell at this distance and bearing
  --squall-at KM,BEARING[,LENGTH_KM]
                               a squall line at this distance and bearing
  --strike cg|ic,KM,BEARING@SECONDS
                               a lightning strike (to ground or in cloud) at a given time
Screen and graphics:
  --pause-menu flight|places|weather|game|settings|controls[@SECONDS]
                               open this page of the pause menu (after so many seconds)
  --max-zoom 8..19             the finest map zoom level the scenery loads
  --cockpit                    start in the cockpit view
  --fov DEG                    the camera's field of view
  --no-vsync, --no-taa         draw without waiting for the screen, or without smoothing edges
  --graphics low|medium|high|ultra
                               the graphics quality
  --render-scale 0.5..2        draw the 3D view at this part of the window's size
  --headless                   run without a window
  --minimap plan|satellite     the minimap's kind of map
  --minimap-up north|heading   whether the minimap turns with the aircraft
  --fps-log                    write the frame rate to the log
  --mute                       no sound
  --lang tr|en|fr              the language of the screens (Turkish, English or French)
Network and services:
  --mcp, --no-mcp              start or do not start the copilot's tool server
  --mcp-port PORT              the tool server's port
  --offline                    reach no network at all (only what is on disk)
  --imagery URL_TEMPLATE       the map imagery's address ({z}, {x} and {y} in it)
  --google, --no-google        use the photographic map service or not
  --photoreal, --no-photoreal
                               show the photorealistic 3D tiles or not
  --photo-detail low|medium|high|ultra
                               the photorealistic tiles' detail
  --no-pave                    no paving of the ground under towns
  --google-key KEY             the map service's key (or GOOGLE_MAPS_API_KEY)
Tests and displays:
  --hold SECONDS               hold the aircraft still for so many seconds
  --boost-at SECONDS           full boost (afterburner or rocket) from this time on
  --stage-at SECONDS           a rocket drops its first stage at this time
  --engines GROUP              the engine group a rocket flies with
  --ship                       start on a ship's deck
  --damage rwing=4.3,laileron=0,rudder=0.5,prop=0.5,engine=0.4,oil=0.6,crack=1,nosegear=0,lsnap=3.4,rfold=3.2,tail=2.0
                               start with these parts damaged
  -h, --help                   this text)help");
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
        auto number = [&]() -> std::optional<double> { return value ? num::parse_f64(*value) : std::nullopt; };
        auto text = [&]() -> std::optional<std::string> {
            return value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
        };
        auto as_f32 = [&]() -> std::optional<float> {
            auto v = number();
            return v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt;
        };
        auto triple = [&](std::optional<std::array<double, 3>>& field) {
            if (!value) return;
            auto nums = number_list(*value);
            if (nums.size() == 3) field = std::array<double, 3>{nums[0], nums[1], nums[2]};
        };
        std::size_t step = 2;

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
            // PITCH,ROLL,YAW,THROTTLE[,BANK_DEG]: anything else (or a NaN) gives no hold.
            c.held_controls.reset();
            if (value) {
                std::vector<double> nums;
                bool numbers = true;
                for (std::string_view piece : split(*value, ',')) {
                    auto v = num::parse_f64(piece);
                    numbers = numbers && v && !std::isnan(*v);
                    if (v) nums.push_back(*v);
                }
                if ((nums.size() == 4 || nums.size() == 5) && numbers) {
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
                if (nums.size() == 2) c.wind = std::pair{nums[0], nums[1]};
            }
        } else if (arg == "--rain-at") {
            if (value) {
                auto nums = number_list(*value);
                if (nums.size() >= 2) c.rain_at = std::pair{nums[0], nums[1]};
            }
        } else if (arg == "--cam") {
            triple(c.cam);
        } else if (arg == "--menu-view") {
            triple(c.menu_view);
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
            step = 1;
        } else if (arg == "--menu" || arg == "--no-menu") {
            c.menu = arg == "--menu";
            step = 1;
        } else if (arg == "--minimap") {
            c.minimap_plan = value == "plan" ? std::optional(true) : value == "satellite" ? std::optional(false)
                                                                                           : std::nullopt;
        } else if (arg == "--minimap-up") {
            c.minimap_heading_up = value == "heading" ? std::optional(true) : value == "north" ? std::optional(false)
                                                                                               : std::nullopt;
        } else if (arg == "--google" || arg == "--no-google") {
            c.google = arg == "--google";
            step = 1;
        } else if (arg == "--photoreal" || arg == "--no-photoreal") {
            c.photoreal = arg == "--photoreal";
            step = 1;
        } else if (arg == "--mcp" || arg == "--no-mcp") {
            c.mcp = arg == "--mcp";
            step = 1;
        } else if (arg == "--no-vsync") {
            c.vsync = false;
            step = 1;
        } else if (arg == "--no-taa") {
            c.taa = false;
            step = 1;
        } else if (arg == "--no-pave") {
            set_paving_enabled(false);
            c.no_pave = true;
            step = 1;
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
            step = 1;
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
                }
            }
        } else if (arg == "--storm-at") {
            if (value)
                if (auto r = storm_request(*value)) c.storm_requests.push_back(*r);
        } else if (arg == "--squall-at") {
            if (value) {
                auto nums = number_list(*value);
                if (nums.size() >= 2)
                    c.squall_requests.push_back({nums[0], nums[1], nums.size() > 2 ? nums[2] : 100.0});
            }
        } else if (arg == "--strike") {
            if (value)
                if (auto s = strike_request(*value)) c.strikes.push_back(*s);
        } else if (arg == "--shot") {
            auto pieces = value ? split(*value, '@') : std::vector<std::string_view>{};
            if (pieces.size() >= 2) {
                Shot s;
                s.path = std::string(pieces[0]);
                s.time_s = num::parse_f64(pieces[1]).value_or(5.0);
                if (pieces.size() > 2) {
                    auto view = number_list(pieces[2]);
                    if (view.size() == 3) {
                        s.has_view = true;
                        std::copy(view.begin(), view.end(), s.view);
                    }
                }
                c.shots.push_back(std::move(s));
            }
            set_if_absent(c.menu, false);
        } else if (arg == "--record") {
            auto pieces = value ? split(*value, '@') : std::vector<std::string_view>{};
            if (pieces.size() == 3)
                c.recording = RecordingRequest{std::string(pieces[0]), num::parse_f64(pieces[1]).value_or(0.0),
                                               num::parse_f64(pieces[2]).value_or(10.0)};
            set_if_absent(c.menu, false);
        } else {
            outcome.err += fmt::format("unknown argument {}\n", arg);
            step = 1;
        }
        for (const NotBuilt& row : not_built_options) {
            if (row.option != arg || (row.bare_only && step != 1)) continue;
            if (std::find(c.not_built.begin(), c.not_built.end(), arg) == c.not_built.end()) c.not_built.push_back(arg);
        }
        i += step;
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
