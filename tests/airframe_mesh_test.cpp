// Mesh records, primitives, wings and detail parts: counts, order, normals, edge cases.
#include <cmath>
#include <functional>
#include <numbers>

#include <gtest/gtest.h>

#include "airframe/detail.h"
#include "airframe/mesh.h"
#include "airframe/primitives.h"
#include "airframe/wing.h"

using namespace vz::airframe;

namespace {

const Finish paint{0, 0, {0.5f, 0.5f, 0.5f}, 0};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void expect_near3(Vec3 a, Vec3 b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// A straight untwisted wing: chord 2 m, leading edge swept 0.1 m per metre of span.
WingStation plain_station(float s) { return {{s, 0, 0.1f * s}, 2.0f, {0, 0, 1}, {0, 1, 0}, 1.0f}; }

std::vector<std::vector<LoftPoint>> grid(int rows, int cols, std::function<Vec3(int, int)> at) {
    std::vector<std::vector<LoftPoint>> g(rows);
    for (int i = 0; i < rows; ++i)
        for (int c = 0; c < cols; ++c) g[i].push_back({{float(c), float(i)}, at(i, c), 0});
    return g;
}

}  // namespace

TEST(MeshRecords, NormalRuleNeverGivesNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Vec3 v : {Vec3{0, 0, 0}, Vec3{inf, 0, 0}, Vec3{nan, 1, 0}, Vec3{1e-30f, 0, 0}}) {
        Vec3 n = normal_rule(v);
        EXPECT_EQ(n, (Vec3{0, 0, 0})) << v.x << " " << v.y;
    }
    expect_near3(normal_rule(Vec3{3, 0, 4}), {0.6f, 0, 0.8f}, 1e-6f);
    // A subnormal-free small vector still normalises.
    expect_near3(normal_rule(Vec3{1e-10f, 0, 0}), {1, 0, 0}, 1e-6f);
}

TEST(MeshRecords, FinishIsCopiedIntoEveryVertex) {
    PartMesh m;
    Finish f{12, 0, {0.1f, 0.2f, 0.3f}, 1};
    quad(m, f, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0});
    fan(m, f, {0, 0, 0}, std::vector<Vec3>{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}, {0, 0, 0});
    for (const ModelVertex& v : m.vertices) {
        EXPECT_EQ(v.mat.x, 12.0f);
        EXPECT_EQ(v.mat.y, 0.0f);
        EXPECT_EQ(v.mat.z, 0.0f);
        EXPECT_EQ(v.mat.w, 1.0f);
        EXPECT_EQ(v.col.w, 1.0f);
        EXPECT_EQ(v.col.y, 0.2f);
    }
    // The fan's degenerate normal is stored as zero.
    EXPECT_EQ(m.vertices.back().nrm, (Vec3{0, 0, 0}));
}

struct CountCase {
    const char* name;
    std::function<void(PartMesh&)> build;
    std::size_t vertices;
    std::size_t triangles;
};

