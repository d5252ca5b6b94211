// Parts that break off the aircraft and the crash site: which parts leave and how they are
// cut, their fall and rest, the record a crash starts with, its wreck pieces and blasts.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "crash/crash.h"
#include "crash/departing.h"
#include "crash/pose.h"
#include "damage.h"
#include "plane/step_internal.h"

namespace {
using vz::V3;
using vz::airframe::ModelPart;
using vz::airframe::ModelVertex;
using vz::airframe::Vec3;
namespace damage = vz::damage;
namespace crash = vz::crash;
namespace plane = vz::plane;
namespace af = vz::airframe;

const vz::aircraft::Spec& spec(const char* name) { return *vz::aircraft::find_spec(name); }

// A grid of n x n x n vertices filling a box.
std::vector<ModelVertex> box(Vec3 lo, Vec3 hi, int n = 6) {
    std::vector<ModelVertex> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                ModelVertex v;
                const float t[3] = {i / float(n - 1), j / float(n - 1), k / float(n - 1)};
                v.pos = {lo.x + (hi.x - lo.x) * t[0], lo.y + (hi.y - lo.y) * t[1], lo.z + (hi.z - lo.z) * t[2]};
                out.push_back(v);
            }
    return out;
}
ModelPart part(std::uint8_t zone, std::uint8_t role, std::uint8_t index, Vec3 lo, Vec3 hi) {
    ModelPart p;
    p.zone = zone;
    p.damage_role = role;
    p.role_index = index;
    p.mesh.vertices = box(lo, hi);
    return p;
}

// Level flight over the equator at lon 0: the body's y axis up (Earth x), its x axis east.
plane::Quat level() { return plane::quat_from_axes({0, 1, 0}, {1, 0, 0}, {0, 0, -1}); }

struct Breaks {
    af::AircraftModel model;
    plane::DamageState previous;
    damage::BreakSource src;
    std::uint64_t rng = 99;
    std::vector<damage::DepartingPart> parts;
    std::vector<crash::DebrisParticle> debris;

    Breaks() : previous(plane::intact_damage(spec("c172"))) {
        model.parts.push_back(part(0, af::ROLE_NONE, 0, {-0.6f, -0.7f, -4}, {0.6f, 0.7f, 3}));
        model.parts.push_back(part(2, af::ROLE_FLAP, 0, {-2.6f, 0, 0.3f}, {-1.0f, 0.1f, 0.8f}));
        model.parts.push_back(part(3, af::ROLE_FLAP, 1, {1.0f, 0, 0.3f}, {2.6f, 0.1f, 0.8f}));
        model.parts.push_back(part(1, af::ROLE_FIN, 0, {-1.7f, 0, 4}, {1.7f, 0.1f, 5}));
        model.parts.push_back(part(1, af::ROLE_RUDDER, 0, {-0.05f, 0, 4.8f}, {0.05f, 1.5f, 5.2f}));
        src.spec = &spec("c172");
        src.model = &model;
        src.previous = &previous;
        src.position = vz::geo::ecef(0, 0, 500);
        src.velocity = {0, 50, 0};
        src.attitude = level();
    }
    void run(const plane::DetachedPart& p) {
        const damage::BreakEvent e = damage::break_event(p);
        damage::create_parts({&e, 1}, src, rng, parts, debris);
    }
};

plane::DetachedPart torn_flap(std::uint8_t side) {
    plane::DetachedPart p;
    p.selector.tag = 2, p.selector.group = af::ROLE_FLAP, p.selector.side = side;
    p.throw_velocity = {-1, 1, 3};
    p.tumble_rate = 8;
    return p;
}

double height(V3 p) { return vz::length(p) - vz::geo::earth_radius; }

