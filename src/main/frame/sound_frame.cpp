#include "main/frame/sound_frame.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "aircraft/aircraft.h"
#include "core/log.h"
#include "main/app.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/crash_frame.h"
#include "main/screens/screens.h"
#include "plane/plane.h"
#include "core/atmosphere.h"

namespace vz::main {

namespace {

using audio::EventKind;
using plane::V3;

constexpr double two_pi = 6.283185307179586;

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}


}  // namespace

void push_sound(AppState& s, audio::EventKind kind, std::array<float, 5> values) {
    if (!s.audio.shared) return;
    audio::SynthEvent e;
    e.kind = kind;
    std::copy(values.begin(), values.end(), e.values);
    audio::push_event(*s.audio.shared, e);
}

void start_sound(AppState& s, const StartConfig& config) {
    s.audio = audio::start_output(config.recording.has_value(), config.mute);
    if (config.recording) {
        Recording r;
        r.folder = config.recording->folder;
        r.start_s = config.recording->start_s;
        r.duration_s = config.recording->duration_s;
        s.recording = std::move(r);
        s.recording_started = Clock::now();
    }
}

void sound_aircraft_events(AppState& s) {
    auto& a = s.flight.aircraft;
    if (!a) return;
    for (std::size_t i = 0; i < a->messages.size(); ++i) push_sound(s, EventKind::Report, {1.0f});
    s.sound.scrapes = static_cast<std::uint32_t>(a->sparks.size());
    const bool crashed = s.flight.crash.has_value();
    if (crashed && !s.sound.crash_heard) {
        double v = plane::length(s.flight.crash->velocity);
        push_sound(s, EventKind::Impact, {static_cast<float>(std::clamp(v / 50, 0.4, 1.6))});
    }
    s.sound.crash_heard = crashed;
}

void thunder_to_sound(AppState& s) {
    auto& queue = s.weather.lightning.thunder;
    if (s.audio.shared && !queue.empty()) {
        // Panned by the side of the view the flash is on.
        V3 right{0, 0, 0};
        if (const auto& cam = s.render_frame.flight_camera) {
            V3 f{cam->forward[0], cam->forward[1], cam->forward[2]};
            V3 u{cam->up[0], cam->up[1], cam->up[2]};
            V3 r = plane::cross(f, u);
            if (plane::length(r) > 1e-9) right = plane::normalize(r);
        }
        for (const storm::Thunder& t : queue) {
            V3 d{t.direction.x, t.direction.y, t.direction.z};
            push_sound(s, EventKind::Thunder,
                 {static_cast<float>(t.delay), static_cast<float>(t.nearest), static_cast<float>(t.farthest),
                  static_cast<float>(t.loudness), static_cast<float>(plane::dot(d, right))});
        }
    }
    queue.clear();
}

