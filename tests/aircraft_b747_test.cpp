// The airliner built in code: its planform, body and underside functions, skin openings,
// the parts of its model with their hinges and drives, mirrored sides, poses and the build.
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "aircraft/b747/mod.h"
#include "airframe/mesh_ops.h"
#include "airframe/poses.h"
#include "airframe/primitives.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_b747_test {

using namespace vz;
using namespace vz::aircraft::b747;
using airframe::Mat4;
using airframe::ModelPart;
using namespace vz::test;

namespace {

// Hands out a reference, so tests that keep a part or mesh from this list rely on the list
// outliving them; the tests read it and never change it. These are the parts as build_parts()
// makes them, and the last test checks that build() keeps them in this order.
const std::vector<ModelPart>& raw_parts() { return raw_parts_of("747"); }

// The station keeps its vectors as float arrays, while expect_near3 compares Vec3 values.
Vec3 le_of(const aircraft::WingStation& w) { return {w.leading_edge[0], w.leading_edge[1], w.leading_edge[2]}; }

// The angle a pose turns a part by: the rotation part's trace.
float pose_angle(const Mat4& m) { return std::acos(std::clamp((m[0] + m[5] + m[10] - 1.0f) / 2.0f, -1.0f, 1.0f)); }

// Leaves the other inputs at their defaults, so a pose taken from it shows the effect of the gear
// alone. 1 is down and 0 is stowed; values between are in transit.
airframe::PoseInputs at_gear(double g) {
    airframe::PoseInputs in;
    in.gear = g;
    return in;
}

}  // namespace

// Checks stations inboard of the root, on both wing panels and past the tip, since other functions
// here ask for stations without clamping them first. The body profile gets the same treatment
// beyond both of its ends.
TEST(B747Geometry, WingStationWorkedValues) {
    struct Case {
        float s;
        Vec3 le;
        float chord, twist_deg, thickness;
    };
    // The outer rows can be checked by hand. From 13.4 to 31.6 the twist falls 2 degrees over 18.2
    // m, so at 21 it is 0.5 - 2 * 7.6 / 18.2 = -0.335, and the thickness is 0.694 - 0.097 * 7.6 /
    // 18.2 = 0.6535. The chord loses 0.261 per metre from 21 outward and keeps that slope past the
    // tip: 3.7064 - 1.4 * 0.261 = 3.341.
    const Case cases[] = {
        {0, {0, -1.3106f, -13.54f}, 16.87f, 2, 1},
        {-1, {0, -1.3106f, -13.54f}, 16.87f, 2, 1},  // the root section
        {13.4f, {13.4f, -0.2259f, -1.3996f}, 8.9506f, 0.5f, 0.694f},
        {21, {21, 0.3741f, 5.486f}, 6.473f, -0.335f, 0.6535f},
        {31.6f, {31.6f, 1.2243f, 14.4006f}, 3.7064f, -1.5f, 0.597f},
        {33, {33, 1.3453f, 15.578f}, 3.341f, -1.5f, 0.597f},  // edges go on, twist and thickness stay
    };
    for (const Case& c : cases) {
        aircraft::WingStation w = aircraft::b747::wing_station(c.s);
        std::string what = "s = " + std::to_string(c.s);
        expect_near3(le_of(w), c.le, 2e-3f, what);
        EXPECT_NEAR(w.chord, c.chord, 1e-3f) << what;
        // Recovers the twist from the chord direction: z runs aft, so a trailing edge lower than
        // the leading edge gives a positive angle. 57.29578 turns radians into degrees.
        EXPECT_NEAR(std::atan2(-w.chord_dir[1], w.chord_dir[2]) * 57.29578f, c.twist_deg, 1e-3f) << what;
        EXPECT_NEAR(w.thickness_scale, c.thickness, 1e-3f) << what;
        float len = std::sqrt(w.up[0] * w.up[0] + w.up[1] * w.up[1] + w.up[2] * w.up[2]);
        EXPECT_NEAR(len, 1.0f, 1e-5f) << what;
        // 0.008649 is 0.093 squared, so the expected value is the x part of the unit vector along
        // (-0.093, 1, 0), about -0.0926. It must come out the same in all the cases although their
        // twist differs.
        EXPECT_NEAR(w.up[0], -0.093f / std::sqrt(1.0f + 0.008649f), 1e-5f) << "the inboard tilt stays, " << what;
    }
    // Both stations lie beyond the skin, which runs from z = -31.6 to 38.3. The profile must still
    // have some height there, 0.12 m ahead and 0.03 m behind, rather than run on until top and
    // bottom cross.
    aircraft::BodyProfile ahead = aircraft::b747::body_profile(-40), behind = aircraft::b747::body_profile(45);
    EXPECT_NEAR(ahead.top, 0.36f, 1e-5f);
    EXPECT_NEAR(ahead.middle, 0.3f, 1e-5f);
    EXPECT_NEAR(ahead.bottom, 0.24f, 1e-5f);
    EXPECT_NEAR(behind.top, 3.82f, 1e-5f);
    EXPECT_NEAR(behind.bottom, 3.79f, 1e-5f);
}

