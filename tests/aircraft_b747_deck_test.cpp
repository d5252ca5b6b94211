// The airliner's flight deck: the parts it appends and how its controls move, the nose
// section sampling it is built on, the window outlines and posts, the mirrored lining, and the
// deck's place in the finished model with the captain's eye.
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/b747/deck/deck.h"
#include "airframe/legends.h"
#include "airframe/poses.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_b747_deck_test {

using namespace vz;
using namespace vz::aircraft::b747;
using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Vec3;
using namespace vz::test;

namespace {

// The deck appended to a list that already holds one part.
const std::vector<ModelPart>& listed() {
    static const std::vector<ModelPart> parts = [] {
        std::vector<ModelPart> p(1);
        p[0].name = "before";
        deck::build(p);
        return p;
    }();
    return parts;
}
const ModelPart& part(std::size_t i) { return listed()[i + 1]; }

const char* const names[] = {"flight deck lining", "flight deck panels", "overhead panel", "flight deck furnishings",
                             "thrust lever",       "reverse lever",      "thrust lever",   "reverse lever",
                             "thrust lever",       "reverse lever",      "thrust lever",   "reverse lever",
                             "speedbrake lever",   "flap lever",         "gear lever",     "control column",
                             "yoke",               "rudder pedal",       "rudder pedal",   "control column",
                             "yoke",               "rudder pedal",       "rudder pedal",   "tiller"};

Vec3 turned(Vec3 p, Vec3 pivot, Vec3 axis, float angle) {
    return pivot + airframe::rotate(airframe::quat_axis_angle(axis, angle), p - pivot);
}

airframe::PoseInputs at_rest() {
    airframe::PoseInputs in;
    in.flap_detents = 7;
    return in;
}

const std::vector<std::vector<Vec3>>& outlines() {
    static const auto o = deck::window_outlines();
    return o;
}

}  // namespace

TEST(B747Deck, AppendsItsPartsInOrderWithTheirFlags) {
    const auto& all = listed();
    ASSERT_EQ(all.size(), 1 + deck::part_count);
    EXPECT_EQ(all[0].name, "before");
    for (std::size_t i = 0; i < deck::part_count; ++i) {
        const ModelPart& p = part(i);
        EXPECT_EQ(p.name, names[i]) << i;
        EXPECT_EQ(p.zone, 4) << p.name;
        EXPECT_EQ(p.damage_role, airframe::ROLE_NONE) << p.name;
        EXPECT_FALSE(p.apart) << p.name;
        EXPECT_TRUE(p.occludes) << p.name;
        EXPECT_EQ(std::holds_alternative<airframe::Fixed>(p.motion), i < 4) << p.name;
        // A yoke names the column pushed just before it (list indices, the list held one part).
        if (p.name == "yoke") {
            ASSERT_TRUE(p.parent) << i;
            EXPECT_EQ(*p.parent, i) << i;
            EXPECT_EQ(all[*p.parent].name, "control column");
        } else {
            EXPECT_FALSE(p.parent) << p.name;
        }
        ASSERT_FALSE(p.mesh.vertices.empty()) << p.name;
        for (std::uint32_t k : p.mesh.indices) ASSERT_LT(k, p.mesh.vertices.size()) << p.name;
        for (const auto& v : p.mesh.vertices) ASSERT_TRUE(std::isfinite(v.pos.x + v.pos.y + v.pos.z)) << p.name;
    }
    // Two builds give the same deck.
    std::vector<ModelPart> again;
    deck::build(again);
    for (std::size_t i = 0; i < deck::part_count; ++i) {
        EXPECT_EQ(again[i].mesh.indices, part(i).mesh.indices) << names[i];
        ASSERT_EQ(again[i].mesh.vertices.size(), part(i).mesh.vertices.size()) << names[i];
    }
    // The pedals differ only in x: -0.63, -0.43, 0.43, 0.63.
    const float pedal_x[4] = {-0.63f, -0.43f, 0.43f, 0.63f};
    const std::size_t pedals[4] = {17, 18, 21, 22};
    for (int k = 0; k < 4; ++k) {
        const PartMesh& m = part(pedals[k]).mesh;
        ASSERT_EQ(m.vertices.size(), part(pedals[0]).mesh.vertices.size());
        EXPECT_NEAR(m.vertices[0].pos.x, pedal_x[k], 1e-6f);
        EXPECT_NEAR(m.vertices[0].pos.x - part(pedals[0]).mesh.vertices[0].pos.x, pedal_x[k] - pedal_x[0], 1e-5f);
    }
}