TEST(MeshPrimitives, CountsFollowTheFormulas) {
    std::vector<Vec2> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<Vec2> profile4{{0.1f, 0}, {0.2f, 0.1f}, {0.2f, 0.3f}, {0.1f, 0.4f}};
    std::vector<Vec3> path2{{0, 0, 0}, {0, 0, 1}};
    std::vector<Vec3> path3{{0, 0, 0}, {0, 0, 1}, {1, 0, 2}};
    const CountCase cases[] = {
        {"disc 1", [](PartMesh& m) { disc(m, paint, {}, {0, 0, 1}, {1, 0, 0}, 1, 1); }, 3, 1},
        {"disc 7", [](PartMesh& m) { disc(m, paint, {}, {0, 0, 1}, {1, 0, 0}, 1, 7); }, 9, 7},
        {"disc 28", [](PartMesh& m) { disc(m, paint, {}, {0, 0, 1}, {1, 0, 0}, 1, 28); }, 30, 28},
        {"dome 8", [](PartMesh& m) { dome(m, paint, {}, {0, 1, 0}, 1, 0.5f, 8, 0); }, 45, 64},
        {"dome 3", [](PartMesh& m) { dome(m, paint, {}, {0, 1, 0}, 1, 0.5f, 3, 0.2f); }, 20, 24},
        {"fan 5", [](PartMesh& m) {
             std::vector<Vec3> rim{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, -1, 0}};
             fan(m, paint, {}, rim, {0, 0, 1});
         }, 6, 5},
        {"loft 3x4", [](PartMesh& m) { loft(m, paint, grid(3, 4, [](int i, int c) { return Vec3{float(c), 0, float(i)}; }), false, false); }, 12, 12},
        {"loft one row", [](PartMesh& m) { loft(m, paint, grid(1, 4, [](int, int c) { return Vec3{float(c), 0, 0}; }), false, false); }, 0, 0},
        {"quad", [](PartMesh& m) { quad(m, paint, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}); }, 4, 2},
        {"box r=0", [](PartMesh& m) { rounded_box(m, paint, {}, {1, 2, 3}, 0, {}); }, 24, 12},
        {"box r>0", [](PartMesh& m) { rounded_box(m, paint, {}, {1, 2, 3}, 0.1f, {}); }, 6 * 64, 6 * 98},
        {"polygon t=0", [&](PartMesh& m) { extruded_polygon(m, paint, square, {}, {}, {1, 0, 0}, {0, 1, 0}, 0); }, 8, 4},
        {"polygon t>0", [&](PartMesh& m) { extruded_polygon(m, paint, square, {}, {}, {1, 0, 0}, {0, 1, 0}, 0.1f); }, 8 + 16, 4 + 8},
        {"polygon with hole", [&](PartMesh& m) {
             std::vector<std::vector<Vec2>> holes{{{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.25f}}};
             extruded_polygon(m, paint, square, holes, {}, {1, 0, 0}, {0, 1, 0}, 0.1f);
         }, 16 + 32, 16 + 16},
        {"tube 2 points 6", [&](PartMesh& m) { sweep_tube(m, paint, path2, wire_radius, 6, true); }, 14 + 14, 12 + 12},
        {"tube 3 points no caps", [&](PartMesh& m) { sweep_tube(m, paint, path3, rod_radius, 5, false); }, 18, 20},
        {"lathe smooth", [&](PartMesh& m) { lathe(m, paint, {}, {0, 0, 1}, profile4, 10, true); }, 4 * 11, 3 * 20},
        {"lathe sharp", [&](PartMesh& m) { lathe(m, paint, {}, {0, 0, 1}, profile4, 10, false); }, 6 * 11, 3 * 20},
        {"wheel", [](PartMesh& m) { wheel(m, {}, {1, 0, 0}, 0.3f, 0.1f, 0.15f, false); }, 2668, 2984},
        {"wheel with disc", [](PartMesh& m) { wheel(m, {}, {1, 0, 0}, 0.3f, 0.1f, 0.15f, true); }, 2668 + 8 * 41, 2984 + 320},
        {"cover 4 screws", [](PartMesh& m) { screwed_cover(m, {}, {0, 0, 1}, {0, 1, 0}, 0.1f, 4); }, 30 + 4 * 45, 28 + 4 * 64},
    };
    for (const auto& c : cases) {
        PartMesh m;
        c.build(m);
        EXPECT_EQ(m.vertices.size(), c.vertices) << c.name;
        EXPECT_EQ(m.indices.size(), 3 * c.triangles) << c.name;
    }
}

