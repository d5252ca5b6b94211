#include "settings.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <utility>
#include <cmath>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/num.h"
#include "main/shell/cmdline.h"
#include "core/paths.h"
#include "i18n.h"
#include "scenery/maptiles.h"
#include "scenery/sources.h"
#include "weather/livetraffic.h"
#include "weather/livewx_fetch.h"
#include "weather/storm_finder.h"

namespace vz::settings {

namespace {

using json = nlohmann::json;  // sorted keys: the files keep their keys in byte order

using json_read::get_bool;
using json_read::get_finite;
using json_read::get_string;
using json_read::member;
using json_read::parse_object;

// A 32-bit value as written: widened to f64, null when not finite.
json wide(float f) { return std::isfinite(f) ? json(static_cast<double>(f)) : json(nullptr); }
json wide(double d) { return std::isfinite(d) ? json(d) : json(nullptr); }

std::expected<void, std::string> write_file(const std::filesystem::path& path,
                                            const std::string& text) {
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    return files::write_replace_ext(path, "json.tmp", text);
}

// Trimmed, case-insensitive level word ("off" .. "ultra"), as the command line reads it.
std::optional<GraphicsLevel> level_word(std::string_view text) { return main::parse_level_or_off(text); }

// The level names exactly as the file writes them.
std::optional<GraphicsLevel> level_exact(const json& obj, const char* key) {
    auto s = get_string(obj, key);
    if (!s) return std::nullopt;
    for (auto l : {GraphicsLevel::Off, GraphicsLevel::Low, GraphicsLevel::Medium,
                   GraphicsLevel::High, GraphicsLevel::Ultra})
        if (*s == level_name(l)) return l;
    return std::nullopt;
}

struct PresetRow {
    float scale;
    GraphicsLevel shadows;
    GraphicsLevel rest;  // clouds, terrain, scenery, city, trees
    GraphicsLevel cars;
    bool ao;
};

PresetRow preset_row(GraphicsLevel p) {
    switch (p) {
        case GraphicsLevel::Off:
        case GraphicsLevel::Low:
            return {0.6f, GraphicsLevel::Off, GraphicsLevel::Low, GraphicsLevel::Low, false};
        case GraphicsLevel::Medium:
            return {0.75f, GraphicsLevel::Low, GraphicsLevel::Medium, GraphicsLevel::Medium, false};
        case GraphicsLevel::High:
            return {1.0f, GraphicsLevel::High, GraphicsLevel::High, GraphicsLevel::High, true};
        case GraphicsLevel::Ultra:
            return {1.5f, GraphicsLevel::Ultra, GraphicsLevel::Ultra, GraphicsLevel::High, true};
    }
    return {1.0f, GraphicsLevel::High, GraphicsLevel::High, GraphicsLevel::High, true};
}

bool matches(const GraphicsSettings& g, const PresetRow& r) {
    return g.scale == r.scale && g.shadows == r.shadows && g.clouds == r.rest &&
           g.terrain == r.rest && g.scenery == r.rest && g.city == r.rest && g.trees == r.rest &&
           g.cars == r.cars && g.ao == r.ao;
}

// The service keys of "settings.json" and their fields.
struct ServiceKey {
    const char* key;
    std::string ServiceSettings::*field;
};
constexpr ServiceKey service_keys[] = {
    {"live_weather_host", &ServiceSettings::live_weather_host}, {"forecast_host", &ServiceSettings::forecast_host},
    {"radar_api_host", &ServiceSettings::radar_api_host},       {"radar_tile_host", &ServiceSettings::radar_tile_host},
    {"traffic_host", &ServiceSettings::traffic_host},           {"imagery_host", &ServiceSettings::imagery_host},
    {"map_tiles_host", &ServiceSettings::map_tiles_host},
    {"vector_tiles_url", &ServiceSettings::vector_tiles_url},   {"elevation_host", &ServiceSettings::elevation_host},
    {"geocoder_host", &ServiceSettings::geocoder_host},         {"texture_host", &ServiceSettings::texture_host},
    {"maps_key_help_url", &ServiceSettings::maps_key_help_url}, {"maps_console_url", &ServiceSettings::maps_console_url},
    {"hub_sign_in_url", &ServiceSettings::hub_sign_in_url},     {"hub_token_url", &ServiceSettings::hub_token_url},
    {"hub_store_url", &ServiceSettings::hub_store_url},
    {"fgaddon_mirror_host", &ServiceSettings::fgaddon_mirror_host},
    {"fgaddon_repository_host", &ServiceSettings::fgaddon_repository_host},
};
// Plain identifiers of the hub (letters, digits, "-", "_"), so that none can change the
// addresses they are put into.
constexpr ServiceKey hub_ids[] = {
    {"hub_api_key", &ServiceSettings::hub_api_key},
    {"hub_project", &ServiceSettings::hub_project},
};

// An address as the file gives it: http or https, then a host (and port and path) of plain
// characters only, so that no user name, query or stray byte rides along; trailing "/" dropped.
std::optional<std::string> service_address(const json& obj, const char* key) {
    auto v = get_string(obj, key);
    if (!v) return std::nullopt;
    std::string_view s = num::trim_ascii(*v);
    while (s.ends_with('/')) s.remove_suffix(1);
    std::string lower = num::lower_ascii(s.substr(0, 8));
    std::size_t rest = lower.starts_with("https://") ? 8 : lower.starts_with("http://") ? 7 : 0;
    if (rest == 0 || s.size() == rest || s[rest] == '/' || s[rest] == ':') return std::nullopt;
    for (char c : s.substr(rest)) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                     c == '-' || c == '_' || c == '~' || c == ':' || c == '/' || c == '%';
        if (!plain) return std::nullopt;
    }
    return std::string(s);
}

std::uint16_t read_fps_cap(const json& obj) {
    const json* v = member(obj, "fps_cap");
    if (v == nullptr || !v->is_number_unsigned()) return 0;
    auto low = static_cast<std::uint16_t>(v->get<std::uint64_t>() & 0xFFFFu);
    switch (low) {
        case 0: case 30: case 60: case 90: case 120: case 144: case 165: case 240: return low;
        default: return 0;
    }
}

}  // namespace