audio::SynthParams sound_params(AppState& s, std::vector<audio::SynthEvent>& events) {
    audio::SynthParams p;
    SoundState& ss = s.sound;
    p.volume = s.sound_on ? std::clamp(s.volume, 0.0f, 1.0f) : 0.0f;
    if (!s.flight.aircraft || !s.flight.aircraft->spec) return p;
    const plane::AircraftState& a = *s.flight.aircraft;
    const aircraft::Spec& spec = *a.spec;
    const std::uint8_t voice = spec.engine_sound;
    const bool active = s.flying && !s.crashed && s.sim_dt > 0;
    const double dt = s.sim_dt;
    auto add = [&](EventKind k, double v) {
        audio::SynthEvent e;
        e.kind = k;
        e.values[0] = static_cast<float>(v);
        events.push_back(e);
    };

    if (!ss.seen) {
        ss.seen = true;
        ss.was_on_ground = a.on_ground;
        ss.last_gear = a.gear;
        ss.last_flaps = a.flaps;
        ss.load_factor_smooth = a.load_factor;
    }
    const V3 up = plane::normalize(a.position);
    const double vs = plane::dot(a.velocity, up);
    const double h_alt = plane::length(a.position) - geo::earth_radius;
    const double sigma = atmosphere::density_ratio(h_alt);
    const double tas = plane::length(a.velocity - a.gust - a.wind);
    const double eas = tas * std::sqrt(sigma);
    const bool jet_voice = voice >= 1 && voice <= 3;
    const double factor = jet_voice ? 0.45 : 1.0;

    p.active = active ? 1.0f : 0.0f;
    p.engine_rpm = static_cast<float>(a.engine_speed * 60 / two_pi);
    p.engine_power = static_cast<float>(a.engine_output);
    p.throttle = static_cast<float>(a.throttle_lever);
    p.engine_health = a.damage.engine;
    p.prop_health = a.damage.propeller;
    p.airspeed = static_cast<float>(jet_voice ? factor * eas : tas);
    p.speed_limit = static_cast<float>(spec.flutter_eas * factor);
    p.turbine = jet_voice ? 1.0f : 0.0f;
    const bool rocket = spec.is_rocket();
    p.spool = static_cast<float>(rocket ? a.throttle : spec.is_jet() ? a.spool : 0.0);
    p.jet_class = voice == 3 ? 2.0f : voice == 2 ? 1.0f : 0.0f;
    p.afterburner = static_cast<float>(rocket ? a.throttle : spec.is_jet() ? a.reheat : 0.0);
    p.four_engines = spec.is_jet() && spec.jet()->engine_count >= 4 ? 1.0f : 0.0f;
    p.rocket_thrust = voice == 4 ? p.spool : 0.0f;
    p.air_density = static_cast<float>(sigma);
    p.load_factor = static_cast<float>(a.load_factor);
    p.turbulence = static_cast<float>(
        std::min(std::max(a.turbulence_intensity[0], a.turbulence_intensity[1]), 13.0));

    // Jolts: the load factor against its smoothed value.
    const double jump = std::fabs(a.load_factor - ss.load_factor_smooth);
    ss.load_factor_smooth += (a.load_factor - ss.load_factor_smooth) * std::min(8 * dt, 1.0);
    const double jolt = active && !a.on_ground ? jump : 0.0;
    p.jolt = static_cast<float>(jolt);

    const double stall_angle = spec.stall_alpha - spec.stall_flap * a.flaps + spec.stall_slat * a.slats;
    const double alpha_margin = std::fabs(a.alpha) - (stall_angle - 0.07);
    p.stall_buffet =
        a.on_ground ? 0.0f : static_cast<float>(smoothstep((tas - 10) / 25) * smoothstep(alpha_margin / 0.1));
    p.flutter = a.damage.flutter;
    p.gear = static_cast<float>(a.gear);
    p.flaps = static_cast<float>(a.flaps);
    if (active) {
        p.gear_moving = a.gear > 0 && a.gear < 1 && a.gear != ss.last_gear ? 1.0f : 0.0f;
        p.flaps_moving = a.flaps != ss.last_flaps ? 1.0f : 0.0f;
    }
    p.ground_speed = a.on_ground ? static_cast<float>(plane::length(a.velocity - up * vs)) : 0.0f;
    p.braking = a.on_ground && s.flight.controls.brakes ? 1.0f : 0.0f;
    p.scraping = s.steps_this_frame > 0
                     ? static_cast<float>(std::min(0.5 * ss.scrapes / s.steps_this_frame, 1.0))
                     : 0.0f;
    p.foliage = static_cast<float>(std::min(a.tree_strikes, 1.0));
    p.windshield_cracked = a.damage.crack_size > 0 ? 1.0f : 0.0f;
    p.in_cockpit = s.camera == 1 && s.flying && !s.crashed ? 1.0f : 0.0f;
    if (const auto& cam = s.render_frame.flight_camera)
        p.camera_distance = static_cast<float>(
            plane::length(V3{cam->position[0], cam->position[1], cam->position[2]} - a.position));
    // The crash site's fires and the roar of what the destruction brings down around it, still
    // while the simulation is held.
    p.fire = 0;
    if (const auto d = crash_site_distance(s))
        p.fire = static_cast<float>(s.running) * crash::fire_loudness(*crash_state(s).site, *d, destruction(s).activity);
    ss.weather_at_camera = {s.flying ? s.weather.rain_camera : 0.0f, 0.0f};
    if (ss.weather_at_camera[0] > 0) ss.weather_at_camera[1] = s.weather.hail_camera;
    p.rain = ss.weather_at_camera[0];
    p.storm_core = ss.weather_at_camera[1];

    warning_cues(s);
    const WarningCues& cues = s.screens.cues;
    p.stall_warning = cues.stall;
    p.dive_warning = cues.dive;
    p.overspeed_warning = cues.overspeed;
    p.missile_tone = active ? s.weapons.state.seeker_tone : 0.0f;
    p.terrain_warning = cues.alerts[0];
    p.terrain_caution = cues.alerts[1];
    p.sink_rate_alert = cues.alerts[2];
    p.gear_alert = cues.alerts[3];

    if (active) {
        if (jolt > 0.35 && s.sim_seconds > ss.last_jolt + 0.15) {
            ss.last_jolt = s.sim_seconds;
            add(EventKind::Jolt, (jolt - 0.2) * 1.5);
        }
        if (a.on_ground && !ss.was_on_ground) {
            add(EventKind::Touchdown, std::max(-ss.last_vertical_speed, 0.5));
            ss.landing_rate = std::max(-196.85 * ss.last_vertical_speed, 0.0);
        }
        if (std::fabs(a.gear - ss.last_gear) < 0.1) {
            if (a.gear >= 1 && ss.last_gear < 1) add(EventKind::GearClunk, 1.0);
            else if (a.gear <= 0 && ss.last_gear > 0) add(EventKind::GearClunk, 0.8);
            else if (a.gear > 0 && a.gear < 1 && (ss.last_gear >= 1 || ss.last_gear <= 0))
                add(EventKind::GearClunk, 0.4);
        }
    }
    ss.was_on_ground = a.on_ground;
    ss.last_vertical_speed = vs;
    ss.last_gear = a.gear;
    ss.last_flaps = a.flaps;
    return p;
}