TEST(B747Deck, LegendsCarryTheirCodesSeedsAndAspect) {
    // Codes by the texts the panels print: style + 16 x the text's index in the legend table.
    std::map<int, int> codes;
    for (std::size_t i = 0; i < 4; ++i)
        for (const auto& v : part(i).mesh.vertices) {
            if (v.mat.y != static_cast<float>(airframe::P_LEGEND)) continue;
            ASSERT_EQ(std::fabs(v.uv.y), 1.0f) << names[i];
            ASSERT_NEAR(std::fabs(v.uv.x), v.mat.z, 1e-5f) << names[i] << ": u spans the quad's aspect";
            const float seed = v.mat.w - std::floor(v.mat.w);
            ASSERT_TRUE(seed >= 0.049f && seed <= 0.951f) << names[i] << ": seed " << seed;
            ++codes[static_cast<int>(v.mat.w)];
        }
    auto code = [](std::uint32_t style, const char* text) { return static_cast<int>(style + 16 * airframe::legend_index(text)); };
    EXPECT_EQ(code(10, "LNAV"), 90);
    EXPECT_EQ(code(10, "CMD C"), 3802);
    struct Want {
        int code, quads;
        const char* what;
    };
    const Want wants[] = {
        {code(10, "LNAV"), 1, "the lit LNAV mode button"},
        {code(10, "CMD C"), 1, "the engaged centre autopilot"},
        {code(2, "CMD L"), 1, "the left autopilot button"},
        {code(10, "WARNING"), 2, "the master warning buttons"},
        {code(0, "EIU"), 2, "the source selector labels"},
        {code(1, "FLAPS"), 1, "the flap label in two lines"},
        {code(2, "DISCH"), 4, "the fire handles"},
        {6, 1, "the fuel panel's piping (style 6, no text)"},
        {code(8, "EXEC"), 3, "the three display units' execute keys"},
        {code(8, "NEXT PAGE"), 3, "the three display units' page keys"},
        {code(2, "VHF L"), 2, "the two radio tuning panels' VHF L keys"},
        {code(2, "EVAC"), 1, "the evacuation panel's legend plate"},
        {code(0, "FUEL CONTROL"), 1, "the fuel control panel's title"},
    };
    for (const Want& w : wants) EXPECT_EQ(codes[w.code], 4 * w.quads) << w.what;
}

// Every screen the deck's shader draws is laid somewhere: the six display units, the three
// control display units, the radio, transponder, autoflight, clock and minimums windows.
TEST(B747Deck, EveryScreenIsLaidOnItsPanel) {
    std::map<int, int> quads;
    for (const auto& v : part(1).mesh.vertices)
        if (v.mat.x == static_cast<float>(airframe::M_DISPLAY)) ++quads[static_cast<int>(v.mat.w)];
    const std::map<int, int> want = {{20, 2}, {21, 2}, {22, 1}, {23, 1}, {24, 2}, {25, 1}, {26, 4},
                                     {27, 1}, {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 2}, {33, 2}};
    std::map<int, int> got;
    for (const auto& [id, n] : quads) got[id] = n / 4;
    EXPECT_EQ(got, want);
}

