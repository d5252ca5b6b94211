// The touring aircraft's cabin: the parts it appends and how they move, the canopy's shape
// functions and glass, the mirrored side walls, the panel's instruments, the seats, and the
// cabin's place in the finished model.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/dr400/cabin.h"
#include "aircraft/dr400/mod.h"
#include "airframe/poses.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_dr400_cabin_test {

using namespace vz;
using namespace vz::aircraft::dr400;
using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Vec3;
using namespace vz::test;

namespace {

// The cabin's parts appended to a list that already holds one part.
const std::vector<ModelPart>& listed() {
    static const std::vector<ModelPart> parts = [] {
        std::vector<ModelPart> p(1);
        p[0].name = "before";
        cabin::build(p);
        return p;
    }();
    return parts;
}
const ModelPart& part(std::size_t i) { return listed()[i + 1]; }

const char* const names[] = {"cabin",      "stick gimbal", "stick",       "stick boot",  "rudder bar",   "pedal",  "pedal",
                             "stick gimbal", "stick",      "stick boot",  "rudder bar",  "pedal",        "pedal",  "throttle",
                             "trim wheel", "flap lever",   "windscreen",  "canopy",      "canopy frame", "canopy rails"};

Vec3 at_pose(const airframe::Mat4& m, Vec3 p) { return airframe::mat_apply(m, p); }

}  // namespace

TEST(Dr400Cabin, AppendsItsPartsInOrderWithTheirFlagsAndSizes) {
    const auto& all = listed();
    ASSERT_EQ(all.size(), 1 + cabin::part_count);
    EXPECT_EQ(all[0].name, "before");
    // Vertex and index counts of every part: they pin the order and the shape of each element.
    const std::pair<std::size_t, std::size_t> sizes[] = {
        {94271, 406086}, {75, 336},     {751, 3372},   {233, 936},    {1196, 5412}, {1992, 9012}, {1992, 9012},
        {75, 336},       {751, 3372},   {233, 936},    {1196, 5412},  {1992, 9012}, {1992, 9012}, {148, 660},
        {794, 2964},     {483, 2076},   {1519, 8640},  {3185, 18432}, {4882, 17184}, {981, 4944}};
    for (std::size_t i = 0; i < cabin::part_count; ++i) {
        const ModelPart& p = part(i);
        EXPECT_EQ(p.name, names[i]);
        EXPECT_EQ(p.zone, 0) << p.name;
        EXPECT_EQ(p.damage_role, airframe::ROLE_NONE) << p.name;
        const bool glass = p.name == "windscreen" || p.name == "canopy";
        EXPECT_EQ(p.apart, glass) << p.name;
        EXPECT_EQ(p.occludes, !glass) << p.name;
        // A stick names its gimbal, the part pushed just before it; nothing else has a parent.
        if (p.name == "stick") {
            ASSERT_TRUE(p.parent) << i;
            EXPECT_EQ(*p.parent, i);  // list index of part(i - 1)
        } else {
            EXPECT_FALSE(p.parent) << p.name;
        }
        EXPECT_EQ(p.mesh.vertices.size(), sizes[i].first) << p.name;
        EXPECT_EQ(p.mesh.indices.size(), sizes[i].second) << p.name;
        for (std::uint32_t k : p.mesh.indices) ASSERT_LT(k, p.mesh.vertices.size()) << p.name;
    }
}

TEST(Dr400Cabin, FollowsTheAirframeMovedIntoTheBodyFrame) {
    const auto& model = raw_parts_of("dr400");
    ASSERT_GE(model.size(), cabin::part_count);
    const std::size_t first = model.size() - cabin::part_count;
    for (std::size_t i = 0; i < cabin::part_count; ++i) {
        const ModelPart& built = model[first + i];
        ASSERT_EQ(built.name, names[i]);
        EXPECT_EQ(built.mesh.indices, part(i).mesh.indices) << names[i];
        EXPECT_NEAR(built.pivot.z, part(i).pivot.z + design_shift, 1e-6f) << names[i];
        EXPECT_NEAR(built.mesh.vertices[0].pos.z, part(i).mesh.vertices[0].pos.z + design_shift, 1e-6f) << names[i];
        if (built.parent) {
            EXPECT_EQ(*built.parent, first + i - 1) << "a stick's gimbal in the model's list";
        }
    }
    // The type's eye sits on the pilot's seat line, above the cushion, under the canopy's crown.
    const aircraft::Spec* spec = aircraft::find_spec("dr400");
    ASSERT_TRUE(spec && spec->eye_point);
    const Vec3 eye{static_cast<float>((*spec->eye_point)[0]), static_cast<float>((*spec->eye_point)[1]),
                   static_cast<float>((*spec->eye_point)[2])};
    expect_near3(eye, cabin::pilot_eye, 1e-6f, "eye point");
    EXPECT_LT(eye.y, cabin::crown_height(eye.z - design_shift) - 0.2f);
}

