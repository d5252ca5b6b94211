// Model assembly, part poses and skin cells.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "airframe/model.h"
#include "airframe/poses.h"
#include "airframe/primitives.h"
#include "airframe/skin.h"

using namespace vz::airframe;

namespace {

// A strip of triangles, each with its own three vertices, the first of pattern `patterns[t]`.
ModelPart strip(const char* name, const std::vector<float>& patterns, std::uint8_t zone = 0) {
    ModelPart p;
    p.name = name;
    p.zone = zone;
    for (std::size_t t = 0; t < patterns.size(); ++t) {
        for (int k = 0; k < 3; ++k) {
            ModelVertex v{};
            v.pos = {float(t), float(k), 0};
            v.mat.y = k == 0 ? patterns[t] : static_cast<float>(P_FUSE);
            p.mesh.vertices.push_back(v);
        }
        auto b = static_cast<std::uint32_t>(3 * t);
        p.mesh.tri(b, b + 1, b + 2);
    }
    return p;
}

void expect_point(const Mat4& m, Vec3 p, Vec3 want, float tol = 1e-5f) {
    Vec3 got = mat_apply(m, p);
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

bool is_identity(const Mat4& m, float tol = 1e-5f) {
    Mat4 id = mat_identity();
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - id[i]) > tol) return false;
    return true;
}

}  // namespace

TEST(AirframeModel, SplitsMixedFixedSkins) {
    std::vector<float> pats(10, P_COWL);
    pats.insert(pats.begin() + 3, 0.0f);
    pats.push_back(0.0f);
    std::vector<ModelPart> parts;
    parts.push_back(strip("cowling", pats, 4));
    parts[0].damage_role = ROLE_PROPELLER;
    parts[0].role_index = 1;
    parts[0].occludes = false;
    parts[0].pivot = {1, 2, 3};
    parts.push_back(strip("all fuselage", std::vector<float>(4, P_FUSE), 0));
    parts.push_back(strip("no skin", std::vector<float>(4, P_WING), 0));
    // First vertex pattern 2, the others 1: not cut skin.
    parts.push_back(strip("first vertex decides", {P_WING, P_WING}, 1));
    ModelPart driven = strip("aileron", {P_FUSE, 0}, 2);
    driven.motion = Driven{};
    parts.push_back(std::move(driven));
    ModelPart glass = strip("canopy", {P_FUSE, 0}, 2);
    glass.apart = true;
    parts.push_back(std::move(glass));
    ModelPart chute = strip("drag chute", {0}, 1);
    chute.visibility = VIS_DRAG_DEVICE;
    parts.push_back(std::move(chute));

    AircraftModel m = finish_model(std::move(parts));
    ASSERT_EQ(m.parts.size(), 8u);
    const ModelPart& kept = m.parts[0];
    EXPECT_EQ(kept.mesh.indices.size(), 30u);
    EXPECT_EQ(kept.mesh.vertices.size(), 30u);
    // Renumbered in first-use order.
    for (std::uint32_t i = 0; i < 30; ++i) EXPECT_EQ(kept.mesh.indices[i], i);
    EXPECT_EQ(kept.mesh.vertices[9].pos.x, 4.0f);  // triangle 3 (pattern 0) left out
    const ModelPart& split = m.parts.back();
    EXPECT_EQ(split.name, "cowling");
    EXPECT_EQ(split.mesh.indices.size(), 6u);
    EXPECT_EQ(split.mesh.vertices.size(), 6u);
    EXPECT_EQ(split.zone, 4);
    EXPECT_EQ(split.damage_role, ROLE_PROPELLER);
    EXPECT_EQ(split.role_index, 1);
    EXPECT_FALSE(split.occludes);
    EXPECT_EQ(split.pivot, (Vec3{0, 0, 0}));
    EXPECT_EQ(split.axis, (Vec3{1, 0, 0}));
    EXPECT_FALSE(split.parent.has_value());
    EXPECT_EQ(split.mesh.vertices[0].pos.x, 3.0f);
    EXPECT_EQ(m.parts[1].mesh.indices.size(), 12u);
    EXPECT_EQ(m.parts[2].mesh.indices.size(), 12u);
    EXPECT_EQ(m.parts[3].mesh.indices.size(), 6u);
    EXPECT_EQ(m.parts[4].mesh.indices.size(), 6u);
    EXPECT_EQ(m.parts[5].mesh.indices.size(), 6u);
    // The model is held for the whole flight: no part keeps its builder's spare room.
    for (const ModelPart& p : m.parts) {
        EXPECT_EQ(p.mesh.vertices.capacity(), p.mesh.vertices.size()) << p.name;
        EXPECT_EQ(p.mesh.indices.capacity(), p.mesh.indices.size()) << p.name;
    }

    // Zone meshes: copies of every drawn part, indices shifted; the chute and glass in none.
    const auto zones = zone_meshes_of(m.parts);
    EXPECT_EQ(zones[0].vertices.size(), 24u);
    EXPECT_EQ(zones[1].vertices.size(), 6u);  // "first vertex decides" only
    EXPECT_EQ(zones[2].vertices.size(), 6u);  // the aileron, not the canopy
    EXPECT_EQ(zones[4].vertices.size(), 36u);
    EXPECT_TRUE(zones[3].vertices.empty());
    EXPECT_TRUE(zones[5].vertices.empty());
    EXPECT_TRUE(zones[6].indices.empty());
    const PartMesh& z0 = zones[0];
    EXPECT_EQ(z0.indices[12], 12u);  // the second part's first index after the first's 12 vertices
    for (const auto& z : zones)
        for (std::uint32_t i : z.indices) EXPECT_LT(i, z.vertices.size());
    EXPECT_EQ(m.textures, nullptr);
}

