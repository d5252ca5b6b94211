// The fighter's missiles: stations, the lock envelope and its timing, the refusals, the missile's
// flight and fuse.
#include <gtest/gtest.h>

#include <cmath>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "main/scene/aircraft_draw.h"
#include "plane/plane.h"
#include "weapons.h"

namespace {

using vz::V3;
namespace weapons = vz::weapons;

constexpr double deg = 0.017453292519943295;

// A model with the two wing-tip missiles at ±6.2 m.
vz::airframe::AircraftModel fighter_model() {
    vz::airframe::AircraftModel m;
    m.parts.resize(3);
    m.parts[0].name = "fuselage";
    m.parts[1].name = "left sidewinder";
    m.parts[1].pivot = {-6.2f, 0.1f, 0.5f};
    m.parts[2].name = "right sidewinder";
    m.parts[2].pivot = {6.2f, 0.1f, 0.5f};
    return m;
}

struct Engagement {
    const vz::aircraft::Spec& spec = *vz::aircraft::find_spec("fa18");
    vz::airframe::AircraftModel model = fighter_model();
    vz::plane::AircraftState a = vz::plane::new_aircraft_state(spec, 40 * deg, 20 * deg, 5000, 90 * deg, 200);
    weapons::WeaponsState w;
    std::vector<weapons::Target> targets;
    weapons::StepEvents ev;

    Engagement() {
        weapons::reset_for_aircraft(w, &spec, &model);
        w.master_arm = true;
    }
    V3 nose() const { return vz::plane::rotate(a.attitude, V3{0, 0, -1}); }
    V3 right() const { return vz::plane::rotate(a.attitude, V3{1, 0, 0}); }
    // A target `range` m away, `off` rad to the right of the nose, flying with the aircraft.
    weapons::Target& add(const char* id, double range, double off, std::uint8_t size_class = 3) {
        weapons::Target t;
        t.id.text = id;
        t.name = id;
        t.position = a.position + (nose() * std::cos(off) + right() * std::sin(off)) * range;
        t.velocity = a.velocity;
        t.size_class = size_class;
        targets.push_back(t);
        return targets.back();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i) weapons::step(w, a, targets, nullptr, ev);
    }
    void lock_key() {
        w.lock_request = true;
        steps(1);
    }
    void fire_key() {
        w.fire_request = true;
        steps(1);
    }
};

TEST(Weapons, OnlyTheCarrierFighterHasStationsAndTheyTakeTheModelsParts) {
    Engagement e;
    ASSERT_EQ(e.w.hardpoints.size(), 2u);
    EXPECT_EQ(e.w.hardpoints[0].side, 0u);
    EXPECT_STREQ(e.w.hardpoints[0].label, "L WINGTIP");
    EXPECT_TRUE(e.w.hardpoints[0].present);
    EXPECT_EQ(e.w.hardpoints[1].part, 2u);
    EXPECT_DOUBLE_EQ(e.w.hardpoints[1].pivot.x, 6.2f);
    // Without its model the stations exist but carry nothing that can leave them.
    weapons::reset_for_aircraft(e.w, &e.spec, nullptr);
    ASSERT_EQ(e.w.hardpoints.size(), 2u);
    EXPECT_FALSE(e.w.hardpoints[0].present);
    for (const char* other : {"c172", "f22", "b747", "sr71"}) {
        weapons::reset_for_aircraft(e.w, vz::aircraft::find_spec(other), &e.model);
        EXPECT_TRUE(e.w.hardpoints.empty()) << other;
    }
}

TEST(Weapons, TheLockEnvelopeDependsOnRangeClassAndBoresight) {
    struct Case {
        double range, off_deg;
        std::uint8_t size_class;
        bool candidate;
    };
    const Case cases[] = {
        {140, 0, 3, false},  {160, 0, 3, true},    {15900, 0, 4, true}, {16100, 0, 4, false},
        {9900, 0, 0, true},  {10100, 0, 0, false}, {3000, 44, 2, true}, {3000, 46, 2, false},
    };
    for (const Case& c : cases) {
        Engagement e;
        e.add("t", c.range, c.off_deg * deg, c.size_class);
        e.lock_key();
        EXPECT_EQ(e.w.candidate.has_value(), c.candidate) << c.range << " m, " << c.off_deg << " deg, class " << int(c.size_class);
        if (!c.candidate) {
            ASSERT_EQ(e.ev.refusals.size(), 1u);
            EXPECT_EQ(e.ev.refusals[0], weapons::Refusal::NoTarget);
        }
    }
}

