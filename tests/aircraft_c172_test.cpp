// The light single built in code: its section functions and openings, the parts of its
// model with their hinges and drives, the mirrored left side, poses and the finished build.
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/c172/mod.h"
#include "airframe/poses.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_c172_test {

using namespace vz;
using namespace vz::aircraft::c172;
using airframe::Mat4;
using airframe::ModelPart;
using namespace vz::test;

namespace {

const std::vector<ModelPart>& raw_parts() { return raw_parts_of("c172"); }

}  // namespace

TEST(C172Geometry, WingStationWorkedValues) {
    struct Case {
        float s;
        Vec3 le;
        float chord, twist_deg, thickness;
    };
    const Case cases[] = {
        {0, {0, 0.7f, -0.97f}, 1.65f, 1.5f, 1},
        {2.55f, {2.55f, 0.777f, -0.97f}, 1.65f, 0.1091f, 1},
        {4, {4, 0.8208f, -0.7242f}, 1.4042f, -0.6818f, 1},
        {5.4f, {5.4f, 0.8311f, -0.44f}, 1.12f, -1.4455f, 0.866f},
        {5.5f, {5.5f, 0.8161f, -0.125f}, 0.805f, -1.5f, 0},
        {-1, {-1, 0.6698f, -0.97f}, 1.65f, 2.0455f, 1},
    };
    for (const Case& c : cases) {
        aircraft::WingStation w = aircraft::c172::wing_station(c.s);
        std::string what = "s = " + std::to_string(c.s);
        expect_near3({w.leading_edge[0], w.leading_edge[1], w.leading_edge[2]}, c.le, 1e-4f, what);
        EXPECT_NEAR(w.chord, c.chord, 1e-4f) << what;
        EXPECT_NEAR(std::atan2(-w.chord_dir[1], w.chord_dir[2]) * 57.29578f, c.twist_deg, 1e-3f) << what;
        EXPECT_NEAR(w.thickness_scale, c.thickness, 1e-3f) << what;
    }
    // The trailing edge stays on z = 0.68 out to the tip.
    aircraft::WingStation tip = aircraft::c172::wing_station(5.5f);
    EXPECT_NEAR(tip.leading_edge[2] + tip.chord * tip.chord_dir[2], 0.68f, 1e-3f);
}

TEST(C172Geometry, SectionFunctionsLieOnTheSkin) {
    aircraft::BodyProfile b = aircraft::c172::body_profile(0);
    EXPECT_FLOAT_EQ(b.top, 0.64f);
    EXPECT_FLOAT_EQ(b.middle, -0.04f);
    EXPECT_FLOAT_EQ(b.bottom, -0.73f);

    EXPECT_LT(section_angle(-1.0f, 5.0f), 1e-3f);
    EXPECT_GT(section_angle(-1.0f, -5.0f), 3.14f);

    for (float z : {-2.5f, 0.0f, 2.0f}) {
        for (float y : {-0.2f, 0.0f, 0.2f}) {
            auto [p, n] = surface_point(z, y, 1, 0);
            auto [q, m] = surface_point(z, y, -1, 0);
            EXPECT_FLOAT_EQ(q.x, -p.x);
            EXPECT_FLOAT_EQ(m.x, -n.x);
            EXPECT_FLOAT_EQ(m.y, n.y);
            EXPECT_NEAR(p.y, y, 1e-4f);
            EXPECT_GT(n.x, 0.5f) << "the normal points out on the right";
            EXPECT_NEAR(airframe::length(n), 1.0f, 1e-5f);
            auto [o, _] = surface_point(z, y, 1, 0.01f);
            EXPECT_NEAR(airframe::length(o - p), 0.01f, 1e-5f);
            // The upper or lower height at the point's half-width gives its height back (away
            // from the flat sides, where the half-width is clamped to 0.999 of the section's).
            if (p.x < 0.99f * aircraft::c172::section_at(1, z)) {
                float h = y > aircraft::c172::section_at(3, z) ? upper_surface_height(z, p.x) : lower_surface_height(z, p.x);
                EXPECT_NEAR(h, p.y, 2e-3f) << z << " " << y;
            }
        }
    }
    // Beyond the half-width: the height at 0.999 of it, not a failure.
    float w = aircraft::c172::section_at(1, 0);
    EXPECT_FLOAT_EQ(lower_surface_height(0, 2.0f), lower_surface_height(0, 0.999f * w));
    EXPECT_FLOAT_EQ(upper_surface_height(0, -2.0f), upper_surface_height(0, 0.999f * w));
    EXPECT_NEAR(lower_surface_height(0, 0), -0.73f, 1e-4f);
}

