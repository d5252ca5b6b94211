#include "main/frame/render_handoff.h"
#include "main/frame/photo_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <SDL.h>

#include "core/close_watch.h"
#include "core/geo.h"
#include "core/log.h"
#include "core/sky.h"
#include "main/scene/aircraft_draw.h"
#include "main/scene/aircraft_lights.h"
#include "main/screens/flight_screen.h"
#include "main/frame/street_traffic.h"
#include "main/frame/airfield_traffic.h"
#include "main/scene/live_traffic_draw.h"
#include "main/frame/camera.h"
#include "main/frame/cloud_handoff.h"
#include "main/scene/cockpit_view.h"
#include "main/frame/crash_frame.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/fire_frame.h"
#include "main/app.h"
#include "main/screens/globe.h"
#include "main/frame/world_frame.h"
#include "main/frame/sound_frame.h"
#include "main/frame/ocean_frame.h"
#include "main/frame/particle_frame.h"
#include "plane/plane.h"
#include "render/render.h"
#include "render/scene.h"
#include "world/world.h"

namespace vz::main {

namespace {

constexpr double deg = 0.017453292519943295;

}  // namespace

std::string graphics_line(const settings::GraphicsSettings& g) {
    const auto preset = settings::graphics_preset_of(g);
    auto name = [](settings::GraphicsLevel l) { return settings::level_name(l); };
    return fmt::format("graphics: {} at {:.0f}%, shadows {}, clouds {}, terrain {}, scenery {}, city {}, trees {}, traffic {}, AO {}",
                       preset ? name(*preset) : std::string_view("custom"), g.scale * 100.0f, name(g.shadows), name(g.clouds),
                       name(g.terrain), name(g.scenery), name(g.city), name(g.trees), name(g.cars), g.ao ? "true" : "false");
}

namespace {

// The line is logged the first time `now` holds in this program state's run.
template <class... A>
void tell_once(bool& told, bool now, fmt::format_string<A...> line, A&&... a) {
    if (!now || told) return;
    log::get("verozeraz::render")->info(line, std::forward<A>(a)...);
    told = true;
}

// The graphics settings reach the renderer on the first frame and whenever they change.
void apply_graphics(AppState& s) {
    if (!s.renderer || (s.graphics_applied && *s.graphics_applied == s.graphics)) return;
    render::Renderer& r = *s.renderer;
    float scale = std::clamp(s.graphics.scale, 0.5f, 2.0f);
    auto old_size = render::render_size_for(r.width, r.height, r.render_scale, r.max_texture_side);
    auto new_size = render::render_size_for(r.width, r.height, scale, r.max_texture_side);
    r.render_scale = scale;
    if (old_size.width != new_size.width || old_size.height != new_size.height ||
        r.render_width != new_size.width || r.render_height != new_size.height)
        render::resize(r);
    static constexpr float cloud_steps[5] = {1.8f, 1.8f, 1.35f, 1.0f, 0.7f};
    render::set_shadow_map_size(r, render::shadow_side_for(static_cast<std::uint32_t>(s.graphics.shadows), r.max_texture_side));
    render::build_sun_shadows(&r, s.graphics.shadows != settings::GraphicsLevel::Off);
    // The presentation waits for the display's refresh, or not, from the next frame on.
    if (s.graphics.vsync != r.vsync) render::set_vsync(r, s.graphics.vsync);
    r.ao_on = s.graphics.ao;
    auto cl = static_cast<std::size_t>(std::min<std::uint8_t>(static_cast<std::uint8_t>(s.graphics.clouds), 4));
    r.cloud_step_scale = cloud_steps[cl];
    // A change in flight is logged; the first application at start is not.
    if (s.graphics_applied) log::get("verozeraz")->info("{}", graphics_line(s.graphics));
    s.graphics_applied = s.graphics;
}

// This frame's step of the shore field round the camera, its matrices and globals.
void shore_inputs(render::ShoreState& shore, V3 eye, render::FrameInputs& in) {
    in.shore = render::schedule_shore(shore, eye);
    auto build = render::shore_build_matrices(shore, eye);
    in.cascades[render::shore_cascade_slot] = build[0];
    in.cascades[render::shore_cascade_slot + 1] = build[1];
    render::apply_shore_globals(in.globals, shore, eye);
}

float window_scale(SDL_Window* w) {
    if (w == nullptr) return 1.0f;
    int lw = 0, lh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w, &lw, &lh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    return lw > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(lw) : 1.0f;
}

}  // namespace

void tell_first_draws(ToldOnce& told, const render::FrameInputs& in, std::size_t objects) {
    tell_once(told.roads, !in.roads.empty(), "streets drawn ({} tiles)", in.roads.size());
    tell_once(told.trees, !in.trees.empty(), "trees drawn ({} tiles)", in.trees.size());
    tell_once(told.buildings, !in.buildings.empty(), "buildings drawn ({} tiles)", in.buildings.size());
    tell_once(told.objects, objects > 0, "airfield objects drawn ({} instances)", objects);
    tell_once(told.airfield, !in.airfields.empty(), "airfield pavement drawn ({} airfields)", in.airfields.size());
    tell_once(told.terrain, !in.terrain.empty(), "terrain drawn ({} tiles)", in.terrain.size());
}

render::CameraView start_screen_camera(const AppState& s) { return globe_camera(s.menu); }

render::CameraView start_position_camera(const AppState& s) {
    double alt = s.config.alt.value_or(450.0);
    return render::camera_at(s.config.lat, s.config.lon, alt, s.config.heading, 0.0);
}

render::Vec4 nav_globals(const AppState& s) {
    render::Vec4 n{0, 0, static_cast<float>(s.radios.obs), 0};
    const auto& a = s.flight.aircraft;
    if (!s.radios.nav1 || !a || !a->master_switch || !(a->bus_volts > 18)) return n;
    const nav::NavReading r = nav::receive(*s.radios.nav1, s.radios.obs, {a->position.x, a->position.y, a->position.z});
    if (!r.valid) return n;
    // 1 alive, 2 TO, 4 FROM (a localiser shows neither), 8 the glide slope alive.
    float flags = !r.to_from ? 1.0f : *r.to_from ? 3.0f : 5.0f;
    if (r.gs_deviation) flags += 8.0f;
    n[0] = static_cast<float>(r.deviation);
    n[1] = static_cast<float>(r.gs_deviation.value_or(0.0));
    n[3] = flags;
    return n;
}

namespace {
// Column-major 4 x 4 products in double precision.
render::Mat4 mat_mul(const render::Mat4& a, const render::Mat4& b) {
    render::Mat4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(a[k * 4 + r]) * b[c * 4 + k];
            out[c * 4 + r] = static_cast<float>(sum);
        }
    return out;
}
}  // namespace

