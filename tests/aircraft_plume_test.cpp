// The exhaust plumes and nozzles: the values the rocket's plumes are drawn from, the plume
// layers of the embedded models, the nozzle stations the aircraft shader shades them by, and
// the 747's exhaust cones it blues along their length.
#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "airframe/mesh.h"
#include "airframe/model.h"
#include "main/scene/aircraft_draw.h"
#include "kept_bakes.h"
#include "plane/plane.h"
#include "render/shaders.h"

using namespace vz;

namespace {

// A vector or float constant of the aircraft shader, by name.
std::vector<float> shader_const(const std::string& name) {
    const std::string text(render::shaders::text("plane.glsl"));
    std::smatch m;
    const std::regex re("const (?:float|vec[234]) " + name + " = (?:vec[234]\\(([^)]*)\\)|([-0-9.]+));");
    if (!std::regex_search(text, m, re)) {
        ADD_FAILURE() << name << " is not in the aircraft shader";
        return {};
    }
    std::vector<float> out;
    const std::string list = m[1].matched ? m[1].str() : m[2].str();
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(',', at);
        out.push_back(std::stof(list.substr(at, end == std::string::npos ? std::string::npos : end - at)));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

const airframe::ModelPart* part_named(const airframe::AircraftModel& m, const std::string& name) {
    for (const auto& p : m.parts)
        if (p.name == name) return &p;
    return nullptr;
}

}  // namespace

TEST(RocketPlume, StageShareAndThinAirFollowTheFlight) {
    const aircraft::Spec* rocket = aircraft::find_spec("starship");
    const aircraft::Spec* f22 = aircraft::find_spec("f22");
    ASSERT_TRUE(rocket && f22);
    const auto& booster = rocket->rocket()->stages[0];
    ASSERT_GE(booster.engine_groups.size(), 2u);

    // The groups with the most and the fewest engines.
    std::size_t most = 0, fewest = 0;
    for (std::size_t i = 0; i < booster.engine_groups.size(); ++i) {
        if (booster.engine_groups[i].engines > booster.engine_groups[most].engines) most = i;
        if (booster.engine_groups[i].engines < booster.engine_groups[fewest].engines) fewest = i;
    }
    ASSERT_EQ(booster.engine_groups[most].engines, booster.engine_count);

    plane::AircraftState a = plane::new_aircraft_state(*rocket, 0, 0, 0, 0, 0);
    a.engine_running = true;
    a.throttle = 0.8;
    // The booster with every engine: stage 0 and the full share.
    a.engine_group = most;
    main::RocketPlume p = main::rocket_plume(a, *rocket);
    EXPECT_NEAR(p.burn, 0.8f, 1e-6);
    EXPECT_NEAR(p.stage, 0.9f, 1e-6);
    EXPECT_NEAR(p.thin, 0.0f, 0.02f);
    // The centre engines alone: a small share of the booster.
    a.engine_group = fewest;
    p = main::rocket_plume(a, *rocket);
    EXPECT_NEAR(p.stage, 0.9 * booster.engine_groups[fewest].engines / booster.engine_count, 1e-6);
    EXPECT_LT(p.stage, 0.3f);
    // Hot staging: both stages burn, code 2 plus the share.
    a.staging_timer = 0.3;
    p = main::rocket_plume(a, *rocket);
    EXPECT_GE(p.stage, 2.0f);
    EXPECT_LT(p.stage, 2.95f);
    // The ship, high up: stage 1, and the air nearly gone.
    a.staging_timer = 0;
    a.stage = 1;
    a.engine_group = 0;
    a.position = a.position * ((plane::earth_radius + 80000.0) / plane::length(a.position));
    p = main::rocket_plume(a, *rocket);
    EXPECT_GE(p.stage, 1.0f);
    EXPECT_LT(p.stage, 1.95f);
    EXPECT_GT(p.thin, 0.8f);
    EXPECT_LE(p.thin, 1.0f);
    // Out of thrust the plume is out.
    a.engine_running = false;
    a.throttle = 0;
    EXPECT_EQ(main::rocket_plume(a, *rocket).burn, 0.0f);
    // A jet has none of this.
    plane::AircraftState jet = plane::new_aircraft_state(*f22, 0, 0, 3000, 0, 200);
    p = main::rocket_plume(jet, *f22);
    EXPECT_EQ(p.burn, 0.0f);
    EXPECT_EQ(p.stage, 0.0f);
    EXPECT_EQ(p.thin, 0.0f);
}

// Behind each nozzle the plume's four layers (haze, sheath, core, discs across the jet) start at
// the exit the shader measures the flame from, centred on the engine it names; the nozzles carry
// their outside, inside and flame holder.
TEST(JetPlumeModels, LayersStartAtTheShadersNozzleExits) {
    const test::KeptBakes kept_bakes;
    struct Case {
        const char* type;
        std::string nozzle;  // the shader's constant
    };
    const Case cases[] = {{"fa18", "FA18_NOZZLE"}, {"f4", "F4_NOZZLE"}, {"f22", "F22_NOZZLE"}, {"sr71", "SR71_NOZZLE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const std::vector<float> nz = shader_const(c.nozzle);
        ASSERT_EQ(nz.size(), 3u);
        const airframe::AircraftModel model = aircraft::find_spec(c.type)->build();
        const airframe::ModelPart* ab = part_named(model, "afterburner");
        ASSERT_NE(ab, nullptr);
        std::map<int, float> first_z;
        std::set<int> layers;
        for (const auto& v : ab->mesh.vertices) {
            ASSERT_EQ(v.mat.x, static_cast<float>(airframe::M_PLUME));
            const int layer = static_cast<int>(v.mat.w);
            layers.insert(layer);
            if (!first_z.contains(layer) || v.pos.z < first_z[layer]) first_z[layer] = v.pos.z;
            // Discs lie across the jet round the engine's centreline.
            if (layer == 3 && std::abs(v.pos.x) > 0.01f) {
                const float dx = std::abs(v.pos.x) - nz[0], dy = v.pos.y - nz[1];
                EXPECT_LT(std::hypot(dx, dy), 0.9f) << "a disc off its engine at x " << v.pos.x;
            }
        }
        EXPECT_EQ(layers, (std::set<int>{0, 1, 2, 3}));
        EXPECT_NEAR(first_z[2], nz[2], 0.06f) << "the core does not start at the exit";
        EXPECT_GT(first_z[3], nz[2]);
        // The nozzle: petals, inside and flame holder, the inside ending at the exit.
        const airframe::ModelPart* noz = part_named(model, "right nozzle");
        ASSERT_NE(noz, nullptr);
        std::set<int> parts;
        float inside_aft = -1e9f;
        for (const auto& v : noz->mesh.vertices) {
            if (v.mat.x != static_cast<float>(airframe::M_EXHAUST)) continue;
            parts.insert(static_cast<int>(v.mat.w));
            if (v.mat.w == 1.0f) inside_aft = std::max(inside_aft, v.pos.z);
        }
        EXPECT_TRUE(parts.contains(0) && parts.contains(1)) << "petals and inside";
        EXPECT_NEAR(inside_aft, nz[2], 0.06f);
    }
    // Concorde: four engines on the two centrelines of its constant.
    const std::vector<float> cn = shader_const("CONCORDE_NOZZLE");
    ASSERT_EQ(cn.size(), 4u);
    const airframe::AircraftModel concorde = aircraft::find_spec("concorde")->build();
    const airframe::ModelPart* ab = part_named(concorde, "afterburner");
    ASSERT_NE(ab, nullptr);
    float core_front = 1e9f;
    std::set<int> sides;
    for (const auto& v : ab->mesh.vertices) {
        if (v.mat.w != 2.0f) continue;
        core_front = std::min(core_front, v.pos.z);
        const float ax = std::abs(v.pos.x);
        sides.insert(std::abs(ax - cn[0]) < std::abs(ax - cn[1]) ? 0 : 1);
        EXPECT_LT(std::min(std::abs(ax - cn[0]), std::abs(ax - cn[1])), 0.5f);
    }
    EXPECT_EQ(sides.size(), 2u);
    EXPECT_NEAR(core_front, cn[3], 0.06f);
}

// The rocket's plumes start at its stages' exits with their radii; its bells glow inside.
TEST(RocketPlumeModels, PlumesSitBehindTheStagesAndBellsHaveInsides) {
    const test::KeptBakes kept_bakes;
    const std::vector<float> booster = shader_const("ROCKET_BOOSTER"), ship = shader_const("ROCKET_SHIP");
    ASSERT_EQ(booster.size(), 3u);
    ASSERT_EQ(ship.size(), 3u);
    const airframe::AircraftModel model = aircraft::find_spec("starship")->build();
    struct Case {
        const char* part;
        const std::vector<float>& stage;
    };
    for (const Case& c : {Case{"booster plume", booster}, Case{"ship plume", ship}}) {
        SCOPED_TRACE(c.part);
        const airframe::ModelPart* p = part_named(model, c.part);
        ASSERT_NE(p, nullptr);
        float front = 1e9f, back = -1e9f, widest = 0;
        std::set<int> layers;
        for (const auto& v : p->mesh.vertices) {
            layers.insert(static_cast<int>(v.mat.w));
            if (v.mat.w != 1.0f) continue;
            front = std::min(front, v.pos.z);
            back = std::max(back, v.pos.z);
            if (v.pos.z < front + 0.01f) widest = std::max(widest, std::hypot(v.pos.x, v.pos.y));
        }
        EXPECT_EQ(layers, (std::set<int>{0, 1, 2, 3}));
        // The sheath leaves the bells' mouths just aft of the exit station and runs the flame's length.
        EXPECT_GT(front, c.stage[1]);
        EXPECT_LT(front, c.stage[1] + 4);
        EXPECT_NEAR(back - front, c.stage[2], 0.05f * c.stage[2]);
        EXPECT_NEAR(widest, 0.95f * c.stage[0], 0.1f);
        // The booster's plume lies wholly in the booster's region, the ship's in the ship's.
        const bool in_booster = std::string(c.part) == "booster plume";
        for (const auto& v : p->mesh.vertices) ASSERT_EQ(v.pos.z > 40.0f, in_booster) << v.pos.z;
    }
    std::set<int> parts;
    for (const char* name : {"booster centre engines", "ship vacuum engines"}) {
        const airframe::ModelPart* p = part_named(model, name);
        ASSERT_NE(p, nullptr);
        for (const auto& v : p->mesh.vertices) parts.insert(static_cast<int>(v.mat.w));
    }
    EXPECT_EQ(parts, (std::set<int>{0, 1, 2}));
}

// The shader blues each of the 747's exhaust cones from its root in the core nozzle to its tip
// by the lathe's distance along the profile: that runs from 0 at the cone's front to the
// shader's length at its tip, growing aft, on all four engines.
TEST(ExhaustCones, TheBluingRunsFromEachConesRootToItsTip) {
    const test::KeptBakes kept_bakes;
    const std::vector<float> cone = shader_const("B747_CONE");
    ASSERT_EQ(cone.size(), 1u);
    const airframe::AircraftModel model = aircraft::find_spec("b747")->build();
    int engines = 0;
    for (const auto& p : model.parts) {
        if (p.name.find("nacelle") == std::string::npos) continue;
        SCOPED_TRACE(p.name);
        std::vector<const airframe::ModelVertex*> ex;
        for (const auto& v : p.mesh.vertices)
            if (v.mat.x == static_cast<float>(airframe::M_EXHAUST)) ex.push_back(&v);
        ASSERT_FALSE(ex.empty());
        ++engines;
        const auto [front, aft] = std::minmax_element(ex.begin(), ex.end(), [](auto* a, auto* b) { return a->pos.z < b->pos.z; });
        const auto far = std::max_element(ex.begin(), ex.end(), [](auto* a, auto* b) { return a->uv.y < b->uv.y; });
        EXPECT_NEAR((*front)->uv.y, 0.0f, 1e-4f) << "the root starts the blend";
        EXPECT_NEAR((*far)->uv.y, cone[0], 0.005f) << "the blend ends at the tip";
        EXPECT_NEAR((*far)->pos.z, (*aft)->pos.z, 0.02f) << "the darkest point is the aftmost";
        // Along the cone (past the short nozzle lip) the distance grows with the station.
        std::vector<const airframe::ModelVertex*> body;
        for (auto* v : ex)
            if (v->pos.z > (*front)->pos.z + 0.3f) body.push_back(v);
        ASSERT_GT(body.size(), 10u);
        std::sort(body.begin(), body.end(), [](auto* a, auto* b) { return a->pos.z < b->pos.z; });
        for (std::size_t i = 1; i < body.size(); ++i)
            EXPECT_GE(body[i]->uv.y + 1e-4f, body[i - 1]->uv.y) << "at z " << body[i]->pos.z;
    }
    EXPECT_EQ(engines, 4);
}