TEST(C172Geometry, WindowsAndWellsOpenTheSkin) {
    struct Case {
        Vec3 p;
        float pattern;
        bool open;
    };
    const Case cases[] = {
        {{0.0f, 0.7f, -1.4f}, 0, true},            // windscreen, every pattern
        {{0.55f, 0.3f, -1.0f}, 1, true},           // front side window
        {{0.2f, 0.3f, -1.0f}, 1, false},           // same (z, y) inside the cabin: not a side window
        {{0.0f, 0.62f, 1.1f}, 1, true},            // rear roof window
        {{0.0f, -0.5f, -2.5f}, 4, true},           // nose well on the cowling
        {{0.0f, -0.5f, -2.5f}, 7, false},          // ... but not on the lining
        {{0.0f, -0.3f, -2.5f}, 4, false},          // above the well's level
        {{0.45f, -0.71f, 0.5f}, 1, true},          // right main-gear trough
        {{-0.45f, -0.71f, 0.5f}, 1, true},         // left one
        {{0.3f, -0.72f, 1.3f}, 1, true},           // bay
        {{0.0f, -0.73f, 0.0f}, 1, false},          // belly between the wells
    };
    for (const Case& c : cases)
        EXPECT_EQ(skin_mask(c.p, c.pattern), c.open) << c.p.x << " " << c.p.y << " " << c.p.z << " pattern " << c.pattern;
}

TEST(C172Fuselage, StationsAndSeams) {
    std::vector<float> st = fuselage_stations();
    ASSERT_EQ(st.size(), 238u);
    EXPECT_EQ(st[41], -2.05f);
    EXPECT_EQ(st[128], 1.0f);
    EXPECT_FLOAT_EQ(st[0], -3.17f);
    EXPECT_NEAR(st[1], -3.158f, 1e-5f);
    EXPECT_NEAR(st[2], -3.146f, 1e-5f);
    EXPECT_NEAR(st[236], 4.61f, 1e-4f);
    EXPECT_EQ(st[237], 4.62f);

    // The seam rows are the same vertices in both bands; only the pattern differs.
    const auto& parts = raw_parts();
    const PartMesh& cowl = named(parts, "cowling").mesh;
    const PartMesh& cabin = named(parts, "cabin skin").mesh;
    for (std::size_t j = 0; j < 73; ++j) {
        const auto& a = cowl.vertices[41 * 73 + j];
        const auto& b = cabin.vertices[j];
        EXPECT_EQ(a.pos, b.pos);
        EXPECT_EQ(a.nrm, b.nrm);
        EXPECT_EQ(a.mat.y, 4.0f);
        EXPECT_EQ(b.mat.y, 1.0f);
    }
    // Right half then its mirror: (x, y, z), n, (u, v) -> (-x, y, z), (-nx, ny, nz), (u, -v).
    const std::size_t half = 42 * 73;
    for (std::size_t i : {std::size_t{5}, std::size_t{700}, half - 1}) {
        const auto& r = cowl.vertices[i];
        const auto& l = cowl.vertices[half + i];
        EXPECT_EQ(l.pos, (Vec3{-r.pos.x, r.pos.y, r.pos.z}));
        EXPECT_EQ(l.nrm, (Vec3{-r.nrm.x, r.nrm.y, r.nrm.z}));
        EXPECT_EQ(l.uv.y, -r.uv.y);
    }
    // The skin faces out of the body on both halves.
    PartMesh right, left;
    right.vertices.assign(cowl.vertices.begin(), cowl.vertices.begin() + half);
    right.indices.assign(cowl.indices.begin(), cowl.indices.begin() + 41 * 72 * 6);
    left.vertices.assign(cowl.vertices.begin() + half, cowl.vertices.begin() + 2 * half);
    for (std::size_t i = 41 * 72 * 6; i < 2 * 41 * 72 * 6; ++i) left.indices.push_back(cowl.indices[i] - half);
    EXPECT_GT(winding_agreement(right), 0.99);
    EXPECT_GT(winding_agreement(left), 0.99);
    for (const auto& v : right.vertices) EXPECT_GE(v.nrm.x, -1e-3f);
}