TEST(B747Deck, TheLiningIsTheMirroredShellThenPostsAndWindowsOnBothSides) {
    const PartMesh& lining = part(0).mesh;
    const std::size_t rows = 121, points = 73, shell = rows * points;
    ASSERT_GT(lining.vertices.size(), 2 * shell);
    // The mirrored shell first, then the shell itself: the same vertices with x negated.
    for (std::size_t i = 0; i < shell; i += 7) {
        const auto& l = lining.vertices[i];
        const auto& r = lining.vertices[shell + i];
        ASSERT_EQ(l.pos, (Vec3{-r.pos.x, r.pos.y, r.pos.z})) << i;
        ASSERT_EQ(l.nrm, (Vec3{-r.nrm.x, r.nrm.y, r.nrm.z})) << i;
        ASSERT_TRUE(l.uv.x == r.uv.x && l.uv.y == r.uv.y) << i;
        ASSERT_TRUE(l.mat.x == r.mat.x && l.mat.y == r.mat.y && l.mat.w == r.mat.w && l.col.x == r.col.x) << i;
    }
    for (std::size_t i = 0; i < 6 * (rows - 1) * (points - 1); ++i)
        ASSERT_EQ(lining.indices[i] + shell, lining.indices[6 * (rows - 1) * (points - 1) + i]);
    // Each row runs from the crown on x = 0 to the floor line y = 2.08, from z = -27.75 aft.
    for (std::size_t r : {std::size_t{0}, std::size_t{60}, rows - 1}) {
        const auto& crown = lining.vertices[shell + r * points].pos;
        const auto& foot = lining.vertices[shell + r * points + points - 1].pos;
        EXPECT_NEAR(crown.x, 0.0f, 1e-6f);
        EXPECT_NEAR(crown.y, deck::lining_roof_height(crown.z, 0), 2e-4f);
        EXPECT_NEAR(foot.y, 2.08f, 1e-4f);
        EXPECT_NEAR(foot.x, deck::lining_half_width(foot.z, 2.08f), 2e-3f);
        EXPECT_NEAR(crown.z, -27.75f + 4.0f * static_cast<float>(r) / 120.0f, 1e-5f);
    }
    // The cloth-covered cavity behind the panel: dark fabric low and forward, plastic above.
    const auto& low_fwd = lining.vertices[shell + 2 * points + 60];
    const auto& roof = lining.vertices[shell + 100 * points + 2];
    EXPECT_EQ(low_fwd.mat.x, static_cast<float>(airframe::M_FABRIC));
    EXPECT_EQ(roof.mat.x, static_cast<float>(airframe::M_PLASTIC));
    EXPECT_LT(low_fwd.col.x, 0.05f);
    EXPECT_NEAR(roof.col.x, 0.4f, 1e-6f);

    // Whatever is not the shell is symmetric: the window area and posts stand on both sides.
    float left = 0, right = 0;
    for (std::size_t i = 2 * shell; i < lining.vertices.size(); ++i) {
        const Vec3 p = lining.vertices[i].pos;
        if (p.z > -26.4f || p.z < -27.7f || p.y < 2.9f || std::fabs(p.x) < 0.3f) continue;
        (p.x < 0 ? left : right) += 1;
    }
    EXPECT_GT(left, 1000);
    EXPECT_EQ(left, right);
}

TEST(B747Deck, ControlsMoveWithTheirChannelsOnly) {
    const std::vector<ModelPart>& parts = listed();
    const airframe::PoseInputs in = at_rest();
    const ChannelCase cases[] = {
        {"throttle", [](airframe::PoseInputs& p) { p.throttle_lever = 1; }, {"thrust lever", "reverse lever"}},
        {"reverser", [](airframe::PoseInputs& p) { p.reverser = 1; }, {"reverse lever"}},
        {"speed brake", [](airframe::PoseInputs& p) { p.drag_device = 1; }, {"speedbrake lever"}},
        {"flaps", [](airframe::PoseInputs& p) { p.flap_notch = 3; }, {"flap lever"}},
        {"gear handle", [](airframe::PoseInputs& p) { p.gear_down_cmd = true; }, {"gear lever"}},
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 1; }, {"control column", "yoke"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 1; }, {"yoke"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 1; }, {"rudder pedal"}},
        {"steering on the ground",
         [](airframe::PoseInputs& p) {
             p.yaw_cmd = 1;
             p.steer_gain = 1;
             p.gear = 1;
         },
         {"rudder pedal", "tiller"}},
    };
    expect_channels_move_only(parts, in, cases);
}