TEST(Weapons, TheLockKeyCyclesCandidatesByBoresightAndRestartsOnlyOnANewOne) {
    Engagement e;
    e.add("near the nose", 3000, 2 * deg);
    e.add("wider", 3000, 20 * deg);
    e.lock_key();
    EXPECT_EQ(e.w.candidate->text, "near the nose");
    e.steps(60);
    const double progress = e.w.lock_progress;
    EXPECT_GT(progress, 0.3);
    e.lock_key();
    EXPECT_EQ(e.w.candidate->text, "wider");
    EXPECT_NEAR(e.w.lock_progress, weapons::lock_gain, 1e-12) << "a new designation starts its lock over";

    Engagement one;
    one.add("only", 3000, 5 * deg);
    one.lock_key();
    one.steps(60);
    const double held = one.w.lock_progress;
    one.lock_key();
    EXPECT_EQ(one.w.candidate->text, "only");
    EXPECT_NEAR(one.w.lock_progress, held + weapons::lock_gain, 1e-12) << "the same target keeps its lock";
}

TEST(Weapons, AShotNeedsAFullLockAndEachStationFiresOnce) {
    Engagement e;
    e.add("bandit", 4000, 0);
    e.lock_key();
    e.steps(178);  // 1.0 s after the request
    e.fire_key();
    ASSERT_EQ(e.ev.refusals.size(), 1u);
    EXPECT_EQ(e.ev.refusals[0], weapons::Refusal::NoLock);
    EXPECT_FALSE(e.ev.locked);
    e.steps(36);  // 1.2 s
    EXPECT_TRUE(e.ev.locked);
    EXPECT_EQ(e.w.seeker_tone, 1.0f);
    e.ev = {};
    e.fire_key();
    ASSERT_TRUE(e.ev.launched.has_value());
    EXPECT_EQ(*e.ev.launched, 0u) << "the left station first";
    ASSERT_EQ(e.w.missiles.size(), 1u);
    EXPECT_TRUE(weapons::fired_store(e.w, 1));
    EXPECT_FALSE(weapons::fired_store(e.w, 2));
    // The missile leaves from the left wing tip.
    EXPECT_LT(dot(e.w.missiles[0].position - e.a.position, e.right()), -6.0);
    e.fire_key();
    EXPECT_EQ(*e.ev.launched, 1u);
    e.ev = {};
    e.fire_key();
    ASSERT_EQ(e.ev.refusals.size(), 1u);
    EXPECT_EQ(e.ev.refusals[0], weapons::Refusal::NoMissiles);
}

TEST(Weapons, TheRefusalsComeInTheirOrder) {
    // The master arm is told first, whatever else is wrong.
    Engagement off;
    off.w.master_arm = false;
    off.a.master_switch = false;
    off.fire_key();
    ASSERT_EQ(off.ev.refusals.size(), 1u);
    EXPECT_EQ(off.ev.refusals[0], weapons::Refusal::MasterArmOff);

    Engagement dark;
    dark.a.bus_volts = 12;
    dark.lock_key();
    ASSERT_EQ(dark.ev.refusals.size(), 1u);
    EXPECT_EQ(dark.ev.refusals[0], weapons::Refusal::NoPower);

    Engagement other;
    weapons::reset_for_aircraft(other.w, vz::aircraft::find_spec("f22"), nullptr);
    other.w.master_arm = true;
    other.fire_key();
    ASSERT_EQ(other.ev.refusals.size(), 1u);
    EXPECT_EQ(other.ev.refusals[0], weapons::Refusal::NoWeapons);
}