TEST(C172Model, PartListHingesAndDrives) {
    const auto& parts = raw_parts();
    const char* names[] = {
        "cowling", "cabin skin", "tail cone", "left wing", "right wing", "left wing structure", "right wing structure",
        "left flap", "right flap", "left aileron", "right aileron", "tail structure", "stabiliser", "elevator", "rudder",
        "exhaust", "spinner", "blades", "prop disc", "left main leg", "right main leg", "left main wheel",
        "right main wheel", "left trough door", "right trough door", "left bay door", "right bay door", "nose leg",
        "nose fork", "nose wheel", "upper torque link", "lower torque link", "left nose door", "right nose door",
    };
    // The cabin's parts follow the airframe's (the cabin's own tests look at them).
    ASSERT_EQ(parts.size(), std::size(names) + cabin::part_count);
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(parts[i].name, names[i]);
        EXPECT_FALSE(parts[i].mesh.indices.empty()) << names[i];
        EXPECT_LT(parts[i].zone, 7) << names[i];
    }
    const std::map<std::size_t, std::size_t> parents{{21, 19}, {22, 20}, {28, 27}, {29, 28}, {30, 27}, {31, 28}};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        auto it = parents.find(i);
        if (it == parents.end()) EXPECT_FALSE(parts[i].parent) << names[i];
        else EXPECT_EQ(parts[i].parent, it->second) << names[i];
    }
    for (const ModelPart& p : std::span(parts).first(std::size(names))) {
        bool disc = p.name == "prop disc";
        EXPECT_EQ(p.apart, disc) << p.name;
        EXPECT_EQ(p.occludes, !disc && p.name != "blades") << p.name;
    }
    EXPECT_EQ(named(parts, "blades").visibility, airframe::VIS_SLOW_PROP);
    EXPECT_EQ(named(parts, "prop disc").visibility, airframe::VIS_FAST_PROP);

    // The flap's hinge from its formula: 0.09 m under the lower skin at 66 % of the chord of
    // the flap's middle station (1.835 m), along the mean line at 70 % from the inner bay wall
    // (0.62 m) to the outer one (3.05 m); the section's offsets as worked values.
    const airframe::WingStation S = model_wing_station(1.835f);
    const float yt66 = 5 * 0.12f * 0.06696303f, yc66 = 0.02f / 0.36f * 0.2924f, yc70 = 0.02f / 0.36f * 0.27f;
    const Vec3 flap_pivot = S.leading_edge + S.chord_dir * (0.66f * S.chord) + S.up * ((yc66 - S.thickness_scale * yt66) * S.chord) -
                            S.up * 0.09f;
    auto mean70 = [&](float span) {
        const airframe::WingStation w = model_wing_station(span);
        return w.leading_edge + w.chord_dir * (0.7f * w.chord) + w.up * (yc70 * w.chord);
    };
    const Vec3 flap_axis = airframe::normalized(mean70(3.05f) - mean70(0.62f));
    // Hinges and gains: a mirrored hinge is (-x, y, z) with axis (a0, -a1, -a2).
    struct Hinge {
        const char* name;
        Vec3 pivot, axis;
        std::uint8_t channel;
        float gain, offset;
    };
    const Hinge hinges[] = {
        {"elevator", {0, 0.11f, 4.16f}, {1, 0, 0}, 1, -0.4f, 0},
        {"rudder", {0, 0.27f, 4.3f}, {0, 0.996938f, 0.078191f}, 2, 0.42f, 0},
        {"spinner", {0, -0.03f, -3.3f}, {0, 0, 1}, 15, -1, 0},
        {"prop disc", {0, -0.03f, -3.3f}, {0, 0, 1}, 15, -1, 0},
        {"right main wheel", {1.25f, -1.31f, 0.3f}, {1, 0, 0}, 13, -1, 0},
        {"left main wheel", {-1.25f, -1.31f, 0.3f}, {1, 0, 0}, 13, -1, 0},
        {"right trough door", {0.3426f, -0.700467f, 0.372f}, {-0.196089f, -0.01673f, 0.980443f}, 10, -1.75f, 0},
        {"left trough door", {-0.3426f, -0.700467f, 0.372f}, {-0.196089f, 0.01673f, -0.980443f}, 10, -1.75f, 0},
        {"right bay door", {0.034f, -0.719778f, 1.143f}, {0, 0.096799f, 0.995304f}, 10, -1.5f, 0},
        {"left nose door", {-0.13f, -0.527524f, -2.99f}, {0, 0.150171f, -0.98866f}, 10, 1.45f, 0},
        {"right nose door", {0.13f, -0.527524f, -2.99f}, {0, -0.150171f, 0.98866f}, 10, 1.45f, 0},
        {"nose wheel", {0, -1.335f, -2.87f}, {1, 0, 0}, 13, -1, 0},
        {"right flap", flap_pivot, flap_axis, 6, 0.5235988f, 0},
    };
    for (const Hinge& h : hinges) {
        const ModelPart& p = named(parts, h.name);
        expect_near3(p.pivot, h.pivot, 2e-4f, h.name);
        expect_near3(p.axis, h.axis, 2e-4f, h.name);
        const auto* d = std::get_if<airframe::Driven>(&p.motion);
        ASSERT_NE(d, nullptr) << h.name;
        EXPECT_EQ(d->swing.channel, h.channel) << h.name;
        EXPECT_FLOAT_EQ(d->swing.gain, h.gain) << h.name;
    }
    const ModelPart& rf = named(parts, "right flap");
    const ModelPart& lf = named(parts, "left flap");
    expect_near3(lf.pivot, {-rf.pivot.x, rf.pivot.y, rf.pivot.z}, 0, "left flap");
    expect_near3(lf.axis, {rf.axis.x, -rf.axis.y, -rf.axis.z}, 0, "left flap");
    // The flap hinge lies below the lower skin, near the 66 % chord of the middle station.
    EXPECT_NEAR(rf.pivot.x, 1.835f, 0.01f);
    EXPECT_LT(rf.pivot.y, 0.7f);
    const auto* trim = std::get_if<airframe::Driven>(&named(parts, "elevator").motion);
    EXPECT_FLOAT_EQ(trim->swing2.channel, 17);
    EXPECT_FLOAT_EQ(trim->swing2.gain, -0.5f);
    EXPECT_FLOAT_EQ(trim->swing2.offset, 0.02f);
    const auto* fork = std::get_if<airframe::Driven>(&named(parts, "nose fork").motion);
    EXPECT_EQ(fork->slide.channel, 12);
    EXPECT_EQ(fork->slide_axis, (Vec3{0, 1, 0}));
}

