// Particles: the ring's spawn and deadline bookkeeping, the frame's hand-off (engine smoke,
// sparks and spray, the effects anchor), the GPU step's rules on the ground plane, and what the
// drawing and the glass stage put into the picture.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "main/app.h"
#include "main/frame/crash_frame.h"
#include "main/frame/particle_frame.h"
#include "plane/state.h"
#include "airframe/mesh.h"
#include "render/glass.h"
#include "render/particles.h"
#include "render/render.h"
#include "render/scene.h"
#include "render/view.h"

using namespace vz;
using render::Particle;
using render::ParticleRing;

namespace {

Particle make(float kind, float life) {
    Particle p;
    p.kind = kind;
    p.life = life;
    return p;
}

}  // namespace

TEST(ParticleRing, SpawnsWrapTheRingAndKeepAtMostOneRingOfRecords) {
    struct Case {
        const char* what;
        std::uint32_t head;
        std::size_t n;
        std::uint32_t writes;
        render::RingWrite first, second;
        std::uint32_t head_after;
    };
    const Case cases[] = {
        {"nothing", 10, 0, 0, {}, {}, 10},
        {"fits", 10, 5, 1, {0, 10, 5}, {}, 15},
        {"ends at the ring's end", 65531, 5, 1, {0, 65531, 5}, {}, 0},
        {"wraps", 65534, 5, 2, {0, 65534, 2}, {2, 0, 3}, 3},
        {"a whole ring", 1000, 65536, 2, {0, 1000, 64536}, {64536, 0, 1000}, 1000},
        {"more than a ring keeps the first", 0, 70000, 1, {0, 0, 65536}, {}, 0},
    };
    for (const Case& c : cases) {
        ParticleRing ring;
        ring.ring_head = c.head;
        std::vector<Particle> batch(c.n, make(1, 2));
        const render::SpawnPlan plan = render::plan_spawn(ring, batch);
        EXPECT_EQ(plan.n, c.writes) << c.what;
        EXPECT_EQ(ring.ring_head, c.head_after) << c.what;
        if (plan.n > 0) {
            EXPECT_EQ(plan.writes[0].first, c.first.first) << c.what;
            EXPECT_EQ(plan.writes[0].slot, c.first.slot) << c.what;
            EXPECT_EQ(plan.writes[0].count, c.first.count) << c.what;
        }
        if (plan.n > 1) {
            EXPECT_EQ(plan.writes[1].first, c.second.first) << c.what;
            EXPECT_EQ(plan.writes[1].slot, c.second.slot) << c.what;
            EXPECT_EQ(plan.writes[1].count, c.second.count) << c.what;
        }
    }
}

TEST(ParticleRing, DeadlinesFollowTheLongestLivesAndOnlyGasStartsTheSmoke) {
    ParticleRing ring;
    ring.particle_clock = 10;
    // Sparks and a glow: every particle's deadline, not the gas one.
    std::vector<Particle> sparks = {make(1, 0.5f), make(4, 3.0f), make(9.7f, 1.0f)};
    (void)render::plan_spawn(ring, sparks);
    EXPECT_FLOAT_EQ(ring.gas_until, 0.0f);
    EXPECT_FLOAT_EQ(ring.all_until, 14.0f);
    // Gas kinds by their truncated value, negatives counting as 0; a shorter batch never
    // shortens a deadline.
    for (float k : {0.0f, 2.9f, 5.0f, 7.2f, 8.0f, -3.0f}) EXPECT_TRUE(render::is_gas_kind(k)) << k;
    for (float k : {1.0f, 3.0f, 4.0f, 6.0f, 9.0f, 10.0f, 11.0f}) EXPECT_FALSE(render::is_gas_kind(k)) << k;
    std::vector<Particle> smoke = {make(5, 2.0f), make(1, 1.0f)};
    (void)render::plan_spawn(ring, smoke);
    EXPECT_FLOAT_EQ(ring.gas_until, 12.5f);
    EXPECT_FLOAT_EQ(ring.all_until, 14.0f);

    // Frames: active until the deadline; a paused frame carries the deadline along; a clock
    // that jumps back voids the gas and keeps the rest's remaining time.
    auto f = render::start_particle_frame(ring, 11.0f, true);
    EXPECT_TRUE(f.active);
    EXPECT_TRUE(f.gas_live);
    f = render::start_particle_frame(ring, 13.0f, false);  // paused for 2 s
    EXPECT_FLOAT_EQ(ring.all_until, 16.0f);
    EXPECT_TRUE(f.active);
    EXPECT_FALSE(f.gas_live);
    f = render::start_particle_frame(ring, 3.0f, true);
    EXPECT_FLOAT_EQ(ring.gas_until, 0.0f);
    EXPECT_FLOAT_EQ(ring.all_until, 6.0f);
    EXPECT_TRUE(f.active);
    f = render::start_particle_frame(ring, 6.5f, true);
    EXPECT_FALSE(f.active);
}