TEST(DepartingParts, TornFlapFallsBouncesAndComesToRestOnTheGround) {
    Breaks b;
    b.run(torn_flap(0));
    ASSERT_EQ(b.parts.size(), 1u);
    const damage::DepartingPart start = b.parts[0];
    EXPECT_EQ(start.mesh, 1u);
    EXPECT_FALSE(start.cut);
    EXPECT_NEAR(start.pivot.x, -1.8f, 1e-4);
    // Its centre, placed by the aircraft's attitude: 1.8 m west of the fuselage's line.
    EXPECT_NEAR(start.pos.y, b.src.position.y - 1.8, 1e-3);
    EXPECT_NEAR(start.extent, 1.6f, 1e-5);
    // Keeps 0.97 of the aircraft's speed, plus a kick of at most 1.5 m/s and the push.
    EXPECT_NEAR(start.vel.y, 0.97 * 50 - 1, 1.5 + 1e-9);
    ASSERT_EQ(b.debris.size(), 24u);
    EXPECT_EQ(std::count_if(b.debris.begin(), b.debris.end(), [](const auto& d) { return d.kind == 1; }), 18);
    EXPECT_EQ(std::count_if(b.debris.begin(), b.debris.end(), [](const auto& d) { return d.kind == 7; }), 6);

    const plane::FlatWorld ground(12.0);
    int bounces = 0;
    double last_up = 0;
    for (int i = 0; i < 60 * 300 && !b.parts.empty() && !b.parts[0].resting; ++i) {
        damage::step_parts(b.parts, 1.0 / 60, ground);
        const V3 up = vz::normalize(b.parts[0].pos);
        const double vu = vz::dot(b.parts[0].vel, up);
        if (last_up < -2 && vu > 0) bounces += 1;
        last_up = vu;
    }
    ASSERT_EQ(b.parts.size(), 1u);
    const damage::DepartingPart& p = b.parts[0];
    EXPECT_TRUE(p.resting);
    EXPECT_LE(p.contacts, 6);
    EXPECT_GE(bounces, 1);
    EXPECT_LE(bounces, 2);
    EXPECT_NEAR(height(p.pos), 12 + 0.3 * p.size, 1e-6);
    EXPECT_EQ(vz::length(p.vel), 0);
    // A resting piece keeps ageing, and is gone at 300 s.
    const float age = p.age;
    damage::step_parts(b.parts, 1.0, ground);
    ASSERT_EQ(b.parts.size(), 1u);
    EXPECT_FLOAT_EQ(b.parts[0].age, age + 1);
    damage::step_parts(b.parts, 300.5 - age, ground);
    EXPECT_TRUE(b.parts.empty());
}

// A piece shows the scrapes its group had before the break, and at least a little wear.
TEST(DepartingParts, PiecesCarryTheirGroupsScrapes) {
    Breaks b;
    b.previous.scrapes[2] = 0.8f;  // the left wing, where the left flap hangs
    b.previous.scrapes[3] = 0.1f;
    b.run(torn_flap(0));
    b.run(torn_flap(1));
    ASSERT_EQ(b.parts.size(), 2u);
    EXPECT_FLOAT_EQ(b.parts[0].scuff, 0.8f);
    EXPECT_FLOAT_EQ(b.parts[1].scuff, 0.4f);
}

TEST(DepartingParts, OnlyPartsStillPresentAndUncutLeave) {
    struct Case {
        const char* what;
        std::function<void(Breaks&, plane::DetachedPart&)> setup;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"the right flap, the other side", [](Breaks&, plane::DetachedPart& p) { p.selector.side = 1; }, 1},
        {"a flap already gone before the step", [](Breaks& b, plane::DetachedPart&) { b.previous.flap[0] = 0; }, 0},
        {"a cut that keeps fewer than 3 of its vertices",
         [](Breaks& b, plane::DetachedPart& p) {
             // Two vertices of the flap lie beyond its cut.
             b.model.parts[1].mesh.vertices.resize(2);
             b.model.parts[1].mesh.vertices[0].pos = {-2.6f, 0, 0.3f};
             b.model.parts[1].mesh.vertices[1].pos = {-2.6f, 0.1f, 0.3f};
             for (int i = 0; i < 6; ++i) {
                vz::airframe::ModelVertex v{};
                v.pos = {-1.0f, 0, 0.3f + 0.1f * i};
                b.model.parts[1].mesh.vertices.push_back(v);
            }
             p.cut_normal = {-1, 0, 0};
             p.cut_offset = 2.5f;
             p.cut_shape = {-1, 0.1f};
         },
         0},
        {"with the tail gone the tail group stays gone",
         [](Breaks& b, plane::DetachedPart& p) {
             b.previous.tail_break.flag = 1;
             p.selector.tag = 3, p.selector.groups = {af::ROLE_FIN};
         },
         0},
    };
    for (const Case& c : cases) {
        Breaks b;
        plane::DetachedPart p = torn_flap(0);
        c.setup(b, p);
        b.run(p);
        EXPECT_EQ(b.parts.size(), c.pieces) << c.what;
        EXPECT_EQ(b.debris.size(), c.pieces > 0 ? 24u : 0u) << c.what;
    }
}