TEST(B747Deck, LeverColumnYokeAndPedalPoses) {
    const std::vector<ModelPart>& parts = listed();
    const Vec3 X{1, 0, 0};
    auto pose_of = [&](const airframe::PoseInputs& in, std::size_t i, Vec3 p) { return airframe::mat_apply(airframe::part_poses(in, parts)[i], p); };
    struct LeverCase {
        const char* what;
        std::size_t index;  // in the list, one part before the deck
        std::function<void(airframe::PoseInputs&)> set;
        float angle;
    };
    const LeverCase levers[] = {
        {"thrust lever at idle", 5, [](airframe::PoseInputs&) {}, 0.28f},
        {"thrust lever at full power", 11, [](airframe::PoseInputs& p) { p.throttle_lever = 1; }, -0.27f},
        {"reverse lever fully deployed at idle", 6, [](airframe::PoseInputs& p) { p.reverser = 1; }, 0.56f},
        {"flap lever in the first detent", 14, [](airframe::PoseInputs&) {}, -0.38f},
        {"flap lever in the last detent", 14, [](airframe::PoseInputs& p) { p.flap_notch = 6; }, 0.40f},
        {"speed-brake lever stowed", 13, [](airframe::PoseInputs&) {}, -0.38f},
        {"speed-brake lever out", 13, [](airframe::PoseInputs& p) { p.drag_device = 1; }, 0.37f},
    };
    for (const LeverCase& c : levers) {
        airframe::PoseInputs in = at_rest();
        c.set(in);
        const ModelPart& p = parts[c.index];
        const Vec3 tip = p.pivot + Vec3{0, 0.33f, -0.01f};
        expect_near3(pose_of(in, c.index, tip), turned(tip, p.pivot, X, c.angle), 2e-5f, c.what);
    }
    // The gear lever slides 0.055 m down the panel with the handle down, up with it up.
    const std::size_t gear = 15;
    ASSERT_EQ(parts[gear].name, "gear lever");
    airframe::PoseInputs down = at_rest();
    down.gear_down_cmd = true;
    const Vec3 knob{0.15f, 2.94f, -26.71f};
    expect_near3(pose_of(down, gear, knob) - knob, {0, -0.054207f, 0.009305f}, 2e-6f, "gear handle down");
    expect_near3(pose_of(at_rest(), gear, knob) - knob, {0, 0.054207f, -0.009305f}, 2e-6f, "gear handle up");

    // A roll command of -1 turns both yokes +0.8 rad about the column's upper shaft; full
    // pitch tilts the column, yoke and all, 0.09 rad about its floor pivot.
    const Vec3 axis{0, 0.242536f, 0.970143f};
    for (std::size_t column : {16u, 20u}) {
        const std::size_t yoke = column + 1;
        const float x = column == 16 ? -0.53f : 0.53f;
        const Vec3 horn{x + 0.16f, 2.95f, -26.43f}, hub{x, 2.85f, -26.41f};
        airframe::PoseInputs roll = at_rest();
        roll.roll_cmd = -1;
        expect_near3(pose_of(roll, yoke, horn), turned(horn, hub, axis, 0.8f), 2e-5f, "yoke rolled");
        airframe::PoseInputs both = roll;
        both.pitch_cmd = 1;
        const Vec3 floor{x, 2.1f, -26.57f};
        expect_near3(pose_of(both, yoke, horn), turned(turned(horn, hub, axis, 0.8f), floor, X, 0.09f), 2e-5f, "yoke on its column");
        expect_near3(pose_of(both, column, hub), turned(hub, floor, X, 0.09f), 2e-5f, "column pitched");
    }
    // Yaw +1: each seat's left pedal -0.18 rad, its right one +0.18 rad.
    airframe::PoseInputs yaw = at_rest();
    yaw.yaw_cmd = 1;
    for (std::size_t k : {18u, 19u, 22u, 23u}) {
        const ModelPart& p = parts[k];
        const Vec3 pad = p.pivot + Vec3{0, -0.24f, 0.08f};
        const float angle = (k == 18 || k == 22) ? -0.18f : 0.18f;
        expect_near3(pose_of(yaw, k, pad), turned(pad, p.pivot, X, angle), 2e-5f, "pedal");
    }
}