TEST(Dr400Cabin, ControlsAndCanopyMoveWithTheirChannelsOnly) {
    const std::vector<ModelPart>& parts = listed();
    airframe::PoseInputs in;
    in.flap_detents = 3;
    const auto rest = airframe::part_poses(in, parts);
    for (const char* fixed : {"cabin", "stick boot", "rudder bar", "windscreen", "canopy rails", "trim wheel", "canopy"})
        EXPECT_TRUE(is_identity(rest[index_of(parts, fixed)])) << fixed;

    const ChannelCase cases[] = {
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 1; }, {"stick gimbal", "stick"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 1; }, {"stick"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 1; }, {"pedal"}},
        {"throttle", [](airframe::PoseInputs& p) { p.throttle_lever = 1; }, {"throttle"}},
        {"flaps", [](airframe::PoseInputs& p) { p.flap_notch = 2; }, {"flap lever"}},
        {"trim", [](airframe::PoseInputs& p) { p.trim_alpha = 0.05; }, {"trim wheel"}},
        {"canopy", [](airframe::PoseInputs& p) { p.canopy = 1; }, {"canopy", "canopy frame"}},
    };
    expect_channels_move_only(parts, in, cases);

    // Full forward-right stick: the gimbal tilts -0.22 rad about x and the stick, inside it,
    // rolls -0.3 rad about z, both through the gimbal point.
    airframe::PoseInputs stick = in;
    stick.pitch_cmd = 1;
    stick.roll_cmd = 1;
    const auto m = airframe::part_poses(stick, parts);
    for (float xs : {-0.27f, 0.27f}) {
        const std::size_t s = xs < 0 ? 3 : 9;  // list indices of the two sticks
        ASSERT_EQ(parts[s].name, "stick");
        const Vec3 g{xs, -0.5f, -0.8f};
        const Vec3 cap{xs, 0.035361f, -0.73339f};
        const Vec3 rolled = g + airframe::rotate(airframe::quat_axis_angle({0, 0, 1}, -0.3f), cap - g);
        const Vec3 want = g + airframe::rotate(airframe::quat_axis_angle({1, 0, 0}, -0.22f), rolled - g);
        expect_near3(at_pose(m[s], cap), want, 1e-5f, "grip cap");
        expect_near3(at_pose(m[s], g), g, 1e-6f, "gimbal point");
    }
    // A yaw command turns each seat's left pedal +0.18 rad and its right pedal -0.18 rad.
    airframe::PoseInputs yaw = in;
    yaw.yaw_cmd = 1;
    const auto my = airframe::part_poses(yaw, parts);
    for (std::size_t k : {6u, 12u}) {
        for (int side = 0; side < 2; ++side) {
            const ModelPart& p = parts[k + side];
            const Vec3 pad = p.pivot + Vec3{0, 0.13f, 0.045f};
            const float angle = side == 0 ? 0.18f : -0.18f;
            expect_near3(at_pose(my[k + side], pad), p.pivot + airframe::rotate(airframe::quat_axis_angle({1, 0, 0}, angle), pad - p.pivot), 1e-5f,
                         "pedal");
        }
    }
    // The throttle stands at +0.25 rad at idle, -0.25 at full power.
    const std::size_t t = index_of(parts, "throttle");
    const Vec3 knob = parts[t].pivot + Vec3{0, 0.081f, 0.1017f};
    for (double lever : {0.0, 1.0}) {
        airframe::PoseInputs p = in;
        p.throttle_lever = lever;
        const float angle = lever == 0 ? 0.25f : -0.25f;
        expect_near3(at_pose(airframe::part_poses(p, parts)[t], knob),
                     parts[t].pivot + airframe::rotate(airframe::quat_axis_angle({1, 0, 0}, angle), knob - parts[t].pivot), 1e-5f, "throttle");
    }
    // Open, the canopy and its frame have slid 0.58 m forward and a little up.
    airframe::PoseInputs open = in;
    open.canopy = 1;
    const auto mo = airframe::part_poses(open, parts);
    for (const char* name : {"canopy", "canopy frame"})
        expect_near3(at_pose(mo[index_of(parts, name)], {0, 0, 0}), Vec3{0, 0.1676f, -0.98586f} * 0.58f, 1e-5f, name);
}

