// The airport models: the primitives' shapes and normals, the traffic aircraft against their
// class table, and the furniture and vehicles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "airports/models.h"
#include "traffic.h"

using namespace vz;
using namespace vz::airmodels;

namespace {

struct Bounds {
    F3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};
Bounds bounds(const ModelMesh& m, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    Bounds b;
    for (std::size_t i = from; i < std::min(to, m.vertices.size()); ++i)
        for (int k = 0; k < 3; ++k) {
            b.lo[k] = std::min(b.lo[k], m.vertices[i].pos[k]);
            b.hi[k] = std::max(b.hi[k], m.vertices[i].pos[k]);
        }
    return b;
}

// Closed: with vertices welded by position, every edge is shared by an even number of
// triangles (two, or four where two parts meet along an edge).
bool closed(const ModelMesh& m) {
    auto key = [&](std::uint32_t i) {
        const F3& p = m.vertices[i].pos;
        return std::array<long, 3>{std::lround(p[0] * 1e4), std::lround(p[1] * 1e4), std::lround(p[2] * 1e4)};
    };
    std::map<std::pair<std::array<long, 3>, std::array<long, 3>>, int> edges;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            auto a = key(m.indices[t + e]), b = key(m.indices[t + (e + 1) % 3]);
            if (a == b) continue;
            ++edges[std::minmax(a, b)];
        }
    return std::all_of(edges.begin(), edges.end(), [](const auto& kv) { return kv.second % 2 == 0; });
}

bool indices_valid(const ModelMesh& m) {
    return m.indices.size() % 3 == 0 &&
           std::all_of(m.indices.begin(), m.indices.end(), [&](std::uint32_t i) { return i < m.vertices.size(); });
}

float dot3(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

TEST(AirportModelPrimitives, BoxBeamCylinderShapes) {
    ModelMesh box;
    add_box(box, {-1, 0, -1}, {1, 2, 1}, PAINT_BASE, 0);
    ASSERT_EQ(box.vertices.size(), 24u);
    EXPECT_EQ(box.indices.size(), 36u);
    for (const SceneVertex& v : box.vertices) {
        // Each normal is an axis direction pointing from the box's centre (0, 1, 0) to its face.
        F3 out{v.pos[0], v.pos[1] - 1, v.pos[2]};
        EXPECT_NEAR(std::abs(v.normal[0]) + std::abs(v.normal[1]) + std::abs(v.normal[2]), 1.0f, 1e-6f);
        EXPECT_GT(dot3(v.normal, out), 0.99f);
    }
    EXPECT_TRUE(closed(box));

    ModelMesh beam;
    add_beam(beam, {0, 1, 0}, {0, 1, -2}, 0.5f, 0.2f, METAL, 1);
    Bounds b = bounds(beam);
    EXPECT_NEAR(b.lo[0], -0.25f, 1e-6f);
    EXPECT_NEAR(b.hi[0], 0.25f, 1e-6f);
    EXPECT_NEAR(b.lo[1], 0.9f, 1e-6f);
    EXPECT_NEAR(b.hi[1], 1.1f, 1e-6f);
    EXPECT_TRUE(closed(beam));
    for (std::size_t q = 0; q < beam.vertices.size(); q += 4) {
        // Every face's normal points away from the bar's axis (x = 0, y = 1, z in -2..0).
        F3 c{0, 0, 0};
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 3; ++j) c[j] += beam.vertices[q + k].pos[j] / 4;
        F3 axis{0, 1, std::clamp(c[2], -1.9f, -0.1f)};  // an end cap's centre lies on the axis
        EXPECT_GT(dot3(beam.vertices[q].normal, {c[0] - axis[0], c[1] - axis[1], c[2] - axis[2]}), 0);
    }
    ModelMesh upright;  // a vertical beam takes its width along x
    add_beam(upright, {0, 0, 0}, {0, 3, 0}, 0.4f, 0.1f, METAL, 1);
    EXPECT_NEAR(bounds(upright).hi[0], 0.2f, 1e-6f);
    EXPECT_NEAR(bounds(upright).hi[2], 0.05f, 1e-6f);

    ModelMesh cyl;
    add_cylinder(cyl, {0, 0, 0}, {0, 0, 3}, 0.5f, 8, {0.2f, 0.3f, 0.4f});
    EXPECT_EQ(cyl.vertices.size(), 2u * 9 + 2u * 8);
    EXPECT_TRUE(std::all_of(cyl.vertices.begin(), cyl.vertices.end(), [](const SceneVertex& v) { return v.colour[3] == 1.0f; }));
    EXPECT_TRUE(closed(cyl));
    for (std::size_t i = 0; i < 9; ++i) {  // the ring at a: normals radial, outward
        const SceneVertex& v = cyl.vertices[i];
        EXPECT_NEAR(dot3(v.normal, {v.pos[0] / 0.5f, v.pos[1] / 0.5f, 0}), 1.0f, 1e-5f);
    }
    // The caps face away from each other: -d at a, +d at b.
    EXPECT_NEAR(cyl.vertices[9].normal[2], -1.0f, 1e-5f);
    EXPECT_NEAR(cyl.vertices[9 + 8 + 9].normal[2], 1.0f, 1e-5f);
    // Its side triangles wind outward (counter-clockwise seen from outside).
    const std::size_t t = 3 * (2 * 6 + 2 * 6);  // past both caps' fans
    auto p = [&](std::size_t k) { return cyl.vertices[cyl.indices[t + k]].pos; };
    F3 e1{p(1)[0] - p(0)[0], p(1)[1] - p(0)[1], p(1)[2] - p(0)[2]}, e2{p(2)[0] - p(0)[0], p(2)[1] - p(0)[1], p(2)[2] - p(0)[2]};
    F3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    EXPECT_GT(dot3(n, {p(0)[0], p(0)[1], 0}), 0);
}