TEST(AirframeModel, BrokenInvariantsAreFaults) {
    std::vector<ModelPart> zone{strip("x", {0})};
    zone[0].zone = 7;
    EXPECT_THROW(finish_model(std::move(zone)), Fault);
    std::vector<ModelPart> index{strip("x", {0})};
    index[0].mesh.indices[1] = 3;
    EXPECT_THROW(finish_model(std::move(index)), Fault);
    std::vector<ModelPart> parent{strip("x", {0})};
    parent[0].parent = 0;
    EXPECT_THROW(finish_model(std::move(parent)), Fault);
}

TEST(AirframePoses, ControlTermsAndBuffet) {
    PoseInputs in;
    in.pitch_cmd = 0.5;
    in.roll_cmd = 0.4;
    in.flap_notch = 1;
    in.flap_detents = 0;
    in.age = 1.0;
    in.flutter_eas = 100;
    in.air_speed = 100;  // at sea level: no shake at the limit
    PoseContext ctx = make_pose_context(in);
    EXPECT_EQ(ctx.buffet, 0.0f);
    ControlTerm elevator{.curve = 0, .channel = 1, .gain = 0.4f};
    EXPECT_FLOAT_EQ(control_term_value(ctx, elevator), 0.2f);
    ControlTerm aileron{.curve = 0, .channel = 0, .k = -1, .gain = 0.3f};
    EXPECT_FLOAT_EQ(control_term_value(ctx, aileron), 0.12f);
    ControlTerm flaps{.curve = 0, .channel = 7, .gain = 1};
    EXPECT_FLOAT_EQ(control_term_value(ctx, flaps), 1.0f);  // no detents: divided by 1
    ControlTerm offset_only{.curve = 1, .a = 0, .b = 1, .channel = 1, .gain = 0, .offset = 0.25f};
    in.air_speed = 200;
    PoseContext shaking = make_pose_context(in);
    EXPECT_FLOAT_EQ(shaking.buffet, 0.12f);
    EXPECT_EQ(control_term_value(shaking, offset_only), 0.25f);
    // 30 m/s beyond the limit the elevator's shake is 0.084 of its gain's channel value.
    in.air_speed = 130;
    in.pitch_cmd = 0;
    in.age = std::numbers::pi / 74;  // sin(37 t) = 1
    PoseContext full = make_pose_context(in);
    EXPECT_NEAR(control_term_value(full, elevator), 0.084f, 1e-6f);
    // A window curve: up from 0.2 to 0.4, down from 0.6 to 0.8.
    ControlTerm window{.curve = 2, .a = 0.2f, .b = 0.4f, .c = 0.6f, .d = 0.8f, .channel = 10, .gain = 2};
    for (auto [gear, want] : {std::pair{0.1, 0.0f}, std::pair{0.5, 2.0f}, std::pair{0.9, 0.0f}, std::pair{0.3, 1.0f}}) {
        in.gear = gear;
        EXPECT_NEAR(control_term_value(make_pose_context(in), window), want, 1e-6f) << gear;
    }
}