namespace {

// Level flight heading north at 50 m/s, 1,000 m over the sphere at (0, 0).
plane::AircraftState cruising() {
    plane::AircraftState a;
    a.position = {6371000.0 + 1000.0, 0, 0};
    a.velocity = {0, 0, 50};
    a.attitude = {0, 0, 0, 1};
    return a;
}

}  // namespace

TEST(ParticleHandOff, EngineSmokeKeepsItsRateAndLeavesRelativeToTheAnchor) {
    main::EffectsState e;
    const plane::AircraftState a = cruising();
    // Rate 0.5 at 60 frames a second: 0.183 a frame, a puff about every 5.5 frames.
    for (int frame = 0; frame < 59; ++frame) {
        main::emit_engine_smoke(e, a, 0.5f, false, 1.0 / 60.0);
        if (frame == 10) {
            EXPECT_EQ(e.fresh.size(), 2u);
            EXPECT_NEAR(e.smoke, 11 * 0.18333f - 2, 1e-4);
        }
    }
    EXPECT_EQ(e.fresh.size(), 10u);  // 59 x 0.18333 = 10.8 (the remainder waits)
    for (const main::DebrisParticle& d : e.fresh) {
        EXPECT_EQ(d.kind, render::particle_kind::rising_spray);
        EXPECT_GE(d.life, 2.0f);
        EXPECT_LT(d.life, 4.5f);
        EXPECT_GE(d.alpha, 0.25f * 0.5f);
        EXPECT_LT(d.alpha, 0.45f * 0.5f);
        // Behind the engine at (0.335, -0.75, -2.1) of the body, which here is the world's axes.
        EXPECT_NEAR(d.position[1], -0.75 + 0.0, 1e-9);
    }
    // No simulated time, no smoke; a seized engine's smoke is burning soot.
    main::EffectsState still;
    main::emit_engine_smoke(still, a, 1.0f, false, 0.0);
    EXPECT_TRUE(still.fresh.empty());
    main::EffectsState dark;
    main::emit_engine_smoke(dark, a, 1.0f, true, 0.1);
    ASSERT_EQ(dark.fresh.size(), 2u);
    EXPECT_EQ(dark.fresh[0].kind, render::particle_kind::gas);

    // The hand-off keeps the order and stores each position relative to the anchor in f32.
    const auto first = e.fresh.front();
    auto gpu = main::hand_off(e);
    ASSERT_EQ(gpu.size(), 10u);
    EXPECT_TRUE(e.fresh.empty());
    EXPECT_NEAR(gpu[0].pos[0], first.position[0] - e.anchor.x, 1e-4);
    EXPECT_NEAR(gpu[0].pos[1], -0.75f, 1e-5);
    EXPECT_NEAR(gpu[0].pos[2], first.position[2] - e.anchor.z, 1e-4);
    EXPECT_EQ(gpu[0].seed, first.seed);
    EXPECT_EQ(gpu[0].vel, first.vel);
}

