// The jets' cockpit controls and lamps that report the aircraft's state: every gear handle
// goes down its panel with the gear selected down, and the carrier fighter's flap and head-up
// lamps sit on the channels of the flaps and the master arm, not of the gear.
#include <cmath>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/concorde/pit.h"
#include "aircraft/f22/pit.h"
#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"
#include "aircraft/sr71/pit.h"
#include "airframe/legends.h"
#include "airframe/poses.h"
#include "model_parts.h"

using namespace vz;
using airframe::ModelPart;
using airframe::Vec3;

// Selected down, the handle (its knob, at the end of its stem) stands lower than selected up,
// in all five cockpits alike, and it slides along its panel's face, not off it.
TEST(CockpitControls, EveryGearHandleGoesDownWithTheGear) {
    struct Type {
        const char* what;
        void (*build)(std::vector<ModelPart>&);
        const char* handle;
    };
    const Type types[] = {
        {"F/A-18", aircraft::fa18::pit::build, "gear handle"}, {"F-4", aircraft::f4::pit::build, "gear handle"},
        {"F-22", aircraft::f22::pit::build, "gear handle"},    {"SR-71", aircraft::sr71::pit::build, "gear handle"},
        {"Concorde", aircraft::concorde::pit::build, "gear lever"},
    };
    for (const Type& t : types) {
        std::vector<ModelPart> parts;
        t.build(parts);
        const std::size_t i = test::index_of(parts, t.handle);
        const ModelPart& p = parts[i];
        const auto* d = std::get_if<airframe::Driven>(&p.motion);
        ASSERT_NE(d, nullptr) << t.what;
        // The knob: the handle's vertex farthest out from its pivot.
        Vec3 knob = p.pivot;
        for (const auto& v : p.mesh.vertices)
            if (airframe::length(v.pos - p.pivot) > airframe::length(knob - p.pivot)) knob = v.pos;
        airframe::PoseInputs down, up;
        down.gear_down_cmd = true;
        const Vec3 at_down = airframe::mat_apply(airframe::part_poses(down, parts)[i], knob);
        const Vec3 at_up = airframe::mat_apply(airframe::part_poses(up, parts)[i], knob);
        EXPECT_LT(at_down.y, at_up.y - 0.05f) << t.what << ": the handle rises as the gear goes down";
        EXPECT_NEAR(airframe::length(at_down - at_up), 0.056f, 1e-5f) << t.what;
        EXPECT_GT(airframe::dot(airframe::normalized(at_up - at_down), airframe::normalized(d->slide_axis)), 0.9999f) << t.what;
    }
}

// The landing-gear panel's NOSE, LEFT and RIGHT lights follow the gear, its HALF and FULL
// lights the flaps; the head-up display's two lamps light only with the master arm on.
TEST(CockpitControls, CarrierFighterLampsFollowTheGearTheFlapsAndTheMasterArm) {
    std::vector<ModelPart> parts;
    aircraft::fa18::pit::build(parts);
    const airframe::PartMesh& panel = test::named(parts, "instrument panel").mesh;
    // Each caption's lamp channel: that of the lens nearest its legend.
    std::map<std::string, std::set<int>> channel;
    for (const char* text : {"NOSE", "LEFT", "RIGHT", "HALF", "FULL"}) {
        const float code = static_cast<float>(16 * airframe::legend_index(text));
        for (std::size_t i = 0; i + 3 < panel.vertices.size(); ++i) {
            const auto& v = panel.vertices[i];
            if (v.mat.y != static_cast<float>(airframe::P_LEGEND) || std::floor(v.mat.w) != code + 2) continue;
            Vec3 c{};
            for (std::size_t k = 0; k < 4; ++k) c = c + panel.vertices[i + k].pos * 0.25f;
            const airframe::ModelVertex* lens = nullptr;
            for (const auto& w : panel.vertices)
                if (w.mat.x == static_cast<float>(airframe::M_LAMP) &&
                    (lens == nullptr || airframe::length(w.pos - c) < airframe::length(lens->pos - c)))
                    lens = &w;
            ASSERT_NE(lens, nullptr);
            channel[text].insert(static_cast<int>(lens->mat.w));
            break;
        }
    }
    const std::map<std::string, std::set<int>> want{{"NOSE", {6}}, {"LEFT", {6}}, {"RIGHT", {6}}, {"HALF", {10}}, {"FULL", {11}}};
    EXPECT_EQ(channel, want);
    // The two lamps on the head-up display's face, 0.8 m up and ahead of the pilot.
    std::set<int> hud;
    for (const auto& v : panel.vertices)
        if (v.mat.x == static_cast<float>(airframe::M_LAMP) && v.pos.y > 0.8f && std::fabs(v.pos.x) < 0.01f && v.pos.z > -5.3f)
            hud.insert(static_cast<int>(v.mat.w));
    EXPECT_EQ(hud, std::set<int>{12});
}