// The spinner turns true on the propeller's axis: each ring of its cone and backplate stands
// at one radius from the axis through the pivot, so turning it moves no point of them off their
// circles.
TEST(C172Model, SpinnerStandsOnThePropellerAxis) {
    const ModelPart& spinner = named(raw_parts(), "spinner");
    const Vec3 axis = airframe::normalized(spinner.axis);
    // By finish (the cone's paint, the backplate's metal) and height along the axis in 0.1 mm:
    // the least and most radius.
    std::map<std::pair<int, long>, std::pair<float, float>> rings;
    for (const auto& v : spinner.mesh.vertices) {
        if (v.mat.x == float(airframe::M_SCREW)) continue;
        const Vec3 d = v.pos - spinner.pivot;
        const float h = airframe::dot(d, axis), r = airframe::length(d - axis * h);
        if (r < 0.2f) continue;
        auto [it, fresh] = rings.try_emplace(std::pair{static_cast<int>(v.mat.x), std::lround(h * 1e4f)}, r, r);
        it->second.first = std::min(it->second.first, r), it->second.second = std::max(it->second.second, r);
    }
    float widest = 0;
    for (const auto& [ring, r] : rings) {
        EXPECT_LT(r.second - r.first, 1e-5f) << "the ring " << ring.second << " tenths of a mm along the axis wobbles";
        widest = std::max(widest, r.second);
    }
    EXPECT_GE(rings.size(), 3u) << "the backplate's rim and the cone's lowest rings";
    EXPECT_NEAR(widest, 0.21f, 1e-5f) << "the backplate's rim";
}