TEST(ParticleHandOff, TheAnchorFollowsTheAircraftAndItsShiftReachesTheNextSimulatedStep) {
    main::EffectsState e;
    main::recentre_anchor(e, {1000, 0, 0});
    EXPECT_TRUE(e.anchor_set);
    main::recentre_anchor(e, {1700, 0, 0});  // 700 m: stays
    EXPECT_EQ(e.anchor.x, 1000.0);
    main::recentre_anchor(e, {1900, 0, 0});  // 900 m: moves, the shift is minus the move
    EXPECT_EQ(e.anchor.x, 1900.0);
    EXPECT_EQ(e.shift.x, -900.0);
    main::recentre_anchor(e, {2900, 0, 0});
    EXPECT_EQ(e.shift.x, -1900.0);

    // A paused frame hands the shift over and keeps it; the first simulating frame clears it.
    const V3 cam{2950, 0, 0};
    render::PSim paused = main::particle_sim(e, cam, {0, 1, 0}, {1, 0, 0}, 300.0, {3, 0, 0}, 0.0, 5.0);
    EXPECT_FLOAT_EQ(paused.shift[0], -1900.0f);
    EXPECT_FLOAT_EQ(paused.upv[3], 0.0f);
    render::PSim step = main::particle_sim(e, cam, {0, 1, 0}, {1, 0, 0}, 300.0, {3, 0, 0}, 1.0 / 60, 5.0);
    EXPECT_FLOAT_EQ(step.shift[0], -1900.0f);
    EXPECT_FLOAT_EQ(step.anchor[0], -50.0f);  // the anchor relative to the camera
    EXPECT_FLOAT_EQ(step.anchor[3], -300.0f); // the ground 300 m under it
    EXPECT_FLOAT_EQ(step.upv[0], 1.0f);
    EXPECT_FLOAT_EQ(step.wind[0], 3.0f);
    EXPECT_EQ(e.shift.x, 0.0);
    EXPECT_FLOAT_EQ(main::particle_sim(e, cam, {0, 1, 0}, {1, 0, 0}, 300.0, {}, 1.0 / 60, 5.0).shift[0], 0.0f);
}

TEST(ParticleHandOff, ContactsThrowSparksAndSprayAtTheirShares) {
    main::EffectsState e;
    plane::AircraftState a = cruising();
    for (int i = 0; i < 4000; ++i) a.spray.push_back({a.position, {0, 0, 10}});
    for (int i = 0; i < 4000; ++i) a.sparks.push_back({a.position, {0, 0, 20}});
    main::emit_contact_particles(e, a);
    int water = 0, sparks = 0;
    for (const auto& d : e.fresh) {
        if (d.kind == render::particle_kind::water) {
            ++water;
            EXPECT_GE(d.life, 1.0f);
            EXPECT_LT(d.life, 2.5f);
        } else {
            ASSERT_EQ(d.kind, render::particle_kind::spark);
            ++sparks;
            EXPECT_FLOAT_EQ(d.size0, 0.05f);
            // 1.5 m/s up (here +x) on top of the record's own velocity and a 3 m/s scatter.
            EXPECT_GT(d.vel[0], 1.5f - 3.0f - 1e-3f);
        }
    }
    EXPECT_NEAR(water / 4000.0, 0.25, 0.03);
    EXPECT_NEAR(sparks / 4000.0, 0.30, 0.03);
    // Nothing to throw leaves the list alone.
    main::EffectsState none;
    main::emit_contact_particles(none, cruising());
    EXPECT_TRUE(none.fresh.empty());
}

TEST(ParticleHandOff, WheelsAndScrapesRaiseDustButWheelsNoneOnAnAirfield) {
    plane::AircraftState a = cruising();
    for (int i = 0; i < 3000; ++i) a.dust_puffs.push_back({a.position, {0, 0, 5}, 1.0f});
    for (int i = 0; i < 1000; ++i) a.dust_puffs.push_back({a.position, {0, 0, 5}, 2.5f});
    struct Case {
        bool on_airfield;
        double wheel_share, scrape_share;  // particles a puff
    };
    for (const Case c : {Case{false, 0.35, 1.5}, Case{true, 0.0, 1.5}}) {
        main::EffectsState e;
        main::emit_dust(e, a, c.on_airfield);
        int small = 0, big = 0;
        for (const auto& d : e.fresh) {
            ASSERT_EQ(d.kind, render::particle_kind::dust);
            EXPECT_GE(d.life, 1.5f);
            EXPECT_LT(d.life, 3.5f);
            EXPECT_GT(d.size1, d.size0);
            (d.size1 < 2.75f ? small : big) += 1;  // a wheel's grow to 2.5 m at most, a scrape's from 3 m
        }
        SCOPED_TRACE(c.on_airfield ? "on an airfield" : "in the fields");
        EXPECT_NEAR(small / 3000.0, c.wheel_share, 0.01);
        EXPECT_NEAR(big / 1000.0, c.scrape_share, 0.01);
    }
    // No contact, no dust.
    main::EffectsState none;
    main::emit_dust(none, cruising(), false);
    EXPECT_TRUE(none.fresh.empty());
}

