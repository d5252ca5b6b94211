// The touring aircraft built in code: its planform, section functions and view test, the
// closed and mirrored fuselage skin, the parts of its model with their hinges and drives,
// the move into the body frame, poses and the finished build.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "aircraft/dr400/mod.h"
#include "airframe/poses.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_dr400_test {

using namespace vz;
using namespace vz::aircraft::dr400;
using airframe::Mat4;
using namespace vz::test;

namespace {

const std::vector<ModelPart>& raw_parts() { return raw_parts_of("dr400"); }

Vec3 v3(aircraft::F3 a) { return {a[0], a[1], a[2]}; }

// The leading part of a mesh: its first `vertices` vertices and `indices` indices.
PartMesh head(const PartMesh& m, std::size_t vertices, std::size_t indices) {
    PartMesh h;
    h.vertices.assign(m.vertices.begin(), m.vertices.begin() + static_cast<std::ptrdiff_t>(vertices));
    h.indices.assign(m.indices.begin(), m.indices.begin() + static_cast<std::ptrdiff_t>(indices));
    return h;
}

}  // namespace

TEST(DR400Geometry, WingStationWorkedValuesAndTheBodyFrameSlot) {
    struct Case {
        float s;
        Vec3 le;
        float chord, twist_deg, thickness;
        Vec3 up;
    };
    const Case cases[] = {
        {0, {0, -0.66f, -1.0f}, 1.71f, 3, 1, {0, 0.9986f, 0.0523f}},
        {1.95f, {1.95f, -0.66f, -1.0f}, 1.71f, 3, 1, {0, 0.9986f, 0.0523f}},
        {3.0f, {2.9675f, -0.4009f, -0.9747f}, 1.4739f, 2.1566f, 0.9367f, {-0.2467f, 0.9684f, 0.0376f}},
        {4.35f, {4.2758f, -0.0679f, -0.8873f}, 1.0997f, 1.0723f, 0.7408f, {-0.2467f, 0.9689f, 0.0187f}},
        {4.44f, {4.363f, -0.0457f, -0.5375f}, 0.6325f, 1, 0, {-0.2467f, 0.9689f, 0.0175f}},
        {-1.0f, {-1.0f, -0.66f, -1.0f}, 1.71f, 3, 1, {0, 0.9986f, 0.0523f}},  // on the centre section
    };
    for (const Case& c : cases) {
        std::string what = "s = " + std::to_string(c.s);
        aircraft::WingStation w = aircraft::dr400::wing_station(c.s);
        expect_near3(v3(w.leading_edge), c.le, 1e-4f, what);
        EXPECT_NEAR(w.chord, c.chord, 1e-4f) << what;
        EXPECT_NEAR(std::atan2(-w.chord_dir[1], w.chord_dir[2]) * 57.29578f, c.twist_deg, 1e-3f) << what;
        EXPECT_NEAR(w.thickness_scale, c.thickness, 1e-4f) << what;
        expect_near3(v3(w.up), c.up, 1e-4f, what);
        EXPECT_NEAR(airframe::length(v3(w.up)), 1.0f, 1e-6f) << what;

        aircraft::WingStation b = aircraft::dr400::body_wing_station(c.s);
        EXPECT_EQ(b.leading_edge[2], w.leading_edge[2] + 0.55f) << what;
        EXPECT_EQ(b.leading_edge[0], w.leading_edge[0]);
        EXPECT_EQ(b.leading_edge[1], w.leading_edge[1]);
        EXPECT_EQ(b.chord, w.chord);
        EXPECT_EQ(b.chord_dir, w.chord_dir);
        EXPECT_EQ(b.up, w.up);
        EXPECT_EQ(b.thickness_scale, w.thickness_scale);
    }
}