void plane_globals(AppState& s, const render::CameraView& cam, bool drawn, render::Globals& g) {
    RenderFrameState& rf = s.render_frame;
    const auto& a = s.flight.aircraft;
    if (a && !s.crashed) {
        // Body to camera, as the aircraft's draws place it (the offset taken in doubles).
        const V3 axes[3] = {plane::rotate(a->attitude, {1, 0, 0}), plane::rotate(a->attitude, {0, 1, 0}),
                            plane::rotate(a->attitude, {0, 0, 1})};
        const V3 t = plane::model_origin(*a) - V3{cam.position[0], cam.position[1], cam.position[2]};
        render::Mat4 body{}, inv{};
        for (int c = 0; c < 3; ++c) {
            body[c * 4 + 0] = static_cast<float>(axes[c].x);
            body[c * 4 + 1] = static_cast<float>(axes[c].y);
            body[c * 4 + 2] = static_cast<float>(axes[c].z);
            // The inverse of a rotation and a shift: the transposed rotation, the shift undone.
            inv[0 * 4 + c] = static_cast<float>(axes[c].x);
            inv[1 * 4 + c] = static_cast<float>(axes[c].y);
            inv[2 * 4 + c] = static_cast<float>(axes[c].z);
            inv[3 * 4 + c] = static_cast<float>(-dot(axes[c], t));
        }
        body[12] = static_cast<float>(t.x), body[13] = static_cast<float>(t.y), body[14] = static_cast<float>(t.z), body[15] = 1;
        inv[15] = 1;
        rf.plane_inv = inv;
        rf.plane_prev = mat_mul(g.prev_vp, rf.previous_body.value_or(body));
        rf.previous_body = body;
        g.taa[3] = drawn ? 1.0f : 0.0f;
    }
    g.plane_inv = rf.plane_inv;
    g.plane_prev = rf.plane_prev;
    if (rf.aircraft) g.plane_box = {rf.aircraft->box_centre, rf.aircraft->box_half};
}