TEST(AirframePoses, BrokenAileronFlaps) {
    PoseInputs in;
    in.roll_cmd = 1.0;
    in.age = 0.0;
    in.aileron_health = {0.5, 0.0};
    ControlTerm left{.channel = 0, .k = -1, .gain = 0.3f};
    ControlTerm right{.channel = 0, .k = 1, .gain = 0.3f};
    PoseContext ctx = make_pose_context(in);
    EXPECT_NEAR(control_term_value(ctx, left), 0.55f + 0.14f * std::sin(-1.0f), 1e-6f);
    EXPECT_NEAR(control_term_value(ctx, right), -0.3f, 1e-6f);  // torn off: the normal curve
}

TEST(AirframePoses, DrivenPartsAndParents) {
    std::vector<ModelPart> parts(3);
    parts[1].pivot = {1, 0, 0};
    parts[1].axis = {0, 0, 1};
    parts[1].motion = Driven{.swing = {.channel = 20, .gain = float(std::numbers::pi / 2)},
                             .swing2 = {.gain = 0, .offset = 0},
                             .slide = {.channel = 20, .gain = 2},
                             .slide_axis = {0, 0, 1}};
    parts[2].parent = 1;
    parts[2].motion = Driven{};  // all terms zero: no motion of its own
    PoseInputs in;
    in.canopy = 1.0;
    auto m = part_poses(in, parts);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_TRUE(is_identity(m[0]));
    // A quarter turn about z through (1, 0, 0), then 2 m along z.
    expect_point(m[1], {2, 0, 0}, {1, 1, 2});
    expect_point(m[2], {2, 0, 0}, {1, 1, 2});
    in.canopy = 0;
    for (const auto& mm : part_poses(in, parts)) EXPECT_TRUE(is_identity(mm));
}

TEST(AirframePoses, GearMechanisms) {
    std::vector<ModelPart> parts(4);
    parts[0].motion = Mechanism{5, 0};
    parts[0].pivot = {0, -0.4f, -2};
    parts[1].motion = Mechanism{6, 0};
    parts[1].axis = {1, 0, 0};
    parts[2].motion = Mechanism{7, 0};
    parts[2].axis = {1, 0, 0};
    parts[3].motion = Mechanism{8, 1};
    PoseInputs in;
    in.gear = 1;
    for (const auto& m : part_poses(in, parts)) EXPECT_TRUE(is_identity(m, 1e-4f));
    in.gear = 0;
    auto up = part_poses(in, parts);
    // The nose leg has turned by -1.487 rad about x through its pivot.
    Vec3 below = Vec3{0, -1.4f, -2};
    float a = -1.487f;
    expect_point(up[0], below, {0, -0.4f - std::cos(a), -2 - std::sin(a)}, 1e-4f);
    // The right main leg carries its wheel point onto the stowed direction about H.
    Vec3 H{0.45f, -0.6f, 0.3f};
    Vec3 wheel{1.25f, -1.31f, 0.3f};
    Vec3 moved = mat_apply(up[3], wheel) - H;
    Vec3 stowed = normalized(Vec3{0.235f, -0.46f, 1.338f} - H);
    EXPECT_NEAR(dot(normalized(moved), stowed), 1.0f, 1e-5f);
    EXPECT_NEAR(length(moved), length(wheel - H), 1e-5f);
    // Steering turns the nose leg only with the gear down.
    in.gear = 1;
    in.yaw_cmd = 1;
    in.steer_gain = 0.5;
    auto steer = part_poses(in, parts);
    expect_point(steer[0], {0, -0.4f, -3}, {std::sin(0.5f), -0.4f, -2 - std::cos(0.5f)}, 1e-4f);
}

namespace skin = vz::skin;