TEST(ParticleHandOff, SkiddingTyresSmokeOnPavementAndRaiseDustElsewhere) {
    plane::AircraftState a = cruising();
    // 200 contacts of a tyre sliding at 60 m/s, and 200 of one sliding a tenth at 1 m/s.
    for (int i = 0; i < 200; ++i) a.wheel_contacts.push_back({a.position, {0, 0, 60}, 60.0f, 1.0f});
    for (int i = 0; i < 200; ++i) a.wheel_contacts.push_back({a.position, {0, 0, 1}, 1.0f, 0.1f});
    const double expected = 200 * 1.0 * 1.5 * 0.2 + 200 * 0.1 * 0.3 * 0.2;  // 60 + 1.2 puffs
    for (const bool paved : {true, false}) {
        SCOPED_TRACE(paved ? "on pavement" : "on grass");
        main::EffectsState e;
        int asked = 0;
        main::emit_tyre_smoke(e, a, [&](V3 p) {
            ++asked;
            EXPECT_EQ(p.x, a.position.x);
            return paved;
        });
        EXPECT_GT(asked, 0);
        EXPECT_NEAR(static_cast<double>(e.fresh.size()), expected, 1.0);
        for (const auto& d : e.fresh) {
            EXPECT_EQ(d.kind, paved ? render::particle_kind::rising_spray : render::particle_kind::dust);
            EXPECT_GT(d.size1, d.size0);
            EXPECT_GT(d.life, 2.0f);
            // Left behind the wheel: slower than the tyre moves over the ground.
            EXPECT_LT(d.vel[2], 30.0f);
        }
    }
    // A tyre that rolls adds nothing.
    main::EffectsState none;
    main::emit_tyre_smoke(none, cruising(), [](V3) { return true; });
    EXPECT_TRUE(none.fresh.empty());
}

// --- On the GPU ---

namespace {

class EffectsGl : public test::RendererSuite {
protected:
    static render::CameraView camera() { return render::camera_at(0, 0, 450, 0, 30); }
    static render::Globals globals(float t) {
        render::Globals g = render::initial_globals();
        render::PreviousView prev;
        render::ViewInputs vi;
        vi.camera = camera();
        vi.render_w = renderer->render_width;
        vi.render_h = renderer->render_height;
        render::fill_view(g, vi, prev);
        auto s = render::sun_direction(12.0, 80);
        g.sun_dir = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]), 10};
        g.time[0] = t;
        g.time[2] = 1.0f;
        return g;
    }
    // A frame's inputs, its particle step handed over first: the anchor at the camera and the
    // ground `below` under it.
    static render::FrameInputs inputs(float t, float dt, float below = 450) {
        render::FrameInputs in;
        in.globals = globals(t);
        const auto c = camera();
        const double n = std::sqrt(c.position[0] * c.position[0] + c.position[1] * c.position[1] + c.position[2] * c.position[2]);
        render::PSim sim;
        sim.upv = {static_cast<float>(c.position[0] / n), static_cast<float>(c.position[1] / n),
                   static_cast<float>(c.position[2] / n), dt};
        sim.anchor = {0, 0, 0, -below};
        const std::array<double, 3> r = {c.forward[1] * c.up[2] - c.forward[2] * c.up[1],
                                         c.forward[2] * c.up[0] - c.forward[0] * c.up[2],
                                         c.forward[0] * c.up[1] - c.forward[1] * c.up[0]};
        sim.cam_r = {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), t};
        sim.cam_u = {static_cast<float>(c.up[0]), static_cast<float>(c.up[1]), static_cast<float>(c.up[2]), 0};
        render::set_particle_step(*renderer, sim);
        return in;
    }
    static std::array<float, 3> up() {
        const auto c = camera();
        const double n = std::sqrt(c.position[0] * c.position[0] + c.position[1] * c.position[1] + c.position[2] * c.position[2]);
        return {static_cast<float>(c.position[0] / n), static_cast<float>(c.position[1] / n), static_cast<float>(c.position[2] / n)};
    }
    static std::array<float, 3> along(std::array<float, 3> v, float k) { return {v[0] * k, v[1] * k, v[2] * k}; }
    static float dot3(std::array<float, 3> a, std::array<float, 3> b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    static double clock;  // each frame later than the last: the ring's clock never jumps back
};
double EffectsGl::clock = 100.0;

}  // namespace