// The third argument of surface_point picks the side, and the result is a point with its normal.
// Other tests use the same function to place fittings on the skin, so side symmetry and unit
// normals are checked before anything else.
TEST(B747Geometry, SkinPointsNormalsAndWindscreen) {
    for (float z : {-28.0f, -10.0f, 20.0f})
        for (float y : {-1.0f, 0.5f, 1.5f}) {
            auto [p, n] = surface_point(z, y, 1);
            auto [q, m] = surface_point(z, y, -1);
            EXPECT_FLOAT_EQ(q.x, -p.x);
            EXPECT_FLOAT_EQ(m.x, -n.x);
            EXPECT_FLOAT_EQ(q.y, p.y);
            EXPECT_FLOAT_EQ(m.z, n.z);
            // The height asked for is met to a millimetre, not exactly, so callers must not
            // compare it for equality.
            EXPECT_NEAR(p.y, y, 1e-3f);
            EXPECT_GT(n.x, 0.3f) << "the normal points out on the right";
            EXPECT_NEAR(airframe::length(n), 1.0f, 1e-5f);
        }
    // Above the top: the crown; below the keel: the keel.
    EXPECT_NEAR(surface_point(0, 9, 1).first.y, section(31.6f).top, 1e-4f);
    // section() takes the distance from the nose, not z: z = 0 is station 31.6, which is why 31.6
    // is added or subtracted throughout this test file.
    EXPECT_NEAR(surface_point(0, -9, 1).first.y, section(31.6f).bottom, 1e-4f);

    // The hub sits 0.86 of the way across from x = 0.13 to x = 1.08: 0.13 + 0.86 * 0.95 = 0.947.
    // The last argument lifts the point off the skin, and 0 leaves it on the surface.
    Vec3 hub = windscreen_point(0.13f, 3.18f, 1.08f, 2.94f, 0.86f, 0);
    expect_near3(hub, {0.947f, 2.8886f, -27.1596f}, 1e-3f, "wiper hub");
    // It lies on the skin: the outline at its station and height passes through it.
    auto [p, n] = surface_point(hub.z, hub.y, 1);
    // Only x is left to compare, because the station and height were the inputs of the lookup.
    EXPECT_NEAR(p.x, hub.x, 2e-3f);
    Vec3 lifted = windscreen_point(0.13f, 3.18f, 1.08f, 2.94f, 0.86f, 0.1f);
    // Checks that the lift is a true distance in metres; the direction of the lift is not tested
    // here.
    EXPECT_NEAR(airframe::length(lifted - hub), 0.1f, 1e-4f);
}

// underside_height takes z first and x second, the reverse of the order in a Vec3. Swapping them
// still compiles, so calls need care.
TEST(B747Geometry, UndersideHeight) {
    // On the centre line ahead of the wing: the keel.
    EXPECT_NEAR(underside_height(-20.0f, 0.0f), section(11.6f).bottom, 1e-4f);
    // Beside the fuselage ahead of the wing and beyond the tip: the keel, not the side.
    EXPECT_NEAR(underside_height(-20.0f, 5.0f), section(11.6f).bottom, 1e-5f);
    // x = 32 is past the wing's tip station of 31.6, so no wing is overhead and the answer falls
    // back to the keel at that station.
    EXPECT_NEAR(underside_height(16.0f, 32.0f), section(47.6f).bottom, 1e-5f);
    // Exactly at 0.999 of the half-width counts as outside: the wing's lower skin there.
    float w = section(31.6f).half_width;
    // Uses the same product as the limit itself, so the test sits on the boundary: a change from
    // "less than" to "less than or equal" in the function would return the belly here and fail the
    // checks below.
    float outside = underside_height(0.0f, 0.999f * w);
    // The distance from the centre line serves directly as the span station, so this is the wing
    // section right above the tested point.
    aircraft::WingStation st = aircraft::b747::wing_station(0.999f * w);
    EXPECT_LT(outside, st.leading_edge[1]) << "under the wing's leading edge height";
    EXPECT_GT(outside, section(31.6f).bottom + 0.5f) << "well above the keel";
    // The belly is lower than the wing's lower skin at the wing root.
    EXPECT_LE(underside_height(0.0f, 1.0f), underside_height(0.0f, 0.999f * w));
}

// A mask answers true where the skin is cut away. The cases come in near pairs on either side of
// an edge, such as y = -1.2 and y = -1.19 at the nose well, so that a limit shifted by a
// centimetre or a changed comparison shows up.
TEST(B747Geometry, WindowsAndWellsOpenTheSkin) {
    struct Case {
        Vec3 p;
        float pattern;
        bool open;
    };
    const Case cases[] = {
        {{0.5f, 3.2f, 4.8f - 31.6f}, 0, true},      // windscreen, any pattern
        {{0.5f, 3.2f, 5.28f - 31.6f}, 1, false},    // behind the windscreen's cut, before the side window
        {{1.5f, 3.1f, 5.6f - 31.6f}, 1, true},      // first side window
        {{0.0f, -1.2f, -25.0f}, 1, true},           // nose well, at its height limit
        {{0.0f, -1.19f, -25.0f}, 1, false},         // just above it
        {{0.0f, -2.0f, -25.0f}, 7, false},          // lining is never a well
        {{-2.0f, -3.0f, 1.0f}, 1, true},            // body gear well, left
        {{4.3f, -2.5f, 0.3f}, 2, true},             // slanted wing gear well
        {{0.0f, -3.0f, 10.0f}, 1, false},           // belly between wells
    };
    for (const Case& c : cases)
        EXPECT_EQ(skin_mask(c.p, c.pattern), c.open) << c.p.x << " " << c.p.y << " " << c.p.z;
    // window() is negative inside an opening, as the deck_mask check below relies on. These three
    // points, one ahead of the windows, one below and one behind, get a flat 1.0 instead of a
    // measured distance, so they are compared exactly.
    EXPECT_EQ(window({0.5f, 3.2f, 3.8f - 31.6f}), 1.0f);
    EXPECT_EQ(window({0.5f, 1.99f, 4.8f - 31.6f}), 1.0f);
    EXPECT_EQ(window({0.5f, 3.2f, 6.71f - 31.6f}), 1.0f);
    // The deck lining opens 0.1 m further out and 0.03 wider; other deck patterns use the window.
    Vec3 inside{1.3f, 3.0f, 5.6f - 31.6f};
    EXPECT_TRUE(deck_mask(inside, 7));
    // Compares with the sign of window() rather than a fixed answer, so this holds even if the
    // outlines are moved.
    EXPECT_EQ(deck_mask(inside, 5), window(inside) < 0);
    // With x = 0 and y = 0.3 the point is on the axis itself and has no outward direction to be
    // moved along.
    EXPECT_FALSE(deck_mask({0, 0.3f, -25.0f}, 7)) << "on the axis line the point is tested unmoved";
}