TEST(AirportModelPrimitives, LoftNormalsFollowTheTaper) {
    ModelMesh tube;
    const std::array<Ring, 2> straight{{{0, 0, 0, 1, 1}, {2, 0, 0, 1, 1}}};
    add_loft(tube, straight, 8, PAINT_BASE, 0, false);
    for (const SceneVertex& v : tube.vertices) EXPECT_NEAR(v.normal[2], 0.0f, 1e-6f);

    // A cone narrowing toward +z leans its normals toward +z; built toward -z, toward -z.
    for (float dir : {1.0f, -1.0f}) {
        ModelMesh cone;
        const std::array<Ring, 2> r{{{0, 0, 0, 0.16f, 0.16f}, {0.5f * dir, 0, 0, 0.03f, 0.03f}}};
        add_loft(cone, r, 8, PAINT_BASE, 1, true);
        for (std::size_t i = 0; i < 18; ++i) {
            EXPECT_GT(cone.vertices[i].normal[2] * dir, 0.1f) << i;
            // ... while still pointing out of the axis.
            EXPECT_GT(dot3(cone.vertices[i].normal, {cone.vertices[i].pos[0], cone.vertices[i].pos[1], 0}), 0);
        }
        EXPECT_EQ(cone.vertices.size(), 18u + 16u);
        EXPECT_TRUE(closed(cone));
    }
}

TEST(AirportModelPrimitives, DegeneratePolygonAndWingWinding) {
    ModelMesh m;
    const std::array<F3, 3> same{{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}};
    add_polygon(m, same, DARK, 1);
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_EQ(m.vertices[0].normal, (F3{0, 0, 0}));
    EXPECT_EQ(m.indices.size(), 3u);

    auto wing = [](float tip_x) {
        ModelMesh w;
        add_wing(w, {0, 0, 0, 2, 0.3f}, {tip_x, 0.2f, 0.5f, 1, 0.1f}, {0, 1, 0}, PAINT_BASE);
        return w;
    };
    const ModelMesh left = wing(-5), right = wing(5);
    ASSERT_EQ(left.vertices.size(), 18u);
    EXPECT_EQ(left.indices.size(), 16u * 3);
    // The mirrored wing reverses its winding: the first triangle (k, k+6, k') becomes (k, k', k+6).
    EXPECT_EQ((std::array{left.indices[0], left.indices[1], left.indices[2]}), (std::array<std::uint32_t, 3>{0, 6, 1}));
    EXPECT_EQ((std::array{right.indices[0], right.indices[1], right.indices[2]}), (std::array<std::uint32_t, 3>{0, 1, 6}));
    // Upper-surface normals point up, the leading edge's forward, the tip cap's outboard.
    EXPECT_GT(left.vertices[2].normal[1], 0.5f);
    EXPECT_LT(left.vertices[4].normal[1], -0.5f);
    EXPECT_LT(left.vertices[0].normal[2], -0.5f);
    EXPECT_LT(left.vertices[12].normal[0], -0.9f);
    EXPECT_GT(right.vertices[12].normal[0], 0.9f);
}