TEST_F(EffectsGl, TheStepLaysParticlesOnTheGroundByTheirKind) {
    const auto u = up();
    // All start 0.5 m under the ground plane (450 m under the anchor) and fall or stand.
    struct Case {
        const char* what;
        float kind, fall;  // m/s downward
        float up_after;    // m/s upward after the step (NaN: the slot is dead)
        bool stays;        // the position does not move
    };
    const Case cases[] = {
        {"spark falling at 10 m/s bounces up at 2.2 m/s", 1, 10, 2.2f, false},
        {"shard falling at 1.5 m/s stops dead", 9, 1.5f, 0.0f, false},
        {"shard falling at 6 m/s bounces once", 9, 6, 0.3f * 1.3f * 6 - 0.3f * 6, false},
        {"glow under the ground stays where it is", 4, 0, 0.0f, true},
        {"falling spray vanishes where it lands", 3, 4, NAN, false},
        {"thrown water vanishes where it lands", 10, 4, NAN, false},
        {"leaf stops on the ground", 6, 3, 0.0f, false},
        {"anything else slides", 11, 5, 0.0f, false},
    };
    std::vector<Particle> batch;
    for (const Case& c : cases) {
        Particle p;
        p.pos = along(u, -450.5f);
        p.vel = along(u, -c.fall);
        p.kind = c.kind;
        p.life = 30;
        p.seed = 0.3f;
        p.alpha = 1;
        batch.push_back(p);
    }
    // A frame first: the ring's deadlines count from the clock of the frame before a spawn.
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 0.0f));
    const std::uint32_t head = render::particle_ring(*renderer).ring_head;
    clock += 1.0;
    render::spawn_particles(*renderer, batch);
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 1e-3f));
    const auto ring = render::read_particles(*renderer);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Particle& p = ring[(head + i) % render::particle_slots];
        if (std::isnan(c.up_after)) {
            EXPECT_GE(p.age, p.life) << c.what;
            continue;
        }
        EXPECT_LT(p.age, p.life) << c.what;
        EXPECT_NEAR(dot3(p.vel, u), c.up_after, 0.03f) << c.what;
        const float h = dot3(p.pos, u);
        if (c.stays) EXPECT_NEAR(h, -450.5f, 1e-3f) << c.what;
        else EXPECT_NEAR(h, -450.0f, 0.02f) << c.what;  // back on the ground plane
        EXPECT_NEAR(p.age, 1e-3f, 1e-6f) << c.what;
    }
}

// A crash empties the ring: no particle of the flight survives it.
TEST_F(EffectsGl, ACrashClearsTheRing) {
    std::vector<Particle> batch(300, make(1, 20));
    render::spawn_particles(*renderer, batch);
    ASSERT_NE(render::particle_ring(*renderer).ring_head, 0u);
    ASSERT_GT(render::particle_ring(*renderer).all_until, 0.0f);
    main::AppState s;
    s.flight.spec = aircraft::find_spec("c172");
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 0, 0, 50);
    plane::CrashReport r;
    r.position = geo::ecef(0, 0, 0);
    r.velocity = {-30, 20, 0};
    s.flight.crash = r;
    s.renderer = std::move(renderer);
    main::start_crash_site(s);
    renderer = std::move(s.renderer);
    ASSERT_TRUE(main::crash_state(s).site);
    const ParticleRing& ring = render::particle_ring(*renderer);
    EXPECT_EQ(ring.ring_head, 0u);
    EXPECT_EQ(ring.all_until, 0.0f);
    EXPECT_EQ(ring.gas_until, 0.0f);
    const std::vector<Particle> all = render::read_particles(*renderer);
    EXPECT_TRUE(std::all_of(all.begin(), all.end(), [](const Particle& p) { return p.life == 0 && p.kind == 0; }));
}

