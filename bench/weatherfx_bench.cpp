// The weather close up and the lights at 640 x 360, offscreen: the light sprites (a handful of
// the aircraft's lamps, and the full 8,192), the rain (the near boxes the low preset draws,
// and every box) with its veil, and a lightning strike's channels; and the CPU cost of the
// aircraft's lamp list and of the lightning hand-off each frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include <epoxy/gl.h>
#include <SDL.h>

#include "core/geo.h"
#include "gl_window.h"
#include "main/scene/aircraft_lights.h"
#include "main/frame/precip_frame.h"
#include "main/frame/particle_frame.h"
#include "aircraft/aircraft.h"
#include "render/meshes.h"
#include "render/glass.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/smoke.h"
#include "render/render.h"
#include "render/view.h"
#include "weather/storm.h"

namespace {

using namespace vz;

struct Frame {
    std::unique_ptr<render::Renderer> r;
    render::FrameInputs in;
};

// A dusk view from 450 m with clouds, one frame drawn so that the targets hold a scene.
std::optional<Frame> frame(benchmark::State& state) {
    SDL_Window* win = bench::gl_window();
    auto r = win ? render::setup(win, 4, false, false) : std::unexpected(std::string("no offscreen window"));
    if (!r) {
        state.SkipWithError(r.error().c_str());
        return std::nullopt;
    }
    Frame f{std::move(*r), {}};
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.render_w = 640;
    vi.render_h = 360;
    vi.camera = render::camera_at(39.6, 27.9, 450, 0, 8);
    f.in.globals = render::initial_globals();
    render::fill_view(f.in.globals, vi, prev);
    auto sun = render::sun_direction(19.5, 170);
    f.in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    f.in.globals.time[2] = 4;
    f.in.globals.cloud = {0.5f, 1500, 3000, 4600};
    render::render_frame(*f.r, f.in);
    return f;
}

// Lamps scattered 20 to 400 m ahead of the camera, some of them flashing.
std::vector<airfield::Light> lamps(std::size_t n, const render::Globals& g) {
    std::vector<airfield::Light> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 0.37 * static_cast<double>(i), d = 20 + static_cast<double>(i % 97) * 4;
        for (int k = 0; k < 3; ++k)
            v[i].pos[k] = static_cast<float>(d * (g.north[k] + 0.3 * std::sin(a) * g.east[k] - 0.05 * g.up[k]));
        v[i].inten = 100;
        v[i].colk = {255, 200, 150, render::light_kind_own};
        v[i].fx = {static_cast<std::uint8_t>(i % 3 == 0 ? 12 : 0), 0, 60, 1};
    }
    return v;
}