// --- Settings ---

ServiceSettings default_services() {
    ServiceSettings d;
    livewx::Services weather;
    d.live_weather_host = weather.metar_host;
    d.forecast_host = weather.forecast_host;
    d.radar_api_host = radar::default_radar_api_host;
    d.radar_tile_host = radar::default_radar_tile_host;
    d.traffic_host = live::default_traffic_host;
    d.imagery_host = main::default_imagery_host;
    d.map_tiles_host = std::string(maptiles::default_base_url);
    d.vector_tiles_url = sources::default_tilejson_url;
    d.elevation_host = sources::default_elevation_base_url;
    d.geocoder_host = sources::default_geocoder_base_url;
    d.texture_host = "https://api.polyhaven.com";
    d.maps_key_help_url = "https://developers.google.com/maps/documentation/tile/get-api-key";
    d.maps_console_url = "https://console.cloud.google.com/apis/credentials";
    d.hub_account_domain = "club.varsek.example";
    d.fgaddon_mirror_host = "https://mirrors.ibiblio.org";
    d.fgaddon_mirror_domain = "ibiblio.org";
    d.fgaddon_repository_host = "https://sourceforge.net";
    return d;
}

std::optional<std::filesystem::path> settings_path() {
    auto dir = paths::roaming_app();
    if (!dir) return std::nullopt;
    return *dir / "settings.json";
}