TEST_F(EffectsGl, GasRisesTheShiftMovesOnlyLiveParticlesAndAPausedFrameHoldsThem) {
    const auto u = up();
    Particle gas;
    gas.pos = along(u, 10);
    gas.kind = 0;
    gas.temp = 1;
    gas.buoy = 30;
    gas.life = 30;
    gas.seed = 0.5f;
    Particle dead = gas;
    dead.kind = 1;
    dead.age = 2;
    dead.life = 1;
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 0.0f));  // the clock the deadlines start from
    const std::uint32_t head = render::particle_ring(*renderer).ring_head;
    clock += 1.0;
    std::vector<Particle> batch = {gas, dead};
    render::spawn_particles(*renderer, batch);
    auto in = inputs(static_cast<float>(clock), 0.05f);
    {
        render::PSim sim;  // the same step, with the anchor's shift
        const auto uu = up();
        sim.upv = {uu[0], uu[1], uu[2], 0.05f};
        sim.anchor = {0, 0, 0, -450};
        sim.shift = {5, 0, 0, 0};
        render::set_particle_step(*renderer, sim);
    }
    render::render_frame(*renderer, in);
    auto ring = render::read_particles(*renderer);
    const Particle g1 = ring[head], d1 = ring[(head + 1) % render::particle_slots];
    EXPECT_GT(dot3(g1.vel, u), 0.5f);  // buoyancy beats the turbulence's push
    EXPECT_NEAR(g1.pos[0] - gas.pos[0] - g1.vel[0] * 0.05f, 5.0f, 1e-3f);
    EXPECT_LT(g1.temp, 1.0f);
    EXPECT_EQ(d1.pos, dead.pos);  // a dead slot is left as it was
    // Paused (time step 0), or a frame that hands no step over: nothing moves or ages.
    clock += 1.0;
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 0.0f));
    clock += 1.0;
    render::FrameInputs bare;
    bare.globals = globals(static_cast<float>(clock));
    render::render_frame(*renderer, bare);
    ring = render::read_particles(*renderer);
    EXPECT_EQ(ring[head].pos, g1.pos);
    EXPECT_EQ(ring[head].age, g1.age);
}

TEST_F(EffectsGl, GlowsLightThePictureAndSmokeHidesTheSky) {
    const auto c = camera();
    const std::array<float, 3> fwd = {static_cast<float>(c.forward[0]), static_cast<float>(c.forward[1]),
                                      static_cast<float>(c.forward[2])};
    auto centre_luma = [](const std::vector<std::uint8_t>& img) {
        double s = 0;
        int n = 0;
        for (int y = kH / 2 - 8; y < kH / 2 + 8; ++y)
            for (int x = kW / 2 - 8; x < kW / 2 + 8; ++x, ++n) {
                const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * kW + x) * 4];
                s += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            }
        return s / n;
    };
    auto centre_blue = [](const std::vector<std::uint8_t>& img) {
        const std::uint8_t* p = &img[(static_cast<std::size_t>(kH / 2) * kW + kW / 2) * 4];
        return int(p[2]) - int(p[0]);
    };
    // The sky alone: a simulating frame past every deadline draws no particles.
    clock += 100.0;
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 1.0f / 60));
    const auto sky = render::read_final_image(*renderer);
    auto ball = [&](float kind, float size, float alpha) {
        Particle p;
        p.pos = along(fwd, 25);
        p.kind = kind;
        p.size0 = p.size1 = size;
        p.life = 10;
        p.age = 2;  // well into its life: a ball has faded in
        p.alpha = alpha;
        p.seed = 0.4f;
        return std::vector<Particle>{p};
    };
    // Smoke over a blue sky: the sky behind it no longer shows its blue.
    clock += 0.5;
    render::spawn_particles(*renderer, ball(0, 4, 3));
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 0.0f));
    const auto smoke = render::read_final_image(*renderer);
    EXPECT_GT(centre_blue(sky), 30);
    EXPECT_LT(centre_blue(smoke), centre_blue(sky) * 3 / 4) << centre_blue(smoke) << " vs " << centre_blue(sky);
    // A long step ages everything in the ring out; then a glow adds its light.
    clock += 0.5;
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 50.0f));
    clock += 0.5;
    render::spawn_particles(*renderer, ball(4, 3, 40));
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 0.0f));
    const auto glow = render::read_final_image(*renderer);
    EXPECT_GT(centre_luma(glow), centre_luma(sky) + 20);
    // Paused frames carry the deadline along; once a simulating frame is past it, the glow
    // (never aged while paused) is no longer drawn.
    clock += 100.0;
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 0.0f));
    EXPECT_GT(centre_luma(render::read_final_image(*renderer)), centre_luma(sky) + 20);
    clock += 100.0;
    render::render_frame(*renderer, inputs(static_cast<float>(clock), 1.0f / 60));
    EXPECT_NEAR(centre_luma(render::read_final_image(*renderer)), centre_luma(sky), 2.0);
}

// --- The glass stage ---

namespace {

// The passes a frame runs, by the debug groups every pass opens.
std::vector<std::string> passes_of(render::Renderer& r, const render::FrameInputs& in) {
    std::vector<std::string> seen;
    auto cb = [](GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* text, const void* user) {
        if (type == GL_DEBUG_TYPE_PUSH_GROUP)
            static_cast<std::vector<std::string>*>(const_cast<void*>(user))->emplace_back(text, static_cast<std::size_t>(length));
    };
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PUSH_GROUP, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    glDebugMessageCallback(cb, &seen);
    render::render_frame(r, in);
    glFinish();
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT);
    return seen;
}
bool ran(const std::vector<std::string>& passes, const std::string& name) {
    return std::find(passes.begin(), passes.end(), name) != passes.end();
}