// The pedestal's quadrant: every lever stays within its slot's arc (0.475 rad either side of
// the cover's top) at any throttle and reverser setting; the flap scale's marks stand where the
// flap lever stands in their detents, faces out of the cover; and the aft panels lie on the
// pedestal's sloping top.
TEST(B747Deck, PedestalLeversScaleAndPanelsSitOnTheirPedestal) {
    const std::vector<ModelPart>& parts = listed();
    constexpr float zq = -26.458626f, slot_end = 0.475f;
    auto angle_of = [&](Vec3 p) { return std::atan2(p.z - zq, p.y - 2.44f); };
    for (float throttle : {0.0f, 0.5f, 1.0f})
        for (float reverser : {0.0f, 1.0f}) {
            airframe::PoseInputs in = at_rest();
            in.throttle_lever = throttle, in.reverser = reverser;
            const auto poses = airframe::part_poses(in, parts);
            for (std::size_t i = 5; i <= 12; ++i) {
                float lo = 10, hi = -10;
                for (const auto& v : parts[i].mesh.vertices) {
                    const float a = angle_of(airframe::mat_apply(poses[i], v.pos));
                    lo = std::min(lo, a), hi = std::max(hi, a);
                }
                EXPECT_GT(lo, -slot_end) << parts[i].name << " at throttle " << throttle << ", reverser " << reverser;
                EXPECT_LT(hi, slot_end) << parts[i].name << " at throttle " << throttle << ", reverser " << reverser;
            }
        }

    // The scale's marks by their centres' angle round the quadrant.
    const PartMesh& panels = part(1).mesh;
    const char* const texts[7] = {"UP", "1", "2", "3", "4", "25", "30"};
    std::map<std::string, float> mark;
    for (std::size_t i = 0; i + 3 < panels.vertices.size(); ++i) {
        const auto& v = panels.vertices[i];
        if (v.mat.y != float(airframe::P_LEGEND) || std::fabs(v.col.x - 0.27f) > 1e-6f || std::fabs(v.pos.x - 0.137f) > 0.01f) continue;
        const std::uint32_t code = static_cast<std::uint32_t>(v.mat.w);
        for (const char* t : texts)
            if (code == 16 * airframe::legend_index(t)) {
                Vec3 c{};
                for (std::size_t k = 0; k < 4; ++k) c = c + panels.vertices[i + k].pos * 0.25f;
                mark[t] = angle_of(c);
                const Vec3 out = airframe::normalized(Vec3{0, c.y - 2.44f, c.z - zq});
                EXPECT_GT(airframe::dot(v.nrm, out), 0.99f) << t << " faces into the cover";
            }
        i += 3;
    }
    ASSERT_EQ(mark.size(), 7u);
    const std::size_t flap = 14;
    for (unsigned k = 0; k < 7; ++k) {
        airframe::PoseInputs in = at_rest();
        in.flap_notch = k;
        const Vec3 handle{0.125f, 2.762f, -26.458626f};
        const float lever = angle_of(airframe::mat_apply(airframe::part_poses(in, parts)[flap], handle));
        const char* nearest = texts[0];
        for (const char* t : texts)
            if (std::fabs(mark[t] - lever) < std::fabs(mark[nearest] - lever)) nearest = t;
        EXPECT_STREQ(nearest, texts[k]) << "the flap lever in detent " << k;
    }

    // The aft field's plates lie on the top (its height falls from 2.6 at z = -26.28 to 2.54 at
    // the aft face): along the field, the lowest plate point of each 2 cm that has one stands 0.8 mm into it.
    auto top = [](float z) { return z < -26.28f ? 2.6f : 2.6f + (z + 26.28f) / (-25.09f + 26.28f) * (2.54f - 2.6f); };
    constexpr Vec3 paint{0.15f, 0.124f, 0.098f};
    std::map<int, float> lowest;
    for (const auto& v : panels.vertices)
        if (v.pos.z > -26.1f && v.pos.z < -25.62f && std::fabs(v.pos.x) < 0.23f && v.pos.y < 2.7f && v.col.x == paint.x &&
            v.col.y == paint.y && v.mat.y == float(airframe::P_PANEL)) {
            float& l = lowest.try_emplace(static_cast<int>(std::floor(v.pos.z / 0.02f)), 1.0f).first->second;
            l = std::min(l, v.pos.y - top(v.pos.z));
        }
    ASSERT_GE(lowest.size(), 8u);
    EXPECT_GT(0.02f * static_cast<float>(lowest.rbegin()->first), -25.66f) << "down to the field's aft end";
    for (const auto& [slice, h] : lowest) EXPECT_NEAR(h, -0.0008f, 0.0005f) << "at z = " << 0.02f * static_cast<float>(slice);
}