TEST(DepartingParts, RigidBreakLeavesAsOneBodyAndOthersEachOnTheirOwn) {
    Breaks rigid;
    plane::DetachedPart tail;
    tail.selector.tag = 6;
    tail.throw_velocity = {0, 0.5f, 3};
    tail.tumble_rate = 4;
    rigid.run(tail);
    ASSERT_EQ(rigid.parts.size(), 2u);  // fin and rudder
    EXPECT_EQ(rigid.debris.size(), 24u);  // one burst per break
    const auto& a = rigid.parts[0];
    const auto& c = rigid.parts[1];
    EXPECT_EQ(a.pivot.z, c.pivot.z);
    EXPECT_EQ(a.vel.x, c.vel.x);
    EXPECT_EQ(a.omega.y, c.omega.y);
    EXPECT_EQ(a.extent, c.extent);

    Breaks loose;
    plane::DetachedPart two;
    two.selector.tag = 3, two.selector.groups = {af::ROLE_FIN, af::ROLE_RUDDER};
    two.tumble_rate = 4;
    loose.run(two);
    ASSERT_EQ(loose.parts.size(), 2u);
    EXPECT_NE(loose.parts[0].pivot.z, loose.parts[1].pivot.z);
    EXPECT_NE(loose.parts[0].vel.x, loose.parts[1].vel.x);
}

TEST(DepartingParts, TheCutSideLeavesWithTheStumpsEdge) {
    // The left wing broken at 1.8 m: the piece outboard of the plane leaves, drawn cut with
    // the plane's opposite sign, its centre outboard of the break.
    Breaks b;
    b.model.parts.push_back(part(2, af::ROLE_NONE, 0, {-5.5f, 0, 0}, {-0.6f, 0.15f, 1.5f}));
    plane::DetachedPart p;
    p.selector.tag = 1, p.selector.group = 2;
    p.cut_normal = {-1, 0, 0};
    p.cut_offset = 1.8f;
    p.cut_shape = {-1, 0.3f};
    p.split_by_cut = p.split_flag2 = 1;
    b.run(p);
    const auto wing = std::find_if(b.parts.begin(), b.parts.end(), [&](const auto& d) { return d.mesh == b.model.parts.size() - 1; });
    ASSERT_NE(wing, b.parts.end());
    EXPECT_TRUE(wing->cut);
    EXPECT_EQ(wing->tears[0].mode, -1);
    EXPECT_FLOAT_EQ(wing->raggedness, 0.3f);
    EXPECT_LT(wing->pivot.x, -1.8f);
}

TEST(DepartingParts, SeaTakesThemAndTheListDropsItsOldestFifty) {
    Breaks b;
    b.run(torn_flap(0));
    const plane::FlatWorld sea(0, true);
    for (int i = 0; i < 60 * 180 && !b.parts.empty(); ++i) damage::step_parts(b.parts, 1.0 / 60, sea);
    EXPECT_TRUE(b.parts.empty());

    Breaks many;
    for (int i = 0; i < 200; ++i) many.run(torn_flap(0));
    EXPECT_EQ(many.parts.size(), 200u);
    const float first_phase = many.parts[50].phase;
    many.run(torn_flap(0));
    ASSERT_EQ(many.parts.size(), 151u);
    EXPECT_EQ(many.parts[0].phase, first_phase);
}