void sound_frame(AppState& s) {
    std::vector<audio::SynthEvent> events;
    audio::SynthParams p = sound_params(s, events);
    if (!s.audio.shared) return;
    for (const audio::SynthEvent& e : events) audio::push_event(*s.audio.shared, e);
    audio::write_params(*s.audio.shared, p);
}

void recording_frame(AppState& s, std::optional<std::filesystem::path>& capture) {
    if (!s.recording || s.recording->finished) return;
    Recording& r = *s.recording;
    r.scratch.clear();
    // The synthesiser runs on before the start too, so its sounds stay continuous.
    if (s.audio.offline) audio::render_offline(*s.audio.offline, r.scratch);
    if (s.wall_clock < r.start_s) return;
    // A frame that a scripted shot takes is left out of the sound too, so that the recording
    // holds one picture for every 1/30 s of sound.
    if (!capture) {
        std::error_code ec;
        std::filesystem::create_directories(r.folder, ec);
        capture = r.folder / fmt::format("f{:05}.png", r.frames);
        r.frames += 1;
        r.audio.insert(r.audio.end(), r.scratch.begin(), r.scratch.end());
    }
    if (s.wall_clock >= r.start_s + r.duration_s) {
        std::filesystem::path path = r.folder / "audio.wav";
        std::error_code ec;
        std::filesystem::create_directories(r.folder, ec);  // a failure shows in the write
        if (auto written = audio::write_wav(path, r.audio); !written)
            log::get("verozeraz")->error("writing {}: {}", path.string(), written.error());
        r.finished = true;
        s.exit_request = true;
    }
}

}  // namespace vz::main