TEST(DR400Geometry, SectionFunctionsFollowTheSkinInTheDesignFrame) {
    // The body-frame profile reads the table 0.55 m further forward.
    aircraft::BodyProfile b = aircraft::dr400::body_profile(0.55f);
    EXPECT_FLOAT_EQ(b.top, 0.1f);
    EXPECT_FLOAT_EQ(b.middle, -0.2f);
    EXPECT_FLOAT_EQ(b.bottom, -0.74f);
    aircraft::BodyProfile nose = aircraft::dr400::body_profile(-1.85f);  // design station -2.4
    EXPECT_FLOAT_EQ(nose.top, 0.08f);
    EXPECT_FLOAT_EQ(nose.bottom, -0.2f);

    for (float z : {-2.2f, -1.0f, 0.0f, 2.5f}) {
        for (float y : {-0.5f, -0.1f, 0.05f}) {
            float top = aircraft::dr400::section_at(2, z), bottom = aircraft::dr400::section_at(4, z);
            if (!(y < top && y > bottom)) continue;
            std::string what = std::to_string(z) + " " + std::to_string(y);
            auto [p, n] = surface_point(z, y, 1, 0);
            auto [q, m] = surface_point(z, y, -1, 0);
            EXPECT_NEAR(p.y, y, 5e-4f) << what;
            EXPECT_EQ(q.x, -p.x) << what;
            EXPECT_EQ(m.x, -n.x) << what;
            EXPECT_EQ(m.y, n.y) << what;
            EXPECT_NEAR(airframe::length(n), 1.0f, 1e-5f) << what;
            EXPECT_GT(airframe::dot(n, Vec3{p.x, p.y - aircraft::dr400::section_at(3, z), 0}), 0.0f) << "outward " << what;
            auto [o, _] = surface_point(z, y, 1, 0.01f);
            EXPECT_NEAR(airframe::length(o - p), 0.01f, 1e-5f) << what;
        }
    }
    // On the constant cabin section the normal is straight up at the top and straight out at
    // the waist.
    expect_near3(surface_normal(0, 0.0005f), {0, 1, 0}, 1e-2f, "top");
    expect_near3(surface_normal(0, 1.5707964f), {1, 0, 0}, 1e-3f, "waist");

    // The nose: inside its front ellipse at the first station; a point outside the nose's
    // largest section within its first 0.4 m at the end of the search; a point on the
    // outline at the waist found at its own station.
    EXPECT_EQ(nose_station(0, 0), -2.4f);
    EXPECT_NEAR(nose_station(0.5f, 0), -2.0f, 1e-4f);
    for (float z : {-2.3f, -2.2f, -2.05f}) {
        float w = aircraft::dr400::section_at(1, z), waist = aircraft::dr400::section_at(3, z);
        EXPECT_NEAR(nose_station(w, waist), z, 1e-3f) << z;
    }
}

TEST(DR400Geometry, CanopyPointIsTheCabinWallInsideTheSkin) {
    // At the waist of the cabin section the wall is 2 cm inside the half-width; above the sill
    // the search stops at the sill's angle.
    EXPECT_NEAR(cabin::canopy_point(0, -0.2f), 0.56f - 0.02f, 1e-4f);
    float sill_half = 0.56f * std::pow(0.581035137f, 2.0f / 7.0f);
    EXPECT_NEAR(cabin::canopy_point(0, 0.5f), sill_half - 0.02f, 1e-4f);
    // Between, it follows the outline: a point on the skin at that height has its x 2 cm out.
    auto [p, n] = surface_point(0, 0.0f, 1, 0);
    EXPECT_NEAR(cabin::canopy_point(0, 0.0f), p.x - 0.02f, 1e-4f);
}