// range(0): the number of aircraft lamps.
void BM_LightSprites640(benchmark::State& state) {
    auto f = frame(state);
    if (!f) return;
    f->in.aircraft_lights = lamps(static_cast<std::size_t>(state.range(0)), f->in.globals);
    for (auto _ : state) {
        render::redraw_weather_fx(*f->r, f->in);
        glFinish();
    }
}
BENCHMARK(BM_LightSprites640)->Arg(12)->Arg(8192)->ArgNames({"lamps"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// range(0): 1 for the low level (the near boxes, no drop within 2.5 m), 0 for every box.
void BM_Rain640(benchmark::State& state) {
    auto f = frame(state);
    if (!f) return;
    const bool low = state.range(0) != 0;
    f->in.globals.rain[0] = {37, 81, 150, 0.9f};
    f->in.globals.rain[1] = {2, -1, -7.5f, low ? 2.5f : 0.3f};
    f->in.globals.stormfx[1] = 0.9f;
    f->in.rain_drops = render::rain_drop_count(0.9f, low);
    for (auto _ : state) {
        render::redraw_weather_fx(*f->r, f->in);
        glFinish();
    }
}
BENCHMARK(BM_Rain640)->Arg(1)->Arg(0)->ArgNames({"low"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// A ground strike 3 km ahead at its first stroke.
storm::LightningState strike_ahead(V3 camera, V3 north) {
    storm::LightningState l;
    std::uint64_t rng = 7;
    storm::Flash f;
    const V3 up = normalize(camera);
    const V3 ground = camera + north * 3000.0 - up * 450.0;
    storm::ground_strike(f, rng, ground + up * 3200.0, ground, 0, 1.2, true, false);
    l.flashes.push_back(f);
    return l;
}

void BM_Lightning640(benchmark::State& state) {
    auto f = frame(state);
    if (!f) return;
    const auto& p = render::camera_at(39.6, 27.9, 450, 0, 8).position;
    const V3 cam{p[0], p[1], p[2]};
    const auto& n = f->in.globals.north;
    const storm::LightningState l = strike_ahead(cam, V3{n[0], n[1], n[2]});
    main::lightning_globals(f->in.globals, l, cam);
    f->in.lightning = main::bolt_segments(l, cam);
    state.counters["segments"] = static_cast<double>(f->in.lightning.size());
    for (auto _ : state) {
        render::redraw_weather_fx(*f->r, f->in);
        glFinish();
    }
}
BENCHMARK(BM_Lightning640)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The aircraft's lamp list of a frame (range(0) lamps of every channel).
void BM_AircraftLampList(benchmark::State& state) {
    std::vector<render::AircraftLight> model;
    for (std::int64_t i = 0; i < state.range(0); ++i)
        model.push_back({0, {static_cast<float>(i % 11) - 5.0f, 1.0f, static_cast<float>(i % 7)}, static_cast<std::uint32_t>(i % 6)});
    main::LampFrame fr;
    fr.axes = {V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
    fr.offset = {3, -2, 25};
    double t = 0;
    for (auto _ : state) {
        auto v = main::lamp_lights(model, fr, {true, true}, t);
        benchmark::DoNotOptimize(v.data());
        t += 1.0 / 60;
    }
}
BENCHMARK(BM_AircraftLampList)->Arg(12)->Arg(64)->ArgNames({"lamps"})->Unit(benchmark::kMicrosecond);

// The lightning's share of the hand-off: the lit flashes and the channel list.
void BM_LightningHandoff(benchmark::State& state) {
    const V3 cam = geo::ecef(0.7, 0.5, 450);
    const V3 up = normalize(cam);
    const storm::LightningState l = strike_ahead(cam, normalize(cross(up, cross(V3{0, 0, 1}, up))));
    render::Globals g = render::initial_globals();
    for (auto _ : state) {
        main::lightning_globals(g, l, cam);
        auto s = main::bolt_segments(l, cam);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_LightningHandoff)->Unit(benchmark::kMicrosecond);

}  // namespace

// The particle step and draw at 640 x 360: range(0) live particles in the 65,536-slot ring
// (the rest dead), range(1) their kind: 0 smoke balls 8 to 60 m ahead, 1 sparks.
void BM_Particles640(benchmark::State& state) {
    auto f = frame(state);
    if (!f) return;
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool sparks = state.range(1) != 0;
    const render::Globals& g = f->in.globals;
    std::vector<render::Particle> batch(n);
    for (std::size_t i = 0; i < n; ++i) {
        render::Particle& p = batch[i];
        const double a = 0.61 * static_cast<double>(i), d = 8 + static_cast<double>(i % 53);
        for (int k = 0; k < 3; ++k) {
            p.pos[k] = static_cast<float>(d * (g.north[k] + 0.4 * std::sin(a) * g.east[k] + 0.1 * std::cos(a) * g.up[k]));
            p.vel[k] = static_cast<float>(sparks ? 6 * g.up[k] + 3 * std::sin(a) * g.east[k] : 0.3 * g.up[k]);
        }
        p.life = 1e6f;
        p.age = 1;
        p.kind = sparks ? render::particle_kind::spark : render::particle_kind::gas;
        p.size0 = sparks ? 0.05f : 1.5f;
        p.size1 = sparks ? 0.02f : 4.0f;
        p.temp = sparks ? 0 : 0.3f;
        p.buoy = sparks ? 0 : 0.8f;
        p.drag = 0.5f;
        p.seed = static_cast<float>(i % 97) / 97.0f;
        p.alpha = sparks ? 0.9f : 0.4f;
    }
    render::spawn_particles(*f->r, batch);
    render::PSim sim;
    sim.upv = {g.up[0], g.up[1], g.up[2], 1.0f / 60};
    sim.anchor = {0, 0, 0, -450};
    sim.cam_r = {g.east[0], g.east[1], g.east[2], 0};
    sim.cam_u = {g.up[0], g.up[1], g.up[2], 0};
    // One frame puts the ring's deadline in force; then the step and draw alone.
    render::set_particle_step(*f->r, sim);
    render::render_frame(*f->r, f->in);
    for (auto _ : state) {
        render::set_particle_step(*f->r, sim);
        render::redraw_particles(*f->r);
        glFinish();
    }
}
BENCHMARK(BM_Particles640)
    ->Args({0, 0})
    ->Args({512, 0})
    ->Args({4096, 1})
    ->ArgNames({"live", "sparks"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The glass stage at 640 x 360 from the light single's cockpit: its windscreen filling the
// middle of the view, dry (range(0) 0) or in rain at rest (1) and at 100 knots (2).
void BM_Glass640(benchmark::State& state) {
    auto f = frame(state);
    if (!f) return;
    const aircraft::Spec* spec = aircraft::find_spec("c172");
    if (spec == nullptr || spec->build == nullptr) {
        state.SkipWithError("no light single model");
        return;
    }
    auto model = std::make_shared<const airframe::AircraftModel>(spec->build());
    auto meshes = render::upload_aircraft(*spec, model, *f->r);
    const render::Globals& g = f->in.globals;
    // Body x east, y up, z south; the pilot's eye (0, 0.3, 0) at the camera.
    render::ObjDraw d;
    d.model = {g.east[0], g.east[1], g.east[2], 0, g.up[0], g.up[1], g.up[2], 0,
               -g.north[0], -g.north[1], -g.north[2], 0, -0.3f * g.up[0], -0.3f * g.up[1], -0.3f * g.up[2], 1};
    d.glow = {0, 0, 12.5f, 3.2f};
    d.tint = {0, 0, 0, 40.0f};
    for (std::size_t i = 0; i < model->parts.size() && i < meshes.part_slots.size(); ++i)
        if (model->parts[i].apart && model->parts[i].name == "windows") {
            d.slot = meshes.part_slots[i];
            d.glass = 1;
            f->in.objects.push_back(d);
        }
    const auto rain = state.range(0);
    f->in.globals.start = {0, rain > 0 ? 0.9f : 0.0f, rain > 0 ? 0.9f : 0.0f, rain == 2 ? 100.0f : 0.0f};
    render::render_frame(*f->r, f->in);
    for (auto _ : state) {
        render::redraw_glass(*f->r, f->in);
        glFinish();
    }
    state.counters["records"] = static_cast<double>(f->in.objects.size());
}
BENCHMARK(BM_Glass640)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"rain"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The frame's particle hand-off: 64 new particles turned into the ring's records.
void BM_ParticleHandOff(benchmark::State& state) {
    main::EffectsState e;
    e.anchor = {6371450, 0, 0};
    e.anchor_set = true;
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i) {
            main::DebrisParticle p;
            p.position = {6371450.0 + i, 3.0 * i, -2.0 * i};
            p.life = 3;
            e.fresh.push_back(p);
        }
        auto out = main::hand_off(e);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ParticleHandOff)->Unit(benchmark::kMicrosecond);

// The smoke volume's build (splat over the whole ring, the three smoothing passes and the
// lighting) with range(0) live puffs of smoke round the effects anchor 450 m up, and the whole
// frame with them (range(1) 1). range(2) 0: the puffs at the very start of a long life, still
// too thin to show or to add to the volume; 1: a tenth into their life, at full strength.
void BM_SmokeVolume(benchmark::State& state) {
    auto f = frame(state);
    if (!f) return;
    const render::Globals& g = f->in.globals;
    const auto n = static_cast<std::size_t>(state.range(0));
    const bool shown = state.range(2) != 0;
    std::vector<render::Particle> batch(n);
    for (std::size_t i = 0; i < n; ++i) {
        render::Particle& p = batch[i];
        const double a = 0.61 * static_cast<double>(i), d = 20 + static_cast<double>(i % 53) * 2;
        for (int k = 0; k < 3; ++k)
            p.pos[k] = static_cast<float>(d * (g.north[k] + 0.4 * std::sin(a) * g.east[k]) + (i % 17) * 3.0 * g.up[k]);
        p.life = shown ? 10.0f : 1e6f;
        p.age = 1;
        p.kind = render::particle_kind::gas;
        p.size0 = p.size1 = 2.0f + static_cast<float>(i % 7) * 2.5f;  // small puffs and big balls
        p.temp = 0.8f;
        p.alpha = 0.5f;
    }
    render::spawn_particles(*f->r, batch);
    render::PSim sim;
    sim.upv = {g.up[0], g.up[1], g.up[2], 0};
    sim.anchor = {0, 0, 0, -450};
    sim.cam_r = {g.east[0], g.east[1], g.east[2], 0};
    sim.cam_u = {g.up[0], g.up[1], g.up[2], 0};
    main::EffectsState e;
    const auto c = render::camera_at(39.6, 27.9, 450, 0, 8);
    e.anchor = {c.position[0], c.position[1], c.position[2]};
    e.anchor_set = true;
    main::place_smoke_volume(e, e.anchor, 8, -24, sim, f->in.globals);
    render::set_particle_step(*f->r, sim);
    render::render_frame(*f->r, f->in);  // puts the gas deadline in force
    const bool whole = state.range(1) != 0;
    for (auto _ : state) {
        if (whole) {
            render::set_particle_step(*f->r, sim);
            render::render_frame(*f->r, f->in);
        } else {
            render::rebuild_smoke(*f->r);
        }
        glFinish();
    }
}
BENCHMARK(BM_SmokeVolume)
    ->Args({0, 0, 0})
    ->Args({512, 0, 0})
    ->Args({4096, 0, 0})
    ->Args({512, 0, 1})
    ->Args({4096, 0, 1})
    ->Args({0, 1, 0})
    ->Args({4096, 1, 0})
    ->Args({512, 1, 1})
    ->Args({4096, 1, 1})
    ->ArgNames({"puffs", "frame", "shown"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