render::Globals frame_globals(AppState& s, const render::CameraView& cam, bool jumped) {
    render::Globals g = render::initial_globals();
    render::ViewInputs vi;
    vi.camera = cam;
    if (s.renderer) {
        auto rs = render::render_size_for(s.renderer->width, s.renderer->height, s.renderer->render_scale,
                                          s.renderer->max_texture_side);
        vi.render_w = rs.width;
        vi.render_h = rs.height;
    }
    vi.taa = s.graphics.taa;
    vi.frame_counter = s.frame_counter;
    vi.jumped = jumped;
    render::fill_view(g, vi, s.render_frame.previous);

    // The globe has a sky hour of its own (early afternoon under the view, or the real clock's),
    // whatever the flight's hour.
    const double hour = s.flying ? s.time_of_day : s.camera_state.globe_sky_hour;
    const sky::SunMoon sm = sky::sun_and_moon(hour, s.day_of_year, s.weather.moon_age);
    const V3 sun = sm.sun, moon = sm.moon;
    g.sun_dir = {static_cast<float>(sun.x), static_cast<float>(sun.y), static_cast<float>(sun.z), render::sun_illuminance};
    // Full-moon light in render units (the sun is 10).
    g.moon = {static_cast<float>(moon.x), static_cast<float>(moon.y), static_cast<float>(moon.z),
              static_cast<float>(0.02 * sm.moon_lit)};
    const double mu = sun.x * g.up[0] + sun.y * g.up[1] + sun.z * g.up[2];
    // How deep the camera stands in a storm's shade, eased by daylight (night has none).
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    double& shade = s.render_frame.storm_shade;
    const double daylight = render::daylight_factor(mu);
    shade = ease_storm_shade(shade, s.flying ? storm_shade_at(s.weather, eye) : 0.0, daylight, s.frame_dt);
    g.stormfx[3] = static_cast<float>(shade);
    // The globe is seen from space, lit by the sun whatever the hour under the view: its night
    // side stays dark rather than opened to a grey haze by the night's exposure.
    const float exposure = render::scene_exposure(s.flying ? daylight : 1.0, shade, further_exposure_stops(s));
    g.time = {static_cast<float>(std::fmod(s.wall_clock, 86400.0)), static_cast<float>(s.sim_dt), exposure,
              static_cast<float>(s.frame_counter % 16777216u)};
    g.start[0] = s.flying ? 0.0f : 1.0f;
    g.spot[2][3] = 0.9702957f;
    g.ocean[1][3] = 1.0f;
    g.pshadow[1] = 7.5e-7f;
    g.photo_sun[3] = -1.0f;
    g.quality[0] = 1.0f;
    // The city and tree levels scale the buildings' and trees' detail distances in the shaders.
    const DetailFactors k = detail_factors(s.graphics);
    g.detail = {k.city, k.tree_impostor, k.tree_range, 0.0f};
    // Reflections of the scenery on water and glass above the Low preset.
    g.misc[2] = settings::graphics_preset_of(s.graphics) == settings::GraphicsLevel::Low ? 0.0f : 1.0f;
    g.nav = nav_globals(s);
    return g;
}