TEST(AirframeSkin, CellLookupAssignsAndSums) {
    skin::RegionFrame frame;
    frame.origin = {100, 0, 0};
    skin::PieceBoxes boxes;
    auto add_box = [&](std::array<double, 3> c, std::array<float, 3> h) {
        boxes.centres.push_back(c);
        boxes.half_extents.push_back(h);
        boxes.orientations.push_back({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    };
    add_box({101, 1, 1}, {1, 1, 1});      // 0: holds the point (101, 1, 1)
    add_box({101.2, 1, 1}, {0.1f, 0.1f, 0.1f});  // 1: nearer the corners, not holding the mean
    add_box({110, 1, 1}, {1, 1, 1});      // 2: 3 m away from (106, 1, 1)
    add_box({110, 1, 1}, {1, 1, 1});      // 3: same as 2
    skin::CellHash cells;
    cells[{0, 0, 0}] = {1, 0};
    cells[{2, 0, 0}] = {2, 3};
    cells[{3, 0, 0}] = {2};
    skin::Image img{2, 2, {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 255, 255, 255, 255}};
    std::vector<skin::Image> mats{img, skin::Image{4, 4, {1, 2}}};
    skin::Accumulators sums;
    sums.area.assign(4, 0);
    sums.height_sum.assign(4, 0);
    sums.colour_sum.assign(4, {0, 0, 0});
    skin::SkinContext ctx{frame, cells, boxes, mats, sums};

    auto tri_at = [](std::array<double, 3> m, double size) {
        skin::SourceTriangle t;
        t.corners = {{{m[0] - size, m[1], m[2] - size}, {m[0] + 2 * size, m[1], m[2] - size}, {m[0] - size, m[1], m[2] + 2 * size}}};
        return t;
    };
    skin::SourceTriangle a = tri_at({101, 1.5, 1}, 0.3);
    // Texture coordinates with mean (-0.25, 1.5) sample at (0.75, 0.5): pixel (1, 1).
    a.uvs = {{{-0.25f, 1.5f}, {-0.25f, 1.5f}, {-0.25f, 1.5f}}};
    ASSERT_TRUE(skin::cell_lookup(ctx, a));
    EXPECT_EQ(a.piece, 0u);
    const float area = 0.5f * 0.9f * 0.9f;
    EXPECT_NEAR(sums.area[0], area, 1e-6f);
    EXPECT_NEAR(sums.height_sum[0], 0.5f * area, 1e-6f);
    EXPECT_NEAR(sums.colour_sum[0][0], area, 1e-6f);  // white pixel
    EXPECT_NEAR(sums.region_area, area, 1e-6f);

    // At 3 m from both equal boxes: the first listed wins.
    skin::SourceTriangle b = tri_at({106, 1, 1}, 0.1);
    ASSERT_TRUE(skin::cell_lookup(ctx, b));
    EXPECT_EQ(b.piece, 2u);
    // At 3.01 m: nothing assigned, nothing summed.
    float before = sums.region_area;
    skin::SourceTriangle c = tri_at({105.99, 1, 1}, 0.1);
    EXPECT_FALSE(skin::cell_lookup(ctx, c));
    EXPECT_EQ(c.piece, UINT32_MAX);
    EXPECT_EQ(sums.region_area, before);
    // No cell: false.
    skin::SourceTriangle d = tri_at({130, 1, 1}, 0.1);
    EXPECT_FALSE(skin::cell_lookup(ctx, d));
    // Short image: the missing bytes read as mid grey; a zero-area triangle adds nothing.
    skin::SourceTriangle e = tri_at({101, 1, 1}, 0);
    e.material = 1;
    e.uvs = {{{0.9f, 0.9f}, {0.9f, 0.9f}, {0.9f, 0.9f}}};
    ASSERT_TRUE(skin::cell_lookup(ctx, e));
    EXPECT_EQ(e.piece, 0u);
    EXPECT_NEAR(sums.area[0], area, 1e-6f);
    skin::SourceTriangle g = tri_at({101, 1, 1}, 0.1);
    g.material = 1;
    float c0 = sums.colour_sum[0][2];
    ASSERT_TRUE(skin::cell_lookup(ctx, g));
    float ga = 0.5f * 0.09f;
    EXPECT_NEAR(sums.colour_sum[0][2] - c0, std::pow(128.0f / 255.0f, 2.2f) * ga, 1e-6f);
    // A material beyond the list is the caller's error.
    skin::SourceTriangle h = tri_at({101, 1, 1}, 0.1);
    h.material = 5;
    EXPECT_THROW(skin::cell_lookup(ctx, h), std::out_of_range);
}

TEST(AirframeSkin, BoxDistanceUsesTheBoxAxes) {
    skin::PieceBoxes boxes;
    boxes.centres.push_back({0, 0, 0});
    boxes.half_extents.push_back({2, 1, 1});
    // Columns are the box axes: box x along world y, box y along -world x.
    boxes.orientations.push_back({{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}});
    auto d = skin::box_distance(boxes, {0, 3, 0}, 0);
    EXPECT_FLOAT_EQ(d.local[0], 3);
    EXPECT_FLOAT_EQ(d.distance, 1);
    auto e = skin::box_distance(boxes, {4, 0, 0}, 0);
    EXPECT_FLOAT_EQ(e.local[1], -4);
    EXPECT_FLOAT_EQ(e.distance, 3);
    EXPECT_THROW(skin::box_distance(boxes, {0, 0, 0}, 1), std::out_of_range);
}