TEST(PartPose, StumpsAreCutWhereTheDamageSays) {
    const auto& sp = spec("c172");
    const float e = sp.semispan * 0.12f / 5.5f;
    plane::DamageState d = plane::intact_damage(sp);
    auto none = damage::part_pose(d, 2, af::ROLE_NONE);
    EXPECT_EQ(none[0].mode, 0);
    EXPECT_EQ(none[1].mode, 0);

    d.span[1] = 4.3f;
    auto wing = damage::part_pose(d, 3, af::ROLE_NONE);
    EXPECT_EQ(wing[0].normal[0], 1);
    EXPECT_FLOAT_EQ(wing[0].offset, 4.3f);
    EXPECT_EQ(wing[0].mode, 1);
    EXPECT_FLOAT_EQ(damage::part_pose(d, 3, af::ROLE_WING_STRUCTURE)[0].offset, 4.3f + e);

    d.elevator = {0.2f, 1};
    auto left = damage::part_pose(d, 1, af::ROLE_STABILISER);
    EXPECT_EQ(left[0].normal[0], -1);
    EXPECT_EQ(left[0].mode, 1);
    EXPECT_FLOAT_EQ(left[0].offset, sp.elevator_cut);
    d.elevator = {0.2f, 0.2f};
    EXPECT_EQ(damage::part_pose(d, 1, af::ROLE_STABILISER)[0].mode, 2);

    d.fin = 0.5f;
    auto fin = damage::part_pose(d, 1, af::ROLE_FIN);
    EXPECT_EQ(fin[1].normal[1], 1);
    EXPECT_FLOAT_EQ(fin[1].offset, sp.fin_cut_base + 0.5f * sp.fin_cut_height);

    d.tail_break.flag = 1;
    d.tail_break.normal = {0, 0, 1};
    d.tail_break.offset = 2.5f;
    EXPECT_EQ(damage::part_pose(d, 1, af::ROLE_FIN)[1].mode, 0);
    auto cone = damage::part_pose(d, 1, af::ROLE_TAIL_CONE);
    EXPECT_EQ(cone[0].mode, 1);
    EXPECT_FLOAT_EQ(cone[0].offset, 2.5f);
    // The plane keeps the front of the cone and takes the rest away, on the stump and in
    // the shader's test alike.
    EXPECT_TRUE(damage::keeps(cone[0], {0, 0, 2}));
    EXPECT_FALSE(damage::keeps(cone[0], {0, 0, 3}));
}

// The tail broken off keeps its own ragged edge, drawn on the stump and on the piece that
// leaves alike; it grows with the aircraft's size and varies from break to break.
TEST(PartPose, TheTailsBreakKeepsItsRaggedness) {
    std::vector<float> seen;
    for (const char* type : {"c172", "c172", "b747"}) {
        plane::AircraftState s = plane::new_aircraft_state(spec(type), 0, 0, 500, 0, 60);
        s.rng = 1234567 + 7919 * seen.size();
        plane::detail::tail_break(s, 0.5f * (spec(type).tail_break_min + spec(type).tail_break_max), "BUILDING");
        const float r = s.damage.tail_break.raggedness;
        const float k = std::sqrt(spec(type).semispan / 5.5f);
        EXPECT_GE(r, 0.06f * k - 1e-6f) << type;
        EXPECT_LE(r, 0.24f * k + 1e-6f) << type;
        const auto cone = damage::part_pose(s.damage, 1, af::ROLE_TAIL_CONE);
        EXPECT_EQ(cone[0].mode, 1);
        EXPECT_EQ(cone[0].raggedness, r);
        EXPECT_EQ(damage::edge_raggedness(cone), r);
        ASSERT_EQ(s.detached_parts.size(), 1u);
        const damage::BreakEvent e = damage::break_event(s.detached_parts[0]);
        EXPECT_EQ(e.tears[0].mode, -1);
        EXPECT_EQ(e.tears[0].raggedness, r);
        EXPECT_EQ(e.tears[0].offset, cone[0].offset);
        seen.push_back(r);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_GT(seen[2], 0.06f * std::sqrt(spec("b747").semispan / 5.5f) - 1e-6f);
}

// A broken blade ends at the type's cut radius; a whole or lost propeller, or a jet, is not cut.
TEST(PartPose, ABrokenBladeEndsAtItsTypesRadius) {
    struct Case {
        const char* type;
        const char* damage;
        float mode;
    };
    for (const Case c : {Case{"c172", "prop=0.5", 1}, Case{"dr400", "prop=0.3", 1}, Case{"c172", "prop=1", 0},
                         Case{"c172", "prop=0", 0}, Case{"fa18", "prop=0.5", 0}}) {
        SCOPED_TRACE(std::string(c.type) + " " + c.damage);
        plane::DamageState d = plane::intact_damage(spec(c.type));
        damage::apply_option(d, c.damage);
        const auto pose = damage::part_pose(d, 5, af::ROLE_PROPELLER);
        EXPECT_EQ(pose[0].mode, c.mode);
        if (c.mode == 0) continue;
        EXPECT_EQ(pose[0].normal, (std::array<float, 3>{0, 1, 0}));
        EXPECT_FLOAT_EQ(pose[0].offset, spec(c.type).blade_cut_radius);
        // The lower blade and the hub stay; the upper blade's outer half is gone.
        EXPECT_TRUE(damage::keeps(pose[0], {0, -0.8f, -3}));
        EXPECT_TRUE(damage::keeps(pose[0], {0, 0.2f, -3}));
        EXPECT_FALSE(damage::keeps(pose[0], {0, 0.8f, -3}));
    }
}

// --- The crash ---

// Seven zone meshes of a small aircraft: fuselage, tail, wings, engine, propeller, gear.
struct Wreck {
    std::vector<std::vector<ModelVertex>> vertices;
    std::vector<crash::CrashMesh> meshes;
    explicit Wreck(float span) {
        const float k = span / 5.5f;
        vertices = {box({-0.6f * k, -0.8f * k, -4 * k}, {0.6f * k, 0.8f * k, 4 * k}, 12),
                    box({-1.7f * k, 0, 4 * k}, {1.7f * k, 1.5f * k, 5 * k}),
                    box({-span, 0, -0.5f * k}, {-0.6f * k, 0.2f * k, 1 * k}, 10),
                    box({0.6f * k, 0, -0.5f * k}, {span, 0.2f * k, 1 * k}, 10),
                    box({-0.5f * k, -0.5f * k, -4.5f * k}, {0.5f * k, 0.5f * k, -4 * k}),
                    box({-1, -1, -4.7f * k}, {1, 1, -4.6f * k}),
                    box({-1, -1.5f * k, -1}, {1, -0.8f * k, 1})};
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            crash::CrashMesh m;
            m.vertices = vertices[i];
            m.group = i;
            m.size = 1 + static_cast<float>(i);
            meshes.push_back(m);
        }
    }
};