// The photo scans that finished since the last frame go to the material library: all that
// wait, so that the renderer rebuilds its mip chains once for them.
void take_ground_scans(AppState& s, render::FrameInputs& in) {
    materials::GroundScanResult r;
    while (s.ground_scans.try_recv(r) == materials::ScanChannel::Status::Ok) {
        log::get("verozeraz::render")->info("ground material layer {} from its photo scan", r.layer);
        in.ground_scans.push_back({r.layer, std::move(r.albedo), std::move(r.normal), {r.size, r.range, r.chroma, r.photo}});
    }
}

// The rain, the lightning and what they light, at the camera.
void weather_fx_inputs(AppState& s, V3 eye, render::FrameInputs& in) {
    const bool flying = s.flying;
    render::Globals& g = in.globals;
    const float rain = flying ? s.weather.rain_camera : 0.0f;
    // At the low level the drops within 2.5 m are left out too: their wide, defocused quads
    // would cost a software renderer most of a frame.
    const bool low = s.graphics.clouds <= settings::GraphicsLevel::Low;
    const bool keep_clear = (s.camera == 1 && !s.pause_menu_open) || low;
    rain_globals(in.globals, rain, flying ? s.weather.hail_camera : 0.0f, s.render_frame.rain_motion, keep_clear);
    in.rain_drops = render::rain_drop_count(rain, low);
    // The glass's rain: what falls, the windscreen's wetness and the airflow over it.
    g.start[1] = rain;
    g.start[2] = flying ? s.weather.windscreen.wetness : 0.0f;
    g.start[3] = flying && s.flight.aircraft ? static_cast<float>(plane::flight_data(*s.flight.aircraft).indicated_airspeed_kt) : 0.0f;
    if (!flying) return;
    lightning_globals(in.globals, s.weather.lightning, eye);
    in.lightning = bolt_segments(s.weather.lightning, eye);
}

namespace {

// The view the first frame of a flight will show, before any frame placed the camera: the
// camera phase run once without time, with what it keeps put back. Seen from where the
// aircraft stands, the unseen frames would draw its glass from the cabin, with the program the
// cockpit view draws it with, and leave the chase view's to the first frame shown.
void place_first_flight_camera(AppState& s) {
    if (!s.flying || !s.flight.aircraft || s.render_frame.flight_camera) return;
    const CameraState camera = s.camera_state;
    const std::uint64_t rng = s.camera_rng;
    const double zoom = s.cockpit_zoom;
    const bool jumped = s.render_frame.camera_jumped;
    place_camera(s, 0.0);
    s.camera_state = camera;
    s.camera_rng = rng;
    s.cockpit_zoom = zoom;
    s.render_frame.camera_jumped = jumped;
}

// The frames of compile_first_frames, with the graphics applied and the aircraft as it is.
void draw_screen_unseen(AppState& s) {
    const bool flying = s.flying;
    place_first_flight_camera(s);
    const render::PreviousView previous = s.render_frame.previous;
    // A flight's frames run the shore field's steps, one a frame: each of them once, on a copy
    // (the frames shown build their own field). The start screen has no shore field.
    render::ShoreState shore = s.renderer->shore_field;
    using Step = render::ShoreStep;
    const std::vector<Step> steps =
        flying ? std::vector<Step>{Step{render::ShoreStepKind::Jump, 0}, Step{render::ShoreStepKind::Seed, 0},
                                   Step{render::ShoreStepKind::Resolve, 0}}
               : std::vector<Step>{Step{}};
    std::vector<render::FrameInputs> frames;
    for (Step step : steps) {
        const render::CameraView cam = !flying                     ? start_screen_camera(s)
                                       : s.render_frame.flight_camera ? *s.render_frame.flight_camera
                                                                      : start_position_camera(s);
        const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
        render::FrameInputs in;
        in.globals = frame_globals(s, cam, true);
        cloud_globals(in.globals, s.weather, eye, flying);
        in.title = !flying;
        in.window_scale = window_scale(s.window);
        if (flying) {
            // Geometry, even none, runs the occlusion passes.
            in.has_geometry = true;
            aircraft_shadows(s, cam, in);
            shore_inputs(shore, eye, in);
            in.shore = step;
        }
        // The aircraft's pipelines (a software rasteriser takes most of a second to draw it).
        if (flying && step.kind == render::ShoreStepKind::Resolve) {
            refresh_aircraft_meshes(s);
            in.objects = aircraft_draws(s, cam);
        }
        frames.push_back(std::move(in));
    }
    s.render_frame.previous = previous;
    s.render_frame.screens_compiled[flying ? 1 : 0] = true;
    close_watch::Job job(flying ? "the flight's first frames" : "the start screen's first frames");
    render::compile_pipelines(*s.renderer, frames);
    // The tests' stand-in for a slow computer: the flight's first frames take this many seconds
    // more, a close looked for as between their draws.
    if (const char* v = std::getenv("QUORL_TEST_SLOW_FIRST_FRAMES"); v != nullptr && flying) {
        const double extra = std::strtod(v, nullptr);
        log::get("verozeraz")->info("the flight's first frames held {:.0f} s more", extra);
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(extra));
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            close_watch::check();
        }
    }
}

}  // namespace