// The arguments after the wing are the span station, the fraction of the chord from the leading
// edge and the side, 1 for upper and -1 for lower. Fractions 0 and 1 must give the same point on
// both sides, or the wing would have a gap along its edges.
TEST(B747Geometry, WingSurfacePointAndStations) {
    airframe::Wing w = main_wing();
    for (float s : {2.0f, 15.0f, 30.0f}) {
        auto [u0, nu] = wing_surface_point(w, s, 0, 1);
        auto [l0, nl] = wing_surface_point(w, s, 0, -1);
        expect_near3(u0, l0, 1e-5f, "leading edge");
        auto [u1, a] = wing_surface_point(w, s, 1, 1);
        auto [l1, b] = wing_surface_point(w, s, 1, -1);
        expect_near3(u1, l1, 1e-4f, "closed trailing edge");
        auto [um, n] = wing_surface_point(w, s, 0.3f, 1);
        auto [lm, m] = wing_surface_point(w, s, 0.3f, -1);
        EXPECT_GT(n.y, 0.9f);
        EXPECT_LT(m.y, -0.9f);
        EXPECT_GT(um.y, lm.y);
    }
    // The stabiliser mirrors about the centre line; its tip rounds off.
    for (float s : {2.0f, 9.0f, 11.0f}) {
        // A negative station means the left half. Mirroring negates the x of both the position and
        // the up vector and leaves chord and z alone; an up vector that kept its sign would tilt
        // the left half the wrong way.
        airframe::WingStation r = stabiliser_station(s), l = stabiliser_station(-s);
        EXPECT_FLOAT_EQ(l.leading_edge.x, -r.leading_edge.x);
        EXPECT_FLOAT_EQ(l.up.x, -r.up.x);
        EXPECT_FLOAT_EQ(l.leading_edge.z, r.leading_edge.z);
        EXPECT_FLOAT_EQ(l.chord, r.chord);
    }
    // The plain taper is 9.86 - 0.65 * s, which gives 2.655 here. The rounded tip cuts that to 0.7
    // of its value, 1.858.
    EXPECT_NEAR(stabiliser_station(11.085f).chord, 1.8583f, 2e-3f);
    EXPECT_NEAR(stabiliser_station(11.085f).thickness_scale, 0.1789f, 1e-3f);
    // Still exactly on the taper, 7.65 - 0.65 * 7.485 = 2.785, so the rounding has not started 0.2
    // m further in.
    EXPECT_NEAR(stabiliser_station(10.885f).chord, 7.65f - 0.65f * 7.485f, 1e-4f);
    expect_near3(stabiliser_station(0).leading_edge, {0, 2.2325f, 25.572f}, 1e-3f, "stabiliser root");
    EXPECT_NEAR(stabiliser_station(0).chord, 9.86f, 1e-3f);
    EXPECT_NEAR(winglet_station(1.83f).chord, 0.875f, 1e-4f);
    EXPECT_NEAR(winglet_station(1.83f).thickness_scale, 0.2236f, 1e-3f);
    // A station below the winglet's root keeps the root's leading edge along z instead of running
    // on ahead of it.
    EXPECT_FLOAT_EQ(winglet_station(-0.2f).leading_edge.z, winglet_station(0).leading_edge.z);
}