crash::CrashStart impact(const vz::aircraft::Spec& sp, const Wreck& w, double speed, bool water = false, double height = 0) {
    crash::CrashStart in;
    in.spec = &sp;
    // 40 degrees down, heading east, at the equator.
    in.velocity = V3{-std::sin(0.7), std::cos(0.7), 0} * speed;
    in.lat = 0, in.lon = 0, in.height = height;
    in.water = water;
    in.seed = 0x1234567;
    in.position = vz::geo::ecef(0, 0, height);
    in.attitude = level();
    in.meshes = w.meshes;
    return in;
}

std::size_t chunks(const crash::Crash& c) {
    return static_cast<std::size_t>(std::count_if(c.pieces.begin(), c.pieces.end(), [](const auto& p) { return p.tag == 0; }));
}

TEST(CrashStart, LightSingleOnLand) {
    const Wreck w(5.5f);
    const plane::FlatWorld ground(0);
    const crash::Crash c = crash::start_crash(impact(spec("c172"), w, 40), ground);
    EXPECT_FLOAT_EQ(c.intensity, 1);
    EXPECT_FALSE(c.big);
    EXPECT_FLOAT_EQ(c.scale, 0.7f);
    ASSERT_EQ(c.pending_blasts.size(), 1u);
    EXPECT_EQ(c.pending_blasts[0].due, 0);
    EXPECT_NEAR(c.pending_blasts[0].offset[0], 2.5, 1e-5);  // 2.5 m up: up is Earth x here
    ASSERT_EQ(c.scorches.size(), 1u);
    EXPECT_NEAR(c.scorches[0].radius, 8.4, 1e-5);
    ASSERT_EQ(c.fires.size(), 1u);
    EXPECT_EQ(c.fires[0].remaining, 70);
    EXPECT_NEAR(c.fires[0].strength, 0.875, 1e-6);
    EXPECT_FALSE(c.delayed_fire);
    EXPECT_EQ(chunks(c), 12u);
    // Every section moves as a sphere (no bounds are measured for a small crash on land),
    // the gear mesh makes none, and the wings may break into more.
    std::size_t sections = 0;
    for (const auto& p : c.pieces) {
        if (p.tag != 1) continue;
        sections += 1;
        EXPECT_FALSE(p.boxed);
        EXPECT_NE(p.source[1], 6u);
        EXPECT_GT(p.fuel, 0);
        EXPECT_FLOAT_EQ(p.burn, 0.15f);
    }
    EXPECT_GE(sections, 6u);
    EXPECT_LE(sections, 6u + 4u);
    EXPECT_EQ(c.domain.state, crash::FireDomain::Heights::uncached);
    EXPECT_NEAR(c.domain.cell, 0.802, 1e-9);
    EXPECT_NEAR(c.steepness, std::sin(0.7), 1e-6);
    EXPECT_NEAR(crash::crater_radius(c), 6.5, 1e-5);  // (5 x 0.7 + 3), the intensity adding nothing
}