TEST(DR400ViewBlocked, SightLinesFromThePilotsEye) {
    const aircraft::F3 eye{-0.27f, 0.30f, 0.19f};  // body frame
    auto unit = [](float x, float y, float z) {
        float l = std::sqrt(x * x + y * y + z * z);
        return aircraft::F3{x / l, y / l, z / l};
    };
    struct Case {
        const char* what;
        aircraft::F3 dir;
        bool blocked;
    };
    const Case cases[] = {
        {"down, to the floor", {0, -1, 0}, true},
        {"up, through the canopy", {0, 1, 0}, false},
        {"ahead", {0, 0, -1}, false},
        {"back", {0, 0, 1}, false},
        {"left", {-1, 0, 0}, false},
        {"right", {1, 0, 0}, false},
        {"ahead and down, onto the panel", unit(0, -0.3f, -0.95f), true},
        {"low to the right, into the cabin wall", unit(1, -0.6f, 0), true},
        {"low and far aft, into the fuselage behind the canopy", unit(0, -0.25f, 1), true},
        {"nowhere: still in the cabin after 3 m", {0, 0, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(view_blocked(eye, c.dir), c.blocked) << c.what;
    EXPECT_EQ(aircraft::find_spec("dr400")->view_blocked, &view_blocked);

    // The sky-visibility table asks from several threads at once; the answers do not change.
    std::vector<aircraft::F3> dirs;
    for (int i = 0; i < 400; ++i) {
        float el = -1.5f + 3.0f * static_cast<float>(i % 20) / 19.0f, az = 0.314f * static_cast<float>(i / 20);
        dirs.push_back(unit(std::cos(el) * std::sin(az), std::sin(el), -std::cos(el) * std::cos(az)));
    }
    std::vector<char> once;
    for (const auto& d : dirs) once.push_back(view_blocked(eye, d));
    std::vector<std::vector<char>> seen(4);
    {
        std::vector<std::jthread> threads;
        for (auto& s : seen)
            threads.emplace_back([&] {
                for (const auto& d : dirs) s.push_back(view_blocked(eye, d));
            });
    }
    for (const auto& s : seen) EXPECT_EQ(s, once);
    auto blocked = std::count(once.begin(), once.end(), 1);
    EXPECT_GT(blocked, 40) << "the floor and panel hide the lower part of the sphere";
    EXPECT_LT(blocked, 360) << "the canopy shows the upper part";
}

TEST(DR400Fuselage, StationsSeamsAndTheCanopySlot) {
    std::vector<float> st = fuselage_stations();
    ASSERT_EQ(st.size(), 238u);
    EXPECT_EQ(st[37], -1.5f);
    EXPECT_EQ(st[126], 1.15f);
    EXPECT_FLOAT_EQ(st[0], -2.4f);
    EXPECT_NEAR(st[1], -2.388f, 1e-5f);
    EXPECT_NEAR(st[2], -2.376f, 1e-5f);
    EXPECT_NEAR(st[13], -2.244f, 1e-4f);
    EXPECT_NEAR(st[14], -2.214f, 1e-4f);
    EXPECT_NEAR(st[235], 4.316f, 1e-3f);
    EXPECT_NEAR(st[236], 4.336f, 1e-3f);
    EXPECT_EQ(st[237], 4.35f);

    for (float z : {-2.0f, -1.32f, 1.07f, 2.0f}) EXPECT_EQ(canopy_cut_angle(z), 0.0f) << z;
    for (float z : {-1.27f, 0.0f, 1.02f}) EXPECT_NEAR(canopy_cut_angle(z), 0.62f, 1e-6f) << z;

    // The design-frame fuselage: the three bands, the seam rows shared with only the pattern
    // differing, and each right-half vertex mirrored in the left half.
    std::vector<ModelPart> parts;
    build_parts(parts);
    ASSERT_EQ(parts.size(), 3u);
    const PartMesh& cowl = parts[0].mesh;
    const PartMesh& cabin = parts[1].mesh;
    const PartMesh& tail = parts[2].mesh;
    const std::size_t a = 65, cowl_half = 38 * a, cabin_half = 90 * a, tail_half = 112 * a;
    for (std::size_t j = 0; j < a; ++j) {
        EXPECT_EQ(cowl.vertices[37 * a + j].pos, cabin.vertices[j].pos);
        EXPECT_EQ(cowl.vertices[37 * a + j].nrm, cabin.vertices[j].nrm);
        EXPECT_EQ(cowl.vertices[37 * a + j].mat.y, 4.0f);
        EXPECT_EQ(cabin.vertices[j].mat.y, 1.0f);
        EXPECT_EQ(cabin.vertices[89 * a + j].pos, tail.vertices[j].pos);
        EXPECT_EQ(cabin.vertices[89 * a + j].nrm, tail.vertices[j].nrm);
    }
    for (std::size_t i : {std::size_t{3}, std::size_t{1000}, cabin_half - 1}) {
        const auto& r = cabin.vertices[i];
        const auto& l = cabin.vertices[cabin_half + i];
        EXPECT_EQ(l.pos, (Vec3{-r.pos.x, r.pos.y, r.pos.z}));
        EXPECT_EQ(l.nrm, (Vec3{-r.nrm.x, r.nrm.y, r.nrm.z}));
        EXPECT_EQ(l.uv.y, -r.uv.y);
    }
    // Along the canopy the rows start at the slot's edge, off the centre line; elsewhere on it.
    const auto& canopy_row = cabin.vertices[40 * a];  // station about -0.3
    EXPECT_GT(canopy_row.pos.x, 0.3f);
    EXPECT_NEAR(cowl.vertices[10 * a].pos.x, 0.0f, 1e-6f);
    EXPECT_NEAR(cowl.vertices[10 * a].pos.y, aircraft::dr400::section_at(2, cowl.vertices[10 * a].pos.z), 1e-6f);
    for (std::size_t r = 0; r < 38; ++r) EXPECT_NEAR(cowl.vertices[r * a + 64].pos.x, 0.0f, 2e-4f) << "keel, row " << r;

    // Together the bands make one skin, closed but for the nose, the tail end and the canopy
    // slot, and wound one way throughout: every inner edge is crossed once in each direction.
    struct Key {
        long x, y, z;
        auto operator<=>(const Key&) const = default;
    };
    auto key = [](Vec3 p) { return Key{std::lround(p.x * 2000.0f), std::lround(p.y * 2000.0f), std::lround(p.z * 2000.0f)}; };
    std::map<std::pair<Key, Key>, int> edges;
    std::map<Key, Vec3> where;
    auto add = [&](const PartMesh& m, std::size_t half) {
        const std::size_t bands = (half / a - 1) * 64 * 6 * 2;
        for (std::size_t t = 0; t < bands; t += 3)
            for (int e = 0; e < 3; ++e) {
                Vec3 p = m.vertices[m.indices[t + e]].pos, q = m.vertices[m.indices[t + (e + 1) % 3]].pos;
                where[key(p)] = p;
                ++edges[{key(p), key(q)}];
            }
    };
    add(cowl, cowl_half);
    add(cabin, cabin_half);
    add(tail, tail_half);
    std::size_t slot_edges = 0;
    for (const auto& [e, count] : edges) {
        Vec3 p = where[e.first], q = where[e.second];
        auto back = edges.find({e.second, e.first});
        int reverse = back == edges.end() ? 0 : back->second;
        // Seam rows are drawn by both bands, so their edges come twice.
        ASSERT_LE(count, 2);
        if (reverse == count) continue;
        ASSERT_EQ(reverse, 0) << "an edge crossed twice the same way";
        bool nose = std::fabs(p.z + 2.4f) < 1e-5f && std::fabs(q.z + 2.4f) < 1e-5f;
        bool end = std::fabs(p.z - 4.35f) < 1e-5f && std::fabs(q.z - 4.35f) < 1e-5f;
        bool slot = p.z > -1.35f && p.z < 1.09f && std::fabs(p.x) + std::fabs(q.x) > 0.0f && p.y > 0.0f && q.y > 0.0f;
        EXPECT_TRUE(nose || end || slot) << "an open edge at " << p.x << " " << p.y << " " << p.z;
        slot_edges += slot;
    }
    EXPECT_GT(slot_edges, 100u) << "the canopy slot is open on both sides";
    EXPECT_GT(winding_agreement(head(cabin, 2 * cabin_half, 2 * 89 * 64 * 6)), 0.99);

    // Building again gives the same parts.
    std::vector<ModelPart> again;
    build_parts(again);
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(again[i].mesh.indices, parts[i].mesh.indices);
        ASSERT_EQ(again[i].mesh.vertices.size(), parts[i].mesh.vertices.size());
        for (std::size_t v = 0; v < parts[i].mesh.vertices.size(); v += 37)
            ASSERT_EQ(again[i].mesh.vertices[v].pos, parts[i].mesh.vertices[v].pos);
    }
}

TEST(DR400Fuselage, OutletLipAndFairingShapes) {
    // The outlet lip stands off the skin along its normal: 3 mm at the side edges and at the
    // front station, 35 mm at the back station away from the edges.
    auto skin = [](float z, float th) {
        float w = aircraft::dr400::section_at(1, z), top = aircraft::dr400::section_at(2, z);
        float waist = aircraft::dr400::section_at(3, z), bottom = aircraft::dr400::section_at(4, z);
        float n = std::cos(th) > 0 ? aircraft::dr400::section_at(5, z) : aircraft::dr400::section_at(6, z);
        float c = std::cos(th), s = std::sin(th);
        float a = c > 0 ? top - waist : waist - bottom;
        return Vec3{w * std::pow(std::fabs(s), 2.0f / n), waist + std::copysign(std::pow(std::fabs(c), 2.0f / n), c) * a, z};
    };
    const float edge = 2.521592617f;
    struct Case {
        float z, th, standoff;
    };
    const Case cases[] = {{-1.7f, edge, 0.003f}, {-1.6f, edge, 0.003f}, {-1.535f, edge, 0.003f},
                          {-1.7f, 3.0f, 0.003f}, {-1.535f, 3.0f, 0.035f}, {-1.535f, edge + 0.15f, 0.035f}};
    for (const Case& c : cases) {
        Vec3 d = outlet_point(c.z, c.th) - skin(c.z, c.th);
        EXPECT_NEAR(airframe::length(d), c.standoff, 2e-5f) << c.z << " " << c.th;
        EXPECT_GT(airframe::dot(d, surface_normal(c.z, c.th)), 0.999f * airframe::length(d)) << "along the normal";
    }
    EXPECT_FLOAT_EQ(whip_taper(0), 0.005f);
    EXPECT_FLOAT_EQ(whip_taper(1), 0.002f);

    // A wheel spat closes to a point at its nose and tail and is open underneath.
    PartMesh spat;
    const Vec3 c{1.3f, -1.01f, -0.4f};
    wheel_fairing(spat, c, 0.82f, 0.24f, 0.42f);
    ASSERT_EQ(spat.vertices.size(), 25u * 21u);
    float lowest = 1;
    for (std::size_t row = 0; row < 25; ++row) {
        expect_near3(spat.vertices[row * 21].pos, c + Vec3{0, -0.01f, -0.42f * 0.82f}, 1e-5f, "nose");
        expect_near3(spat.vertices[row * 21 + 20].pos, c + Vec3{0, -0.01f, 0.58f * 0.82f}, 1e-5f, "tail");
        for (std::size_t i = 0; i < 21; ++i) lowest = std::min(lowest, spat.vertices[row * 21 + i].pos.y);
    }
    EXPECT_GT(lowest, c.y - 0.19f + 0.04f) << "the tyre's lower part shows";
    // A strut fairing: the trailing edge at both ends of the rows, the nose 33 % of the chord
    // ahead of the strut.
    auto rows = leg_fairing_rows({1.225f, -0.89f, -0.42f}, {1.225f, -0.63f, -0.42f});
    ASSERT_EQ(rows.size(), 29u);
    expect_near3(rows[0][0].pos, {1.225f, -0.89f, -0.42f + 0.67f * 0.2f}, 1e-4f, "trailing edge");
    expect_near3(rows[28][6].pos, {1.225f, -0.63f, -0.42f + 0.67f * 0.2f}, 1e-4f, "trailing edge, top");
    expect_near3(rows[14][3].pos, {1.225f, -0.76f, -0.42f - 0.33f * 0.2f}, 1e-4f, "nose");
}

TEST(DR400Model, PartListHingesAndDrives) {
    const auto& parts = raw_parts();
    struct Row {
        const char* name;
        std::uint8_t group, role, index;
        int parent;
    };
    const Row rows[] = {
        {"cowling", 4, 0, 0, -1}, {"cabin skin", 0, 0, 0, -1}, {"tail cone", 1, 9, 0, -1},
        {"left wing", 2, 0, 0, -1}, {"right wing", 3, 0, 0, -1}, {"left wing structure", 2, 7, 0, -1},
        {"right wing structure", 3, 7, 1, -1}, {"left flap", 2, 2, 0, -1}, {"right flap", 3, 2, 1, -1},
        {"left aileron", 2, 1, 0, -1}, {"right aileron", 3, 1, 1, -1}, {"stabilator", 1, 3, 0, -1},
        {"anti-servo tab", 1, 0, 0, 11}, {"tail structure", 1, 8, 0, -1}, {"fin", 1, 5, 0, -1},
        {"rudder", 1, 4, 0, -1}, {"exhaust", 4, 0, 0, -1}, {"spinner", 5, 6, 0, -1},
        {"blades", 5, 6, 0, -1}, {"prop disc", 5, 6, 0, -1}, {"left main leg", 6, 10, 1, -1},
        {"right main leg", 6, 10, 2, -1}, {"left main wheel", 6, 10, 1, 20}, {"right main wheel", 6, 10, 2, 21},
        {"left wheel fairing", 6, 10, 1, 20}, {"right wheel fairing", 6, 10, 2, 21}, {"nose leg", 6, 10, 0, -1},
        {"nose wheel", 6, 10, 0, 26}, {"nose fairing", 6, 10, 0, 26},
    };
    // The airframe's parts, then the cabin's (checked with the cabin).
    ASSERT_EQ(parts.size(), std::size(rows) + cabin::part_count);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const ModelPart& p = parts[i];
        EXPECT_EQ(p.name, r.name);
        EXPECT_FALSE(p.mesh.indices.empty()) << r.name;
        EXPECT_EQ(p.zone, r.group) << r.name;
        EXPECT_EQ(p.damage_role, r.role) << r.name;
        EXPECT_EQ(p.role_index, r.index) << r.name;
        if (r.parent < 0) EXPECT_FALSE(p.parent) << r.name;
        else EXPECT_EQ(p.parent, static_cast<std::size_t>(r.parent)) << r.name;
        bool disc = p.name == "prop disc";
        EXPECT_EQ(p.apart, disc) << r.name;
        EXPECT_EQ(p.occludes, !disc && p.name != "blades") << r.name;
        for (std::uint32_t k : p.mesh.indices) ASSERT_LT(k, p.mesh.vertices.size()) << r.name;
    }
    EXPECT_EQ(named(parts, "blades").visibility, airframe::VIS_SLOW_PROP);
    EXPECT_EQ(named(parts, "prop disc").visibility, airframe::VIS_FAST_PROP);

    // Hinges in the body frame (0.55 m behind the design frame) with their drives.
    struct Hinge {
        const char* name;
        Vec3 pivot, axis;
        std::uint8_t channel, index;
        float gain, offset, side;
    };
    // The wing's hinge lines from the mean line of the wing (side 0 of its surface point), 1 %
    // of the chord behind the front of each bay, through the middle of the bay's span; the
    // left one mirrored.
    const airframe::Wing W{model_wing_station, 0.15f, 0.02f};
    const Vec3 aft{0, 0, 0.55f};
    auto M = [&](float span, float x) { return aircraft::c172::wing_surface_point(W, span, x, 0).first + aft; };
    const Vec3 flap = M(1.25f, 0.76f), aileron = M(3.075f, 0.77f);
    const Vec3 fa = airframe::normalized(M(1.9f, 0.76f) - M(0.6f, 0.76f)), aa = airframe::normalized(M(4.05f, 0.77f) - M(2.1f, 0.77f));
    const Hinge hinges[] = {
        {"left flap", {-flap.x, flap.y, flap.z}, {fa.x, -fa.y, -fa.z}, 6, 0, 1.047198f, 0, 0},
        {"right flap", flap, fa, 6, 0, 1.047198f, 0, 0},
        {"left aileron", {-aileron.x, aileron.y, aileron.z}, {aa.x, -aa.y, -aa.z}, 0, 0, 0.35f, 0, -1},
        {"right aileron", aileron, aa, 0, 0, 0.35f, 0, 1},
        {"stabilator", {0, 0.06f, 4.33f}, {1, 0, 0}, 1, 0, -0.3f, 0, 0},
        {"anti-servo tab", {0, 0.06f, 4.75f}, {1, 0, 0}, 1, 0, -0.25f, 0, 0},
        {"rudder", {0, 0.06f, 4.55f}, {0, 0.9997876f, 0.02061418f}, 2, 0, 0.45f, 0, 0},
        {"spinner", {0, -0.05f, -1.91f}, {0, 0, 1}, 15, 0, -1, 0, 0},
        {"prop disc", {0, -0.05f, -1.91f}, {0, 0, 1}, 15, 0, -1, 0, 0},
        {"left main wheel", {-1.3f, -1.01f, 0.15f}, {1, 0, 0}, 13, 1, -1, 0, 0},
        {"right main wheel", {1.3f, -1.01f, 0.15f}, {1, 0, 0}, 13, 2, -1, 0, 0},
        {"nose leg", {0, -1.035f, -1.43f}, {0, 1, 0}, 14, 0, 1, 0, 0},
        {"nose wheel", {0, -1.035f, -1.43f}, {1, 0, 0}, 13, 0, -1, 0, 0},
    };
    for (const Hinge& h : hinges) {
        const ModelPart& p = named(parts, h.name);
        expect_near3(p.pivot, h.pivot, 1e-5f, h.name);
        expect_near3(p.axis, h.axis, 1e-6f, h.name);
        const auto* d = std::get_if<airframe::Driven>(&p.motion);
        ASSERT_NE(d, nullptr) << h.name;
        EXPECT_EQ(d->swing.channel, h.channel) << h.name;
        EXPECT_EQ(d->swing.index, h.index) << h.name;
        EXPECT_FLOAT_EQ(d->swing.gain, h.gain) << h.name;
        EXPECT_FLOAT_EQ(d->swing.offset, h.offset) << h.name;
        EXPECT_EQ(d->swing.k, h.side) << h.name;
    }
    const auto& stab = std::get<airframe::Driven>(named(parts, "stabilator").motion);
    EXPECT_EQ(stab.swing2.channel, 17);
    EXPECT_FLOAT_EQ(stab.swing2.gain, -0.4f);
    EXPECT_FLOAT_EQ(stab.swing2.offset, 0.02f);
    const auto& tab = std::get<airframe::Driven>(named(parts, "anti-servo tab").motion);
    EXPECT_EQ(tab.swing2.channel, 17);
    EXPECT_FLOAT_EQ(tab.swing2.gain, 0.35f);
    for (auto [name, leg] : {std::pair{"left main leg", 1}, std::pair{"right main leg", 2}, std::pair{"nose leg", 0}}) {
        const auto& d = std::get<airframe::Driven>(named(parts, name).motion);
        EXPECT_EQ(d.slide.channel, 12) << name;
        EXPECT_EQ(d.slide.index, leg) << name;
        EXPECT_FLOAT_EQ(d.slide.gain, 1) << name;
        EXPECT_EQ(d.slide_axis, (Vec3{0, 1, 0})) << name;
    }
    for (const char* fixed : {"cowling", "left wing", "fin", "exhaust", "left wheel fairing", "nose fairing"})
        EXPECT_TRUE(std::holds_alternative<airframe::Fixed>(named(parts, fixed).motion)) << fixed;
}

TEST(DR400Model, EverythingMovesIntoTheBodyFrame) {
    // The fuselage builder's parts in the design frame, and the same parts in the model.
    std::vector<ModelPart> design;
    build_parts(design);
    const auto& body = raw_parts();
    for (std::size_t i = 0; i < design.size(); ++i) {
        ASSERT_EQ(body[i].mesh.vertices.size(), design[i].mesh.vertices.size());
        for (std::size_t v = 0; v < design[i].mesh.vertices.size(); v += 11) {
            const auto& d = design[i].mesh.vertices[v];
            const auto& b = body[i].mesh.vertices[v];
            ASSERT_EQ(b.pos.x, d.pos.x);
            ASSERT_EQ(b.pos.y, d.pos.y);
            ASSERT_EQ(b.pos.z, d.pos.z + 0.55f);
            ASSERT_NEAR(airframe::length(b.nrm - d.nrm), 0.0f, 1e-6f);
        }
    }
    // The model stands where the type record says: the spinner ahead of the contact at the
    // nose, the tail light at the tail, the wheels on the gear legs' contact height.
    float front = 1e9f, back = -1e9f, lowest = 1e9f, span = 0;
    for (const ModelPart& p : body)
        for (const auto& v : p.mesh.vertices) {
            front = std::min(front, v.pos.z);
            back = std::max(back, v.pos.z);
            lowest = std::min(lowest, v.pos.y);
            span = std::max(span, std::fabs(v.pos.x));
        }
    EXPECT_NEAR(front, -2.41f + 0.55f - 0.277f, 0.01f);
    EXPECT_NEAR(back, 4.38f + 0.55f, 0.01f) << "the stabilator's root trailing edge";
    EXPECT_NEAR(lowest, -1.2f, 0.01f) << "the tyres touch at the contact height of the gear legs";
    EXPECT_NEAR(span, 4.36f, 0.05f);
}

TEST(DR400Model, MirroredTwinsFaceOutLikeTheirTwins) {
    const auto& parts = raw_parts();
    static constexpr std::pair<const char*, const char*> twins[] = {
        {"left wing structure", "right wing structure"}, {"left flap", "right flap"}, {"left aileron", "right aileron"},
        {"left main leg", "right main leg"}, {"left main wheel", "right main wheel"},
        {"left wheel fairing", "right wheel fairing"}};
    expect_mirrored_twins(parts, twins, 31);
    // The wing skins face out of the wing on both sides.
    const PartMesh& rw = named(parts, "right wing").mesh;
    const PartMesh& lw = named(parts, "left wing").mesh;
    ASSERT_GT(lw.vertices.size(), rw.vertices.size()) << "the landing light, stall vane and pitot are on the left only";
    PartMesh twin = head(lw, rw.vertices.size(), rw.indices.size());
    // The five skin bands come first (66 span segments of 56 chordwise quads) and face out.
    EXPECT_GT(winding_agreement(head(rw, rw.vertices.size(), 66 * 56 * 6)), 0.99);
    EXPECT_NEAR(winding_agreement(twin), winding_agreement(rw), 1e-9);
    for (const auto& v : rw.vertices) ASSERT_GE(v.pos.x, -0.005f) << "the right wing stays right of the centre line";
    const float lamp = static_cast<float>(airframe::M_LAMP);
    int red = 0, green = 0, landing = 0;
    for (const auto& v : lw.vertices) {
        red += v.mat.x == lamp && v.mat.w == 0 && v.col.x > 0.9f && v.col.y < 0.2f;
        landing += v.mat.x == lamp && v.mat.w == 5;
    }
    for (const auto& v : rw.vertices) {
        green += v.mat.x == lamp && v.mat.w == 1 && v.col.y > 0.8f;
        EXPECT_FALSE(v.mat.x == lamp && v.mat.w == 5) << "no landing light on the right";
    }
    EXPECT_GT(red, 0);
    EXPECT_GT(green, 0);
    EXPECT_GT(landing, 0);
}

TEST(DR400Model, PosesMoveTheRightParts) {
    const auto& parts = raw_parts();
    airframe::PoseInputs in;
    in.gear = 1;
    in.steer_gain = 0.45;
    std::vector<Mat4> rest = airframe::part_poses(in, parts);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The stabilator stands at its trim offset, and the tab with it.
        // The cabin's throttle stands at its idle angle.
        bool moved = parts[i].name == "stabilator" || parts[i].name == "anti-servo tab" || parts[i].name == "throttle";
        EXPECT_EQ(is_identity(rest[i]), !moved) << parts[i].name;
    }
    const ChannelCase cases[] = {
        {"flaps", [](airframe::PoseInputs& p) { p.flaps = 1; }, {"left flap", "right flap"}},
        {"roll", [](airframe::PoseInputs& p) { p.roll_cmd = 0.5; }, {"left aileron", "right aileron", "stick"}},
        {"pitch", [](airframe::PoseInputs& p) { p.pitch_cmd = 0.5; }, {"stabilator", "anti-servo tab", "stick gimbal", "stick"}},
        {"yaw", [](airframe::PoseInputs& p) { p.yaw_cmd = 0.5; }, {"rudder", "nose leg", "nose wheel", "nose fairing", "pedal"}},
        {"propeller", [](airframe::PoseInputs& p) { p.engine_angle = 1; }, {"spinner", "blades", "prop disc"}},
        {"left oleo", [](airframe::PoseInputs& p) { p.gear_compression[1] = 0.05; },
         {"left main leg", "left main wheel", "left wheel fairing"}},
        {"nose wheel", [](airframe::PoseInputs& p) { p.wheel_angle[0] = 1; }, {"nose wheel"}},
        {"gear lever", [](airframe::PoseInputs& p) { p.gear = 0; }, {}},  // the gear is fixed
    };
    expect_channels_move_only(parts, in, cases);
    // Full flap: 60 degrees about the hinge line, trailing edge down, both sides alike.
    airframe::PoseInputs flaps = in;
    flaps.flaps = 1;
    auto m = airframe::part_poses(flaps, parts);
    const Vec3 pivot{1.25f, -0.7061579f, 0.8489644f}, te = pivot + Vec3{0, 0, 0.4f};
    Vec3 r = airframe::mat_apply(m[index_of(parts, "right flap")], te);
    Vec3 l = airframe::mat_apply(m[index_of(parts, "left flap")], Vec3{-te.x, te.y, te.z});
    expect_near3(r, pivot + Vec3{0, -0.4f * std::sin(1.047198f), 0.4f * std::cos(1.047198f)}, 1e-5f, "right flap");
    expect_near3(l, {-r.x, r.y, r.z}, 1e-6f, "left flap");
    // Roll: the ailerons turn opposite ways, each the mirror of the other at the opposite roll.
    airframe::PoseInputs roll = in, back = in;
    roll.roll_cmd = 1;
    back.roll_cmd = -1;
    m = airframe::part_poses(roll, parts);
    auto mb = airframe::part_poses(back, parts);
    const Vec3 ate{3.3f, -0.35f, 1.0f};
    Vec3 lu = airframe::mat_apply(m[index_of(parts, "left aileron")], Vec3{-ate.x, ate.y, ate.z});
    Vec3 rd = airframe::mat_apply(mb[index_of(parts, "right aileron")], ate);
    expect_near3(lu, {-rd.x, rd.y, rd.z}, 1e-5f, "left aileron mirrors the right");
    float dr = airframe::mat_apply(m[index_of(parts, "right aileron")], ate).y - ate.y;
    EXPECT_GT(std::fabs(dr), 0.02f);
    EXPECT_LT((lu.y - ate.y) * dr, 0.0f);
    // Pitch up: the stabilator's trailing edge rises and the tab turns further the same way.
    airframe::PoseInputs pitch = in;
    pitch.pitch_cmd = 1;
    m = airframe::part_poses(pitch, parts);
    const Vec3 stab_te{0.5f, 0.06f, 4.9f}, tab_te{0.5f, 0.06f, 4.93f};
    float stab_dy = airframe::mat_apply(m[index_of(parts, "stabilator")], stab_te).y - 0.06f;
    EXPECT_GT(stab_dy, 0.05f);
    Vec3 tab_at = airframe::mat_apply(m[index_of(parts, "anti-servo tab")], tab_te);
    Vec3 stab_at = airframe::mat_apply(m[index_of(parts, "stabilator")], tab_te);
    EXPECT_GT(tab_at.y, stab_at.y) << "anti-servo: the tab moves with the stabilator and further";
}

