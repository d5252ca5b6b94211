// The application start: the running state built on the window's first resume.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include <SDL.h>
#include <imgui.h>

#include "airports/lookup.h"
#include "airports/start.h"
#include "core/heap.h"
#include "core/log.h"
#include "core/step_times.h"
#include "mcp/rpc.h"
#include "core/paths.h"
#include "net/http.h"
#include "core/num.h"
#include "gui/gui.h"
#include "main/scene/object_models.h"
#include "hangar/jobs.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/screens/globe.h"
#include "main/screens/hangar_ui.h"
#include "core/geo.h"
#include "i18n.h"
#include "aircraft/aircraft.h"
#include "main/screens/panel_window.h"
#include "main/frame/sound_frame.h"
#include "main/frame/weather_frame.h"
#include "main/frame/world_frame.h"
#include "main/frame/crash_frame.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/particle_frame.h"
#include "destruct/destruct.h"
#include "render/render.h"
#include "startup_files.h"
#include "weather/clock_text.h"

namespace vz::main {

// The type the start flies: the command line's, else the light single (flight.cpp).
const aircraft::Spec& start_type(const StartConfig& config);

AppState::AppState() : crash_record(std::make_unique<CrashState>()), effects(std::make_unique<EffectsState>()) {}
AppState::~AppState() {
    panel.reset();
    menu.thumbnails.clear();  // GL textures, before the renderer's context goes
    if (world) world->photoreal.reset();  // the photoreal meshes' buffers and photographs too
    if (gui != nullptr) {
        ImGui::DestroyContext(gui);
        gui = nullptr;
    }
    renderer.reset();
}

namespace {

// A direct start at an airport begins over it: the frame step places the aircraft on the runway
// once the airport is prepared, and until then the first frames, the scenery they ask for and
// the weather set around the aircraft are the airport's, not the default start point's.
std::optional<StartConfig> airport_start_point(const StartConfig& config) {
    if (!config.airport || config.menu == true) return std::nullopt;
    const auto& db = airports::db();
    const auto index = airports::find_by_code(db, *config.airport);
    if (!index) return std::nullopt;
    StartConfig placed = config;
    placed.lat = db.airports[*index].lat;
    placed.lon = db.airports[*index].lon;
    return placed;
}

// The multisample count: QUORL_MSAA when it holds an unsigned number, else 2 for the Low
// preset and 4 otherwise.
std::uint32_t multisample_count(const settings::GraphicsSettings& g) {
    if (const char* v = std::getenv("QUORL_MSAA")) {
        if (auto n = num::parse_u64(v); n && *n <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(*n);
    }
    return settings::graphics_preset_of(g) == settings::GraphicsLevel::Low ? 2u : 4u;
}

// Whether the window's adapter is an integrated or software one, read from a GL context of its
// own that is dropped before the renderer makes its context; none when no context can be made.
std::optional<bool> probe_integrated_gpu(SDL_Window* window) {
    SDL_GLContext ctx = SDL_GL_CreateContext(window);
    if (ctx == nullptr) return std::nullopt;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int gl_renderer = 0x1F01;
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get != nullptr ? get(gl_renderer) : nullptr;
    std::optional<bool> integrated;
    if (name != nullptr) integrated = render::is_integrated_adapter(reinterpret_cast<const char*>(name));
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(ctx);
    return integrated;
}

double wrap_hours(double h) {
    h = std::fmod(h, 24.0);
    return h < 0 ? h + 24.0 : h;
}

double days_since_epoch_mod_year() {
    using namespace std::chrono;
    double secs = duration<double>(system_clock::now().time_since_epoch()).count();
    return std::fmod(secs / 86400.0, 365.25);
}

// The menu starts where the command line (or the home place) puts the flight, looking at it,
// with the type the command line chose.
void start_menu(AppState& s, const StartConfig& c) {
    MenuState& m = s.menu;
    m.start_point = LatLonDeg{c.lat, c.lon};
    m.globe_lat = c.lat;
    m.globe_lon = c.lon;
    // --menu-view: a still globe over that point from that distance.
    if (c.menu_view) {
        m.globe_lat = std::clamp((*c.menu_view)[0], -90.0, 90.0);
        m.globe_lon = (*c.menu_view)[1];
        m.globe_distance = m.target_distance = std::clamp((*c.menu_view)[2], 900.0, 26'000'000.0);
        m.spin_rate = 0;
    }
    // The menu keeps the mean solar hour of its start point (it shows the zone's clock).
    m.time_of_day = wrap_hours(start_utc_hours(c) + c.lon / 15.0);
    m.settings_open = c.settings_page;
    m.air_start_height = c.agl && *c.agl > 0.5 ? *c.agl : 450.0;
    m.air_start_heading = c.heading * geo::deg;
    // --fuel's share of a full load, as a direct start takes it: from none to full.
    if (c.fuel) m.fuel_fraction = std::clamp(*c.fuel, 0.0, 1.0);
    m.cold_start = c.cold;
    auto specs = aircraft::all_specs();
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (specs[i] == s.flight.spec) m.aircraft_index = i;
    // --hangar opens the hangar over the menu (and its catalogue job, for the second tab).
    if (c.hangar) hangar_ui::open_at_start(s, *c.hangar);
    if (s.start_place_name.empty())
        s.start_place_name = c.lat == home_lat && c.lon == home_lon ? i18n::tr_string("Orbelik, Karvelin")
                                                                     : near_city_name(c.lat, c.lon);
}

}  // namespace

double start_utc_hours(const StartConfig& c) {
    return wrap_hours(c.time_of_day - weather::zone_offset_hours(c.lat, c.lon));
}

StartGraphics start_graphics(const StartConfig& config, const settings::Settings& saved, settings::GraphicsSettings g,
                            bool file_existed, const std::function<std::optional<bool>()>& probe_integrated) {
    if (config.graphics) {
        settings::apply_preset(g, *config.graphics);
    } else if (!file_existed && probe_integrated().value_or(false)) {
        // First run: an integrated or software adapter starts on Low, before the sample count
        // is chosen from the preset.
        settings::apply_preset(g, settings::GraphicsLevel::Low);
    }
    g.vsync = g.vsync && config.vsync && !config.headless;
    g.taa = config.taa && saved.taa && g.taa;
    return {g, multisample_count(g)};
}

void apply_start_values(AppState& s, const StartConfig& config, const settings::Settings& saved) {
    s.config = config;
    s.last_saved = saved;
    s.last_saved_bindings.clear();
    // Each option that sets a saved preference is held: the autosave keeps the file's value
    // for it until the user changes it in the program.
    auto& h = s.holds;

    s.language = config.lang ? config.lang : saved.language;
    if (config.lang) h.language = config.lang;

    s.camera = config.cockpit ? 1 : saved.camera;
    if (config.cockpit) h.camera = 1;
    s.chase_pitch = default_view_pitch(s);

    s.cockpit_fov = std::clamp(config.fov ? *config.fov : saved.cockpit_fov, 30.0f, 90.0f);
    if (config.fov) h.cockpit_fov = s.cockpit_fov;

    s.mouse_look_speed = saved.mouse_look_speed;
    s.hud = config.no_hud ? false : saved.hud;
    if (config.no_hud) h.hud = false;
    s.sound_on = saved.sound;
    s.volume = saved.volume;

    s.minimap.shown = saved.minimap;
    s.minimap.landing_guidance = saved.landing_guidance;
    s.minimap.plan = config.minimap_plan.value_or(saved.minimap_plan);
    s.minimap.heading_up = config.minimap_heading_up.value_or(saved.minimap_heading_up);
    h.minimap_plan = config.minimap_plan;
    h.minimap_heading_up = config.minimap_heading_up;
    s.minimap.zoom = saved.minimap_zoom;
    s.minimap.width = saved.minimap_size;
    s.minimap.height = saved.minimap_height;
    s.live_traffic_enabled->store(saved.live_traffic);
    const settings::ServiceSettings& svc = saved.services;
    s.live_services = {svc.live_weather_host, svc.forecast_host};
    s.radar_services = {svc.radar_api_host, svc.radar_tile_host};
    s.traffic_service = {svc.traffic_host};

    // Live weather follows the settings unless the command line sets the weather itself, and
    // --live-weather asks for it whatever the settings say; the real clock follows them unless
    // the command line sets the time.
    bool weather_options = config.rain || config.alto || config.wind || config.haze ||
                           !config.squall_requests.empty() || config.clouds_given || config.storms;
    const bool live_by_settings = !weather_options && saved.real_weather;
    s.weather.live_weather = live_by_settings || config.live_weather;
    if (!live_by_settings && (weather_options || config.live_weather)) h.real_weather = s.weather.live_weather;
    bool time_options = config.day || config.time_rate || config.time_given;
    s.weather.real_time = time_options ? false : saved.real_clock;
    if (time_options) h.real_clock = false;

    // Time of day: --time is the hour the clocks show at the start place, which every screen
    // shows; the sun's clock is UTC.
    s.time_of_day = start_utc_hours(config);
    s.day_of_year = config.day ? *config.day : days_since_epoch_mod_year();
    if (config.time_rate) s.weather.clock_speed = std::clamp(*config.time_rate, 0.0, 3600.0);

    s.hold_time = config.hold;
    s.boost_at = config.boost_at;
    s.dive_at = config.crash_at;
    s.held_controls = config.held_controls;
    s.stage_at = config.stage_at;
    s.engine_group_hook = config.engines;
    s.stats.enabled = config.fps_log;
    s.stats.window_start = Clock::now();
    s.last_frame_instant = Clock::now();

    if (config.cam) {
        s.chase_yaw = (*config.cam)[0] * 0.017453292519943295;
        s.chase_pitch = (*config.cam)[1];
        s.chase_distance = (*config.cam)[2];
    }

    // Direct start only when the command line chose one; otherwise the start menu.
    s.flying = config.menu.has_value() && !*config.menu;
}

namespace {
// 28. Tool server.
void start_tool_server(AppState& s) {
    const StartConfig& config = s.config;
    if (!config.mcp) return;
    static const Uint32 wake = SDL_RegisterEvents(1);
    mcp::rpc::Options options;
    // It listens from here on and answers at once; tool calls are served once the first frame
    // is on the screen (`finish_start`), and told until then that the simulator is starting.
    // Without a renderer there is no first frame to wait for.
    options.serving = !s.renderer;
    // A call wakes the event loop, so it is answered even while the window waits.
    if (wake != static_cast<Uint32>(-1))
        options.on_call = [] {
            SDL_Event e{};
            e.type = wake;
            SDL_PushEvent(&e);
        };
    if (auto started = mcp::rpc::start(config.mcp_port, std::move(options))) {
        s.tool_server = copilot::ServerLink(std::move(*started));
        log::get("verozeraz")->info("AI copilot service listening on 127.0.0.1:{}", config.mcp_port);
    } else
        log::get("verozeraz")->warn("AI copilot service on 127.0.0.1:{}: {}", config.mcp_port, started.error());
}

// A close asked for (the window's, or a signal) while the start runs, which reads no events.
bool close_asked() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    SDL_PumpEvents();
    SDL_Event e;
    return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}
}  // namespace

std::expected<std::unique_ptr<AppState>, std::string> start_app(SDL_Window* window, const StartConfig& config) {
    auto log = log::get("verozeraz");
    auto s = std::make_unique<AppState>();
    log::StepTimes steps("verozeraz", "start: ");
    // A close is acted on between two steps of the start (on a software renderer the start takes
    // seconds), and nothing is saved: nothing has changed yet.
    auto closed = [&] {
        log->info("closed during the start");
        let_go_for_close(*s);
        return std::unexpected(std::string(closed_during_start));
    };
    s->window = window;

    // The hangar's records are the process's: a start in a process that ran one before (the
    // tests') begins with none, and the earlier start's jobs leave nothing in them.
    hangar::reset_records();
    // The model of the type the start flies is built on a thread of its own while the renderer,
    // the world and the rest start; step 12 takes it over (the same model as one built there).
    start_background_build(*s, start_type(config));

    // 1. Settings.
    settings::Settings saved = settings::load();

    // 2. Graphics settings, with the command line's preset and the first-run rule.
    bool graphics_existed = settings::graphics_file_exists();
    auto [g, samples] = start_graphics(config, saved, settings::load_graphics(), graphics_existed, [&] {
        return window != nullptr ? probe_integrated_gpu(window) : std::nullopt;
    });
    if (!config.taa) s->holds.taa = false;  // --no-taa is for this run only
    steps.lap("settings");
    if (close_asked()) return closed();

    // 5. Render scale: the command line's; on a first run an integrated adapter's below.
    if (config.render_scale) g.scale = *config.render_scale;
    // Without a window (the tests' frame runner) nothing is drawn: no renderer, and the GUI
    // builds its draw lists for a screen of the configured size.
    if (window != nullptr) {
        // 4. Renderer: the only step whose failure ends the start. Its programs are built for
        // the shadows of the settings.
        render::build_sun_shadows(nullptr, g.shadows != settings::GraphicsLevel::Off);
        auto renderer = render::setup(window, samples, false, g.vsync, close_asked);
        if (!renderer) {
            if (close_asked()) return closed();
            return std::unexpected(renderer.error());
        }
        s->renderer = std::move(*renderer);
        steps.lap("renderer");
        if (close_asked()) return closed();

        if (!config.render_scale && s->renderer->integrated_gpu && !graphics_existed &&
            settings::graphics_preset_of(g) != settings::GraphicsLevel::Low)
            g.scale = 0.75f;
        s->renderer->render_scale = g.scale;
        render::resize(*s->renderer);
        steps.lap("render scale");
        if (close_asked()) return closed();

        // 13. The object models every instanced object names by index.
        auto t0 = std::chrono::steady_clock::now();
        auto packed = render::pack_models(build_object_models(), vehicle_models);
        render::upload_object_models(*s->renderer, packed);
        log->info("object models: {} models, {} vertices, built in {:.1f} ms",
                  render::object_model_table(*s->renderer).size(), packed.vertices.size(),
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    (void)destruction(*s);  // the fracture patterns and the generator, before the first frame
    s->graphics = g;
    s->graphics_applied.reset();

    // 16. GUI.
    float ppp = config.pixels_per_point;
    if (window != nullptr) {
        int w = 0, dw = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GL_GetDrawableSize(window, &dw, &h);
        if (w > 0 && dw > 0) ppp = static_cast<float>(dw) / static_cast<float>(w);
    }
    s->gui = gui::create_context(ppp);
    if (s->renderer)
        if (auto painted = render::attach_gui(*s->renderer); !painted)
            log->warn("the interface cannot be drawn: {}", painted.error());
    steps.lap("object models, GUI");
    if (close_asked()) return closed();

    // 6, 7. The download cache root and the HTTP client of the live data.
    s->http = net::new_client(paths::local_app().value_or("."), config.offline);

    // Everything the start takes from the settings and the command line.
    apply_start_values(*s, config, saved);
    // The ground materials' photo scans download while the rest starts.
    s->ground_scans = materials::start_ground_scans(s->http, saved.services.texture_host);
    // 8, 9, 11. Map tiles, sources, the scenery workers and the World.
    start_world(*s, config);
    // Until the first frame is shown the scenery waits: on two cores its builds made that frame
    // twice as long, and it has none to draw yet (`finish_start` lets it go).
    if (s->renderer && s->world && s->world->pool.queue) sources::hold_tile_jobs(*s->world->pool.queue, true);
    steps.lap("values, world");
    if (close_asked()) return closed();
    // 10. The aircraft at the start point (--place moves it, a direct airport start has it over
    // the airport); 15. the weather and time.
    const std::optional<StartConfig> at_airport = airport_start_point(config);
    StartConfig placed = at_airport ? *at_airport : place_start(*s, config);
    if (placed.lat != config.lat || placed.lon != config.lon) apply_start_values(*s, placed, saved);
    start_aircraft(*s, placed);
    start_menu(*s, placed);
    hold_start_for_terrain(*s, config);
    // 12. The aircraft model: the frame step takes its build over when it is done, instead of
    // the start waiting seconds for it; a flight draws an imported type's stand-in till then.
    steps.lap("aircraft");
    if (close_asked()) return closed();
    start_weather(*s, config);
    // 19. Sound.
    start_sound(*s, config);
    steps.lap("weather, sound");
    if (close_asked()) return closed();
    // 22. Bindings (a missing or bad file leaves every action on its default key).
    s->bindings = bind::load();
    // Gamepads and flight controllers, unless QUORL_NO_PAD asks for none.
    if (std::getenv("QUORL_NO_PAD") == nullptr) {
        if (auto pads = pad::Layer::open()) s->pads = std::move(*pads);
        else log->warn("gamepads: {}", pads.error());
    }

    // 24. Airport start: the embedded database is read here, never on a frame.
    const auto& airports = airports::db();
    if (config.airport)
        if (auto index = airports::start_airport(airports, *config.airport, stderr)) {
            if (config.menu == true) {
                // The menu was asked for: the airport is its route's, with the runway and the
                // approach kept for the start; a direct start is served by the frame step.
                route_to_airport(*s, *index, config.approach);
                s->menu.runway_choice = config.runway;
                if (config.approach) s->menu.start_mode = 1;
            } else {
                s->pending_airport_start = AppState::PendingAirportStart{*index, config.runway, config.approach};
            }
        }
    // A first flight from the default start point leads to the home airfield, which the globe
    // shows from 3,000 km, still.
    if (!s->flying && config.lat == StartConfig{}.lat && config.lon == StartConfig{}.lon && !config.menu_view &&
        !config.airport && !config.place)
        if (auto home = airports::find_by_code(airports, "LTBF")) {
            route_to_airport(*s, *home);
            MenuState& m = s->menu;
            if (m.start_mode == 1) m.start_mode = 0;
            const airports::Airport& field = airports.airports[*home];
            m.globe_lat = field.lat;
            m.globe_lon = field.lon;
            m.target_distance = 3'000'000;
            m.globe_distance = std::max(m.globe_distance, 3'000'000.0);
            m.spin_rate = 0;
        }

    // 27. The pupils' list and the score table.
    s->scores = startup::read_score_store();
    s->lesson_best = startup::read_lessons();
    start_hub(*s, saved.services);
    s->club.domain = saved.services.hub_account_domain;
    // 28. Tool server.
    start_tool_server(*s);
    if (config.lesson && *config.lesson < lessons::lesson_count) {
        s->flying = true;
        start_lesson(*s, static_cast<std::size_t>(*config.lesson));
    }

    steps.lap("bindings, pads, airports, files, hub");
    if (close_asked()) return closed();
    // The first frames' programs are compiled before the tool server serves calls: on a software
    // renderer with a cold shader cache the first frames took longer than a call may wait.
    compile_first_frames(*s);
    steps.lap("first frames");
    if (close_asked()) return closed();
    // The set-up's other programs are finished too, on their threads and this one, and the
    // threads go with their contexts before the first frame is drawn: a renderer whose programs
    // do not build fails the start with the driver's words. On a software renderer each compiler
    // context holds its share of every program linked in it, of no use to any frame; with a cold
    // shader cache that was 300-400 MB, on top of which the first frame's own compiles made the
    // program's peak. Those left for after the first frame (the scenery's and the effects') are
    // linked once it is shown, on one compiler thread at a time.
    if (s->renderer) {
        if (auto built = render::finish_programs(*s->renderer, false); !built) return std::unexpected(built.error());
        steps.lap("programs");
    }
    log->debug("started: {}", s->flying ? "direct flight" : "start menu");
    steps.summary("start");
    return s;
}

std::expected<void, std::string> finish_start(AppState& s) {
    s.first_frame_shown = true;
    if (!s.renderer) return {};
    if (s.tool_server.server) s.tool_server.server->start_serving();
    render::link_later_programs(*s.renderer);
    if (s.world && s.world->pool.queue) sources::hold_tile_jobs(*s.world->pool.queue, false);
    for (auto& work : std::exchange(s.after_first_frame, {})) work();
    // The scenery, the compiling of what it is the first to draw and the uploads come now; each
    // frame of theirs on a software GPU lasts seconds.
    s.heap_keeper = heap::keep_freed_pages_given_back(std::chrono::seconds(1), 8);
    return {};
}

}  // namespace vz::main
