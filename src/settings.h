#pragma once
// The user's settings ("settings.json") and graphics settings ("graphics.json"), both in the
// roaming folder's "verozeraz". Read leniently key by key; written whole through a temporary
// file, pretty-printed with two-space indentation, keys in byte order, no trailing newline.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/lang.h"

namespace vz::settings {

// The addresses of the outside services: scheme and host, with a path where the service needs
// one (a mirror may add a path prefix), no trailing "/". A school behind a mirror points them
// elsewhere in "settings.json"; a key the file does not hold keeps the default and stays out of
// the file when it is written. Keys: the field names.
struct ServiceSettings {
    std::string live_weather_host;  // aviation weather reports (METAR)
    std::string forecast_host;      // weather forecast, when no METAR is near
    std::string radar_api_host;     // rain radar: the index document
    std::string radar_tile_host;    // rain radar: the only host its tiles are fetched from
    std::string traffic_host;       // live air traffic (ADS-B)
    std::string imagery_host;       // XYZ satellite imagery
    std::string map_tiles_host;     // the map key's tile service: its sessions, 2D and 3D tiles
    std::string vector_tiles_url;   // the vector tile service's TileJSON document
    std::string elevation_host;     // terrarium elevation tiles
    std::string geocoder_host;      // place search and reverse geocoding
    std::string texture_host;       // the ground-texture library
    std::string maps_key_help_url;  // the map key's help pages that the imagery page opens
    std::string maps_console_url;
    // The club's hub: its sign-in, token and document-store addresses, its web API key and
    // its project. Empty until the school sets them: there is then no hub.
    std::string hub_sign_in_url, hub_token_url, hub_store_url;
    std::string hub_api_key, hub_project;
    // The domain of the club's accounts, after a user name typed without one.
    std::string hub_account_domain;
    // The aircraft repository: its download mirror (and the domain its mirrors share), and the
    // host of its browsable source tree.
    std::string fgaddon_mirror_host, fgaddon_mirror_domain, fgaddon_repository_host;

    bool operator==(const ServiceSettings&) const = default;
};
ServiceSettings default_services();

struct Settings {
    double mouse_look_speed = 1.0;
    float volume = 1.0f;
    float cockpit_fov = 58.0f;
    float minimap_size = 280.0f;
    float minimap_height = 280.0f;
    std::uint8_t camera = 0;  // 1 cockpit, 0 chase
    std::uint8_t minimap_zoom = 12;
    std::optional<Language> language;  // none: not chosen
    bool sound = true;
    bool hud = true;
    bool taa = true;
    bool minimap = true;
    bool landing_guidance = true;
    bool minimap_plan = false;
    bool minimap_heading_up = false;
    bool live_traffic = true;
    bool real_weather = true;
    bool real_clock = true;
    ServiceSettings services = default_services();

    bool operator==(const Settings&) const = default;
};

std::optional<std::filesystem::path> settings_path();
// Never fails: whatever cannot be read takes its default. A file that is there but is no JSON
// object is renamed to "settings.json.bad-YYYYMMDD-HHMMSS" (logged once) before the defaults
// are taken, so that no later save writes over it; the message line tells it once
// (files::take_kept_aside). A file that cannot be kept aside is warned about once a run.
Settings load();
// Reads a settings text (the file's contents), with the same rules as load().
Settings parse(std::string_view text);
// The file's text for a record: the 18 keys and the service addresses that differ from their
// defaults, sorted, two-space indent, no trailing newline.
std::string to_text(const Settings& s);
// Writes the record to the path through "settings.json.tmp" (parent folders created).
std::expected<void, std::string> save_to(const std::filesystem::path& path, const Settings& s);

// --- Graphics ---

enum class GraphicsLevel : std::uint8_t { Off = 0, Low = 1, Medium = 2, High = 3, Ultra = 4 };
std::string_view level_name(GraphicsLevel l);

struct GraphicsSettings {
    float scale = 1.0f;
    std::uint16_t fps_cap = 0;
    GraphicsLevel shadows = GraphicsLevel::High;
    GraphicsLevel clouds = GraphicsLevel::High;
    GraphicsLevel terrain = GraphicsLevel::High;
    GraphicsLevel scenery = GraphicsLevel::High;
    GraphicsLevel city = GraphicsLevel::High;
    GraphicsLevel trees = GraphicsLevel::High;
    GraphicsLevel cars = GraphicsLevel::High;
    bool ao = true;
    bool taa = true;
    bool vsync = true;

    bool operator==(const GraphicsSettings&) const = default;
};

// A preset's row applied to a record: scale, the seven levels and ao; fps_cap, taa, vsync kept.
// Off counts as Low.
void apply_preset(GraphicsSettings& g, GraphicsLevel preset);
// The preset a record matches exactly, or none (custom).
std::optional<GraphicsLevel> graphics_preset_of(const GraphicsSettings& g);

std::optional<std::filesystem::path> graphics_path();
bool graphics_file_exists();
GraphicsSettings load_graphics();
GraphicsSettings parse_graphics(std::string_view text);
std::string graphics_to_text(const GraphicsSettings& g);
// The previous file stays when the write fails; the caller retries and reports.
std::expected<void, std::string> save_graphics(const GraphicsSettings& g);

}  // namespace vz::settings
