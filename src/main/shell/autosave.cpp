// The settings autosave: "settings.json" is written when a live value differs from what was
// last saved, at most once a second unless forced.
#include <system_error>

#include "core/files.h"
#include "core/log.h"
#include "main/app.h"

namespace vz::settings {

namespace {

// A field held by the command line reads as the saved value while it still has the value
// the command line gave it.
template <class T>
T held(const std::optional<T>& hold, const T& live, const T& saved) {
    return hold && *hold == live ? saved : live;
}

// Once the user changes a held field in the program, the hold ends for good.
template <class T>
void release(std::optional<T>& hold, const T& live) {
    if (hold && !(*hold == live)) hold.reset();
}

}  // namespace

Settings collect(const main::AppState& s) {
    const Settings& saved = s.last_saved;
    const auto& h = s.holds;
    Settings c;
    c.language = h.language && s.language == h.language ? saved.language : s.language;
    c.sound = s.sound_on;
    c.volume = s.volume;
    c.camera = held(h.camera, s.camera, saved.camera);
    c.cockpit_fov = held(h.cockpit_fov, s.cockpit_fov, saved.cockpit_fov);
    c.mouse_look_speed = s.mouse_look_speed;
    c.hud = held(h.hud, s.hud, saved.hud);
    c.taa = held(h.taa, s.graphics.taa, saved.taa);
    c.minimap = s.minimap.shown;
    c.landing_guidance = s.minimap.landing_guidance;
    c.minimap_plan = held(h.minimap_plan, s.minimap.plan, saved.minimap_plan);
    c.minimap_heading_up = held(h.minimap_heading_up, s.minimap.heading_up, saved.minimap_heading_up);
    c.minimap_zoom = s.minimap.zoom;
    c.minimap_size = s.minimap.width;
    c.minimap_height = s.minimap.height;
    c.live_traffic = s.live_traffic_enabled->load();
    c.services = saved.services;  // set in the file only, never in the program
    if (s.held_aside_live) {
        c.real_clock = s.held_aside_live->first;
        c.real_weather = s.held_aside_live->second;
    } else {
        c.real_weather = held(h.real_weather, s.weather.live_weather, saved.real_weather);
        c.real_clock = held(h.real_clock, s.weather.real_time, saved.real_clock);
    }
    return c;
}

namespace {

// A failed write keeps the change owed and is tried again on the next tick; it is logged once.
void note_failure(bool& pending, bool& warned, const char* target, const char* what,
                  const std::filesystem::path& path, const std::string& error) {
    pending = true;
    if (!warned) {
        log::get(target)->warn("saving {} to {}: {}", what, path.string(), error);
        warned = true;
    }
}

void save_settings_if_changed(main::AppState& s) {
    Settings current = collect(s);
    if (current == s.last_saved && !s.settings_save_pending) return;
    s.last_saved = current;
    auto path = settings_path();
    if (!path) return;
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (auto written = save_to(*path, current); !written) {
        note_failure(s.settings_save_pending, s.settings_save_warned, "verozeraz::settings", "settings", *path,
                     written.error());
        return;
    }
    s.settings_save_pending = false;
    s.settings_save_warned = false;
}

void save_bindings_if_changed(main::AppState& s) {
    std::string text = bind::to_json(s.bindings).dump();
    // The first comparison after the start only records the text.
    if (s.last_saved_bindings.empty()) {
        s.last_saved_bindings = std::move(text);
        return;
    }
    if (text == s.last_saved_bindings && !s.bindings_save_pending) return;
    s.last_saved_bindings = std::move(text);
    auto path = bind::bindings_path();
    if (!path) return;
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (auto written = files::write_replace_ext(*path, "json.tmp", bind::to_json(s.bindings).dump(2)); !written) {
        note_failure(s.bindings_save_pending, s.bindings_save_warned, "verozeraz::bind", "bindings", *path,
                     written.error());
        return;
    }
    s.bindings_save_pending = false;
    s.bindings_save_warned = false;
}

}  // namespace

void save_graphics(main::AppState& s) {
    if (auto written = save_graphics(s.graphics); !written) {
        note_failure(s.graphics_save_pending, s.graphics_save_warned, "verozeraz::settings", "graphics",
                     graphics_path().value_or("graphics.json"), written.error());
        return;
    }
    s.graphics_save_pending = false;
    s.graphics_save_warned = false;
}

void autosave(main::AppState& s, bool force) {
    if (!force && s.wall_clock - s.last_autosave < 1.0) return;
    s.last_autosave = s.wall_clock;

    auto& h = s.holds;
    if (h.language && s.language != h.language) h.language.reset();
    release(h.camera, s.camera);
    release(h.cockpit_fov, s.cockpit_fov);
    release(h.hud, s.hud);
    release(h.taa, s.graphics.taa);
    release(h.minimap_plan, s.minimap.plan);
    release(h.minimap_heading_up, s.minimap.heading_up);
    if (!s.held_aside_live) {
        release(h.real_weather, s.weather.live_weather);
        release(h.real_clock, s.weather.real_time);
    }

    save_settings_if_changed(s);
    save_bindings_if_changed(s);
    if (s.graphics_save_pending) save_graphics(s);
}

}  // namespace vz::settings