TEST(CrashStart, AirlinerOnLandBreaksIntoBoxedSections) {
    const auto& sp = spec("747");
    const Wreck w(sp.semispan);
    const plane::FlatWorld ground(0);
    const crash::Crash c = crash::start_crash(impact(sp, w, 150), ground);
    EXPECT_NEAR(c.intensity, 31.4 / 5.5, 1e-5);
    EXPECT_TRUE(c.big);
    EXPECT_FLOAT_EQ(c.scale, 2.2f);
    ASSERT_EQ(c.pending_blasts.size(), 3u);
    EXPECT_TRUE(std::isnan(c.pending_blasts[1].offset[0]));
    EXPECT_GE(c.pending_blasts[1].due, 0.35);
    EXPECT_LT(c.pending_blasts[2].due, 2.6);
    EXPECT_NEAR(c.scorches[0].radius, 12 * 2.2 * std::pow(31.4 / 5.5, 0.75), 1e-3);
    EXPECT_EQ(c.fires[0].remaining, 85);
    EXPECT_EQ(chunks(c), 24u);
    EXPECT_NEAR(crash::crater_radius(c), 14 * (1 + std::sin(0.7) * (std::sqrt(31.4 / 5.5) - 1)), 1e-3);
    const auto body = std::count_if(c.pieces.begin(), c.pieces.end(), [](const auto& p) { return p.tag == 1 && p.source[0] == 0; });
    EXPECT_GE(body, 2);
    EXPECT_LE(body, 3);
    for (const auto& p : c.pieces) {
        if (p.tag != 1) continue;
        EXPECT_TRUE(p.boxed) << "group " << p.source[0];
        EXPECT_GE(p.mass, 200);
        EXPECT_GE(p.half_extents[0], 0.3f);
        EXPECT_EQ(p.carries_blast, p.source[0] == 2 || p.source[0] == 3);
    }
}

TEST(CrashStart, WaterCrashHasNoFireBoxAndOneBlastAtTheSurface) {
    const Wreck w(5.5f);
    const plane::FlatWorld sea(0, true);
    const crash::Crash c = crash::start_crash(impact(spec("c172"), w, 60, true), sea);
    EXPECT_TRUE(c.on_water);
    EXPECT_EQ(c.domain.state, crash::FireDomain::Heights::absent);
    ASSERT_EQ(c.pending_blasts.size(), 1u);
    EXPECT_EQ(c.pending_blasts[0].offset, (crash::F3{0, 0, 0}));
    EXPECT_EQ(chunks(c), 7u);
    for (const auto& p : c.pieces) EXPECT_EQ(p.fuel, 0);
    EXPECT_FALSE(crash::contains(c.domain, {}, 0));
}

TEST(CrashStart, CrashSixMetresUpLightsItsGroundFireLater) {
    const Wreck w(5.5f);
    const plane::FlatWorld ground(100);
    for (double above : {6.0, 5.9}) {
        const crash::Crash c = crash::start_crash(impact(spec("c172"), w, 40, false, 100 + above), ground);
        if (above >= 6) {
            ASSERT_TRUE(c.delayed_fire);
            EXPECT_EQ(*c.delayed_fire, 4.0);
            EXPECT_NEAR(c.elevation, 6, 1e-6);
            EXPECT_NEAR(c.fires[0].pos[0], -6, 1e-4);
            EXPECT_EQ(c.scorches[0].radius, 6);
            EXPECT_NEAR(c.domain.elevation, 6, 1e-4);
        } else {
            EXPECT_FALSE(c.delayed_fire);
            EXPECT_EQ(c.elevation, 0);
            EXPECT_NEAR(c.fires[0].pos[0], 0.3, 1e-6);
        }
    }
}