TEST(B747Deck, SectionSampling) {
    for (float z : {-27.7f, -26.6f, -25.6f, -24.6f}) {
        const Section c = section(z + 31.6f);
        EXPECT_NEAR(deck::lining_roof_height(z, 0), c.top - 0.1f, 1e-4f) << z;
        // Beyond the wall the roof is read at 0.999 of its width, so it never drops to the waist.
        EXPECT_EQ(deck::lining_roof_height(z, 5.0f), deck::lining_roof_height(z, 0.999f * (c.half_width - 0.1f))) << z;
        EXPECT_GT(deck::lining_roof_height(z, 5.0f), c.waist) << z;
        EXPECT_EQ(deck::lining_half_width(z, c.top - 0.1f), 0.0f);
        const Vec3 crown = deck::section_point(z, 0, false), inner = deck::section_point(z, 0, true);
        EXPECT_NEAR(crown.y, c.top, 1e-4f);
        EXPECT_NEAR(inner.y, c.top - 0.1f, 1e-4f);
        EXPECT_EQ(crown.z, z);
        // Outward normals: up at the crown, out to the right at the waist (both leaning
        // forward a little where the nose narrows).
        const Vec3 up = deck::section_normal(crown, false);
        EXPECT_NEAR(up.x, 0.0f, 1e-3f);
        EXPECT_GT(up.y, 0.8f);
        const Vec3 side = deck::section_point(z, std::atan2(c.half_width, c.waist - 0.3f), false);
        EXPECT_NEAR(side.x, c.half_width, 2e-3f);
        EXPECT_NEAR(side.y, c.waist, 2e-3f);
        const Vec3 out = deck::section_normal(side, false);
        EXPECT_GT(out.x, 0.95f);
        EXPECT_LT(std::fabs(out.y), 0.1f);
    }
    // The first side window's centre lies 0.28 m inside (its half length).
    EXPECT_NEAR(deck::window_sd(1, deck::section_point(5.58f - 31.6f, 0.425f, false)), -0.28f, 1e-4f);
    // The windshield stops at station 5.26; nothing on the left side is inside a right-hand opening.
    for (float y : {3.0f, 3.3f, 3.6f}) {
        EXPECT_GT(deck::window_sd(0, {0.6f, y, 5.3f - 31.6f}), 0.0f);
        EXPECT_LT(deck::window_sd(0, {0.6f, y, 5.0f - 31.6f}), 0.0f);
        for (int k = 0; k < 3; ++k) EXPECT_GT(deck::window_sd(k, {-0.6f, y, 5.6f - 31.6f}), 0.0f) << k;
    }
    std::vector<float> v{0, 4, 0, 8};
    deck::smooth_121(v, 1);
    EXPECT_EQ(v, (std::vector<float>{0, 2, 3, 8}));
}