void compile_first_frames(AppState& s) {
    if (!s.renderer) return;
    apply_graphics(s);
    take_started_model(s);  // the aircraft, when its build is done
    draw_screen_unseen(s);
}

namespace {

// The next shot's view is put in place while it waits.
void place_next_view(AppState& s) {
    const auto& shots = s.config.shots;
    const RenderFrameState& rf = s.render_frame;
    if (rf.shots_taken >= shots.size() || !shots[rf.shots_taken].has_view) return;
    const Shot& n = shots[rf.shots_taken];
    const double yaw = n.view[0] * deg;
    // A scripted view is a placement, not a look around: the camera stands there at once
    // instead of easing over from where it was.
    const bool moved = s.chase_yaw != yaw || s.chase_pitch != n.view[1] || s.chase_distance != n.view[2];
    s.chase_yaw = yaw;
    s.chase_pitch = n.view[1];
    s.chase_distance = n.view[2];
    if (moved) settle_camera(s);
}

}  // namespace

namespace {
// The start card has gone to the screen: how long after the take-off was asked for.
void card_shown(AppState& s) {
    s.loading->shown = true;
    log::get("verozeraz")->info("start card on the screen {:.1f} s after the take-off",
                                std::chrono::duration<double>(Clock::now() - s.last_frame_instant).count() + s.real_seconds -
                                    s.take_off_asked.value_or(s.real_seconds));
    s.take_off_asked.reset();
}
}  // namespace