TEST(Dr400Cabin, CanopyShapeAndGlass) {
    // The wall is 2 cm inside the constant cabin section; the bubble is not mirror-symmetric.
    EXPECT_NEAR(cabin::canopy_point(0, -0.3f), 0.53984f, 2e-5f);
    EXPECT_NEAR(cabin::canopy_point(0, -0.1f), 0.53996f, 2e-5f);
    expect_near3(cabin::canopy_surface(0, 1), {0, 0.6f, 0}, 1e-5f, "crown");
    expect_near3(cabin::canopy_surface(0, 0.5f), {0.37361f, 0.47028f, 0}, 2e-5f, "right half bulges");
    expect_near3(cabin::canopy_surface(0, 1.5f), {-0.34487f, 0.47028f, 0}, 2e-5f, "left half falls short");
    for (float z : {-0.8f, 0.0f, 0.6f}) {
        expect_near3(cabin::canopy_surface(z, 0), {0.47953f, 0.08286f, z}, 2e-5f, "right sill");
        expect_near3(cabin::canopy_surface(z, 2), {-0.47953f, 0.08286f, z}, 2e-5f, "left sill");
    }
    EXPECT_NEAR(cabin::canopy_surface(-0.8f, 1).y, 0.4397f, 1e-4f) << "the crown still rising";

    // The canopy's glass lies 1 % wider and 5 mm higher than the bubble, the windscreen on it.
    const PartMesh& screen = named(listed(), "windscreen").mesh;
    const PartMesh& canopy = named(listed(), "canopy").mesh;
    ASSERT_EQ(screen.vertices.size(), 31u * 49u);
    ASSERT_EQ(canopy.vertices.size(), 65u * 49u);
    expect_near3(screen.vertices[30 * 49 + 24].pos, cabin::canopy_surface(-0.8f, 1), 1e-5f, "windscreen's last row");
    const Vec3 c = cabin::canopy_surface(-0.8f, 0.5f);
    expect_near3(canopy.vertices[12].pos, {c.x * 1.01f, c.y + 0.005f, c.z}, 1e-5f, "canopy's first row");
    for (const auto& v : canopy.vertices) ASSERT_EQ(v.mat.x, static_cast<float>(airframe::M_GLASS));

    // A bow is three bars of 49 points, four flat sides each.
    PartMesh bow;
    cabin::canopy_bow(bow, 0.0f, 0.05f, 0.022f);
    ASSERT_EQ(bow.vertices.size(), 1176u);
    // At the crown its second side runs from the glass, 5 mm over the bubble, `thickness` in.
    expect_near3(bow.vertices[98 + 2 * 24].pos, {0, 0.605f, 0.025f}, 1e-4f, "bow's side on the glass");
    expect_near3(bow.vertices[98 + 2 * 24 + 1].pos, {0, 0.605f - 0.022f, 0.025f}, 1e-4f, "bow's inner edge");
    EXPECT_GT(winding_agreement(bow), 0) << "faces wind outward";
}

TEST(Dr400Cabin, SectionBarHasFlatSidesAlongThePath) {
    PartMesh m;
    const std::vector<Vec3> path{{0, 0, 0}, {0, 0, 1}, {0, 0, 3}};
    // As on a bow: across and out turn against the path, out pointing into the bar.
    const std::vector<Vec3> across(3, {1, 0, 0}), out(3, {0, -1, 0});
    cabin::sweep_section(m, {}, path, across, out, {{{0, 0}, {0.2f, 0}, {0.2f, 0.1f}, {0, 0.1f}}});
    ASSERT_EQ(m.vertices.size(), 4u * 2u * 3u);
    ASSERT_EQ(m.indices.size(), 4u * 2u * 3u * 2u);
    // The first side runs along `across` at q = 0 and faces away from `out`.
    EXPECT_EQ(m.vertices[0].nrm, (Vec3{0, 1, 0}));
    EXPECT_EQ(m.vertices[1].pos, (Vec3{0.2f, 0, 0}));
    EXPECT_EQ(m.vertices[5].pos, (Vec3{0.2f, 0, 3}));
    EXPECT_FLOAT_EQ(m.vertices[5].uv.y, 3.0f) << "path length";
    EXPECT_FLOAT_EQ(m.vertices[5].uv.x, 0.2f) << "side length";
    EXPECT_EQ(m.vertices[6].nrm, (Vec3{1, 0, 0})) << "the second side faces across";
    EXPECT_GT(winding_agreement(m), 0) << "faces wind outward";
}