// The light single's windscreen as a flat sheet 1.4 m ahead of an eye 0.3 m up in the cabin,
// its glass from 0.21 m to 0.8 m up, 1.2 m wide.
std::vector<airframe::ModelVertex> windscreen() {
    auto v = [](float x, float y) {
        airframe::ModelVertex m{};
        m.pos = {x, y, -1.4f};
        m.nrm = {0, 0, -1};
        m.col = {1, 1, 1, 1};
        m.mat = {static_cast<float>(airframe::M_GLASS), 0, 0, 0};
        return m;
    };
    return {v(-0.6f, 0.0f), v(0.6f, 0.0f), v(0.6f, 0.95f), v(-0.6f, 0.95f)};
}

}  // namespace

TEST_F(EffectsGl, GlassFromTheCabinTintsTheViewAndRainBreaksItUp) {
    auto& slots = render::mesh_slots(*renderer);
    const std::vector<std::uint32_t> quad = {0, 1, 2, 0, 2, 3};
    slots.push_back(render::upload_mesh(*renderer, windscreen(), quad));
    const std::uint32_t glass_slot = static_cast<std::uint32_t>(slots.size() - 1);
    slots.push_back(render::upload_mesh(*renderer, windscreen(), std::span<const std::uint32_t>{}));
    const std::uint32_t empty_slot = static_cast<std::uint32_t>(slots.size() - 1);

    // Level, looking north at noon: body x east (+y), y up (+x), z south (-z); the eye at the camera.
    auto frame_in = [&](bool glass, float wet) {
        render::FrameInputs in = inputs(static_cast<float>(clock += 100.0), 1.0f / 60);
        in.globals = globals(static_cast<float>(clock));
        render::PreviousView prev;
        render::ViewInputs vi;
        vi.camera = render::camera_at(0, 0, 450, 0, 4);
        vi.render_w = renderer->render_width;
        vi.render_h = renderer->render_height;
        render::fill_view(in.globals, vi, prev);
        in.globals.start = {0, wet > 0 ? 1.0f : 0.0f, wet, 0};
        if (glass) {
            render::ObjDraw d;
            d.model = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, -0.3f, 0, 0, 1};
            d.slot = glass_slot;
            d.glass = 1;
            d.glow = {0, 0, 0.37f, 0.8f};  // the light single; the rain's clocks
            in.objects.push_back(d);
            d.slot = empty_slot;  // a glass record without indices draws nothing
            in.objects.push_back(d);
        }
        return in;
    };
    const auto no_glass = passes_of(*renderer, frame_in(false, 0));
    EXPECT_FALSE(ran(no_glass, "glass"));
    const auto sky = render::read_final_image(*renderer);
    const auto with_glass = passes_of(*renderer, frame_in(true, 0));
    EXPECT_TRUE(ran(with_glass, "glass"));
    const auto dry = render::read_final_image(*renderer);
    render::render_frame(*renderer, frame_in(true, 1));
    const auto wet = render::read_final_image(*renderer);

    auto at = [](const std::vector<std::uint8_t>& img, int x, int y) {
        const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * kW + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    // Through the dry glass: the same view a little darker and greener; outside it untouched.
    const auto s = at(sky, kW / 2, kH / 2 - 10), d = at(dry, kW / 2, kH / 2 - 10);
    EXPECT_LT(d[0], s[0]);
    EXPECT_GT(d[0], s[0] * 0.75);
    auto near = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 && std::abs(a[2] - b[2]) <= 3;
    };
    const auto corner_s = at(sky, 4, 4);
    EXPECT_TRUE(near(at(dry, 4, 4), corner_s));
    // Wet: drops lens the view, so many pixels behind the glass change while the corner stays.
    int changed = 0;
    for (int y = kH / 2 - 30; y < kH / 2 + 10; ++y)
        for (int x = kW / 2 - 60; x < kW / 2 + 60; ++x) {
            auto a = at(dry, x, y), b = at(wet, x, y);
            changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 12;
        }
    EXPECT_GT(changed, 150) << "of 4800";
    EXPECT_TRUE(near(at(wet, 4, 4), corner_s));
}