void render_handoff(AppState& s, ImDrawData* gui, bool picture) {
    if (!s.renderer) return;
    RenderFrameState& rf = s.render_frame;
    if (!picture) {
        place_next_view(s);
        apply_graphics(s);
        if (!rf.screens_compiled[s.flying ? 1 : 0]) draw_screen_unseen(s);
        render::frame_unseen(*s.renderer);
        // A shore field whose terrain masks a picture drew goes on with its compute steps on the
        // frames without one: the pictures that settle before a scripted clock starts then draw
        // it made, and none of them carries a step (most of a second each on a software GPU).
        if (render::ShoreState& shore = s.renderer->shore_field; s.flying && shore.building && shore.step > 0) {
            const render::CameraView cam = rf.flight_camera ? *rf.flight_camera : start_position_camera(s);
            render::step_shore_unseen(*s.renderer, render::schedule_shore(shore, V3{cam.position[0], cam.position[1], cam.position[2]}));
            tell_once(rf.told.shore, shore.valid, "shore field made (without a picture)");
        }
        s.frame_instances.clear();
        return;
    }

    // Scripted shot: the first waiting one whose time the shots' clock has reached (not while it
    // waits for the scenery, even for a shot at 0), once the flown type's model has arrived and
    // its screens are compiled (a software renderer takes seconds; a build or compile that never
    // ends holds the shot two minutes at most).
    std::optional<std::filesystem::path> capture;
    const auto& shots = s.config.shots;
    constexpr double longest_screens_wait_s = 120;
    if (rf.shots_taken < shots.size() && !script_clock_waits(s) && s.wall_clock >= shots[rf.shots_taken].time_s &&
        ((!render::screens_pending(render::scene_of(*s.renderer)) && !(s.flying && flown_model_pending(s))) ||
         s.wall_clock >= shots[rf.shots_taken].time_s + longest_screens_wait_s)) {
        // The turbulence and the updraft the aircraft flies in.
        const weather::AircraftAir& air = weather::air_at_aircraft(s.weather);
        log::get("verozeraz")
            ->info("fps {:.1f}  rain {:.2f} (glass {:.2f}, wet {:.2f}, hail {:.2f})  sigma {:.2f} draft {:.1f}",
                   s.smoothed_fps, s.flying ? s.weather.rain_camera : 0.0f, s.flying ? s.weather.rain_camera : 0.0f,
                   s.flying ? s.weather.windscreen.wetness : 0.0f, s.flying ? s.weather.hail_camera : 0.0f,
                   s.flying ? air.sigma_w : 0.0, s.flying ? air.updraft : 0.0);
        capture = shots[rf.shots_taken].path;
        rf.shots_taken += 1;
    }
    bool scripted = capture.has_value();
    // A recording takes every frame that no scripted shot took.
    recording_frame(s, capture);
    // A screenshot asked for with the key waits for a frame without a scripted shot.
    if (!capture && !s.screenshot_queue.empty()) {
        capture = s.screenshot_queue.front();
        s.screenshot_queue.pop_front();
    }
    place_next_view(s);

    // The first frame of the screen not shown at the start (a flight after the start menu, or
    // the menu after a direct flight) draws once unseen first, as the start did for its own.
    apply_graphics(s);
    // A flight's first frame is its start card alone: it waits for nothing of the scene (the
    // aircraft's programs, the first frames drawn unseen and the first passes' programs take
    // seconds on a software renderer), so that the take-off is answered at once. The scene's
    // work begins under the card in the next frame.
    if (gui != nullptr && start_card_covers(s) && !s.loading->shown) {
        render::FrameInputs in;
        in.gui = gui;
        in.scene_hidden = true;
        in.window_scale = window_scale(s.window);
        in.capture_path = capture;
        render::present_gui(*s.renderer, in);
        card_shown(s);
        s.frame_instances.clear();
        if (capture && rf.shots_taken >= shots.size() && !s.recording_started) s.exit_request = true;
        return;
    }
    if (!rf.screens_compiled[s.flying ? 1 : 0]) draw_screen_unseen(s);

    bool jumped = rf.camera_jumped || !rf.was_flying || *rf.was_flying != s.flying;
    render::CameraView cam = !s.flying ? start_screen_camera(s)
                                       : rf.flight_camera ? *rf.flight_camera : start_position_camera(s);
    render::FrameInputs in;
    in.gui = gui;
    in.scene_hidden = gui != nullptr && start_card_covers(s);
    in.globals = frame_globals(s, cam, jumped);
    // The pictures that settle before a scripted clock starts (the first of them blends in no
    // earlier frame) are weighed as the last of a long run of frames, one for each step of the
    // jitter: the first shot is then drawn as after a long run of frames of the whole scene.
    if (const SceneryArrival& a = s.arrival; script_clock_waits(s) && a.waited_pictures < a.waited_frames &&
                                             a.settled_pictures > 1 && in.globals.taa[2] > 0.5f)
        in.globals.taa[2] = static_cast<float>(a.settled_pictures);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    cloud_globals(in.globals, s.weather, eye, s.flying);
    weather_fx_inputs(s, eye, in);
    in.title = !s.flying;
    in.window_scale = window_scale(s.window);
    in.capture_path = capture;
    refresh_aircraft_meshes(s);
    // From the cockpit only a type with a cabin round its eye is drawn; any other's own meshes
    // would fill the view.
    if (s.camera != 1 || has_cabin(s)) {
        in.objects = aircraft_draws(s, cam);
        in.aircraft_lights = aircraft_lights(s, cam);
    }
    plane_globals(s, cam, !in.objects.empty(), in.globals);
    landing_light_globals(s, cam, in.globals);
    // The missiles in flight are drawn in every view: they leave the aircraft behind.
    if (s.flying && !s.crashed && rf.aircraft) {
        for (const render::ObjDraw& d : missile_draws(s.weapons.state, *rf.aircraft, cam))
            if (in.objects.size() < render::max_obj_draws) in.objects.push_back(d);
    }
    crash_draws(s, cam, in.objects, s.frame_instances);
    crash_globals(s, cam, in.globals);
    if (s.flying) push_live_traffic_lights(s.traffic.tracks, eye, in.aircraft_lights);
    if (s.world) {
        push_airfield_traffic_lights(*s.world, V3{cam.position[0], cam.position[1], cam.position[2]}, in.aircraft_lights);
        push_car_lamps(*s.world, eye, s.time_of_day, car_lamp_setting(*s.world, eye, s.time_of_day, s.day_of_year), in.aircraft_lights);
        const render::Renderer& r = *s.renderer;
        auto t = terrain_frame(*s.world, [&r](TileId key) { return render::terrain_tile(r, key); },
                               V3{cam.position[0], cam.position[1], cam.position[2]});
        in.terrain = std::move(t.draws);
        in.terrain_far = std::move(t.far);
        in.light_cover = std::move(t.cover);
        in.airfields = airfield_draws(*s.world, r, V3{cam.position[0], cam.position[1], cam.position[2]});
        in.buildings = building_draws(*s.world, r, V3{cam.position[0], cam.position[1], cam.position[2]});
        in.roads = road_draws(*s.world, r, V3{cam.position[0], cam.position[1], cam.position[2]});
        in.trees = tree_draws(*s.world, r, V3{cam.position[0], cam.position[1], cam.position[2]});
        destruction_draws(s, cam, s.frame_instances, in.loose_trees);
        destruction_skins(s, cam, in.skin_slots, in.skins);
        in.has_geometry = !in.terrain.empty() || !in.airfields.empty() || !in.buildings.empty() || !in.roads.empty();
        tell_first_draws(rf.told, in, s.frame_instances.size());
    }
    aircraft_shadows(s, cam, in);
    if (s.world && s.world->photoreal) {
        photo_frame_inputs(*s.world->photoreal, V3{cam.position[0], cam.position[1], cam.position[2]}, in);
        in.has_geometry = in.has_geometry || !in.photo_tiles.empty();
        tell_once(rf.told.photo, !in.photo_tiles.empty(), "photoreal tiles drawn ({} tiles)", in.photo_tiles.size());
    }
    take_ground_scans(s, in);
    if (s.flying && s.world && s.world->ocean.initialized) {
        fill_ocean_globals(in.globals, s.world->ocean);
        in.ocean_on = sea_in_view(*s.world);
        in.ocean = ocean_uniform(s.world->ocean);
    }
    // The town light in the air: the glow map's frame, and a newly made map once.
    {
        skyglow::State& glow = s.renderer->skyglow;
        const geo::LatLonH p = geo::lat_lon_h(eye);
        const double ground = glow.valid ? ground_height(s, p.lat, p.lon, 0.0) : 0.0;
        skyglow::apply_globals(in.globals, glow, eye, ground);
        if (glow.arrived) {
            in.glow_map = std::move(*glow.arrived);
            glow.arrived.reset();
        }
    }
    // The shore field follows the camera while a flight runs.
    if (s.flying) {
        render::ShoreState& shore = s.renderer->shore_field;
        const bool had = shore.valid;
        shore_inputs(shore, eye, in);
        tell_once(rf.told.shore, shore.valid && !had, "shore field made ({} terrain tiles)", in.terrain.size());
    }
    in.instances = std::move(s.frame_instances);
    s.frame_instances.clear();
    fire_frame(s, cam, in);
    particles_frame(s, cam, in);
    render::render_frame(*s.renderer, in);
    rf.camera_jumped = false;
    rf.was_flying = s.flying;

    // After the last scripted shot the program quits, unless a recording runs (it ends the
    // program itself).
    if (scripted && rf.shots_taken >= shots.size() && !s.recording_started) s.exit_request = true;
}

}  // namespace vz::main