TEST(Dr400Cabin, SideWallsMirrorAndPanelFacesSitWhereTheyShould) {
    const PartMesh& cabin = part(0).mesh;
    constexpr std::size_t half = 3448;
    ASSERT_GT(cabin.vertices.size(), 2 * half);
    for (std::size_t i = 0; i < half; ++i) {
        const auto& r = cabin.vertices[i];
        const auto& l = cabin.vertices[half + i];
        ASSERT_EQ(l.pos, (Vec3{-r.pos.x, r.pos.y, r.pos.z})) << i;
        ASSERT_EQ(l.nrm, (Vec3{-r.nrm.x, r.nrm.y, r.nrm.z})) << i;
    }
    // The lining's rows stand on the wall, 2 cm inside the skin, from the sill to the floor.
    for (std::size_t row = 0; row <= 70; row += 10) {
        const auto& top = cabin.vertices[row * 15];
        const auto& bottom = cabin.vertices[row * 15 + 14];
        EXPECT_NEAR(top.pos.y, cabin::sill_height(top.pos.z) - 0.01f, 1e-5f);
        EXPECT_NEAR(top.pos.x, cabin::canopy_point(top.pos.z, top.pos.y), 1e-6f);
        EXPECT_NEAR(bottom.pos.y, row == 0 ? -0.41f : -0.53f, 1e-5f) << "1 cm under the floor";
    }
    // Instrument faces: a gauge disc whose detail names it, recessed at z = -1.09 facing aft.
    struct Face {
        int id;
        Vec3 centre;
    };
    const Face faces[] = {{0, {-0.44f, 0.035f, -1.09f}}, {1, {-0.33f, 0.035f, -1.09f}}, {15, {-0.1f, -0.075f, -1.09f}},
                          {16, {0.455f, -0.035f, -1.09f}}, {19, {0, -0.39601f, -0.95362f}}};
    for (const Face& f : faces) {
        bool found = false;
        for (const auto& v : cabin.vertices)
            if (v.mat.x == static_cast<float>(airframe::M_GAUGE) && v.mat.w == static_cast<float>(f.id) && v.pos == f.centre) found = true;
        EXPECT_TRUE(found) << "gauge " << f.id;
    }
    // The three displays of the radio stack and the hour meter.
    for (int id : {0, 2, 3, 5}) {
        std::size_t n = 0;
        for (const auto& v : cabin.vertices) n += v.mat.x == static_cast<float>(airframe::M_DISPLAY) && v.mat.w == static_cast<float>(id);
        EXPECT_EQ(n, 4u) << "display " << id;
    }
    // Nothing of the cabin pokes out through the skin.
    for (const auto& v : cabin.vertices) ASSERT_LE(std::fabs(v.pos.x), section_at(1, v.pos.z) + 1e-3f) << v.pos.z << " " << v.pos.y;
}

TEST(Dr400Cabin, SeatsWithAndWithoutHeadrest) {
    PartMesh with, without;
    cabin::seat(with, {-0.27f, -0.41f, -0.5f}, 0.2f, 0.23f, 0.28f, true);
    cabin::seat(without, {-0.27f, -0.41f, -0.5f}, 0.2f, 0.23f, 0.28f, false);
    ASSERT_LT(without.vertices.size(), with.vertices.size());
    for (std::size_t i = 0; i < without.vertices.size(); ++i) ASSERT_EQ(with.vertices[i].pos, without.vertices[i].pos);
    // The cushion, turned about the base point, sits where the front seat's should.
    Vec3 lo{9, 9, 9}, hi{-9, -9, -9};
    const PartMesh& cushion = without;
    const std::size_t first_box = [&] {
        PartMesh one;
        airframe::rounded_box(one, {}, {}, {0.165f, 0.045f, 0.2f}, 0.03f, {});
        return one.vertices.size();
    }();
    for (std::size_t i = 0; i < first_box; ++i)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], cushion.vertices[i].pos[k]), hi[k] = std::max(hi[k], cushion.vertices[i].pos[k]);
    expect_near3((lo + hi) * 0.5f, {-0.27f, -0.40702f, -0.48965f}, 2e-3f, "cushion centre");
}

}  // namespace aircraft_dr400_cabin_test