TEST(B747Deck, WindowOutlinesFollowTheOpeningsOnTheSkin) {
    ASSERT_EQ(outlines().size(), 3u);
    for (int k = 0; k < 3; ++k) {
        const auto& o = outlines()[static_cast<std::size_t>(k)];
        ASSERT_GE(o.size(), 30u) << k;
        double gap = 0;
        for (std::size_t i = 0; i < o.size(); ++i) {
            const Vec3 p = o[i];
            EXPECT_GT(p.x, 0.0f) << k;
            EXPECT_NEAR(deck::window_sd(k, p), 0.0f, 2e-3f) << k << " point " << i;
            const Vec3 skin = deck::section_point(p.z, std::atan2(p.x, p.y - 0.3f), false);
            EXPECT_LT(airframe::length(skin - p), 1e-3f) << k << " point " << i;
            gap = std::max(gap, static_cast<double>(airframe::length(o[(i + 1) % o.size()] - p)));
        }
        EXPECT_LT(gap, 0.03) << "outline " << k << " has holes";
        // The shader's twin of the openings agrees on both sides.
        const Vec3 mid = o[o.size() / 2];
        EXPECT_NEAR(window(mid), deck::window_sd(k, mid), 3e-3f) << k;
    }
}

TEST(B747Deck, WindowPostsAndTheirAnchors) {
    std::vector<Vec3> mirrored = outlines()[0];
    for (Vec3& p : mirrored) p.x = -p.x;
    const deck::WindowPost posts[] = {deck::post_sampler(mirrored, outlines()[0], 0.17f, 0.04f, 0.085f, 0.1f),
                                      deck::post_sampler(outlines()[0], outlines()[1], 0.12f, 0.045f, 0.072f, 0.1f),
                                      deck::post_sampler(outlines()[1], outlines()[2], 0.16f, 0.042f, 0.07f, 0.14f)};
    const int tips[] = {9, 9, 12};
    for (int k = 0; k < 3; ++k) {
        const deck::WindowPost& p = posts[k];
        const std::size_t n = p.points.size();
        ASSERT_GT(n, 2u * tips[k] + 4) << k;
        ASSERT_EQ(p.widths.size(), n);
        ASSERT_EQ(p.frames.size(), n);
        ASSERT_EQ(p.depths.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& f = p.frames[i];
            EXPECT_GE(f.up.y, 0.0f);
            EXPECT_NEAR(airframe::dot(f.up, f.in), 0.0f, 1e-4f);
            EXPECT_NEAR(airframe::dot(f.up, f.side), 0.0f, 1e-4f);
            EXPECT_NEAR(airframe::length(f.side), 1.0f, 1e-4f);
            // The inward normal points into the deck, toward the axis.
            EXPECT_LT(airframe::dot(f.in, deck::section_normal(p.points[i], false)), 0.0f);
            EXPECT_GE(p.depths[i], 0.025f);
            EXPECT_LE(p.depths[i], 0.181f);
            const bool tip = i < static_cast<std::size_t>(tips[k]) || i >= n - tips[k];
            if (!tip) {
                EXPECT_EQ(p.blend[i], 0.0f) << k << " " << i;
            }
        }
        EXPECT_EQ(p.blend.front(), 1.0f);
        EXPECT_EQ(p.blend.back(), 1.0f);
        // The anchor runs from the lowest to the highest inner sample, fractions clamped.
        const deck::PostAnchor lo = deck::post_point(p, 0), hi = deck::post_point(p, 1);
        EXPECT_LT(lo.pos.y, hi.pos.y) << k;
        expect_near3(deck::post_point(p, -3).pos, lo.pos, 0, "clamped below");
        expect_near3(deck::post_point(p, 7).pos, hi.pos, 0, "clamped above");
        EXPECT_NEAR(airframe::dot(hi.side, hi.up), 0.0f, 1e-5f);
    }
    // The centre post straddles x = 0.
    for (const Vec3& q : posts[0].points) EXPECT_NEAR(q.x, 0.0f, 0.03f);
}

