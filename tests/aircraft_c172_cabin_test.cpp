// The light single's cabin: the parts it appends and how they move, its small mesh pieces,
// the lining and its mirrored halves, the glass, the instrument faces, and the line-of-sight
// test with its width mask.
#include <cmath>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "aircraft/c172/mod.h"
#include "airframe/poses.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_c172_cabin_test {

using namespace vz;
using namespace vz::aircraft::c172;
using airframe::Mat4;
using airframe::ModelPart;
using airframe::Vec3;
using namespace vz::test;

namespace {

// The cabin's parts alone, appended to a list that already holds one part.
const std::vector<ModelPart>& cabin_parts() {
    static const std::vector<ModelPart> parts = [] {
        std::vector<ModelPart> p(1);
        p[0].name = "before";
        cabin::build(p);
        return p;
    }();
    return parts;
}

const ModelPart& part(std::size_t i) { return cabin_parts()[i + 1]; }

}  // namespace

TEST(C172Cabin, AppendsItsPartsInOrderWithTheirFlags) {
    const auto& all = cabin_parts();
    ASSERT_EQ(all.size(), 1 + cabin::part_count);
    EXPECT_EQ(all[0].name, "before");
    const char* names[] = {"cabin", "yoke", "yoke collar", "pedal", "pedal", "yoke", "yoke collar", "pedal", "pedal",
                           "throttle", "gear handle", "flap lever", "trim wheel", "windows"};
    for (std::size_t i = 0; i < cabin::part_count; ++i) {
        const ModelPart& p = part(i);
        EXPECT_EQ(p.name, names[i]);
        EXPECT_FALSE(p.parent) << p.name;
        EXPECT_EQ(p.zone, 0) << p.name;
        EXPECT_EQ(p.damage_role, airframe::ROLE_NONE) << p.name;
        EXPECT_EQ(p.apart, p.name == "windows") << p.name;
        EXPECT_EQ(p.occludes, p.name != "windows") << p.name;
        EXPECT_FALSE(p.mesh.indices.empty()) << p.name;
        for (std::uint32_t k : p.mesh.indices) ASSERT_LT(k, p.mesh.vertices.size()) << p.name;
    }
    // The cabin follows the airframe's parts in the model's list, and two builds agree.
    const auto& model = raw_parts_of("c172");
    ASSERT_GE(model.size(), cabin::part_count);
    const std::size_t first = model.size() - cabin::part_count;
    for (std::size_t i = 0; i < cabin::part_count; ++i) {
        EXPECT_EQ(model[first + i].name, names[i]);
        EXPECT_EQ(model[first + i].mesh.indices, part(i).mesh.indices) << names[i];
    }
}