TEST(CrashStart, TheSeedAloneDecidesTheWreck) {
    const auto& sp = spec("747");
    const Wreck w(sp.semispan);
    const plane::FlatWorld ground(0);
    crash::CrashStart in = impact(sp, w, 120);
    const crash::Crash a = crash::start_crash(in, ground), b = crash::start_crash(in, ground);
    in.seed += 1;
    const crash::Crash other = crash::start_crash(in, ground);
    ASSERT_EQ(a.pieces.size(), b.pieces.size());
    for (std::size_t i = 0; i < a.pieces.size(); ++i) {
        EXPECT_EQ(a.pieces[i].pos.x, b.pieces[i].pos.x);
        EXPECT_EQ(a.pieces[i].vel.y, b.pieces[i].vel.y);
        EXPECT_EQ(a.pieces[i].fuel, b.pieces[i].fuel);
    }
    EXPECT_EQ(a.rng, b.rng);
    const auto& ca = a.pieces.back();
    const auto& co = other.pieces.back();
    EXPECT_NE(ca.vel.y, co.vel.y);

    // The generator itself: the stated steps and the top 24 bits.
    std::uint64_t x = 1;
    const double u = crash::uniform(x);
    EXPECT_EQ(x, 1082269761u);
    EXPECT_EQ(u, static_cast<double>(std::uint64_t{1082269761u} >> 40) / 16777216.0);
    for (int i = 0; i < 100; ++i) EXPECT_NEAR(vz::length(crash::direction(x)), 1, 1e-12);
}

TEST(CutBounds, SamplesCountsAndMirrors) {
    auto line = [](int n) {
        std::vector<ModelVertex> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) v[i].pos = {static_cast<float>(i % 2 == 0 ? i : -i), 0, 0};
        return v;
    };
    const std::array<damage::TearPlane, 2> none{};
    // Every second vertex of 12,000 is sampled: all the even ones, which lie at +x.
    EXPECT_EQ(crash::cut_bounds(line(12000), none).min[0], 0);
    EXPECT_EQ(crash::cut_bounds(line(6001), none).min[0], -5999);  // 6001 / 6000 = 1: all sampled
    // Only the far side of x = 8.5 (mode -1): 9 or 8 vertices decide the box.
    std::array<damage::TearPlane, 2> far{damage::TearPlane{{1, 0, 0}, 8.5f, -1, 0.1f}, {}};
    std::vector<ModelVertex> nine(18), eight(17);
    for (int i = 0; i < 18; ++i) nine[i].pos = {static_cast<float>(i), 0, 0};
    for (int i = 0; i < 17; ++i) eight[i].pos = {static_cast<float>(i), 0, 0};
    const crash::CutBounds b9 = crash::cut_bounds(nine, far), b8 = crash::cut_bounds(eight, far);
    EXPECT_EQ(b9.found, 1u);
    EXPECT_EQ(b9.min[0], 9);
    EXPECT_FLOAT_EQ(b9.share, 0.5f);
    EXPECT_EQ(b8.found, 0u);
    // A mirrored plane keeps both wing roots inside |x| < 3.
    std::array<damage::TearPlane, 2> mirrored{damage::TearPlane{{1, 0, 0}, 3, 2, 0.1f}, {}};
    const crash::CutBounds m = crash::cut_bounds(line(40), mirrored);
    EXPECT_EQ(m.found, 0u);  // only 0, +-1, 2 pass
    std::vector<ModelVertex> wide(41);
    for (int i = 0; i < 41; ++i) wide[i].pos = {(i - 20) * 0.1f, 0, 0};
    const crash::CutBounds wm = crash::cut_bounds(wide, mirrored);
    EXPECT_EQ(wm.found, 1u);
    EXPECT_FLOAT_EQ(wm.min[0], -2.0f);
    EXPECT_FLOAT_EQ(wm.max[0], 2.0f);
}

TEST(CrashUpdate, FirstBlastOfALightSingleAndTheWreckComesToRest) {
    const Wreck w(5.5f);
    const plane::FlatWorld ground(0);
    crash::Crash c = crash::start_crash(impact(spec("c172"), w, 40), ground);
    std::vector<crash::DebrisParticle> out;
    crash::emit_particles(c, 1.0 / 60, ground, out);
    EXPECT_TRUE(c.pending_blasts.empty());
    ASSERT_GE(out.size(), 1u + 58 + 23);
    EXPECT_EQ(out[0].kind, 4);
    EXPECT_NEAR(out[0].life, 0.22, 1e-6);
    for (std::size_t i = 1; i <= 58; ++i) EXPECT_EQ(out[i].kind, 0) << i;
    for (std::size_t i = 59; i < 59 + 23; ++i) EXPECT_EQ(out[i].kind, 1) << i;
    EXPECT_EQ(c.timed_sources.size(), 20u + 14u);
    ASSERT_EQ(c.blast_sounds.size(), 1u);
    EXPECT_FLOAT_EQ(c.blast_sounds[0], 0.7f);
    EXPECT_EQ(c.since_blast, 0);

    // A minute later every piece lies still on the ground, none below it.
    for (int i = 0; i < 60 * 60; ++i) crash::emit_particles(c, 1.0 / 60, ground, out);
    for (const auto& p : c.pieces) {
        EXPECT_TRUE(p.resting) << "piece of tag " << p.tag << " at " << height(p.pos) << " m";
        EXPECT_GE(height(p.pos), p.radius - 1e-6);
    }
    EXPECT_TRUE(c.timed_sources.empty());
}