TEST(B747Deck, TheFinishedModelCarriesTheBakedDeckAndTheEye) {
    const airframe::AircraftModel model = aircraft::b747::build();
    std::size_t first = model.parts.size();
    for (std::size_t i = 0; i < model.parts.size(); ++i)
        if (model.parts[i].name == "flight deck lining") {
            first = i;
            break;
        }
    ASSERT_LT(first + deck::part_count, model.parts.size() + 1);
    for (std::size_t i = 0; i < deck::part_count; ++i) {
        const ModelPart& p = model.parts[first + i];
        ASSERT_EQ(p.name, names[i]);
        if (p.parent) {
            EXPECT_EQ(*p.parent, first + i - 1) << "a yoke's column in the model's list";
        }
    }
    for (const ModelPart& p : model.parts) EXPECT_NE(p.name, "skin (occluder)");
    // The bake shaded the deck: the panel under the glareshield is darker than the roof.
    auto mean_alpha = [](const PartMesh& m, auto&& keep) {
        double sum = 0;
        int n = 0;
        for (const auto& v : m.vertices)
            if (keep(v.pos)) sum += v.col.w, ++n;
        return n ? sum / n : -1.0;
    };
    const double panel = mean_alpha(model.parts[first + 1].mesh, [](Vec3 p) { return p.z < -26.7f && p.y < 3.0f && p.y > 2.7f; });
    const double seats = mean_alpha(model.parts[first + 3].mesh, [](Vec3 p) { return p.y > 3.3f && p.z < -25.5f; });
    ASSERT_GE(panel, 0);
    ASSERT_GE(seats, 0);
    EXPECT_LT(panel, 0.999);
    EXPECT_LT(panel, seats + 0.05);
    // The roof over the back of the deck, with nothing within a metre and a half below it, is
    // shaded by the floor and the furnishings 2.5 m down: the rays reach across the deck.
    const double roof = mean_alpha(model.parts[first].mesh, [](Vec3 p) { return p.y > 4.4f && p.z > -24.8f && p.z < -24.2f && std::fabs(p.x) < 0.5f; });
    ASSERT_GE(roof, 0);
    EXPECT_LT(roof, 0.5);

    const aircraft::Spec* spec = aircraft::find_spec("747");
    ASSERT_TRUE(spec && spec->eye_point);
    const Vec3 eye{(*spec->eye_point)[0], (*spec->eye_point)[1], (*spec->eye_point)[2]};
    expect_near3(eye, deck::captain_eye, 0, "eye point");
    // Above the captain's cushion, under the lining and behind the panel.
    EXPECT_GT(eye.y, 2.9f);
    EXPECT_LT(eye.y, deck::lining_roof_height(eye.z, eye.x) - 0.3f);
    EXPECT_LT(std::fabs(eye.x), deck::lining_half_width(eye.z, eye.y) - 0.5f);
    EXPECT_GT(eye.z, -26.77f + 0.6f);
}

}  // namespace aircraft_b747_deck_test