TEST(C172Cabin, ControlsMoveWithTheirChannelsOnly) {
    std::vector<ModelPart> parts(cabin_parts().begin() + 1, cabin_parts().end());
    airframe::PoseInputs in;
    in.throttle_lever = 1;
    in.gear_down_cmd = false;
    in.flap_detents = 4;
    const auto rest = airframe::part_poses(in, parts);
    for (const char* fixed : {"cabin", "yoke collar", "windows"}) EXPECT_TRUE(is_identity(rest[index_of(parts, fixed)])) << fixed;
    EXPECT_TRUE(is_identity(rest[index_of(parts, "throttle")])) << "full power: pushed in to its rest place";

    const ChannelCase cases[] = {
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 1; }, {"yoke"}},
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 1; }, {"yoke"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 1; }, {"pedal"}},
        {"throttle", [](airframe::PoseInputs& p) { p.throttle_lever = 0; }, {"throttle"}},
        {"gear", [](airframe::PoseInputs& p) { p.gear_down_cmd = true; }, {"gear handle"}},
        {"flaps", [](airframe::PoseInputs& p) { p.flap_notch = 3; }, {"flap lever"}},
        {"trim", [](airframe::PoseInputs& p) { p.trim_alpha = 0.05; }, {"trim wheel"}},
    };
    expect_channels_move_only(parts, in, cases);

    // Both drives of a yoke act at once: roll turns it -0.6 rad about its shaft, pitch pulls
    // it 0.06 m aft.
    airframe::PoseInputs both = in;
    both.roll_cmd = 1;
    both.pitch_cmd = 1;
    const auto m = airframe::part_poses(both, parts);
    for (std::size_t k : {1u, 5u}) {
        const Vec3 pivot = parts[k].pivot;
        const Vec3 grip = pivot + Vec3{0.1f, 0, 0};
        const float c = std::cos(-0.6f), s = std::sin(-0.6f);
        expect_near3(airframe::mat_apply(m[k], grip), pivot + Vec3{0.1f * c, 0.1f * s, 0.06f}, 1e-5f, "yoke grip");
    }
    // A yaw command pushes each seat's left pedal one way and its right pedal the other.
    airframe::PoseInputs yaw = in;
    yaw.yaw_cmd = 1;
    const auto my = airframe::part_poses(yaw, parts);
    const Vec3 foot{0, -0.2f, 0};
    for (std::size_t k : {3u, 7u}) {
        const float left = airframe::mat_apply(my[k], parts[k].pivot + foot).z - parts[k].pivot.z;
        const float right = airframe::mat_apply(my[k + 1], parts[k + 1].pivot + foot).z - parts[k + 1].pivot.z;
        EXPECT_NEAR(left, -0.2f * std::sin(-0.2f), 1e-5f);
        EXPECT_NEAR(right, -0.2f * std::sin(0.2f), 1e-5f);
    }
    // Idle: the throttle stands 6 cm aft; first flap detent -0.35 rad, last +0.35.
    airframe::PoseInputs idle = in;
    idle.throttle_lever = 0;
    expect_near3(airframe::mat_apply(airframe::part_poses(idle, parts)[9], {0, 0, 0}), {0, 0, 0.06f}, 1e-6f, "throttle");
    const std::size_t flap = index_of(parts, "flap lever");
    const Vec3 tip = parts[flap].pivot + Vec3{0, 0, 0.05f};
    const float up0 = airframe::mat_apply(rest[flap], tip).y - tip.y;
    airframe::PoseInputs full = in;
    full.flap_notch = 3;
    const float up3 = airframe::mat_apply(airframe::part_poses(full, parts)[flap], tip).y - tip.y;
    EXPECT_NEAR(up0, -0.05f * std::sin(-0.35f), 1e-5f);
    EXPECT_NEAR(up3, -0.05f * std::sin(0.35f), 1e-5f);
}

TEST(C172Cabin, FaceQuadAndRoundedBar) {
    airframe::PartMesh m;
    m.vertices.resize(3);
    cabin::face_quad(m, {airframe::M_DISPLAY, 0, {1, 0, 0}, 3}, {0, 0, 0}, 0.05f, 0.02f);
    ASSERT_EQ(m.vertices.size(), 7u);
    const Vec3 corners[] = {{-0.05f, -0.02f, 0}, {0.05f, -0.02f, 0}, {0.05f, 0.02f, 0}, {-0.05f, 0.02f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.vertices[3 + i].pos, corners[i]);
        EXPECT_EQ(m.vertices[3 + i].nrm, (Vec3{0, 0, 1}));
        EXPECT_EQ(m.vertices[3 + i].mat.w, 3);
        EXPECT_EQ(std::fabs(m.vertices[3 + i].uv.x), 1);
    }
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{3, 4, 5, 3, 5, 6}));
    EXPECT_GT(airframe::cross(corners[1] - corners[0], corners[2] - corners[0]).z, 0) << "counter-clockwise seen from aft";

    airframe::PartMesh bar;
    cabin::rounded_bar(bar, {}, {0, 0, 0}, {0, 0, -0.2f}, {0, 1, 0}, 0.04f, 0.01f);
    Vec3 lo{1, 1, 1}, hi{-1, -1, -1};
    for (const auto& v : bar.vertices)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], v.pos[k]), hi[k] = std::max(hi[k], v.pos[k]);
    expect_near3(hi - lo, {0.04f, 0.01f, 0.2f}, 1e-5f, "width across, thickness along the reference");
    expect_near3((hi + lo) * 0.5f, {0, 0, -0.1f}, 1e-5f, "centred between the ends");
}