TEST(Weapons, TheSeekerToneFollowsTheLockAndFallsSilentWithTheSwitch) {
    Engagement e;
    e.steps(1);
    EXPECT_FLOAT_EQ(e.w.seeker_tone, 0.1f) << "searching";
    e.add("t", 3000, 0);
    e.lock_key();
    e.w.lock_progress = 0.5 - weapons::lock_gain;  // half way after this step
    e.steps(1);
    EXPECT_NEAR(e.w.seeker_tone, 0.625, 1e-6);
    weapons::toggle_master_arm(e.w);
    e.steps(1);
    EXPECT_EQ(e.w.seeker_tone, 0.0f);
    EXPECT_FALSE(e.w.candidate.has_value());
}

TEST(Weapons, ALockFadesOutsideTheEnvelopeAndIsLost) {
    Engagement e;
    weapons::Target& t = e.add("t", 3000, 0);
    e.lock_key();
    e.steps(98);
    const double progress = e.w.lock_progress;
    ASSERT_NEAR(progress, 99 * weapons::lock_gain, 1e-9);
    t.position = e.a.position - e.nose() * 3000;  // behind
    e.steps(static_cast<int>(std::ceil(progress / weapons::lock_fade)));
    EXPECT_TRUE(e.ev.lost);
    EXPECT_FALSE(e.w.candidate.has_value());
}

TEST(Weapons, AWingBrokenShortOfItsStationKeepsItsMissile) {
    Engagement e;
    e.a.damage.span[0] = 4.0f;  // the left wing ends 2.2 m short of its tip station
    e.add("t", 3000, 0);
    e.lock_key();
    e.steps(200);
    e.fire_key();
    ASSERT_TRUE(e.ev.launched.has_value());
    EXPECT_EQ(*e.ev.launched, 1u);
}

TEST(Weapons, AMissileGuidesBoostsAndFuses) {
    Engagement e;
    weapons::Target& t = e.add("t", 3000, 0, 2);
    t.velocity = t.velocity + e.right() * 60.0;  // crossing
    e.lock_key();
    e.steps(200);
    e.fire_key();
    ASSERT_EQ(e.w.missiles.size(), 1u);
    double top = 0;
    bool hit = false;
    for (int i = 0; i < 180 * 20 && !hit; ++i) {
        t.position = t.position + t.velocity * weapons::step_seconds;
        e.steps(1);
        for (const auto& d : e.ev.detonations) hit = hit || (d.target && d.target->text == "t");
        if (!e.w.missiles.empty()) top = std::max(top, length(e.w.missiles[0].velocity - e.a.velocity));
    }
    EXPECT_TRUE(hit) << "a crossing target 3 km ahead is caught";
    EXPECT_TRUE(e.w.missiles.empty());
    EXPECT_GT(top, 300);
}

TEST(Weapons, AMissileFlightLosesAWideTargetAndKeepsItsLimits) {
    // Launched at a target 70 degrees off its nose, it loses it at the first step.
    weapons::Missile m;
    m.target = weapons::TargetId{"t", 0};
    m.position = vz::geo::ecef(0, 0, 3000);
    const V3 up = normalize(m.position), east{0, 1, 0};
    m.velocity = east * 250.0;
    weapons::Target t;
    t.id = *m.target;
    t.position = m.position + (east * std::cos(70 * deg) + up * std::sin(70 * deg)) * 2000.0;
    weapons::step_missile(m, &t);
    EXPECT_FALSE(m.target.has_value());

    // Ballistic: the motor pushes for 2.8 s only and the speed never passes 1000 m/s.
    m.velocity = east * 900.0;
    double at_burnout = 0;
    for (int i = 0; i < 180 * 6; ++i) {
        m.time += weapons::step_seconds;
        weapons::step_missile(m, nullptr);
        EXPECT_LE(length(m.velocity), weapons::max_speed + 1e-9);
        if (std::abs(m.time - 3.0) < 0.5 * weapons::step_seconds) at_burnout = length(m.velocity);
    }
    EXPECT_LT(length(m.velocity), at_burnout) << "drag slows it once the motor is out";
}

