#include "main/frame/camera.h"

#include <algorithm>
#include <cmath>

#include "aircraft/aircraft.h"
#include "main/app.h"
#include "main/scene/cockpit_view.h"
#include "main/frame/crash_frame.h"
#include "plane/plane.h"
#include "render/view.h"
#include "weather/weather.h"
#include "world/world.h"

namespace vz::main {

namespace {

constexpr double deg = 0.017453292519943295;
constexpr double pi = 3.141592653589793;

// The share an eased value moves toward its target in a frame: 1 - e^(-k dt).
double eased(double k, double dt) { return 1.0 - std::exp(-k * std::max(dt, 0.0)); }
// The share of a value moved by factor k dt, at most all of the way.
double stepped(double k, double dt) { return std::clamp(k * dt, 0.0, 1.0); }
double smooth(double x) { return plane::smoothstep(x); }
double wrap_pi(double a) { return std::remainder(a, 2 * pi); }
double wrap24(double h) {
    const double w = std::fmod(h, 24.0);
    return w < 0 ? w + 24.0 : w;
}
// v turned by angle about the unit axis (v at right angles to the axis).
V3 turned_about(V3 v, V3 axis, double angle) { return v * std::cos(angle) + cross(axis, v) * std::sin(angle); }

render::CameraView camera_of(V3 eye, V3 forward, V3 up, double fov_y, double near) {
    render::CameraView cam;
    cam.position = {eye.x, eye.y, eye.z};
    cam.forward = {forward.x, forward.y, forward.z};
    cam.up = {up.x, up.y, up.z};
    cam.fov_y = fov_y;
    cam.near = near;
    return cam;
}

// A uniform value in -half..half from the camera's shake generator.
double spread(std::uint64_t& rng, double half) { return (2 * plane::next_uniform(rng) - 1) * half; }

void globe_view(AppState& s) {
    MenuState& m = s.menu;
    CameraState& c = s.camera_state;
    // The globe shows early afternoon under the view, whatever hour the menu has chosen for the
    // flight; only the real clock lights it as it is now.
    c.globe_sky_hour = globe_sky_hour(globe_afternoon_hour, m.globe_lon);
    if (s.weather.real_time) {
        const auto [utc, day] = weather::real_clock_at(s.utc_now());
        s.day_of_year = day;
        // The menu's hour is the one of the chosen place (the globe's point without one).
        const double lon = m.start_point ? m.start_point->second : m.globe_lon;
        m.time_of_day = wrap24(utc + lon / 15.0);
        c.globe_sky_hour = utc;
    }
}

void cockpit_view(AppState& s, double dt) {
    CameraState& c = s.camera_state;
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec* spec = s.flight.spec;
    V3 seat{0, 1.0, 0};
    double near = 0.25;
    if (const auto e = spec ? cabin_eye(*spec) : std::nullopt) {
        seat = V3{(*e)[0], (*e)[1], (*e)[2]};
        // The panel and the side walls are within reach of the eye.
        near = 0.05;
    }
    if (s.second_seat && spec && spec->second_seat_eye) {
        const auto& e = *spec->second_seat_eye;
        seat = V3{e[0], e[1], e[2]};
    }
    if (!c.cockpit_ready) {
        c.look_yaw = s.chase_yaw;
        c.look_pitch = s.chase_pitch;
        c.head_offset = {};
        c.head_tilt = 0;
        c.cockpit_ready = true;
    } else {
        const double k = eased(22, dt);
        c.look_yaw += wrap_pi(s.chase_yaw - c.look_yaw) * k;
        c.look_pitch += (s.chase_pitch - c.look_pitch) * k;
    }
    s.cockpit_zoom += (s.cockpit_zoom_target - s.cockpit_zoom) * eased(10, dt);
    // The look angles turn the view +yaw to the right and +pitch down; the head leans into it.
    const V3 target = head_offset_target(c.look_yaw, -c.look_pitch);
    c.head_offset += (target - c.head_offset) * eased(7, dt);
    const double cy = std::cos(c.look_yaw), sy = std::sin(c.look_yaw);
    const double cp = std::cos(c.look_pitch), sp = std::sin(c.look_pitch);
    V3 forward = normalize(plane::rotate(a.attitude, V3{sy * cp, -sp, -cy * cp}));
    const V3 top = plane::body_y_axis(a);
    V3 screen_up = normalize(top - forward * dot(top, forward));
    V3 up, east, north;
    plane::local_axes(a.position, up, east, north);
    c.head_tilt += (head_tilt_target(forward, screen_up, up) - c.head_tilt) * eased(3, dt);
    screen_up = turned_about(screen_up, forward, -c.head_tilt);
    V3 eye = a.position + plane::rotate(a.attitude, seat + c.head_offset);
    // The airframe's shake and a nearby blast turn the head a little and move it by millimetres.
    if (const double k = std::min(static_cast<double>(a.shake), 2.0); k > 0) {
        std::uint64_t& r = s.camera_rng;
        const V3 right = normalize(cross(forward, screen_up));
        const V3 head_up = cross(right, forward);
        const double yaw = spread(r, 0.002 * k), pitch = spread(r, 0.002 * k);
        eye = eye + V3{spread(r, 0.006 * k), spread(r, 0.006 * k), spread(r, 0.006 * k)};
        forward = normalize(forward + right * std::tan(yaw) + head_up * std::tan(pitch));
    }
    s.render_frame.flight_camera = camera_of(eye, forward, screen_up, s.cockpit_fov / s.cockpit_zoom * deg, near);
    update_cockpit_exposure(s, dt);
}

V3 rocket_pivot(const plane::AircraftState& a, const aircraft::RocketData& rk) {
    const double booster = 0.5 * (rk.stages[0].forward_station + rk.stages[0].aft_station);
    const double ship = plane::rocket::ship_centre(rk);
    return plane::rocket::station_point(a, a.stage == 0 ? 0.5 * (booster + ship) : ship);
}

void chase_view(AppState& s, double dt) {
    CameraState& c = s.camera_state;
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec* spec = s.flight.spec;
    const bool rocket = spec && spec->is_rocket();
    V3 up, east, north;
    plane::local_axes(a.position, up, east, north);
    // The flight direction: the nose, which is the rocket's long axis too.
    const V3 nose = plane::rotate(a.attitude, V3{0, 0, -1});
    if (!c.chase_direction) c.chase_direction = nose;
    else c.chase_direction = normalize(*c.chase_direction + (nose - *c.chase_direction) * stepped(3.5, dt));
    const V3 d = *c.chase_direction;
    const double climb = std::asin(std::clamp(dot(d, up), -1.0, 1.0));
    // The heading of the flight; straight up or down, the side the aircraft's back faces away from.
    V3 h = d - up * dot(d, up);
    if (length(h) < 1e-6) {
        const V3 back = plane::body_y_axis(a);
        h = -(back - up * dot(back, up));
    }
    h = length(h) < 1e-6 ? north : normalize(h);
    const V3 right = cross(h, up);
    const double size = spec ? spec->chase_distance : 20.0;
    // The rocket turns about the middle of its stack: midway between its stages' centres (the
    // ship's own centre once it flies alone); an aircraft about a point a little above it.
    const V3 pivot = rocket ? rocket_pivot(a, *spec->rocket()) : a.position + up * (1.5 * size / 16.0);
    const double boom_length = s.chase_distance * (rocket && a.stage >= 1 ? 0.5 : 1.0);
    // Behind along the path, following six tenths of its climb, and raised by the look pitch.
    const double elevation = std::clamp(s.chase_pitch - 0.4 * climb, -1.55, 1.55);
    auto offset = [&](double yaw_offset, double lift) {
        const double yaw = s.chase_yaw + yaw_offset;
        const V3 turned = h * std::cos(yaw) + right * std::sin(yaw);
        return (turned * -std::cos(elevation) + up * std::sin(elevation)) * boom_length + up * (lift * boom_length);
    };
    // What stands between the pivot and the camera, looked for four times a second.
    if (s.world && s.wall_clock - c.last_obstacle_test >= 0.25) {
        c.last_obstacle_test = s.wall_clock;
        const V3 from = pivot + up * 6.0;
        const world::World& w = *s.world;
        auto clear = [&](double yaw_offset, double lift) { return world::line_of_sight(w, pivot + offset(yaw_offset, lift), from); };
        if (!clear(c.swing_set ? c.swing_yaw : 0.0, c.raise) && s.wall_clock >= c.retry_time) {
            if (const auto pick = find_swing(clear)) {
                c.raise = pick->lift;
                c.swing_set = true;
                c.swing_yaw = pick->yaw;
            } else {
                c.raise = 0.4;
                c.swing_set = false;
                c.swing_yaw = 0;
            }
            c.retry_time = s.wall_clock + 1.5;
        }
    }
    // The camera eases toward its place on the boom; the boom itself goes with the aircraft.
    const V3 target = offset(c.swing_set ? c.swing_yaw : 0.0, c.raise);
    if (!c.boom) c.boom = target;
    else c.boom = *c.boom + (target - *c.boom) * stepped(1.2, dt);
    V3 eye = pivot + *c.boom;
    // Looking at the aircraft; the shake of its airframe or of a nearby blast then moves the
    // camera by centimetres without turning it.
    const V3 forward = normalize((rocket ? pivot : a.position) - eye);
    if (const double k = std::min(static_cast<double>(a.shake), 2.0); k > 0) {
        std::uint64_t& r = s.camera_rng;
        eye = eye + V3{spread(r, 0.03 * k), spread(r, 0.03 * k), spread(r, 0.03 * k)};
    }
    s.render_frame.flight_camera = camera_of(eye, length(forward) > 0 ? forward : h, up, 58.0 * deg, 0.25);
}

void crash_site_view(AppState& s) {
    const crash::Crash& k = *crash_state(s).site;
    const double distance = crash_view_distance(s.chase_distance, k.clock, k.intensity, k.scale, k.on_water);
    V3 up, east, north;
    plane::local_axes(k.site, up, east, north);
    // The orbit starts behind the impact, where the aircraft came from, and turns with the look.
    const V3 flight{k.impact_dir[0], k.impact_dir[1], k.impact_dir[2]};
    V3 h = flight - up * dot(flight, up);
    h = length(h) < 1e-6 ? north : normalize(h);
    const V3 right = cross(h, up);
    const V3 turned = h * std::cos(s.chase_yaw) + right * std::sin(s.chase_yaw);
    const V3 eye = k.site - turned * distance + up * (0.24 * distance + 18.0);
    const V3 look = k.site + up * 2.0;
    s.render_frame.flight_camera = camera_of(eye, normalize(look - eye), up, 58.0 * deg, 0.25);
}

enum class ViewKind : std::uint8_t { Globe, Cockpit, Chase, CrashSite };

}  // namespace

LookWeights look_weights(double yaw, double pitch) {
    const double y = std::abs(yaw);
    return {smooth((y - 1.9) / 0.8), smooth((y - 0.9) / 0.9), smooth((pitch + 0.25) / -0.45), smooth((pitch - 0.3) / 0.6)};
}

V3 head_offset_target(double yaw, double pitch) {
    const LookWeights w = look_weights(yaw, pitch);
    // Toward the side looked at, a little farther to the left, where the pilot's own window is.
    const double side = yaw < 0 ? -0.07 : 0.05;
    return {side * w.side + (yaw < 0 ? -0.03 : 0.02) * w.behind,
            0.04 * w.behind + 0.03 * w.down - 0.05 * w.up,
            -0.06 * w.behind - 0.08 * w.down + 0.01 * w.up};
}

double head_tilt_target(V3 forward, V3 view_up, V3 local_up) {
    const double w = std::abs(dot(forward, local_up));
    if (!(w < 0.85)) return 0;
    const V3 level = normalize(local_up - forward * dot(local_up, forward));
    if (length(level) == 0) return 0;
    const double bank = std::atan2(dot(cross(level, view_up), forward), dot(level, view_up));
    return std::clamp(0.18 * bank, -0.14, 0.14) * smooth((w - 0.95) / -0.35);
}

std::optional<SwingChoice> find_swing(const std::function<bool(double, double)>& clear) {
    for (double yaw : swing_offsets)
        for (double lift : swing_lifts)
            if (clear(yaw, lift)) return SwingChoice{yaw, lift};
    return std::nullopt;
}

double crash_view_distance(double chase_distance, double age, double size, double speed, bool soft) {
    const double d = smooth((age - 4.0) * 0.125);
    const double base = chase_distance * (1 - 0.5 * d);
    const double spread = soft ? 14 * speed + 38 : 34 * speed + 70;
    return base + std::sqrt(std::max(size, 0.0)) * spread * (1 - 0.7 * d);
}

double globe_sky_hour(double local_hours, double longitude_deg) { return wrap24(local_hours - longitude_deg / 15.0); }

void settle_camera(AppState& s) {
    CameraState& c = s.camera_state;
    c.boom.reset();
    c.look_yaw = s.chase_yaw;
    c.look_pitch = s.chase_pitch;
    c.head_offset = head_offset_target(c.look_yaw, -c.look_pitch);
    s.cockpit_zoom = s.cockpit_zoom_target;
}

void place_camera(AppState& s, double dt) {
    CameraState& c = s.camera_state;
    ViewKind kind = ViewKind::Globe;
    if (s.flying && s.flight.aircraft) {
        if (s.crashed && crash_state(s).site) kind = ViewKind::CrashSite;
        else kind = s.camera == 1 ? ViewKind::Cockpit : ViewKind::Chase;
    }
    // Another view is a jump: no history across it, and its smoothing starts afresh, as after
    // a new place.
    if (static_cast<std::uint8_t>(kind) != c.last_view && kind != ViewKind::Globe) s.render_frame.camera_jumped = true;
    c.last_view = static_cast<std::uint8_t>(kind);
    if (s.render_frame.camera_jumped || kind != ViewKind::Cockpit) c.cockpit_ready = false;
    if (s.render_frame.camera_jumped || kind != ViewKind::Chase) {
        c.chase_direction.reset();
        c.boom.reset();
    }
    switch (kind) {
        case ViewKind::Globe: globe_view(s); break;
        case ViewKind::Cockpit: cockpit_view(s, dt); break;
        case ViewKind::Chase: chase_view(s, dt); break;
        case ViewKind::CrashSite: crash_site_view(s); break;
    }
}

}  // namespace vz::main
