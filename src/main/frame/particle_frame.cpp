#include "main/frame/particle_frame.h"

#include <algorithm>
#include <cmath>

#include "core/geo.h"
#include "core/log.h"
#include "main/app.h"
#include "main/frame/crash_frame.h"
#include "plane/state.h"
#include "render/render.h"
#include "plane/vec.h"

namespace vz::main {

float uniform01(std::uint64_t& x) { return crash::uniform_f(x); }

V3 random_direction(std::uint64_t& x) { return crash::direction(x); }

void recentre_anchor(EffectsState& e, V3 aircraft) {
    if (!e.anchor_set) {
        e.anchor = aircraft;
        e.anchor_set = true;
        return;
    }
    if (e.held || length(aircraft - e.anchor) <= 800.0) return;
    e.shift = e.shift + (e.anchor - aircraft);
    e.anchor = aircraft;
}

namespace {

DebrisParticle at(V3 p, V3 v) {
    DebrisParticle d;
    d.position = {p.x, p.y, p.z};
    d.vel = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
    return d;
}

}  // namespace

void emit_engine_smoke(EffectsState& e, const plane::AircraftState& a, float rate, bool dark, double sdt) {
    if (!(rate > 0.0f) || !(sdt > 0.0)) return;
    recentre_anchor(e, a.position);
    e.smoke += static_cast<float>(sdt * 22.0 * rate);
    const V3 up = normalize(a.position);
    while (e.smoke >= 1.0f) {
        e.smoke -= 1.0f;
        std::uint64_t& r = e.rng;
        const V3 p = a.position + plane::rotate(a.attitude, V3{0.335, -0.75, -2.1});
        const V3 aft = plane::rotate(a.attitude, V3{0, 0, 1});
        const V3 v = 0.3 * a.velocity + 2.0 * aft + 1.5 * random_direction(r) + 0.5 * up;
        DebrisParticle d = at(p, v);
        d.life = 2.0f + 2.5f * uniform01(r);
        d.size0 = 0.25f + 0.25f * uniform01(r);
        d.size1 = 2.5f + 2.5f * uniform01(r);
        d.temp = 0.05f;
        d.kind = dark ? render::particle_kind::gas : render::particle_kind::rising_spray;
        d.drag = 1.2f;
        d.buoy = 0.8f;
        d.seed = uniform01(r);
        d.alpha = (0.25f + 0.2f * uniform01(r)) * std::clamp(rate, 0.4f, 1.0f);
        e.fresh.push_back(d);
    }
}

void emit_contact_particles(EffectsState& e, const plane::AircraftState& a) {
    if (a.spray.empty() && a.sparks.empty()) return;
    recentre_anchor(e, a.position);
    std::uint64_t& r = e.rng;
    for (const plane::Particle& s : a.spray) {
        if (!(uniform01(r) < 0.25f)) continue;
        DebrisParticle d = at(s.position, s.velocity + 2.0 * random_direction(r));
        d.life = 1.0f + 1.5f * uniform01(r);
        d.size0 = 0.15f + 0.2f * uniform01(r);
        d.size1 = 0.5f + 0.7f * uniform01(r);
        d.kind = render::particle_kind::water;
        d.drag = 0.2f + 0.6f * uniform01(r);
        d.seed = uniform01(r);
        d.alpha = 0.3f + 0.25f * uniform01(r);
        e.fresh.push_back(d);
    }
    for (const plane::Particle& s : a.sparks) {
        if (!(uniform01(r) < 0.3f)) continue;
        DebrisParticle d = at(s.position, s.velocity + 3.0 * random_direction(r) + 1.5 * normalize(s.position));
        d.life = 0.3f + 0.6f * uniform01(r);
        d.size0 = 0.05f;
        d.size1 = 0.02f;
        d.kind = render::particle_kind::spark;
        d.drag = 0.6f;
        d.seed = uniform01(r);
        d.alpha = 0.9f;
        e.fresh.push_back(d);
    }
}

void emit_dust(EffectsState& e, const plane::AircraftState& a, bool on_airfield) {
    if (a.dust_puffs.empty()) return;
    recentre_anchor(e, a.position);
    std::uint64_t& r = e.rng;
    constexpr float scrape_size = 2.0f;  // the airframe's puffs are 2.5, a wheel's 1
    for (const plane::DustPuff& p : a.dust_puffs) {
        const bool scrape = p.size >= scrape_size;
        if (on_airfield && !scrape) continue;
        e.dust += (scrape ? 0.6f : 0.35f) * p.size;
        while (e.dust >= 1.0f) {
            e.dust -= 1.0f;
            DebrisParticle d = at(p.position, p.velocity + 0.8 * random_direction(r));
            d.life = 1.5f + 2.0f * uniform01(r);
            d.size0 = (0.2f + 0.2f * uniform01(r)) * p.size;
            d.size1 = (1.2f + 1.3f * uniform01(r)) * p.size;
            d.kind = render::particle_kind::dust;
            d.drag = 1.5f;
            d.buoy = 0.1f;
            d.seed = uniform01(r);
            d.alpha = 0.2f + 0.2f * uniform01(r);
            e.fresh.push_back(d);
        }
    }
}

void emit_tyre_smoke(EffectsState& e, const plane::AircraftState& a, const std::function<bool(V3)>& paved) {
    if (a.wheel_contacts.empty()) return;
    recentre_anchor(e, a.position);
    std::uint64_t& r = e.rng;
    for (const plane::WheelContact& w : a.wheel_contacts) {
        e.tyre += w.skid * std::min(std::max(0.125f * w.speed, 0.3f), 1.5f) * 0.2f;
        if (!(e.tyre >= 1.0f)) continue;
        const bool smoke = paved(w.position);
        const V3 up = normalize(w.position);
        while (e.tyre >= 1.0f) {
            e.tyre -= 1.0f;
            // Left behind the wheel: the puff keeps a share of the wheel's motion and billows up.
            DebrisParticle d = at(w.position + 0.2 * up, 0.25 * w.velocity + 0.8 * random_direction(r) + 0.6 * up);
            d.life = 2.5f + 2.0f * uniform01(r);
            d.size0 = 0.3f + 0.2f * uniform01(r);
            d.size1 = 2.5f + 2.0f * uniform01(r);
            d.kind = smoke ? render::particle_kind::rising_spray : render::particle_kind::dust;
            d.temp = smoke ? 0.05f : 0.0f;
            d.drag = 1.5f;
            d.buoy = smoke ? 0.5f : 0.1f;
            d.seed = uniform01(r);
            d.alpha = (smoke ? 0.35f : 0.25f) + 0.2f * uniform01(r);
            e.fresh.push_back(d);
        }
    }
}

std::vector<render::Particle> hand_off(EffectsState& e) {
    std::vector<render::Particle> out;
    out.reserve(e.fresh.size());
    for (const DebrisParticle& d : e.fresh) {
        render::Particle p;
        // The difference in doubles first: the Earth-centred values themselves lose metres in f32.
        p.pos = {static_cast<float>(d.position[0] - e.anchor.x), static_cast<float>(d.position[1] - e.anchor.y),
                 static_cast<float>(d.position[2] - e.anchor.z)};
        p.age = d.age;
        p.vel = d.vel;
        p.life = d.life;
        p.size0 = d.size0;
        p.size1 = d.size1;
        p.temp = d.temp;
        p.kind = d.kind;
        p.drag = d.drag;
        p.buoy = d.buoy;
        p.seed = d.seed;
        p.alpha = d.alpha;
        out.push_back(p);
    }
    e.fresh.clear();
    return out;
}

render::PSim particle_sim(EffectsState& e, V3 camera, V3 right, V3 up_cam, double anchor_height, V3 wind, double sdt,
                          double clock) {
    auto v4 = [](V3 v, double w) {
        return render::Vec4{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(w)};
    };
    render::PSim s;
    const V3 up = e.anchor_set ? normalize(e.anchor) : normalize(camera);
    s.anchor = v4(e.anchor - camera, -anchor_height);
    s.upv = v4(up, sdt > 0.0 ? sdt : 0.0);
    s.cam_r = v4(right, std::fmod(clock, 4096.0));
    s.cam_u = v4(up_cam, 0.0);
    s.wind = v4(wind, 0.0);
    s.shift = v4(e.shift, 0.0);
    if (sdt > 0.0) e.shift = {};
    return s;
}

void place_smoke_volume(const EffectsState& e, V3 camera, double cell, double floor, render::PSim& sim, render::Globals& g) {
    const V3 centre = e.anchor_set ? e.anchor : camera;
    const V3 u = normalize(centre);
    const V3 east = u.x * u.x + u.y * u.y < 1e-12 ? V3{0, 1, 0} : normalize(V3{-u.y, u.x, 0});
    const V3 north = cross(u, east);
    // The anchor's offset from the camera in doubles first: Earth-centred values lose metres in f32.
    const V3 corner = (centre - camera) - (20.0 * cell) * (east + north) + floor * u;
    auto v4 = [](V3 v, double w) {
        return render::Vec4{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(w)};
    };
    sim.ve = v4(east, cell);
    sim.vn = v4(north, floor);
    g.vol_o = v4(corner, cell);
    g.vol_e = v4(east, 0);
    g.vol_n = v4(north, 0);
    g.vol_u = v4(u, 0);  // w is the renderer's: whether the volume holds smoke this frame
}

EffectsState& effects_state(AppState& s) { return *s.effects; }

void particles_frame(AppState& s, const render::CameraView& cam, render::FrameInputs& in) {
    EffectsState& e = effects_state(s);
    const auto& a = s.flight.aircraft;
    // Only a damaged engine smokes; it burns black once it has seized.
    if (a && s.flying && !s.crashed)
        emit_engine_smoke(e, *a, a->damage.smoke, a->damage.engine_seized, s.effects_dt);
    std::vector<render::Particle> batch = hand_off(e);
    if (s.renderer && !batch.empty()) {
        render::spawn_particles(*s.renderer, batch);
        // The white smoke among them: tyre smoke and a damaged engine's, which tests look for.
        const auto smoke = std::count_if(batch.begin(), batch.end(),
                                         [](const render::Particle& p) { return p.kind == render::particle_kind::rising_spray; });
        log::get("verozeraz::particles")->debug("particles: {} new to the renderer, {} of white smoke", batch.size(), smoke);
    }
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    const V3 fwd{cam.forward[0], cam.forward[1], cam.forward[2]}, up{cam.up[0], cam.up[1], cam.up[2]};
    const V3 right = normalize(cross(fwd, up));
    const V3 screen_up = cross(right, fwd);
    double height = 0;
    if (e.anchor_set) {
        const geo::LatLonH p = geo::lat_lon_h(e.anchor);
        height = p.h - ground_height(s, p.lat, p.lon, 0.0);
    }
    const V3 wind = a ? a->wind : V3{};
    render::PSim step = particle_sim(e, eye, right, screen_up, height, wind, s.flying ? s.effects_dt : 0.0, s.wall_clock);
    // A running fire grid hands its smoke over in cells of 8 times its scale (see fluid::build_frame).
    double cell = 8, floor = -24;
    const CrashState& cs = crash_state(s);
    if (in.fire && cs.site) {
        const double k = cs.site->domain.grid_scale;
        cell = 8 * k;
        floor = -24 * k - cs.site->domain.elevation;
    }
    place_smoke_volume(e, eye, cell, floor, step, in.globals);
    if (s.renderer) render::set_particle_step(*s.renderer, step);
}

}  // namespace vz::main