TEST(C172Model, MirroredWingFacesOutLikeItsTwin) {
    const auto& parts = raw_parts();
    static constexpr std::pair<const char*, const char*> twins[] = {
        {"left wing structure", "right wing structure"}, {"left flap", "right flap"}, {"left aileron", "right aileron"},
        {"left main leg", "right main leg"}};
    expect_mirrored_twins(parts, twins, 97);
    // The wing itself: the left one starts with the mirror of the right one, wound the same
    // way relative to its normals, then carries the landing lights, pitot, vane and vent.
    const PartMesh& lw = named(parts, "left wing").mesh;
    const PartMesh& rw = named(parts, "right wing").mesh;
    ASSERT_GT(lw.vertices.size(), rw.vertices.size()) << "the landing lights and pitot are on the left only";
    PartMesh twin;
    twin.vertices.assign(lw.vertices.begin(), lw.vertices.begin() + static_cast<std::ptrdiff_t>(rw.vertices.size()));
    twin.indices.assign(lw.indices.begin(), lw.indices.begin() + static_cast<std::ptrdiff_t>(rw.indices.size()));
    EXPECT_NEAR(winding_agreement(twin), winding_agreement(rw), 1e-9);
    for (std::size_t t = 0; t < rw.indices.size(); t += 3) {
        ASSERT_EQ(twin.indices[t], rw.indices[t]);
        ASSERT_EQ(twin.indices[t + 1], rw.indices[t + 2]);
    }
    // The upper skin faces up on both sides.
    for (std::size_t i = 0; i < rw.vertices.size(); i += 53)
        if (rw.vertices[i].mat.y == float(airframe::P_WING) && rw.vertices[i].nrm.y > 0.9f) {
            EXPECT_GT(twin.vertices[i].nrm.y, 0.9f);
        }
    int red = 0, green = 0;
    for (const auto& v : lw.vertices) red += v.mat.x == float(airframe::M_LAMP) && v.col.x > 0.9f && v.col.y < 0.2f;
    for (const auto& v : rw.vertices) green += v.mat.x == float(airframe::M_LAMP) && v.col.y > 0.8f && v.col.x < 0.2f;
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 0);
    for (const auto& v : rw.vertices) ASSERT_GE(v.pos.x, -0.005f) << "the right wing stays right of the centre line";
}