// Treats the skin as a set of directed edges. In a closed, consistently wound surface each edge a
// to b of one triangle is matched by b to a in its neighbour, so a missing reverse means a hole
// and a repeated direction means a flipped or doubled triangle.
TEST(B747Fuselage, StationsAndClosedSkin) {
    EXPECT_EQ(skin_stations(0, 2.2f).size(), 29u);
    EXPECT_EQ(skin_stations(2.2f, 8.4f).size(), 41u);
    EXPECT_EQ(skin_stations(8.4f, 53).size(), 113u);
    EXPECT_EQ(skin_stations(53, 69.9f).size(), 81u);
    std::vector<float> nose = skin_stations(0, 2.2f), deck = skin_stations(2.2f, 8.4f);
    // The stations are not evenly spaced: 28 equal steps over 2.2 m would put the fourth one at
    // 0.236, but it is at 0.15, as the steps are finer toward the tip.
    EXPECT_NEAR(nose[3], 0.15f, 1e-5f);
    EXPECT_NEAR(nose[nose.size() - 2], 2.05f, 1e-4f);
    EXPECT_NEAR(deck[deck.size() - 2], 8.05f, 1e-4f);
    // A piece only 0.05 mm long must come back empty rather than as a ring of slivers with no
    // usable normals.
    EXPECT_TRUE(fuselage_skin(5, 5.00005f).indices.empty());

    // The four pieces make one closed, consistently wound skin: every edge is shared by two
    // triangles running it in opposite directions, except round the nose tip and tail end.
    // The keel points of the two halves lie a fraction of a millimetre apart (the keel's sine
    // is not exactly zero in single precision): they are matched on the centre line.
    std::map<std::tuple<long, long, long, long, long, long>, int> edges;
    // Rounds positions to a hundredth of a millimetre so that points computed twice compare equal.
    // An x under 0.2 mm counts as 0: 0.00015 becomes 0, while 0.0003 becomes 30.
    auto key = [](Vec3 p) { return std::tuple<long, long, long>{std::fabs(p.x) < 2e-4f ? 0L : std::lround(p.x * 1e5), std::lround(p.y * 1e5), std::lround(p.z * 1e5)}; };
    // All four pieces feed the same map. The rim edges of one piece find their reverse only in the
    // next piece, so a mismatch at 2.2, 8.4 or 53 shows as an open edge.
    for (Vec2 r : {Vec2{0, 2.2f}, Vec2{2.2f, 8.4f}, Vec2{8.4f, 53}, Vec2{53, 69.9f}}) {
        PartMesh m = fuselage_skin(r.x, r.y);
        ASSERT_EQ(m.vertices.size() % 2, 0u);
        EXPECT_GT(winding_agreement(m), 0.99) << "faces turn towards their normals";
        for (std::size_t t = 0; t < m.indices.size(); t += 3)
            for (int e = 0; e < 3; ++e) {
                auto [ax, ay, az] = key(m.vertices[m.indices[t + e]].pos);
                auto [bx, by, bz] = key(m.vertices[m.indices[t + (e + 1) % 3]].pos);
                // Such an edge would be its own reverse and would also be counted more than once,
                // which would fail the doubled check for a harmless collapsed triangle.
                if (std::tie(ax, ay, az) == std::tie(bx, by, bz)) continue;  // collapsed at the keel
                edges[{ax, ay, az, bx, by, bz}] += 1;
            }
        // Outward on both halves: away from the body axis.
        for (const auto& v : m.vertices)
            if (std::fabs(v.pos.x) > 0.5f) {
                // Points within half a metre of the centre line are left out, because on the crown
                // and keel the normal's x goes to zero and its sign says nothing.
                ASSERT_GT(v.nrm.x * v.pos.x, 0.0f);
            }
    }
    int open = 0, doubled = 0;
    for (const auto& [e, n] : edges) {
        auto [ax, ay, az, bx, by, bz] = e;
        if (n > 1) ++doubled;
        if (edges.contains({bx, by, bz, ax, ay, az})) continue;
        // The nose and tail rims have no neighbour in these four pieces. An edge is excused only
        // if it lies wholly in one of the two end planes, so a hole next to a rim is still
        // counted.
        bool end = (az == bz) && (az == std::lround(-31.6 * 1e5) || az == std::lround(38.3 * 1e5));
        if (!end) ++open;
    }
    EXPECT_EQ(doubled, 0) << "no edge runs twice the same way";
    EXPECT_EQ(open, 0) << "no seam or hole between the pieces and halves";

    // The radome closes the tip: its first ring, some 0.12 m across, is capped, every edge of
    // the ring shared with the cap and the cap facing forward.
    const PartMesh& radome = named(raw_parts_of("747"), "radome").mesh;
    std::map<std::tuple<long, long, long, long, long, long>, int> tip;
    float span = 0;
    for (std::size_t t = 0; t < radome.indices.size(); t += 3) {
        // The radome part holds more than skin; the pattern of a triangle's first vertex picks out
        // the fuselage surface.
        if (radome.vertices[radome.indices[t]].mat.y != float(airframe::P_FUSE)) continue;
        for (int e = 0; e < 3; ++e) {
            const Vec3 a = radome.vertices[radome.indices[t + e]].pos, b = radome.vertices[radome.indices[t + (e + 1) % 3]].pos;
            // Keeps edges lying in the nose plane, which takes in both the skin's first ring and
            // the cap that fills it. Together they must pair up just as the whole skin does above.
            if (std::fabs(a.z + 31.6f) > 1e-4f || std::fabs(b.z + 31.6f) > 1e-4f) continue;
            span = std::max(span, 2 * std::fabs(a.x));
            auto [ax, ay, az] = key(a);
            auto [bx, by, bz] = key(b);
            if (std::tie(ax, ay, az) != std::tie(bx, by, bz)) tip[{ax, ay, az, bx, by, bz}] += 1;
        }
    }
    ASSERT_FALSE(tip.empty());
    EXPECT_GT(span, 0.05f) << "the tip's first ring is a ring, not a point";
    int unshared = 0;
    for (const auto& [e, n] : tip) {
        auto [ax, ay, az, bx, by, bz] = e;
        // Adds one for an edge whose reverse is absent. A ring left without its cap would have all
        // its edges counted here.
        unshared += !tip.contains({bx, by, bz, ax, ay, az});
    }
    EXPECT_EQ(unshared, 0) << "the nose tip is open";
    int forward = 0, caps = 0;
    for (const auto& v : radome.vertices)
        if (v.mat.y == float(airframe::P_FUSE) && std::fabs(v.pos.z + 31.6f) < 1e-4f && v.nrm.z < -0.999f) ++forward;
    for (const auto& v : radome.vertices) caps += v.nrm == Vec3{0, 0, -1};
    EXPECT_GT(forward, 90);
    // The first count looks for nearly forward normals at the tip, the second for exactly forward
    // ones anywhere in the radome. Being equal, they leave no room for stray forward-facing points
    // elsewhere or for blended normals on the cap.
    EXPECT_EQ(forward, caps);
}