TEST(CrashUpdate, AirlinerSectionsSettleAsBoxesAndChunksSinkOrFloatAtSea) {
    const auto& sp = spec("747");
    const Wreck w(sp.semispan);
    const plane::FlatWorld ground(0);
    crash::Crash c = crash::start_crash(impact(sp, w, 150), ground);
    std::vector<crash::DebrisParticle> out;
    for (int i = 0; i < 60 * 90; ++i) crash::emit_particles(c, 1.0 / 60, ground, out);
    for (const auto& p : c.pieces) {
        EXPECT_TRUE(p.resting) << "tag " << p.tag << " group " << p.source[0] << " at " << height(p.pos) << " m";
        // Every box rests on its probes: its centre no deeper than its largest half extent.
        if (p.boxed) {
            EXPECT_GT(height(p.pos), -0.5);
        }
    }

    const plane::FlatWorld sea(0, true);
    crash::Crash s = crash::start_crash(impact(spec("c172"), Wreck(5.5f), 60, true), sea);
    out.clear();
    crash::emit_particles(s, 1.0 / 60, sea, out);
    // The thrown water alone is floor(s0 x 1100) drops; the spray column and splashes add more.
    EXPECT_GE(std::count_if(out.begin(), out.end(), [](const auto& d) { return d.kind == 10; }),
              static_cast<long>(60.0 / 65 * 1100));
    EXPECT_GE(s.foam.size(), 2u);
    EXPECT_EQ(s.splash_sounds.empty(), false);
    for (int i = 0; i < 60 * 120; ++i) crash::emit_particles(s, 1.0 / 60, sea, out);
    for (std::size_t i = 0; i < s.pieces.size(); ++i) {
        const auto& p = s.pieces[i];
        EXPECT_TRUE(p.afloat || p.sunk) << i;
        // The odd chunks float at 0.3 and go under; the even ones lose their float and follow.
        if (p.tag == 0 && p.source[0] == 1) {
            EXPECT_TRUE(p.sunk) << i;
        }
    }
}

TEST(CrashUpdate, DelayedGroundFireAndHowLoudTheSiteBurns) {
    const Wreck w(5.5f);
    const plane::FlatWorld ground(100);
    crash::Crash c = crash::start_crash(impact(spec("c172"), w, 40, false, 110), ground);
    ASSERT_TRUE(c.delayed_fire);
    std::vector<crash::DebrisParticle> out;
    // Before the blast: only the fires and burning sections, half as loud 250 m away.
    const float near = crash::fire_loudness(c, 0), far = crash::fire_loudness(c, 250);
    EXPECT_GT(near, 0);
    EXPECT_FLOAT_EQ(far, near / 2);
    crash::emit_particles(c, 0.05, ground, out);
    EXPECT_GT(crash::fire_loudness(c, 0), near);  // the blast's light
    const std::size_t before = c.fires.size();
    while (c.clock + 0.05 < 3.97) crash::emit_particles(c, 0.05, ground, out);
    EXPECT_TRUE(c.delayed_fire);  // 3.95 s
    crash::emit_particles(c, 0.1, ground, out);
    EXPECT_FALSE(c.delayed_fire);
    const auto lit = std::find_if(c.fires.begin(), c.fires.end(), [](const crash::CrashFire& f) { return f.remaining > 69.8f; });
    ASSERT_NE(lit, c.fires.end());
    EXPECT_NEAR(lit->pos[0], 0.3 - 10, 1e-4);
    EXPECT_FLOAT_EQ(lit->strength, 1.1f * 0.7f);
    EXPECT_GE(c.fires.size(), before);

    crash::Crash sea = crash::start_crash(impact(spec("c172"), w, 40, true), plane::FlatWorld(0, true));
    EXPECT_EQ(crash::fire_loudness(sea, 0), 0);
}

}  // namespace