TEST(MeshPrimitives, EachCallIndexesOnlyItsOwnVertices) {
    PartMesh m;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;  // vertex range of each call
    std::vector<std::size_t> index_start;
    auto track = [&](auto&& build) {
        index_start.push_back(m.indices.size());
        std::size_t v0 = m.vertices.size();
        build();
        ranges.push_back({v0, m.vertices.size()});
    };
    std::vector<Vec2> prof{{0.1f, 0}, {0.2f, 0.1f}, {0, 0.2f}};
    std::vector<Vec3> path{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    track([&] { disc(m, paint, {}, {0, 0, 1}, {1, 0, 0}, 1, 12); });
    track([&] { dome(m, paint, {1, 0, 0}, {0, 0, 1}, 1, 1, 6, 0.3f); });
    track([&] { rounded_box(m, paint, {}, {1, 1, 1}, 0.2f, {0, 0, 0.3826834f, 0.9238795f}); });
    track([&] { sweep_tube(m, paint, path, rod_radius, 8, true); });
    track([&] { lathe(m, paint, {}, {0, 1, 0}, prof, 9, false); });
    index_start.push_back(m.indices.size());
    for (std::size_t c = 0; c < ranges.size(); ++c)
        for (std::size_t i = index_start[c]; i < index_start[c + 1]; ++i) {
            EXPECT_GE(m.indices[i], ranges[c].first) << "call " << c;
            EXPECT_LT(m.indices[i], ranges[c].second) << "call " << c;
        }
}

TEST(MeshPrimitives, DiscStartsOnTheReferenceCrossNormalAndWindsCounterClockwise) {
    PartMesh m;
    Vec3 centre{1, 2, 3};
    disc(m, paint, centre, {0, 0, 2}, {1, 0, 0.5f}, 0.5f, 16);
    // t = x, b = t x n = -y: rim vertex 0 lies at centre - 0.5 y.
    expect_near3(m.vertices[1].pos, centre + Vec3{0, -0.5f, 0}, 1e-6f);
    expect_near3(m.vertices[1].pos, m.vertices.back().pos, 1e-6f);
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        Vec3 a = m.vertices[m.indices[t]].pos, b = m.vertices[m.indices[t + 1]].pos, c = m.vertices[m.indices[t + 2]].pos;
        EXPECT_GT(cross(b - a, c - a).z, 0.0f);
    }
    for (const auto& v : m.vertices) EXPECT_EQ(v.nrm, (Vec3{0, 0, 1}));
}

TEST(MeshPrimitives, DomeApexRingCoincidesWithAxisNormal) {
    PartMesh m;
    Vec3 axis = normalized(Vec3{0.3f, 1, -0.2f});
    dome(m, paint, {1, 1, 1}, axis, 0.2f, 0.1f, 8, 0.7f);
    Vec3 apex = Vec3{1, 1, 1} + axis * 0.1f;
    for (std::size_t i = 36; i < 45; ++i) {
        expect_near3(m.vertices[i].pos, apex, 1e-6f);
        expect_near3(m.vertices[i].nrm, axis, 1e-5f);
    }
    for (const auto& v : m.vertices) EXPECT_TRUE(finite(v.nrm));
}

TEST(MeshPrimitives, LoftNormalsSurviveCollapsedRows) {
    // A cone whose first row collapses to its apex: the apex normals come from later rows.
    auto g = grid(3, 9, [](int i, int c) {
        float r = float(i) * 0.5f;
        float a = float(c) / 8.0f * 6.2831855f;
        return Vec3{r * std::cos(a), r * std::sin(a), float(i)};
    });
    PartMesh m;
    loft(m, paint, g, true, false);
    for (const auto& v : m.vertices) {
        EXPECT_TRUE(finite(v.nrm));
        EXPECT_NEAR(length(v.nrm), 1.0f, 1e-5f);
    }
    // Closed: the first and last column share their normal where their points coincide.
    for (int i = 1; i < 3; ++i) expect_near3(m.vertices[i * 9].nrm, m.vertices[i * 9 + 8].nrm, 1e-6f);
    // Everything at one point: every candidate is degenerate and the normal is zero.
    PartMesh z;
    loft(z, paint, grid(3, 4, [](int, int) { return Vec3{1, 1, 1}; }), false, false);
    for (const auto& v : z.vertices) EXPECT_EQ(v.nrm, (Vec3{0, 0, 0}));
}

TEST(MeshPrimitives, LoftFlipNegatesNormalsOnly) {
    auto g = grid(2, 3, [](int i, int c) { return Vec3{float(c), 0, float(i)}; });
    PartMesh a, b;
    loft(a, paint, g, false, false);
    loft(b, paint, g, false, true);
    EXPECT_EQ(a.indices, b.indices);
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        EXPECT_EQ(a.vertices[i].nrm, -b.vertices[i].nrm);
        EXPECT_NEAR(std::fabs(a.vertices[i].nrm.y), 1.0f, 1e-6f);
    }
}