// Other tests and the pose code address parts by index or parent index, so the order is part of
// the contract. Adding a part shifts the later indices and the total, and the numbers here must be
// changed with it.
TEST(B747Model, PartListOrderAndData) {
    const auto& parts = raw_parts();
    const char* first[] = {"radome", "flight deck section", "fuselage", "tail cone", "windows", "left inboard flap"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(parts[i].name, first[i]);
    // Five body parts come first, at 0 to 4, so the 48 wing parts fill 5 to 52. The twelve nacelle
    // parts then run from 53 to 64 and the nine tail parts from 65 to 73.
    EXPECT_EQ(parts[52].name, "right wing structure") << "the wings push 48 parts";
    EXPECT_EQ(parts[53].name, "left inboard nacelle");
    EXPECT_EQ(parts[65].name, "tail structure");
    EXPECT_EQ(parts[74].name, "nose leg");
    EXPECT_EQ(parts.back().name, "right body gear door");
    EXPECT_EQ(parts.size(), 5u + 48 + 12 + 9 + 4 + 4 + 20 + 4);
    EXPECT_EQ(parts[24].name, "right spoiler 6");
    EXPECT_EQ(parts[25].name, "left krueger 1");
    EXPECT_EQ(parts[50].name, "right wing");

    std::map<std::uint8_t, int> roles;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ModelPart& p = parts[i];
        // A parent must come before its child, so that one pass through the list can build a
        // child's pose on its parent's finished one.
        if (p.parent) {
            EXPECT_LT(*p.parent, i) << p.name;
        }
        EXPECT_EQ(p.apart, p.name == "windows") << p.name;
        EXPECT_EQ(p.occludes, p.name != "windows") << p.name;
        EXPECT_FALSE(p.mesh.indices.empty()) << p.name;
        for (std::uint32_t ix : p.mesh.indices) ASSERT_LT(ix, p.mesh.vertices.size()) << p.name;
        // One test covers six numbers: a NaN or an infinity in any of them leaves the sum
        // non-finite, even when infinities of opposite sign meet, since that gives NaN.
        for (const auto& v : p.mesh.vertices) ASSERT_TRUE(std::isfinite(v.pos.x + v.pos.y + v.pos.z + v.nrm.x + v.nrm.y + v.nrm.z)) << p.name;
        roles[p.damage_role] += 1;
        // Every left part mirrors its right twin's hinge.
        if (p.name.starts_with("left ")) {
            // Drops the five characters of "left " to find the twin's name.
            const ModelPart& r = named(parts, "right " + p.name.substr(5));
            expect_near3(p.pivot, airframe::mirror_point(r.pivot), 1e-6f, p.name);
            // Fans are exempt from the axis comparison but not from those of the pivot and zone.
            if (p.name.find("fan") == std::string::npos) expect_near3(p.axis, airframe::mirror_axis(r.axis), 1e-6f, p.name);
            // The side zones swap, 3 on the right for 2 on the left; parts in other zones share
            // the same zone on both sides.
            EXPECT_EQ(p.zone, r.zone == 3 ? 2 : r.zone) << p.name;
        }
    }
    EXPECT_EQ(roles[airframe::ROLE_FLAP], 4);
    EXPECT_EQ(roles[airframe::ROLE_AILERON], 4);
    EXPECT_EQ(roles[airframe::ROLE_STABILISER], 4) << "the elevators";
    EXPECT_EQ(roles[airframe::ROLE_RUDDER], 2);
    EXPECT_EQ(roles[airframe::ROLE_FIN], 2) << "stabiliser and fin";
    // Four parts of the nose gear and five for each of the four main units; the eight doors do not
    // carry this role.
    EXPECT_EQ(roles[airframe::ROLE_GEAR], 24);
    EXPECT_EQ(roles[airframe::ROLE_WING_STRUCTURE], 2);
    EXPECT_EQ(named(parts, "right outboard aileron").role_index, 1);
    EXPECT_EQ(named(parts, "left body gear truck").role_index, 3);

    // The nose gear chain and the main units' parents.
    std::size_t leg = index_of(parts, "nose leg");
    // The parents form a chain, leg to steering to oleo to wheels, so folding the leg carries all
    // of them along. The offsets from the leg's index also fix that these parts are pushed one
    // after another.
    EXPECT_EQ(named(parts, "nose steering").parent, leg);
    EXPECT_EQ(named(parts, "nose oleo").parent, leg + 1);
    EXPECT_EQ(named(parts, "nose wheels").parent, leg + 2);
    EXPECT_EQ(named(parts, "left wing gear rear wheels").parent, index_of(parts, "left wing gear truck"));
    EXPECT_EQ(named(parts, "right body gear oleo").parent, index_of(parts, "right body gear leg"));
}