TEST_F(EffectsGl, ACrackedOrOilyWindscreenShowsItsDamageWhereItIsAndNowhereElse) {
    auto& slots = render::mesh_slots(*renderer);
    const std::vector<std::uint32_t> quad = {0, 1, 2, 0, 2, 3};
    slots.push_back(render::upload_mesh(*renderer, windscreen(), quad));
    const std::uint32_t glass_slot = static_cast<std::uint32_t>(slots.size() - 1);
    // From the light single's seat, level, looking north at noon; the view's centre meets the
    // glass 0.4 m up.
    auto frame = [&](render::Vec4 dmg2) {
        render::FrameInputs in = inputs(static_cast<float>(clock += 100.0), 1.0f / 60);
        in.globals = globals(static_cast<float>(clock));
        render::PreviousView prev;
        render::ViewInputs vi;
        vi.camera = render::camera_at(0, 0, 450, 0, 4);
        vi.render_w = renderer->render_width;
        vi.render_h = renderer->render_height;
        render::fill_view(in.globals, vi, prev);
        render::ObjDraw d;
        d.model = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, -0.3f, 0, 0, 1};
        d.slot = glass_slot;
        d.glass = 1;
        d.glow = {0, 0, 0.37f, 0.8f};
        d.dmg2 = dmg2;
        in.objects.push_back(d);
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    auto at = [](const std::vector<std::uint8_t>& img, int x, int y) {
        const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * kW + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto diff = [](std::array<int, 3> a, std::array<int, 3> b) {
        return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    };
    const auto whole = frame({0, 0, 0, 0});
    struct Case {
        const char* what;
        render::Vec4 dmg2;  // oil; the crack's centre across and up; its size
        int changed_near;   // of the 400 pixels round the view's centre, at least
    };
    const Case cases[] = {
        {"a 0.2 m crack in front of the eye", {0, 0, 0.4f, 0.2f}, 60},
        {"an oil film over the windscreen", {0.9f, 0, 0, 0}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto hurt = frame(c.dmg2);
        int changed = 0;
        for (int y = kH / 2 - 10; y < kH / 2 + 10; ++y)
            for (int x = kW / 2 - 10; x < kW / 2 + 10; ++x) changed += diff(at(hurt, x, y), at(whole, x, y)) > 12;
        EXPECT_GE(changed, c.changed_near);
        // Beside the glass nothing changes.
        EXPECT_LE(diff(at(hurt, 4, 4), at(whole, 4, 4)), 6);
    }
    // The crack reaches about its size: glass half a metre to the side is untouched by it.
    const auto cracked = frame({0, 0, 0.4f, 0.2f});
    for (int x : {kW / 2 - 70, kW / 2 + 70}) EXPECT_LE(diff(at(cracked, x, kH / 2), at(whole, x, kH / 2)), 6) << x;
    // Oil browns the view through the glass.
    const auto oily = frame({0.9f, 0, 0, 0});
    const auto o = at(oily, kW / 2, kH / 2 + 20), w = at(whole, kW / 2, kH / 2 + 20);
    EXPECT_GT((o[0] - o[2]) - (w[0] - w[2]), 10) << "oil " << o[0] << "," << o[2] << " clean " << w[0] << "," << w[2];
}

// The rain's drops, over the veil alone (every drop nearer than the nearest distance drawn):
// many show when the nearest drop may be 0.3 m away, far fewer when it must be 6 m away, and
// none once no box reaches that far.
TEST_F(EffectsGl, RainDropsShowOnlyBeyondTheNearestDropDistance) {
    auto picture = [&](float nearest) {
        render::FrameInputs in = inputs(static_cast<float>(clock += 100.0), 0.0f);
        in.globals.rain[0] = {37, 81, 150, 0.9f};
        in.globals.rain[1] = {2, -1, -7.5f, nearest};
        in.rain_drops = render::rain_drops_full;
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    auto changed = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int n = 0;
        for (std::size_t i = 0; i + 3 < a.size(); i += 4)
            n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 6;
        return n;
    };
    const auto veil = picture(150);
    const auto near = picture(0.3f), far = picture(6);
    // What the effects of earlier frames still move from one frame to the next.
    const int noise = changed(picture(150), veil);
    EXPECT_LT(noise, 20);
    const int n_near = changed(near, veil), n_far = changed(far, veil);
    EXPECT_GT(n_far, noise + 20);
    EXPECT_GT(n_near, 3 * n_far) << n_far;
    EXPECT_LT(n_near, kW * kH / 2);
}