TEST(MeshPrimitives, RoundedBoxClampsItsRadius) {
    PartMesh m;
    rounded_box(m, paint, {}, {0.1f, 1, 1}, 5.0f, {});
    // r = 0.0999: the thin axis has nearly no flat core and no vertex leaves the box.
    for (const auto& v : m.vertices) {
        EXPECT_LE(std::fabs(v.pos.x), 0.1f + 1e-6f);
        EXPECT_LE(std::fabs(v.pos.y), 1.0f + 1e-6f);
        EXPECT_NEAR(length(v.nrm), 1.0f, 1e-5f);
    }
    // The orientation turns positions and normals: a quarter turn about z swaps x and y.
    PartMesh r;
    rounded_box(r, paint, {5, 0, 0}, {1, 2, 3}, 0, {0, 0, 0.70710677f, 0.70710677f});
    for (const auto& v : r.vertices) {
        EXPECT_NEAR(std::fabs(v.pos.x - 5), 2.0f, 1e-5f + (std::fabs(v.nrm.x) < 0.5f ? 2.0f : 0.0f));
    }
}

TEST(MeshPrimitives, FlatPolygonHasTwoOppositeCaps) {
    PartMesh m;
    std::vector<Vec2> tri{{0, 0}, {1, 0}, {0, 1}};
    extruded_polygon(m, paint, tri, {}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0);
    ASSERT_EQ(m.vertices.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.vertices[i].pos, m.vertices[i + 3].pos);
        EXPECT_EQ(m.vertices[i].nrm, (Vec3{0, 0, 1}));
        EXPECT_EQ(m.vertices[i + 3].nrm, (Vec3{0, 0, -1}));
    }
    // Same triangle order on both caps.
    EXPECT_EQ(m.indices[3] - 3, m.indices[0]);
    // A polygon the triangulator cannot read keeps its cap vertices but gets no triangles.
    PartMesh bad;
    std::vector<Vec2> nan_ring{{0, 0}, {1, 0}, {std::nanf(""), 1}};
    extruded_polygon(bad, paint, nan_ring, {}, {}, {1, 0, 0}, {0, 1, 0}, 0);
    EXPECT_EQ(bad.vertices.size(), 6u);
    EXPECT_TRUE(bad.indices.empty());
}

TEST(MeshPrimitives, SweepTubeAsksRadiusAtPathFractions) {
    std::vector<float> asked;
    RadiusFn r = [&](float f) {
        asked.push_back(f);
        return 0.1f + f;
    };
    std::vector<Vec3> path{{0, 0, 0}, {0, 0, 1}, {0, 0, 3}};
    PartMesh m;
    sweep_tube(m, paint, path, r, 6, true);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], 0.0f);
    EXPECT_NEAR(asked[1], 1.0f / 3.0f, 1e-6f);
    EXPECT_EQ(asked[2], 1.0f);
    // The last row's radius is 1.1 around the end point; the tube's normals face outward.
    for (int j = 0; j < 7; ++j) {
        const auto& v = m.vertices[14 + j];
        EXPECT_NEAR(std::hypot(v.pos.x, v.pos.y), 1.1f, 1e-5f);
        EXPECT_GT(v.nrm.x * v.pos.x + v.nrm.y * v.pos.y, 0.0f);
    }
}

TEST(MeshPrimitives, LatheClosedEndSitsOnTheAxis) {
    std::vector<Vec2> prof{{0.2f, 0}, {0.2f, 0.5f}, {0, 0.5f}};
    PartMesh m;
    lathe(m, paint, {0, 1, 0}, {0, 0, 1}, prof, 8, false);
    // The last ring (radius 0) sits at one point with u = phi * 0.004.
    const std::size_t last = m.vertices.size() - 9;
    for (std::uint32_t j = 0; j <= 8; ++j) {
        const auto& v = m.vertices[last + j];
        expect_near3(v.pos, {0, 1, 0.5f}, 1e-6f);
        EXPECT_FLOAT_EQ(v.uv.x, ring_angle(j, 8) * 0.004f);
        expect_near3(v.nrm, {0, 0, 1}, 1e-6f);
    }
    // The side faces outward (axial distance increases along the profile).
    const auto& side = m.vertices[3];
    EXPECT_NEAR(side.nrm.x * side.pos.x + side.nrm.y * (side.pos.y - 1), 0.2f, 1e-6f);
    EXPECT_NEAR(side.nrm.z, 0.0f, 1e-6f);
}