TEST(B747Model, HingesOfTheMovingParts) {
    const auto& parts = raw_parts();
    struct Hinge {
        const char* name;
        Vec3 pivot, axis;
    };
    // A mirrored pivot has its x negated, but a mirrored axis keeps x and has y and z negated.
    // Turning by the same angle then gives the mirror motion: (0.30485, 0.13797, -0.94236) on the
    // right wing gear leg becomes (0.30485, -0.13797, 0.94236) on the left. The wheel pivots sit
    // 0.735 m either side of the truck: 0.22 - 0.735 = -0.515 and 3.29 + 0.735 = 4.025.
    const Hinge hinges[] = {
        {"right inboard elevator", {1.1f, 2.3676f, 33.0495f}, {0.88407f, 0.10856f, 0.45457f}},
        {"right outboard elevator", {6.55f, 3.0368f, 35.852f}, {0.89942f, 0.11045f, 0.42291f}},
        {"lower rudder", {0, 5.1f, 32.1184f}, {0, 0.84346f, 0.53718f}},
        {"upper rudder", {0, 9.25f, 34.7614f}, {0, 0.84346f, 0.53718f}},
        {"right nose door", {0.78f, -1.85458f, -27.35f}, {0, -0.18716f, 0.98233f}},
        {"left nose door", {-0.78f, -1.85458f, -27.35f}, {0, 0.18716f, -0.98233f}},
        {"right aft nose door", {0.78f, -2.45472f, -24.2f}, {0, -0.10841f, 0.99411f}},
        {"right wing gear door", {1.16f, -3.07525f, -0.94f}, {0, 0.00157f, 1.0f}},
        {"right body gear door", {1.06f, -3.08544f, 0.16f}, {0, 0.0081f, 0.99997f}},
        {"right wing gear leg", {5.62f, -1.5f, 0.72f}, {0.30485f, 0.13797f, -0.94236f}},
        {"left wing gear leg", {-5.62f, -1.5f, 0.72f}, {0.30485f, -0.13797f, 0.94236f}},
        {"right body gear leg", {1.92f, -1.4f, 5.45f}, {1, 0, 0}},
        {"right wing gear front wheels", {5.5f, -4.65f, -0.515f}, {1, 0, 0}},
        {"right body gear rear wheels", {1.92f, -4.65f, 4.025f}, {1, 0, 0}},
        {"right inboard fan", {11.68f, -2.5f, -8.36f}, {0, 0, 1}},
        {"left outboard fan", {-21.0f, -1.58f, 0.81f}, {0, 0, -1}},
    };
    for (const Hinge& h : hinges) {
        const ModelPart& p = named(parts, h.name);
        expect_near3(p.pivot, h.pivot, 2e-4f, std::string(h.name) + " pivot");
        expect_near3(p.axis, h.axis, 2e-4f, std::string(h.name) + " axis");
    }
    // std::get throws if the part's motion is of another kind, so a part that lost its drive fails
    // the test here.
    auto drive = [&](const char* name) { return std::get<airframe::Driven>(named(parts, name).motion); };
    airframe::Driven body = drive("right body gear leg");
    // Gain and offset cancel at gear 1, leaving the leg as built, and at gear 0 the offset alone
    // remains. That 0.98422 is the angle between the leg's built and stowed directions, (0, -3.25,
    // -2.16) and (0, 0, -3.9) from its trunnion.
    EXPECT_NEAR(body.swing.gain, -0.98422f, 1e-4f);
    EXPECT_NEAR(body.swing.offset, 0.98422f, 1e-4f);
    EXPECT_NEAR(drive("right wing gear leg").swing.offset, 1.53734f, 1e-4f);
    EXPECT_NEAR(drive("left body gear truck").swing2.gain, 1.2142f, 1e-5f);
    EXPECT_NEAR(drive("left body gear truck").swing2.offset, -1.2142f, 1e-5f);
    // The slide runs up the leg from truck to trunnion: (0.12, 3.15, 0.5) divided by its length of
    // 3.1917. On the left only x changes sign, because this is a direction to move along, not an
    // axis to turn about.
    expect_near3(drive("right wing gear oleo").slide_axis, {0.0376f, 0.98694f, 0.15666f}, 1e-4f, "oleo slide");
    expect_near3(drive("left wing gear oleo").slide_axis, {-0.0376f, 0.98694f, 0.15666f}, 1e-4f, "oleo slide");
    // The index selects the gear unit whose compression drives the part: 1 is the left wing unit
    // and 4 the right body unit, matching the order of gear_compression in the pose test.
    EXPECT_EQ(drive("left wing gear oleo").slide.index, 1);
    EXPECT_EQ(drive("right body gear front wheels").swing.index, 4);
    EXPECT_EQ(drive("left outboard aileron").swing.k, -1.0f);
    EXPECT_EQ(drive("right spoiler 3").swing.k, 1.0f);
    EXPECT_EQ(drive("right krueger 7").swing.channel, 8);
    EXPECT_EQ(drive("left inboard reverser").slide.channel, 18);
}

// Repeats the retraction from the leg's geometry instead of calling part_poses, so it tests the
// shape of the door apart from the drive's gain and offset.
TEST(B747Model, StowedLegDoorsLieFlushUnderTheAirframe) {
    // A main leg's door is built folded down with the leg; turned up with it, its skin lies
    // 6 mm under the airframe's underside, closing the well.
    struct Leg {
        const char* name;
        Vec3 trunnion, truck, stowed;
    };
    // The truck and stowed points restate the gear's layout. If the gear is moved, these have to
    // follow, or the computed angle no longer matches the door.
    const Leg legs[] = {{"right wing gear leg", {5.62f, -1.5f, 0.72f}, {5.5f, -4.65f, 0.22f}, {2.58f, -1.34f, -0.24f}},
                        {"right body gear leg", {1.92f, -1.4f, 5.45f}, {1.92f, -4.65f, 3.29f}, {1.92f, -1.4f, 1.55f}}};
    for (const Leg& l : legs) {
        const ModelPart& p = named(raw_parts(), l.name);
        Vec3 u = airframe::normalized(l.truck - l.trunnion), v = airframe::normalized(l.stowed - l.trunnion);
        // The angle between the lowered and the stowed leg, about 1.537 rad for the wing gear and
        // 0.984 for the body gear. It is unsigned, so the hinge axis must point the way that makes
        // a positive turn stow the leg.
        float alpha = std::acos(airframe::dot(u, v));
        airframe::Quat up = airframe::quat_axis_angle(p.axis, alpha);
        std::size_t skin = 0;
        for (const auto& x : p.mesh.vertices) {
            if (x.mat.x != 1.0f) continue;  // the door's livery skin
            Vec3 q = l.trunnion + airframe::rotate(up, x.pos - l.trunnion);
            EXPECT_NEAR(q.y, underside_height(q.z, q.x) - 0.006f, 2e-3f) << l.name;
            ++skin;
        }
        // The exact count keeps the loop honest: if the livery filter matched nothing, the height
        // check would pass without testing a point.
        EXPECT_EQ(skin, 39u) << l.name;
    }
}