Settings parse(std::string_view text) {
    json j = parse_object(text);
    Settings s;
    if (auto b = get_bool(j, "sound")) s.sound = *b;
    if (auto b = get_bool(j, "hud")) s.hud = *b;
    if (auto b = get_bool(j, "taa")) s.taa = *b;
    if (auto b = get_bool(j, "minimap")) s.minimap = *b;
    if (auto b = get_bool(j, "landing_guidance")) s.landing_guidance = *b;
    if (auto b = get_bool(j, "minimap_plan")) s.minimap_plan = *b;
    if (auto b = get_bool(j, "minimap_heading_up")) s.minimap_heading_up = *b;
    if (auto b = get_bool(j, "live_traffic")) s.live_traffic = *b;
    if (auto b = get_bool(j, "real_weather")) s.real_weather = *b;
    if (auto b = get_bool(j, "real_clock")) s.real_clock = *b;

    if (auto l = get_string(j, "language")) s.language = i18n::parse_language(*l);
    if (auto c = get_string(j, "camera")) s.camera = *c == "cockpit" ? 1 : 0;

    double mouse = get_finite(j, "mouse_look_speed").value_or(1.0);
    double volume = get_finite(j, "volume").value_or(1.0);
    double fov = get_finite(j, "cockpit_fov").value_or(58.0);
    double size = get_finite(j, "minimap_size").value_or(280.0);
    // The height follows the width (as read, before clamping) when the file has none.
    double height = get_finite(j, "minimap_height").value_or(size);
    double zoom = get_finite(j, "minimap_zoom").value_or(12.0);

    s.mouse_look_speed = std::clamp(mouse, 0.25, 3.0);
    s.volume = static_cast<float>(std::clamp(volume, 0.0, 1.0));
    s.cockpit_fov = static_cast<float>(std::clamp(fov, 35.0, 85.0));
    s.minimap_size = static_cast<float>(std::clamp(size, 240.0, 640.0));
    s.minimap_height = static_cast<float>(std::clamp(height, 240.0, 640.0));
    s.minimap_zoom = static_cast<std::uint8_t>(std::trunc(std::clamp(zoom, 3.0, 17.0)));
    for (const ServiceKey& k : service_keys)
        if (auto address = service_address(j, k.key)) s.services.*k.field = std::move(*address);
    for (const ServiceKey& k : hub_ids)
        if (auto id = get_string(j, k.key); id && id->size() <= 200 &&
                                            std::all_of(id->begin(), id->end(), [](char c) {
                                                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                                       (c >= '0' && c <= '9') || c == '-' || c == '_';
                                            }))
            s.services.*k.field = *id;
    // Host names only: the first goes after the "@" of the address the pupil signs in with, the
    // second is looked for in the repository's mirror addresses.
    for (auto [key, field] : {std::pair{"hub_account_domain", &ServiceSettings::hub_account_domain},
                              std::pair{"fgaddon_mirror_domain", &ServiceSettings::fgaddon_mirror_domain}})
        if (auto d = get_string(j, key);
            d && !d->empty() && d->size() <= 200 && std::all_of(d->begin(), d->end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
            }))
            s.services.*field = *d;
    return s;
}

namespace {
// The files that could be neither read nor kept aside, told once each: the start reads the
// settings more than once.
std::mutex g_unkept_mutex;
std::set<std::filesystem::path> g_unkept;
}  // namespace

Settings load() {
    auto path = settings_path();
    if (!path) return {};
    auto text = files::read_all(*path);
    if (!text) return {};
    auto j = json_read::parse(*text);
    if (!j || !j->is_object()) {
        // A file cut short or garbled is the user's all the same: it is kept aside, never
        // written over by the defaults that the first change would save.
        auto log = log::get("verozeraz::settings");
        if (auto aside = files::set_aside(*path)) {
            log->warn("{} could not be read; it is kept as {} and the settings start from their defaults",
                      path->filename().string(), aside->filename().string());
            files::tell_kept_aside({path->filename().string(), aside->filename().string()});
        } else {
            std::lock_guard l(g_unkept_mutex);
            if (g_unkept.insert(*path).second)
                log->warn("{} could not be read nor kept aside; the settings start from their defaults",
                          path->string());
        }
        return {};
    }
    return parse(*text);
}

std::string to_text(const Settings& s) {
    json j = json::object();
    j["camera"] = s.camera == 1 ? "cockpit" : "chase";
    j["cockpit_fov"] = wide(s.cockpit_fov);
    j["hud"] = s.hud;
    j["landing_guidance"] = s.landing_guidance;
    j["language"] = s.language ? json(std::string(language_code(*s.language))) : json(nullptr);
    j["live_traffic"] = s.live_traffic;
    j["minimap"] = s.minimap;
    j["minimap_heading_up"] = s.minimap_heading_up;
    j["minimap_height"] = wide(s.minimap_height);
    j["minimap_plan"] = s.minimap_plan;
    j["minimap_size"] = wide(s.minimap_size);
    j["minimap_zoom"] = static_cast<unsigned>(s.minimap_zoom);
    j["mouse_look_speed"] = wide(s.mouse_look_speed);
    j["real_clock"] = s.real_clock;
    j["real_weather"] = s.real_weather;
    j["sound"] = s.sound;
    j["taa"] = s.taa;
    j["volume"] = wide(s.volume);
    static const ServiceSettings defaults = default_services();
    for (const ServiceKey& k : service_keys)
        if (s.services.*k.field != defaults.*k.field) j[k.key] = s.services.*k.field;
    for (const ServiceKey& k : hub_ids)
        if (s.services.*k.field != defaults.*k.field) j[k.key] = s.services.*k.field;
    if (s.services.hub_account_domain != defaults.hub_account_domain) j["hub_account_domain"] = s.services.hub_account_domain;
    if (s.services.fgaddon_mirror_domain != defaults.fgaddon_mirror_domain)
        j["fgaddon_mirror_domain"] = s.services.fgaddon_mirror_domain;
    return j.dump(2);
}

