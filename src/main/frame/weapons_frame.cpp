#include "main/frame/weapons_frame.h"

#include <cmath>

#include <fmt/format.h>

#include "airports/layout.h"
#include "core/geo.h"
#include "crash/crash.h"
#include "main/frame/crash_frame.h"
#include "render/render.h"
#include "core/lang.h"
#include "core/log.h"
#include "main/app.h"
#include "main/frame/particle_frame.h"
#include "main/frame/world_frame.h"
#include "plane/world.h"
#include "traffic.h"
#include "world/world.h"

namespace vz::main {

namespace {

constexpr double traffic_reach = 40000;  // simulated airfield traffic farther than this is not a target

// A notice in the language now chosen (the names in it are not translated later).
void notice(AppState& s, std::string_view en, std::string_view fr, std::string_view tr, std::string_view name = {}) {
    std::string text(pick(en, fr, tr));
    if (!name.empty()) text = fmt::format(fmt::runtime(text), name);
    s.screens.flash_notices.push_back({std::move(text), s.real_clock});
}

void refusal_notice(AppState& s, weapons::Refusal r) {
    using R = weapons::Refusal;
    switch (r) {
        case R::MasterArmOff: notice(s, "MASTER ARM OFF", "ARMEMENT MAÎTRE SUR OFF", "ANA SİLAH ANAHTARI KAPALI"); break;
        case R::NoPower: notice(s, "WEAPONS: NO POWER", "ARMES : PAS D'ALIMENTATION", "SİLAHLAR: GÜÇ YOK"); break;
        case R::NoLock: notice(s, "NO LOCK", "PAS DE VERROUILLAGE", "KİLİT YOK"); break;
        case R::NoMissiles: notice(s, "NO MISSILES", "PLUS DE MISSILES", "FÜZE YOK"); break;
        case R::NoWeapons: notice(s, "NO WEAPONS ON THIS AIRCRAFT", "PAS D'ARMES SUR CET AVION", "BU UÇAKTA SİLAH YOK"); break;
        case R::NoTarget: notice(s, "NO TARGET", "PAS DE CIBLE", "HEDEF YOK"); break;
    }
}


void no_missiles_message(AppState& s) {
    show_message(s, "No missiles on this aircraft", "Pas de missiles sur cet avion", "Bu uçakta füze yok", 3);
}

// The fireball, its smoke and the fragments of a detonation (at most 30, 40 and 20).
void detonation_particles(EffectsState& e, V3 at, double intensity) {
    const V3 up = normalize(at);
    std::uint64_t& r = e.rng;
    const float k = static_cast<float>(std::clamp(intensity, 0.3, 2.2));
    auto put = [&](V3 v, float life, float s0, float s1, float temp, float kind, float drag, float buoy, float alpha) {
        DebrisParticle d;
        d.position = {at.x, at.y, at.z};
        d.vel = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
        d.life = life;
        d.size0 = s0;
        d.size1 = s1;
        d.temp = temp;
        d.kind = kind;
        d.drag = drag;
        d.buoy = buoy;
        d.seed = uniform01(r);
        d.alpha = alpha;
        e.fresh.push_back(d);
    };
    const int fire = static_cast<int>(std::round(30 * std::min(k / 2.2f + 0.3f, 1.0f)));
    for (int i = 0; i < fire; ++i)
        put(random_direction(r) * (6.0 + 14.0 * uniform01(r)) * k, 0.6f + 0.8f * uniform01(r), 1.0f * k, 4.0f * k,
            2.5f, render::particle_kind::fire_smoke, 2.0f, 0.6f, 0.9f);
    const int smoke = static_cast<int>(std::round(40 * std::min(k / 2.2f + 0.3f, 1.0f)));
    for (int i = 0; i < smoke; ++i)
        put(random_direction(r) * (3.0 + 6.0 * uniform01(r)) * k + up * 2.0, 4.0f + 4.0f * uniform01(r), 1.5f * k,
            9.0f * k, 0.3f, render::particle_kind::gas, 0.8f, 0.5f, 0.45f);
    const int sparks = static_cast<int>(std::round(20 * std::min(k / 2.2f + 0.3f, 1.0f)));
    for (int i = 0; i < sparks; ++i)
        put(random_direction(r) * (30.0 + 50.0 * uniform01(r)), 1.0f + 1.5f * uniform01(r), 0.08f, 0.05f, 1.5f,
            render::particle_kind::spark, 0.3f, 0.0f, 1.0f);
}

bool has_stations(const AppState& s) { return !s.weapons.state.hardpoints.empty(); }

}  // namespace

void reset_weapons(AppState& s) {
    weapons::reset_for_aircraft(s.weapons.state, s.flight.spec, s.flight.model.get());
    s.weapons.targets.clear();
    s.weapons.events = {};
}

void weapons_targets(AppState& s) {
    WeaponsFrame& w = s.weapons;
    if (w.state.model != s.flight.model.get()) reset_weapons(s);
    w.targets.clear();
    if (!has_stations(s) || !s.flight.aircraft) return;
    const V3 own = s.flight.aircraft->position;

    // The live contacts that have not been brought down.
    for (const live::LiveTrack& t : s.traffic.tracks) {
        if (t.falling > 0 || s.traffic.downed.contains(t.hex)) continue;
        weapons::Target x;
        x.id.text = t.hex;
        x.name = t.type.empty() ? t.callsign : t.callsign + " " + t.type;
        x.position = t.shown;
        x.velocity = t.velocity;
        x.size_class = t.size_class;
        x.live = true;
        w.targets.push_back(std::move(x));
    }

    // The simulated traffic in the air over the airfields in reach.
    if (!s.world) return;
    for (const auto& [index, slot] : s.world->airfields) {
        if (slot.state != world::SlotState::Ready || !slot.entry || !slot.entry->layout || !slot.entry->traffic) continue;
        const airports::AirportLayout& l = *slot.entry->layout;
        if (!(length(l.origin - own) < traffic_reach)) continue;
        const auto& moving = slot.entry->traffic->moving;
        for (std::size_t i = 0; i < moving.size(); ++i) {
            const traffic::TrafficAircraft& a = moving[i];
            if ((a.state != traffic::Climb && a.state != traffic::Approach) || !(a.speed > 10)) continue;
            if (a.size_class >= traffic::class_count) continue;
            const float ground = airports::layout_height_at(l, a.x, a.y);
            weapons::Target x;
            x.id.number = (static_cast<std::uint64_t>(index) << 32) | i;
            x.name = fmt::format("{} traffic", traffic::AIRCRAFT_CLASSES[a.size_class].name);
            x.position = airports::local_to_ecef(l, a.x, a.y, ground + a.height);
            const V3 heading = l.east * std::sin(a.heading * geo::deg) + l.north * std::cos(a.heading * geo::deg);
            x.velocity = heading * static_cast<double>(a.speed);
            x.size_class = a.size_class;
            w.targets.push_back(std::move(x));
        }
    }
}

void weapons_step(AppState& s) {
    if (!s.flight.aircraft) return;
    WeaponsFrame& w = s.weapons;
    if (w.state.hardpoints.empty() && w.state.missiles.empty()) return;
    const plane::World& world = *s.flight.world;
    const std::size_t earlier = w.events.detonations.size();
    weapons::step(
        w.state, *s.flight.aircraft, w.targets,
        [&](V3 p) -> std::optional<double> {
            double lat = 0, lon = 0, h = 0;
            plane::lat_lon_height(p, lat, lon, h);
            if (auto g = plane::ground_at(world, lat, lon)) return g->height;
            return std::nullopt;
        },
        w.events);
    // The blasts of this step shake the flown aircraft when they are near it.
    for (std::size_t i = earlier; i < w.events.detonations.size(); ++i)
        weapons::shake_from_blast(*s.flight.aircraft, w.events.detonations[i]);
}

void weapons_report(AppState& s) {
    WeaponsFrame& w = s.weapons;
    weapons::StepEvents ev = std::exchange(w.events, {});
    if (ev.locked) s.message.set(std::string(pick("Target locked", "Cible verrouillée", "Hedef kilitlendi")), s.real_clock, 2);
    for (weapons::Refusal r : ev.refusals) refusal_notice(s, r);
    if (ev.launched && *ev.launched < w.state.hardpoints.size()) {
        notice(s, "MISSILE AWAY  {}", "MISSILE LANCÉ  {}", "FÜZE ATILDI  {}", w.state.hardpoints[*ev.launched].label);
        push_sound(s, audio::EventKind::MissileLaunch, {1});
        log::get("verozeraz::weapons")->info("missile away from {}", w.state.hardpoints[*ev.launched].label);
    }
    if (ev.detonations.empty()) return;
    const render::CameraView cam = frame_camera(s);
    const V3 listener{cam.position[0], cam.position[1], cam.position[2]};
    std::erase_if(w.explosions, [&](const Explosion& x) { return s.wall_clock - x.time > 5; });
    for (const weapons::Detonation& d : ev.detonations) {
        const double dist = length(d.position - listener);
        const double q = dist / 500;
        push_sound(s, audio::EventKind::Boom, {static_cast<float>(d.intensity * (0.8 / (1 + q * q) + 0.2))});
        w.explosions.push_back({d.position, d.intensity, s.wall_clock});
        detonation_fire(s, d);
        detonation_particles(effects_state(s), d.position, d.intensity);
        log::get("verozeraz::weapons")->info("detonation, intensity {:.2f}{}", d.intensity, d.target ? ", on a target" : "");
        if (!d.target) continue;
        // A hit on a live contact brings it down.
        if (!d.target->text.empty())
            for (std::size_t i = 0; i < s.traffic.tracks.size(); ++i)
                if (s.traffic.tracks[i].hex == d.target->text) {
                    live::bring_down(s.traffic, i, live::SteadyTime::clock::now());
                    break;
                }
        if (d.target_name.empty()) notice(s, "SPLASH", "ABATTU", "VURULDU");
        else notice(s, "SPLASH  {}", "ABATTU  {}", "VURULDU  {}", d.target_name);
    }
}

void detonation_fire(AppState& s, const weapons::Detonation& d) {
    if (!s.flight.world) return;
    CrashState& cs = crash_state(s);
    EffectsState& e = effects_state(s);
    const geo::LatLonH at = geo::lat_lon_h(d.position);
    const auto ground = plane::ground_at(*s.flight.world, at.lat, at.lon);
    const bool on_ground = ground && at.h - ground->height < 4;
    const bool far = !e.anchor_set || length(d.position - e.anchor) > 800;
    // A young site keeps its box (and its wreck) whatever goes off elsewhere.
    if (!cs.site || (cs.site->clock > 90 && far)) {
        cs.site = crash::start_blast_site(d.position, on_ground, ground && ground->water, s.frame_counter ^ cs.rng);
        if (s.renderer) render::reset_fire_stats(*s.renderer);
        if (e.anchor_set) e.shift = e.shift + (e.anchor - d.position);
        e.anchor = d.position;
        e.anchor_set = true;
        log::get("verozeraz::weapons")->info("detonation: a fire box of its own{}", on_ground ? " on the ground" : "");
    }
    crash::add_detonation(*cs.site, d.position, d.intensity, on_ground);
}

std::optional<std::pair<render::Vec4, render::Vec4>> explosion_light(const AppState& s, V3 camera) {
    const Explosion* last = nullptr;
    for (const Explosion& x : s.weapons.explosions)
        if (s.wall_clock - x.time < 0.5 && (!last || x.time >= last->time)) last = &x;
    if (!last) return std::nullopt;
    const double k = std::clamp(last->intensity, 0.3, 2.2), age = std::max(s.wall_clock - last->time, 0.0);
    const double glow = 4 * k * std::exp(-6 * age);
    const V3 rel = last->position - camera;
    return std::pair{render::Vec4{static_cast<float>(rel.x), static_cast<float>(rel.y), static_cast<float>(rel.z), static_cast<float>(2 + 3 * k)},
                     render::Vec4{static_cast<float>(glow), static_cast<float>(glow * 0.55), static_cast<float>(glow * 0.2), 0}};
}

void missile_trails(AppState& s) {
    if (!s.flying || s.weapons.state.missiles.empty()) return;
    EffectsState& e = effects_state(s);
    std::uint64_t& r = e.rng;
    for (const weapons::Missile& m : s.weapons.state.missiles) {
        const bool boosting = m.time < weapons::boost_seconds;
        const V3 back = plane::rotate(m.attitude, V3{0, 0, 1});
        for (int k = 0; k < (boosting ? 2 : 1); ++k) {
            DebrisParticle d;
            d.position = {m.position.x, m.position.y, m.position.z};
            const V3 v = back * (3.0 + 5.0 * uniform01(r)) + random_direction(r) * (0.4 + 1.2 * uniform01(r));
            d.vel = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
            d.life = 1.2f + 1.8f * uniform01(r);
            d.size0 = boosting ? 0.18f : 0.28f;
            d.size1 = 1.2f + 2.0f * uniform01(r);
            d.temp = boosting ? 0.15f : 0.0f;
            d.kind = render::particle_kind::rising_spray;
            d.drag = 1.0f;
            d.buoy = 0.4f;
            d.seed = uniform01(r);
            d.alpha = 0.4f;
            e.fresh.push_back(d);
        }
    }
}

void master_arm_command(AppState& s) {
    if (!has_stations(s)) return no_missiles_message(s);
    if (weapons::toggle_master_arm(s.weapons.state))
        show_message(s, "Master arm on", "Armement maître sur ON", "Ana silah anahtarı açık", 3);
    else
        show_message(s, "Master arm off", "Armement maître sur OFF", "Ana silah anahtarı kapalı", 3);
}

void lock_command(AppState& s) {
    if (!has_stations(s)) return no_missiles_message(s);
    s.weapons.state.lock_request = true;
    s.message.expiry = s.real_clock + 3;
}

void fire_command(AppState& s) {
    if (!has_stations(s)) return no_missiles_message(s);
    s.weapons.state.fire_request = true;
    s.message.expiry = s.real_clock + 3;
}

}  // namespace vz::main