TEST(B747Model, MirroredPartsFaceOutLikeTheirTwins) {
    const auto& parts = raw_parts();
    for (const char* name : {"wing", "inboard flap", "outboard aileron", "spoiler 2", "krueger 5", "inboard nacelle",
                             "outboard fan", "wing gear leg", "body gear truck", "nose door", "wing structure"}) {
        const ModelPart& l = named(parts, std::string("left ") + name);
        const ModelPart& r = named(parts, std::string("right ") + name);
        // Reflecting a mesh reverses its triangles, so a mirrored part whose indices were not
        // swapped back would face inward, and its agreement would drop well below its twin's.
        double a = winding_agreement(l.mesh), b = winding_agreement(r.mesh);
        EXPECT_NEAR(a, b, 1e-9) << name;
        ASSERT_EQ(l.mesh.vertices.size(), r.mesh.vertices.size()) << name;
        for (std::size_t i = 0; i < l.mesh.vertices.size(); i += 97) {
            // Compared exactly, because negating a float loses nothing. Checking one vertex in 97
            // keeps the test quick, and it needs both meshes to list their vertices in the same
            // order.
            EXPECT_EQ(l.mesh.vertices[i].pos.x, -r.mesh.vertices[i].pos.x) << name;
            EXPECT_EQ(l.mesh.vertices[i].nrm.x, -r.mesh.vertices[i].nrm.x) << name;
        }
    }
    // Only the navigation light differs in colour: green on the right, red on the left.
    const ModelPart& l = named(parts, "left wing");
    const ModelPart& r = named(parts, "right wing");
    std::size_t changed = 0;
    for (std::size_t i = 0; i < l.mesh.vertices.size(); ++i) {
        const auto& a = l.mesh.vertices[i];
        const auto& b = r.mesh.vertices[i];
        // Skips vertices that match their twin; whatever is left must be the navigation light. The
        // check above zero after the loop makes sure the light was found at all.
        if (a.col.x == b.col.x && a.col.y == b.col.y && a.mat.w == b.mat.w) continue;
        ++changed;
        EXPECT_EQ(b.mat.w, 1.0f);
        EXPECT_EQ(a.mat.w, 0.0f);
        EXPECT_EQ(a.col.x, 0.95f);
    }
    EXPECT_GT(changed, 0u);
}

// Drives one input at a time and looks at where points of the model end up, so a wrong sign shows
// as a wrong direction and not just as a changed matrix. Here z grows aft and y grows upward.
TEST(B747Model, PosesFollowGearAndControls) {
    const auto& parts = raw_parts();
    auto pose = [&](const airframe::PoseInputs& in, const char* name) {
        return airframe::part_poses(in, parts)[index_of(parts, name)];
    };
    const float fold = 1.47234f;
    EXPECT_TRUE(is_identity(pose(at_gear(1), "nose leg")));
    EXPECT_NEAR(pose_angle(pose(at_gear(0), "nose leg")), fold, 1e-4f);
    // The fold follows the gear value in a straight line: half way gives 1.47234 / 2 = 0.73617
    // rad.
    EXPECT_NEAR(pose_angle(pose(at_gear(0.5), "nose leg")), fold / 2, 1e-4f);
    // Folded, the leg's foot moves forward and up.
    Vec3 foot{0, -4.5f, -23.85f};
    Vec3 stowed = airframe::mat_apply(pose(at_gear(0), "nose leg"), foot);
    EXPECT_LT(stowed.z, foot.z - 2.0f);
    EXPECT_GT(stowed.y, foot.y + 2.0f);
    // With the gear down and nothing else, the whole nose gear stands as built.
    for (const char* n : {"nose steering", "nose oleo", "nose wheels"}) EXPECT_TRUE(is_identity(pose(at_gear(1), n))) << n;

    struct Door {
        const char* name;
        float angle;
        bool open_down, open_mid, open_up;
    };
    // The three flags are the door's state at gear 1, 0.5 and 0. Most doors open just to let the
    // leg through and close again behind it, while the aft nose door has to stay open with the
    // gear down because the leg stands in its opening.
    const Door doors[] = {{"right nose door", 1.45f, false, true, false},
                          {"left wing gear door", 1.5f, false, true, false},
                          {"right body gear door", 1.45f, false, true, false},
                          {"left aft nose door", 1.45f, true, true, false}};
    for (const Door& d : doors) {
        EXPECT_NEAR(pose_angle(pose(at_gear(1), d.name)), d.open_down ? d.angle : 0, 1e-4f) << d.name;
        EXPECT_NEAR(pose_angle(pose(at_gear(0.5), d.name)), d.open_mid ? d.angle : 0, 1e-4f) << d.name;
        EXPECT_NEAR(pose_angle(pose(at_gear(0), d.name)), d.open_up ? d.angle : 0, 1e-4f) << d.name;
    }
    // The right doors swing down about their hinges, the left mirror them.
    Vec3 door_point{2.5f, -3.1f, -0.2f};
    // The point lies outboard of the hinge at x = 1.16, so a door opening downward must lower it;
    // turned the wrong way it would rise into the body.
    EXPECT_LT(airframe::mat_apply(pose(at_gear(0.5), "right wing gear door"), door_point).y, door_point.y - 0.5f);
    Vec3 left_point{-2.5f, -3.1f, -0.2f};
    EXPECT_LT(airframe::mat_apply(pose(at_gear(0.5), "left wing gear door"), left_point).y, left_point.y - 0.5f);

    // Main legs: down and level at gear 1 with the strut loaded; stowed inboard and up at 0.
    airframe::PoseInputs loaded = at_gear(1);
    // The four inner entries are the main units, each pressed in by 0.1. Without load the trucks
    // would hang tilted, and the gear would not stand level.
    loaded.gear_compression = {0, 0.1, 0.1, 0.1, 0.1, 0};
    Vec3 axle{5.5f, -4.65f, 0.22f};
    EXPECT_TRUE(is_identity(pose(loaded, "right wing gear leg")));
    EXPECT_FALSE(is_identity(pose(loaded, "right wing gear oleo"))) << "the oleo slides up";
    // The truck's pose includes the leg's, so applying it to the axle as built gives the stowed
    // place directly.
    Vec3 up = airframe::mat_apply(airframe::part_poses(at_gear(0), parts)[index_of(parts, "right wing gear truck")], axle);
    EXPECT_LT(up.x, 4.0f);
    EXPECT_GT(up.y, -2.5f);
    Vec3 left_up = airframe::mat_apply(airframe::part_poses(at_gear(0), parts)[index_of(parts, "left wing gear truck")],
                                       {-axle.x, axle.y, axle.z});
    EXPECT_NEAR(left_up.x, -up.x, 1e-3f);
    EXPECT_NEAR(left_up.y, up.y, 1e-3f);
    EXPECT_NEAR(left_up.z, up.z, 1e-3f);
    // Unloaded the truck tilts by 0.23 rad.
    EXPECT_NEAR(pose_angle(pose(at_gear(1), "right body gear truck")), 0.23f, 1e-4f);

    // Flaps turn 30 degrees at full extension, the same on both sides, moving aft and down.
    airframe::PoseInputs flaps;
    flaps.flaps = 1;
    for (const char* n : {"left outboard flap", "right outboard flap"}) EXPECT_NEAR(pose_angle(pose(flaps, n)), 0.5235988f, 1e-4f) << n;
    // Station 18 lies on the outboard flap, and the trailing edge is the point of the flap that
    // travels furthest.
    airframe::WingStation w = main_wing().station(18.0f);
    Vec3 te = w.leading_edge + w.chord_dir * w.chord;
    Vec3 moved = airframe::mat_apply(pose(flaps, "right outboard flap"), te);
    EXPECT_LT(moved.y, te.y - 0.5f);
    // Full speed brake raises every spoiler 0.95 rad, the trailing edge up.
    airframe::PoseInputs brake;
    brake.drag_device = 1;
    for (const char* n : {"left spoiler 4", "right spoiler 4"}) EXPECT_NEAR(pose_angle(pose(brake, n)), 0.95f, 1e-4f) << n;
    auto [rear, nrm] = wing_surface_point(main_wing(), 17.0f, 0.72f, 1);
    EXPECT_GT(airframe::mat_apply(pose(brake, "right spoiler 4"), rear).y, rear.y + 0.3f);
    // Ailerons move opposite ways in a roll.
    airframe::PoseInputs roll;
    roll.roll_cmd = 1;
    auto [ail, an] = wing_surface_point(main_wing(), 27.0f, 0.98f, 0);
    float right_y = airframe::mat_apply(pose(roll, "right outboard aileron"), ail).y;
    float left_y = airframe::mat_apply(pose(roll, "left outboard aileron"), {-ail.x, ail.y, ail.z}).y;
    // The product of the two height changes is negative only if one side rises while the other
    // drops; an aileron that did not move would give zero and fail as well.
    EXPECT_LT((right_y - ail.y) * (left_y - ail.y), 0.0f);
    // Krueger flaps swing forward and down from under the leading edge.
    airframe::PoseInputs slats;
    slats.slats = 1;
    auto [k, kn] = wing_surface_point(main_wing(), 17.4f, 0.1f, -1);
    Vec3 out = airframe::mat_apply(pose(slats, "right krueger 6"), k);
    EXPECT_LT(out.z, k.z - 0.3f);
    EXPECT_LT(out.y, k.y - 0.15f);
    // Reversers slide aft by 0.55 m when deployed.
    airframe::PoseInputs rev;
    rev.reverser = 1;
    Mat4 r = pose(rev, "left outboard reverser");
    // Element 14 is the z translation, as the matrix is stored by columns. A slide straight aft
    // puts the whole distance there.
    EXPECT_NEAR(r[14], 0.55f, 1e-5f);
}