TEST(MeshWing, SectionEndsClosedAndNoseTapers) {
    StationFn st = plain_station;
    Wing w{st, 0.12f, 0.02f};
    EXPECT_LT(naca_half_thickness(0.12f, 1.0f), 1e-8f);
    EXPECT_NEAR(naca_half_thickness(0.12f, 0.3f), 0.06f, 0.001f);
    EXPECT_NEAR(naca_camber(0.02f, 0.4f), 0.02f, 1e-6f);
    PartMesh cap;
    wing_section_cap(w, cap, paint, 1.0f, 0.0f, 1.0f, false, false);
    ASSERT_EQ(cap.vertices.size(), 34u);
    expect_near3(cap.vertices[1].pos, cap.vertices[33].pos, 2.0f * 1e-8f + 1e-6f);
    // With the nose flag the outline point at the cut (u = a) is on the camber line.
    PartMesh flap;
    wing_section_cap(w, flap, paint, 1.0f, 0.75f, 1.0f, true, false);
    WingStation s = plain_station(1.0f);
    Vec3 camber = section_point(w, s, 0, 0.75f, false, 0);
    expect_near3(flap.vertices[1 + 16].pos, camber, 1e-6f);
    // The cap faces along chord_dir x up = -x; flipped it faces +x with its rim run backwards,
    // so that its faces still wind counter-clockwise seen from where it faces.
    EXPECT_EQ(cap.vertices[0].nrm, (Vec3{-1, 0, 0}));
    PartMesh turned;
    wing_section_cap(w, turned, paint, 1.0f, 0.0f, 1.0f, false, true);
    ASSERT_EQ(turned.vertices.size(), cap.vertices.size());
    EXPECT_EQ(turned.indices, cap.indices);
    for (std::size_t i = 0; i < cap.vertices.size(); ++i) {
        EXPECT_EQ(turned.vertices[i].nrm, (Vec3{1, 0, 0}));
        expect_near3(turned.vertices[i].pos, cap.vertices[i == 0 ? 0 : 34 - i].pos, 0);
    }
    for (const PartMesh* m : {&cap, &turned}) {
        const auto& a = m->vertices[m->indices[0]];
        const auto& b = m->vertices[m->indices[1]];
        const auto& c = m->vertices[m->indices[2]];
        EXPECT_GT(dot(cross(b.pos - a.pos, c.pos - a.pos), a.nrm), 0.0f);
    }
    EXPECT_TRUE(cap_faces_toward(w, 1.0f, 0.5f));
    EXPECT_FALSE(cap_faces_toward(w, 1.0f, 1.5f));
}

TEST(MeshWing, SkinRowsAndTheirOrientation) {
    StationFn st = plain_station;
    Wing w{st, 0.12f, 0.0f};
    ChordFn lead = [](float) { return 0.0f; };
    ChordFn trail = [](float) { return 0.75f; };
    PartMesh a, b;
    wing_skin(w, a, paint, 0.5f, 3.0f, 5, lead, trail, 8, false);
    wing_skin(w, b, paint, 3.0f, 0.5f, 5, lead, trail, 8, false);
    ASSERT_EQ(a.vertices.size(), 6u * 17u);
    ASSERT_EQ(b.vertices.size(), a.vertices.size());
    // Reversed span: rows in reverse order, normals the same way (up on the upper skin).
    for (std::size_t r = 0; r <= 5; ++r)
        for (std::size_t k = 0; k < 17; ++k) {
            const auto& va = a.vertices[r * 17 + k];
            const auto& vb = b.vertices[(5 - r) * 17 + k];
            expect_near3(va.pos, vb.pos, 1e-5f);
            expect_near3(va.nrm, vb.nrm, 1e-4f);
        }
    EXPECT_GT(a.vertices[17 * 2 + 4].nrm.y, 0.5f);   // upper surface
    EXPECT_LT(a.vertices[17 * 2 + 12].nrm.y, -0.5f);  // lower surface
    // Leading-edge wear fades out over a tenth of the chord.
    EXPECT_FLOAT_EQ(a.vertices[8].mat.z, 1.0f);
    EXPECT_FLOAT_EQ(a.vertices[0].mat.z, 0.0f);
}