TEST(DR400Model, BuildIsBakedFinishedAndRepeatable) {
    const aircraft::Spec* spec = aircraft::find_spec("dr400");
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(spec->build, &build);
    airframe::AircraftModel a = spec->build();
    airframe::AircraftModel b = build();
    ASSERT_EQ(a.parts.size(), b.parts.size());
    // The three skins and the cabin's lining are split off their fittings into a second part of
    // the same name; the airframe's 29 parts come before the cabin's 20.
    constexpr std::size_t built = 29 + cabin::part_count;
    ASSERT_EQ(a.parts.size(), built + 4u);
    const char* skins[] = {"cowling", "cabin skin", "tail cone"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a.parts[i].name, skins[i]);
        EXPECT_EQ(a.parts[built + i].name, skins[i]);
        for (const auto& v : a.parts[i].mesh.vertices) ASSERT_TRUE(v.mat.y == 1 || v.mat.y == 4) << skins[i];
    }
    EXPECT_EQ(a.parts[29].name, "cabin");
    EXPECT_EQ(a.parts[built + 3].name, "cabin");
    for (const auto& v : a.parts[29].mesh.vertices) ASSERT_EQ(v.mat.y, airframe::P_LINING);
    EXPECT_GT(same_builds_shaded_share(a, b), 0.05) << "the bake darkens the wing root, the spats and the underside";
    const auto zones = airframe::zone_meshes_of(a.parts);
    for (std::size_t z = 0; z < airframe::zone_count; ++z) EXPECT_FALSE(zones[z].indices.empty()) << "zone " << z;
    // The prop disc is drawn on its own and never baked.
    const ModelPart& disc = named(a.parts, "prop disc");
    for (const auto& v : disc.mesh.vertices) ASSERT_EQ(v.col.w, 1.0f);
}

}  // namespace aircraft_dr400_test