TEST(C172Cabin, LiningFloorAndGlass) {
    const airframe::PartMesh& cabin = part(0).mesh;
    // The lining comes first, its right half then its mirror image: 111 rows of 61 points.
    constexpr std::size_t half = 111 * 61;
    ASSERT_GT(cabin.vertices.size(), 2 * half);
    for (std::size_t i = 0; i < half; i += 7) {
        const auto& r = cabin.vertices[i];
        const auto& l = cabin.vertices[half + i];
        EXPECT_EQ(l.pos, (Vec3{-r.pos.x, r.pos.y, r.pos.z}));
        EXPECT_EQ(l.nrm, (Vec3{-r.nrm.x, r.nrm.y, r.nrm.z}));
        // Inward normals: toward the cabin's centre line.
        if (r.pos.x > 0.2f) {
            EXPECT_LT(r.nrm.x, 0) << i;
        }
    }
    for (std::size_t row = 0; row < 111; row += 10) {
        const auto& top = cabin.vertices[row * 61];
        const auto& bottom = cabin.vertices[row * 61 + 60];
        EXPECT_NEAR(top.pos.x, 0, 1e-6f);
        EXPECT_NEAR(bottom.pos.y, -0.6f, 1e-4f);
        EXPECT_NEAR(top.pos.x, cabin::inner_half_width(top.pos.z, top.pos.y), 1e-3f);
    }
    // Carpet flat aft of the footwell, rising to the firewall.
    const std::size_t carpet = 2 * half + 49;  // after the bulkhead's fan
    EXPECT_NEAR(cabin.vertices[carpet].pos.y, -0.4702f, 1e-4f);
    EXPECT_NEAR(cabin.vertices[carpet].pos.z, -2.03f, 1e-6f);
    EXPECT_NEAR(cabin.vertices[carpet + 40 * 17].pos.y, -0.585f, 1e-6f);
    // Everything the cabin mesh holds lies inside the skin's half-width (with the trims' lip).
    for (const auto& v : cabin.vertices) {
        ASSERT_LE(std::fabs(v.pos.x), section_at(1, v.pos.z) + 0.002f) << v.pos.z << " " << v.pos.y;
    }

    // The glass: only triangles at an opening, on both sides.
    const airframe::PartMesh& glass = part(13).mesh;
    ASSERT_FALSE(glass.indices.empty());
    bool left = false, right = false;
    for (std::size_t t = 0; t < glass.indices.size(); t += 3) {
        float d = 1e9f;
        for (int k = 0; k < 3; ++k) d = std::min(d, window(glass.vertices[glass.indices[t + k]].pos));
        ASSERT_LT(d, 0.02f);
        const float x = glass.vertices[glass.indices[t]].pos.x;
        left |= x < -0.3f;
        right |= x > 0.3f;
    }
    EXPECT_TRUE(left && right);
}