TEST(Weapons, AMissileThatReachesTheGroundOrItsLifeDetonates) {
    Engagement e;
    e.add("t", 3000, 0);
    e.lock_key();
    e.steps(200);
    e.fire_key();
    ASSERT_EQ(e.w.missiles.size(), 1u);
    e.targets.clear();  // the target is gone: the missile flies on alone
    const double ground = length(e.a.position) - vz::geo::earth_radius - 300;  // it falls 300 m to it
    e.ev = {};
    for (int i = 0; i < 180 * 33 && !e.w.missiles.empty(); ++i)
        weapons::step(e.w, e.a, e.targets, [&](V3) { return std::optional<double>(ground); }, e.ev);
    ASSERT_EQ(e.ev.detonations.size(), 1u);
    EXPECT_FALSE(e.ev.detonations[0].target.has_value());
    const double burst = length(e.ev.detonations[0].position) - vz::geo::earth_radius;
    EXPECT_LE(burst, ground);
    EXPECT_GT(burst, ground - 10) << "it goes off where it reaches the ground";

    Engagement alone;
    alone.add("t", 3000, 0);
    alone.lock_key();
    alone.steps(200);
    alone.fire_key();
    alone.targets.clear();
    alone.ev = {};
    int steps = 0;
    for (; steps < 180 * 40 && !alone.w.missiles.empty(); ++steps) alone.steps(1);
    ASSERT_EQ(alone.ev.detonations.size(), 1u);
    EXPECT_NEAR(steps * weapons::step_seconds, weapons::life_seconds, 0.02);
}

}  // namespace

// The missile that left the left station is drawn as that station's part: the part's pivot
// where the missile is, its nose along the missile's flight; only while it flies, and only from
// the meshes of the model its stations came from.
TEST(Weapons, AMissileInFlightIsDrawnAsItsStationsPartAlongItsFlight) {
    Engagement e;
    e.add("bandit", 4000, 10 * deg);
    e.lock_key();
    e.steps(200);
    e.fire_key();
    ASSERT_EQ(e.w.missiles.size(), 1u);
    e.steps(90);  // half a second of guided flight: it has turned toward the target
    const weapons::Missile& m = e.w.missiles[0];
    EXPECT_EQ(m.station, 0u);

    vz::render::AircraftMeshes meshes;
    meshes.model = std::shared_ptr<const vz::airframe::AircraftModel>(std::shared_ptr<void>(), &e.model);
    meshes.spec = &e.spec;
    meshes.part_slots = {40, 41, 42};
    meshes.cut = {false, false, false};
    vz::render::CameraView cam;
    cam.position = {e.a.position.x + 30, e.a.position.y - 12, e.a.position.z + 5};
    auto draws = vz::main::missile_draws(e.w, meshes, cam);
    ASSERT_EQ(draws.size(), 1u);
    const auto& d = draws[0];
    EXPECT_EQ(d.slot, 41u);  // the "left sidewinder" part
    auto apply = [&](std::array<double, 4> v) {
        std::array<double, 3> out{};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) out[r] += d.model[static_cast<std::size_t>(c * 4 + r)] * v[static_cast<std::size_t>(c)];
        return V3{out[0], out[1], out[2]};
    };
    const auto& pivot = e.w.hardpoints[0].pivot;
    const V3 at = apply({pivot.x, pivot.y, pivot.z, 1});
    const V3 expected = m.position - V3{cam.position[0], cam.position[1], cam.position[2]};
    EXPECT_NEAR(length(at - expected), 0, 1e-3);
    const V3 nose = apply({0, 0, -1, 0});
    EXPECT_NEAR(length(nose), 1, 1e-5);
    EXPECT_GT(dot(nose, normalize(m.velocity)), 0.99999);
    // By now it flies off the aircraft's axis: the nose is the missile's, not the aircraft's.
    EXPECT_LT(dot(normalize(m.velocity), e.nose()), 0.9999);

    // Other meshes than the stations' model draw nothing; a spent missile is not drawn.
    vz::airframe::AircraftModel other = fighter_model();
    meshes.model = std::shared_ptr<const vz::airframe::AircraftModel>(std::shared_ptr<void>(), &other);
    EXPECT_TRUE(vz::main::missile_draws(e.w, meshes, cam).empty());
    meshes.model = std::shared_ptr<const vz::airframe::AircraftModel>(std::shared_ptr<void>(), &e.model);
    e.w.missiles[0].active = false;
    EXPECT_TRUE(vz::main::missile_draws(e.w, meshes, cam).empty());
}