// Two builds must agree bit for bit in positions and indices, so nothing in the build may depend
// on thread timing or on the order of an unordered container.
TEST(B747Model, BuildIsBakedFinishedAndRepeatable) {
    const std::vector<ModelPart> again = build_parts();
    const auto& once = raw_parts();
    ASSERT_EQ(again.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i) {
        ASSERT_EQ(again[i].mesh.indices, once[i].mesh.indices) << once[i].name;
        ASSERT_EQ(again[i].mesh.vertices.size(), once[i].mesh.vertices.size()) << once[i].name;
        for (std::size_t v = 0; v < once[i].mesh.vertices.size(); ++v)
            ASSERT_EQ(again[i].mesh.vertices[v].pos, once[i].mesh.vertices[v].pos) << once[i].name;
    }

    airframe::AircraftModel a = build();
    // The finished model may carry extra parts, but they have to follow the raw ones, or indices
    // taken from the raw list would point at the wrong part.
    EXPECT_GE(a.parts.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i) EXPECT_EQ(a.parts[i].name, once[i].name);
    std::size_t shaded = 0, total = 0, leg_livery = 0;
    for (const ModelPart& p : a.parts) {
        // The bake's helper skin must be gone from the result, or it would be drawn over the real
        // fuselage.
        EXPECT_NE(p.name, "skin (occluder)");
        for (const auto& x : p.mesh.vertices) {
            ASSERT_GE(x.col.w, 0.0f) << p.name;
            ASSERT_LE(x.col.w, 1.0f) << p.name;
            if (p.name == "windows") {
                ASSERT_EQ(x.col.w, 1.0f) << "the glass is not baked";
            }
            // "gear leg" matches the four main legs but not "nose leg". Their door skin keeps a
            // fixed shade of 0.9 and is not darkened, although it is built hanging in the open and
            // spends the flight folded into the airframe.
            if (p.name.ends_with("gear leg") && x.mat.x == 1.0f) {
                ASSERT_EQ(x.col.w, 0.9f) << p.name;
                ++leg_livery;
            }
            // Strictly below 0.9, so the fixed shade of the leg doors does not count as baked
            // darkening.
            shaded += x.col.w < 0.9f;
            ++total;
        }
    }
    EXPECT_GT(leg_livery, 0u);
    // At least one vertex in fifty must be dark. A bake that did nothing would pass the range
    // checks above but fail here.
    EXPECT_GT(shaded, total / 50) << "the bake darkens wells, engine insides and the underside";
    const auto zones = airframe::zone_meshes_of(a.parts);
    // A zone left without triangles could never be hit or shown as damaged, so all seven, 0 to 6,
    // need some part assigned to them.
    for (int z = 0; z < 7; ++z) EXPECT_FALSE(zones[z].indices.empty()) << "zone " << z;
    const aircraft::Spec* spec = aircraft::find_spec("b747");
    // Stops the test on a null result before the next line reads through the pointer.
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->build, &build);
}

}  // namespace aircraft_b747_test