TEST(C172Cabin, InstrumentFacesFaceThePilot) {
    // Each face is a disc of the gauge material whose detail names the instrument.
    struct Face {
        int id;
        Vec3 centre;
    };
    const Face faces[] = {{0, {-0.365f, 0.09f, -1.31f}}, {1, {-0.27f, 0.09f, -1.31f}}, {2, {-0.175f, 0.09f, -1.31f}},
                          {3, {-0.365f, -0.005f, -1.31f}}, {4, {-0.27f, -0.005f, -1.31f}}, {5, {-0.175f, -0.005f, -1.31f}},
                          {19, {0, -0.581f, -0.98f}}};
    const airframe::PartMesh& cabin = part(0).mesh;
    for (const Face& f : faces) {
        bool found = false;
        for (std::size_t i = 0; i < cabin.vertices.size() && !found; ++i) {
            const auto& v = cabin.vertices[i];
            if (v.mat.x != static_cast<float>(airframe::M_GAUGE) || v.mat.w != static_cast<float>(f.id)) continue;
            found = v.pos == f.centre;
            if (found && f.id != 19) {
                EXPECT_EQ(v.nrm, (Vec3{0, 0, 1}));
                // The face's uv runs along the panel's right and up: the disc's rim at uv (1, 0)
                // lies to the right of the centre.
                const auto& rim = cabin.vertices[i + 1];
                EXPECT_NEAR(rim.pos.x - f.centre.x, 0.04f * rim.uv.x, 1e-5f);
                EXPECT_NEAR(rim.pos.y - f.centre.y, 0.04f * rim.uv.y, 1e-5f);
            }
        }
        EXPECT_TRUE(found) << "gauge " << f.id;
    }
    // Trim screws lie inside the cabin, never in an opening.
    std::size_t screws = 0;
    for (const auto& v : cabin.vertices)
        if (v.mat.x == static_cast<float>(airframe::M_SCREW) && v.col.x > 0.3f) {
            ++screws;
            EXPECT_LE(std::fabs(v.pos.x), section_at(1, v.pos.z)) << v.pos.z;
        }
    EXPECT_GT(screws, 0u);
}

TEST(C172CabinView, BlockedAndOpenDirections) {
    const std::array<float, 3> eye{cabin::pilot_eye.x, cabin::pilot_eye.y, cabin::pilot_eye.z};
    auto unit = [](float x, float y, float z) {
        float l = std::sqrt(x * x + y * y + z * z);
        return std::array<float, 3>{x / l, y / l, z / l};
    };
    struct Case {
        const char* what;
        std::array<float, 3> dir;
        bool blocked;
    };
    const Case cases[] = {
        {"down to the floor", {0, -1, 0}, true},
        {"up into the roof", {0, 1, 0}, true},
        {"ahead through the windshield", {0, 0, -1}, false},
        {"left wall between the windows", {-1, 0, 0}, true},
        {"right wall between the windows", {1, 0, 0}, true},
        {"down at the panel", unit(0, -0.5f, -1), true},
        {"out of the left door window", unit(-1, 0, -0.6f), false},
    };
    for (const Case& c : cases) EXPECT_EQ(cabin::view_blocked(eye, c.dir), c.blocked) << c.what;

    // A ray that never leaves the cabin's volume is blocked (an eye far aft looking aft).
    EXPECT_TRUE(cabin::view_blocked({0, -0.3f, 1.5f}, {0, 0, 1}));
    // Any number of threads see the same mask and the same answers.
    std::vector<int> answers(8, -1);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] { answers[t] = cabin::view_blocked(eye, cases[t % 7].dir) == cases[t % 7].blocked; });
    }
    for (int a : answers) EXPECT_EQ(a, 1);
}

TEST(C172CabinView, WidthMaskFollowsTheLining) {
    const cabin::WidthMask& m = cabin::width_mask();
    ASSERT_EQ(m.values.size(), static_cast<std::size_t>(184 * 67));
    EXPECT_EQ(&m, &cabin::width_mask());
    for (int i = 0; i < m.rows; i += 7)
        for (int j = 0; j < m.columns; j += 3) {
            const float z = m.z0 + m.cell * i, y = m.y0 + m.cell * j;
            const float v = m.at(i, j);
            if (y >= section_at(2, z) - 0.045f) {
                EXPECT_EQ(v, -1.0f);
            } else {
                EXPECT_GE(v, 0.0f);
                EXPECT_NEAR(v, cabin::inner_half_width(z, y), 1e-6f);
            }
        }
}

}  // namespace aircraft_c172_cabin_test