TEST(AirportModels, ListHasTwentyNineValidMeshes) {
    const auto models = build_models();
    ASSERT_EQ(models.size(), model_count);
    for (std::size_t i = 0; i < models.size(); ++i) {
        EXPECT_FALSE(models[i].indices.empty()) << i;
        EXPECT_TRUE(indices_valid(models[i])) << i;
    }
    EXPECT_EQ(traffic::body_kind(3), first_kind + 9);
}

TEST(AirportModels, AircraftMatchTheirClassTable) {
    for (std::size_t c = 0; c < traffic::class_count; ++c) {
        SCOPED_TRACE(traffic::AIRCRAFT_CLASSES[c].name);
        const auto& v = traffic::AIRCRAFT_CLASSES[c].v;
        const auto meshes = build_aircraft(c);
        // The fuselage loft (16 rings of 21 vertices) spans the class's length, nose tip at
        // -nose_to_origin; the wings (body mesh) reach half the span either side.
        const Bounds fus = bounds(meshes[0], 0, 16 * 21);
        EXPECT_NEAR(fus.lo[2], -v[traffic::NoseToRef], 1e-4f);
        EXPECT_NEAR(fus.hi[2] - fus.lo[2], v[traffic::Length], 1e-3f);
        EXPECT_NEAR(fus.hi[0], v[traffic::BodyRadius], 1e-4f);
        const Bounds all = bounds(meshes[0]);
        EXPECT_NEAR(all.hi[0], v[traffic::Span] / 2, 0.02f);
        EXPECT_NEAR(all.lo[0], -v[traffic::Span] / 2, 0.02f);
        // The gear stands on the ground and holds the fuselage's belly up.
        const Bounds g = bounds(meshes[2]);
        EXPECT_NEAR(g.lo[1], 0.0f, 1e-5f);
        EXPECT_GT(v[traffic::AxisHeight] - v[traffic::BodyRadius], 0.0f);
        EXPECT_NEAR(fus.lo[1], v[traffic::AxisHeight] - v[traffic::BodyRadius], 0.25f * v[traffic::BodyRadius]);
        // The fuselage faces out: every ring vertex's normal points away from its ring's centre.
        for (std::size_t i = 0; i < 16 * 21; ++i) {
            const SceneVertex& s = meshes[0].vertices[i];
            const std::size_t ring0 = i / 21 * 21;
            const float cy = (meshes[0].vertices[ring0].pos[1] + meshes[0].vertices[ring0 + 10].pos[1]) / 2;
            EXPECT_GT(dot3(s.normal, {s.pos[0], s.pos[1] - cy, 0}), 0) << i;
        }
        // The tail paint holds the fin on the centre line above the fuselage.
        const Bounds t = bounds(meshes[1]);
        EXPECT_GT(t.hi[1], v[traffic::AxisHeight] + v[traffic::BodyRadius]);
    }
}