TEST(MeshWing, SpanStripsRowCount) {
    StationFn st = plain_station;
    Wing w{st, 0.12f, 0.02f};
    // Per chord fraction: a web of (n + 1) rows of 2, two capped rod tubes of n + 1 points.
    auto expected = [](std::size_t n) { return 2 * (2 * (n + 1) + 2 * (7 * (n + 1) + 14)); };
    for (auto [span, n] : {std::pair{0.2f, 2u}, std::pair{1.0f, 7u}, std::pair{0.05f, 2u}}) {
        PartMesh m;
        span_strips(w, m, 1.0f, 1.0f + span, 0.25f, 0.7f, {});
        EXPECT_EQ(m.vertices.size(), expected(n)) << span;
    }
    PartMesh ribs;
    std::vector<RibStation> list{{1.2f, 0.1f, 0.6f}};
    span_strips(w, ribs, 1.0f, 1.2f, 0.25f, 0.7f, list);
    EXPECT_EQ(ribs.vertices.size(), expected(2) + 30);
    // The web sits 4 mm inside the skin.
    WingStation s = plain_station(1.0f);
    Vec3 upper = section_point(w, s, 1, 0.25f, false, 0);
    EXPECT_NEAR(length(ribs.vertices[0].pos - upper), 0.004f, 1e-5f);
}

TEST(MeshDetail, CoverScrewsAndRolls) {
    PartMesh m;
    Vec3 centre{0.5f, 1, 2}, normal{0, 0, 1}, ref{0, 1, 0};
    screwed_cover(m, centre, normal, ref, 0.1f, 4);
    // l = ref x normal = +x; the first screw 0.3 rad from it toward the reference.
    Vec3 first = m.vertices[30].pos;  // the first dome's base ring vertex j = 0 is off-centre;
    Vec3 screw0 = centre + (Vec3{1, 0, 0} * std::cos(0.3f) + ref * std::sin(0.3f)) * 0.089f + normal * 0.0003f;
    EXPECT_NEAR(length(first - screw0), 0.0045f, 1e-6f);
    expect_near3(m.vertices[30 + 44].pos, screw0 + normal * 0.00144f, 1e-6f);
    // The same centre with another normal turns the screws the same way (base ring order
    // relative to each dome's frame is what the roll sets).
    PartMesh a, b;
    screwed_cover(a, centre, {0, 0, 1}, {0, 1, 0}, 0.1f, 3);
    screwed_cover(b, centre, {0, 0, 1}, {1, 0, 0}, 0.1f, 3);
    PartMesh c;
    screwed_cover(c, centre + Vec3{0, 5, 0}, {0, 0, 1}, {0, 1, 0}, 0.1f, 3);
    for (int s = 0; s < 3; ++s) {
        std::size_t d = 30 + s * 45;
        // y moves the cover but not the rolls: the ring relative to its screw centre matches.
        Vec3 ra = a.vertices[d].pos - a.vertices[d + 44].pos;
        Vec3 rc = c.vertices[d].pos - c.vertices[d + 44].pos;
        expect_near3(ra, rc, 1e-6f);
    }
}

TEST(MeshDetail, SignedDistanceToPolygon) {
    std::vector<Vec2> sq{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    std::vector<Vec2> sq5{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    struct Case {
        Vec2 p;
        float d;
    } cases[] = {{{0.5f, 0.5f}, -0.5f}, {{2, 0.5f}, 1}, {{1, 1}, 0}, {{0, 0}, 0}, {{0.5f, 0.1f}, -0.1f}, {{-3, -4}, 5}};
    for (auto c : cases) {
        EXPECT_NEAR(sd_poly(c.p, sq), c.d, 1e-6f) << c.p.x << "," << c.p.y;
        EXPECT_NEAR(sd_poly(c.p, sq5), c.d, 1e-6f) << c.p.x << "," << c.p.y;
    }
}