std::expected<void, std::string> save_to(const std::filesystem::path& path, const Settings& s) {
    return write_file(path, to_text(s));
}

// --- Graphics ---

std::string_view level_name(GraphicsLevel l) {
    switch (l) {
        case GraphicsLevel::Off: return "Off";
        case GraphicsLevel::Low: return "Low";
        case GraphicsLevel::Medium: return "Medium";
        case GraphicsLevel::High: return "High";
        case GraphicsLevel::Ultra: return "Ultra";
    }
    return "High";
}

void apply_preset(GraphicsSettings& g, GraphicsLevel preset) {
    PresetRow r = preset_row(preset);
    g.scale = r.scale;
    g.shadows = r.shadows;
    g.clouds = g.terrain = g.scenery = g.city = g.trees = r.rest;
    g.cars = r.cars;
    g.ao = r.ao;
}

std::optional<GraphicsLevel> graphics_preset_of(const GraphicsSettings& g) {
    for (auto p : {GraphicsLevel::Low, GraphicsLevel::Medium, GraphicsLevel::High,
                   GraphicsLevel::Ultra})
        if (matches(g, preset_row(p))) return p;
    return std::nullopt;
}

std::optional<std::filesystem::path> graphics_path() {
    auto dir = paths::roaming_app();
    if (!dir) return std::nullopt;
    return *dir / "graphics.json";
}

bool graphics_file_exists() {
    auto path = graphics_path();
    if (!path) return false;
    std::error_code ec;
    auto st = std::filesystem::status(*path, ec);
    return !ec && std::filesystem::exists(st);
}

GraphicsSettings parse_graphics(std::string_view text) {
    json j = parse_object(text);
    GraphicsSettings g;
    g.fps_cap = read_fps_cap(j);
    g.taa = get_bool(j, "taa").value_or(true);
    g.vsync = get_bool(j, "vsync").value_or(true);

    if (auto p = get_string(j, "preset")) {
        if (auto level = level_word(*p)) {
            // A named preset decides everything it covers; the file's own values are ignored.
            apply_preset(g, *level);
            return g;
        }
    }

    if (auto v = get_finite(j, "scale")) g.scale = std::clamp(static_cast<float>(*v), 0.5f, 2.0f);
    g.shadows = level_exact(j, "shadows").value_or(GraphicsLevel::High);
    auto at_least_low = [&](const char* key) {
        auto l = level_exact(j, key);
        return l && *l != GraphicsLevel::Off ? *l : GraphicsLevel::High;
    };
    g.clouds = at_least_low("clouds");
    g.terrain = at_least_low("terrain");
    g.scenery = at_least_low("scenery");
    g.city = at_least_low("city");
    g.trees = at_least_low("trees");
    g.cars = std::min(level_exact(j, "cars").value_or(GraphicsLevel::High), GraphicsLevel::High);
    g.ao = get_bool(j, "ao").value_or(true);
    return g;
}

GraphicsSettings load_graphics() {
    auto path = graphics_path();
    if (!path) return {};
    auto text = files::read_all(*path);
    if (!text) return {};
    return parse_graphics(*text);
}

std::string graphics_to_text(const GraphicsSettings& g) {
    auto preset = graphics_preset_of(g);
    auto name = [](GraphicsLevel l) { return std::string(level_name(l)); };
    json j = json::object();
    j["ao"] = g.ao;
    j["cars"] = name(g.cars);
    j["city"] = name(g.city);
    j["clouds"] = name(g.clouds);
    j["fps_cap"] = static_cast<unsigned>(g.fps_cap);
    j["preset"] = preset ? name(*preset) : std::string("custom");
    j["scale"] = wide(g.scale);
    j["scenery"] = name(g.scenery);
    j["shadows"] = name(g.shadows);
    j["taa"] = g.taa;
    j["terrain"] = name(g.terrain);
    j["trees"] = name(g.trees);
    j["vsync"] = g.vsync;
    return j.dump(2);
}

std::expected<void, std::string> save_graphics(const GraphicsSettings& g) {
    auto path = graphics_path();
    if (!path) return {};
    return write_file(*path, graphics_to_text(g));
}

}  // namespace vz::settings