TEST(AirportModels, AircraftDetails) {
    // Narrow-body: fuselage stations, last tail ring, first windscreen pane's corners.
    const auto nb = build_aircraft(3);
    const auto& fv = nb[0].vertices;
    const float R = 1.98f;
    EXPECT_NEAR(fv[9 * 21].pos[2], 9.92f, 1e-3f);             // ring 9: the tail cone's start
    const SceneVertex& last = fv[15 * 21];                     // θ = 0 of the last ring
    EXPECT_NEAR(last.pos[2], 21.2f, 1e-3f);
    EXPECT_NEAR(last.pos[0], 0.105f * R, 1e-4f);
    EXPECT_NEAR(fv[15 * 21 + 5].pos[1] - 3.5f - 0.645f * R, 0.14f * R, 1e-4f);  // top of the ring
    EXPECT_NEAR(fv[0].pos[0], 0.02f, 1e-6f);                   // first nose ring: radius 0.02 ...
    EXPECT_NEAR(fv[5].pos[1] - 0.02f, 3.5f - 0.22f * R, 1e-5f);  // ... 0.22 R below the axis
    EXPECT_NEAR(fv[7 * 21].pos[0], R, 1e-5f);                  // eighth ring: full radius
    // The windscreen: after the fuselage's rings and two caps of 20 points.
    const std::size_t pane = 16 * 21 + 40;
    const F3 inner_lower = fv[pane + 3].pos, outer_upper = fv[pane + 1].pos;
    EXPECT_NEAR(inner_lower[0], -0.1029f, 1e-3f);
    EXPECT_NEAR(inner_lower[1], 4.1087f, 1e-3f);
    EXPECT_NEAR(inner_lower[2], -13.5726f, 1e-3f);
    EXPECT_NEAR(outer_upper[0], -0.8257f, 1e-3f);
    EXPECT_NEAR(outer_upper[1], 4.7062f, 1e-3f);
    EXPECT_NEAR(outer_upper[2], -12.7410f, 1e-3f);

    // Cabin windows: dark glass quads beyond the four panes, counted per side.
    struct Row {
        std::size_t cls;
        int per_side;
        float first_z;
    };
    for (const Row& r : {Row{1, 6, -2.945f}, Row{2, 16, -9.2625f}, Row{3, 21, -7.985f}, Row{4, 37, -14.325f}}) {
        SCOPED_TRACE(r.cls);
        const auto m = build_aircraft(r.cls);
        const std::size_t first = 16 * 21 + 40 + 16;
        std::size_t glass = 0;
        for (std::size_t i = first; i < m[0].vertices.size() && m[0].vertices[i].colour[3] == 0.5f; ++i) ++glass;
        EXPECT_EQ(glass, static_cast<std::size_t>(r.per_side) * 2 * 4);
        EXPECT_NEAR((m[0].vertices[first].pos[2] + m[0].vertices[first + 1].pos[2]) / 2, r.first_z, 1e-3f);
    }
    EXPECT_NEAR(bounds(build_aircraft(0)[0]).lo[2], -2.3f - 0.32f, 1e-6f);  // the light single's spinner tip

    // Wheels: tyres are the 12-sided cylinders of the gear (2 x 13 + 2 x 12 vertices each).
    auto tyres = [](const ModelMesh& g) {
        std::size_t n = 0;
        for (const SceneVertex& v : g.vertices)
            if (v.colour[0] == DARK[0] && v.colour[2] == DARK[2]) ++n;
        return n / 50;
    };
    EXPECT_EQ(tyres(build_aircraft(4)[2]), 2u + 4u + 4u);
    EXPECT_EQ(tyres(build_aircraft(0)[2]), 3u);
    EXPECT_EQ(tyres(build_aircraft(3)[2]), 6u);
}

TEST(AirportModels, FurnitureShapes) {
    auto model = [](std::uint32_t kind) { return build_furniture(kind - 41); };
    // Every piece but the open windsock sock is closed.
    for (std::uint32_t k = LampBox; k <= Barrier; ++k)
        if (k != WindsockSock) { EXPECT_TRUE(closed(model(k))) << k; }

    const ModelMesh tractor = model(BaggageTractor);
    const std::size_t wheels_at = 5 * 24;  // after five boxes
    const Bounds tyre = bounds(tractor, wheels_at, wheels_at + 50);
    EXPECT_NEAR(tyre.lo[0], -0.73f, 1e-5f);
    EXPECT_NEAR(tyre.hi[0], -0.51f, 1e-5f);
    const Bounds hub = bounds(tractor, wheels_at + 50, wheels_at + 50 + 34);
    EXPECT_NEAR(hub.lo[0], -0.74f, 1e-5f);
    EXPECT_NEAR(hub.hi[0], -0.5f, 1e-5f);
    EXPECT_NEAR(hub.hi[1] - 0.28f, 0.126f, 1e-5f);

    const ModelMesh sock = model(WindsockSock);
    ASSERT_EQ(sock.vertices.size(), 6u * 2 * 11);  // six open segments, no caps
    const SceneVertex& end = sock.vertices.back();
    EXPECT_NEAR(end.pos[2], -3.6f, 1e-5f);
    EXPECT_NEAR(end.pos[0], 0.23f, 1e-5f);
    EXPECT_EQ(end.colour[0], 0.9f);  // the last segment is white
    EXPECT_EQ(sock.vertices.front().colour[0], 0.95f);
    EXPECT_NEAR(bounds(model(WindsockMast)).hi[1] - 6.0f, 0.45f, 1e-5f);

    const Bounds cone = bounds(model(Cone));
    EXPECT_NEAR(cone.hi[1], 0.5f, 1e-6f);
    EXPECT_NEAR(cone.lo[1], 0.0f, 1e-6f);
    EXPECT_NEAR(cone.hi[0], 0.16f, 1e-6f);
    EXPECT_NEAR(cone.hi[2], 0.16f, 1e-5f);

    const Bounds tunnel = bounds(model(BridgeTunnel), 0, 24);
    EXPECT_FLOAT_EQ(tunnel.hi[2] - tunnel.lo[2], 1.0f);
    EXPECT_FLOAT_EQ(tunnel.hi[0] - tunnel.lo[0], 3.0f);
    EXPECT_NEAR(bounds(model(PushbackTractor)).lo[2], -6.4f, 1e-5f);
}