TEST(C172Model, PosesMoveTheRightParts) {
    const auto& parts = raw_parts();
    airframe::PoseInputs in;
    in.gear = 1;
    in.steer_gain = 0.45;
    std::vector<Mat4> rest = airframe::part_poses(in, parts);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string& n = parts[i].name;
        // The elevator stands at the trim offset (0.02 rad), the nose doors stay open with the
        // gear down, the idle throttle stands out, the gear handle up and the flap lever in its
        // first detent; everything else is as built.
        bool moved = n == "elevator" || n.find("nose door") != std::string::npos || n == "throttle" ||
                     n == "gear handle" || n == "flap lever";
        EXPECT_EQ(is_identity(rest[i]), !moved) << n;
    }

    // Each channel moves its parts and no others.
    const ChannelCase cases[] = {
        {"flaps", [](airframe::PoseInputs& p) { p.flaps = 1; }, {"left flap", "right flap"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 0.5; }, {"left aileron", "right aileron", "yoke"}},
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 0.5; }, {"elevator", "yoke"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 0.5; },
         {"rudder", "nose leg", "nose fork", "nose wheel", "upper torque link", "lower torque link", "pedal"}},
        {"propeller", [](airframe::PoseInputs& p) { p.engine_angle = 1; }, {"spinner", "blades", "prop disc"}},
        {"right wheel", [](airframe::PoseInputs& p) { p.wheel_angle[2] = 1; }, {"right main wheel"}},
    };
    expect_channels_move_only(parts, in, cases);

    // Ailerons in opposite senses: the left one at +roll is the mirror image of the right one
    // at -roll, and the trailing edges go opposite ways.
    airframe::PoseInputs roll = in, back = in;
    roll.roll_cmd = 1;
    back.roll_cmd = -1;
    auto m = airframe::part_poses(roll, parts);
    auto mb = airframe::part_poses(back, parts);
    Vec3 rte{4.1f, 0.82f, 0.68f}, lte{-4.1f, 0.82f, 0.68f};
    Vec3 left_up = airframe::mat_apply(m[index_of(parts, "left aileron")], lte);
    Vec3 right_down = airframe::mat_apply(mb[index_of(parts, "right aileron")], rte);
    expect_near3(left_up, {-right_down.x, right_down.y, right_down.z}, 1e-5f, "left aileron mirrors the right");
    float dr = airframe::mat_apply(m[index_of(parts, "right aileron")], rte).y - rte.y;
    float dl = left_up.y - lte.y;
    EXPECT_GT(std::fabs(dr), 0.05f);
    EXPECT_LT(dl * dr, 0.0f);
    // Full flap lowers both trailing edges alike.
    airframe::PoseInputs flaps = in;
    flaps.flaps = 1;
    m = airframe::part_poses(flaps, parts);
    Vec3 fte{1.8f, 0.75f, 0.68f};
    float fr = airframe::mat_apply(m[index_of(parts, "right flap")], fte).y - fte.y;
    float fl = airframe::mat_apply(m[index_of(parts, "left flap")], Vec3{-fte.x, fte.y, fte.z}).y - fte.y;
    EXPECT_LT(fr, -0.2f);
    EXPECT_NEAR(fl, fr, 1e-4f);

    // Gear up: the right axle in the bay, the doors shut, the nose wheel aft and up.
    airframe::PoseInputs up = in;
    up.gear = 0;
    m = airframe::part_poses(up, parts);
    expect_near3(airframe::mat_apply(m[index_of(parts, "right main leg")], {1.25f, -1.31f, 0.3f}), {0.2349f, -0.46f, 1.3384f},
                 2e-3f, "right axle up");
    expect_near3(airframe::mat_apply(m[index_of(parts, "nose leg")], {0, -1.335f, -2.87f}), {0, -0.49f, -2.11f}, 5e-3f,
                 "nose axle up");
    for (const char* door : {"left trough door", "right bay door", "left nose door"})
        EXPECT_TRUE(is_identity(m[index_of(parts, door)])) << door;
    // Half way the doors stand open and the legs have moved half their arc.
    up.gear = 0.5;
    m = airframe::part_poses(up, parts);
    EXPECT_FALSE(is_identity(m[index_of(parts, "right trough door")]));
}

TEST(C172Model, BuildIsBakedFinishedAndRepeatable) {
    airframe::AircraftModel a = build();
    airframe::AircraftModel b = build();
    ASSERT_EQ(a.parts.size(), b.parts.size());
    // The three skins and the cabin's lining are split in two parts of the same name: the
    // cut skin, then the fittings at the end.
    const std::size_t raw = 34 + cabin::part_count;
    ASSERT_EQ(a.parts.size(), raw + 4u);
    const std::size_t split[] = {0, 1, 2, 34};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(a.parts[raw + k].name, a.parts[split[k]].name);
    EXPECT_GT(same_builds_shaded_share(a, b), 0.05) << "the bake darkens corners, wells and the underside";
    const auto zones = airframe::zone_meshes_of(a.parts);
    for (int z = 0; z < 7; ++z) EXPECT_FALSE(zones[z].indices.empty()) << "zone " << z;
}

}  // namespace aircraft_c172_test
