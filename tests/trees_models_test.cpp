// The tree mesh pieces and the grown models: counts that the shader's index math relies on,
// the generator's determinism, and the field conventions of foliage, bark and cards.
#include <cmath>
#include <cstring>
#include <set>

#include <gtest/gtest.h>

#include "buildings/frame.h"
#include "trees/models.h"

using namespace vz;
using namespace vz::trees;

TEST(TreePrimitives, SeedMeshesAreUnitAndShareTheirEdgeMidpoints) {
    struct Case {
        bool subdivide;
        std::size_t vertices, triangles;
    };
    // An icosahedron has 30 edges. Splitting adds one vertex per edge, 12 + 30 = 42, and makes
    // four triangles of each, 20 * 4 = 80. Midpoints made separately for each triangle would give
    // 12 + 60 = 72 vertices.
    for (Case c : {Case{false, 12, 20}, Case{true, 42, 80}}) {
        SeedMesh m = icosahedron(c.subdivide);
        EXPECT_EQ(m.dirs.size(), c.vertices);
        EXPECT_EQ(m.tris.size(), 3 * c.triangles);
        // The midpoint of a chord lies inside the sphere, so the added vertices must be normalised
        // to pass.
        for (F3 d : m.dirs) EXPECT_NEAR(length(d), 1.0f, 1e-5f);
        // Every edge is shared by exactly two triangles: a midpoint made twice would open seams.
        std::multiset<std::pair<std::uint32_t, std::uint32_t>> edges;
        for (std::size_t t = 0; t < m.tris.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                auto a = m.tris[t + k], b = m.tris[t + (k + 1) % 3];
                // Two neighbouring triangles usually walk their common edge in opposite
                // directions, so the smaller index goes first to give both the same key.
                edges.insert({std::min(a, b), std::max(a, b)});
            }
        for (const auto& e : edges) EXPECT_EQ(edges.count(e), 2u);
    }
    SeedMesh o = octahedron();
    EXPECT_EQ(o.dirs.size(), 6u);
    EXPECT_EQ(o.tris.size(), 24u);
}

TEST(TreePrimitives, ValueNoiseHitsItsCornersAndIsContinuous) {
    for (auto [x, y, z] : {std::array{0, 0, 0}, std::array{3, -7, 11}, std::array{-100, 42, -5}})
        EXPECT_FLOAT_EQ(value_noise3(float(x), float(y), float(z)), lattice_hash(x, y, z));
    // Across a cell face the two sides agree.
    for (float y : {0.1f, 0.5f, 0.9f}) {
        // The largest float below 2 is still in the cell from 1 to 2, almost at its far corner,
        // while 2 itself opens the next cell.
        float a = value_noise3(std::nextafter(2.0f, 0.0f), y, 0.3f), b = value_noise3(2.0f, y, 0.3f);
        EXPECT_NEAR(a, b, 1e-4f);
    }
    // A comparison with NaN is false, so this passes only if the noise turns a NaN coordinate into
    // an ordinary number.
    EXPECT_GE(value_noise3(NAN, 0, 0), 0.0f);
    // 1e30 is far beyond the range of an int, where a plain conversion would be undefined; the
    // result must still stay below 1.
    EXPECT_LT(value_noise3(1e30f, -1e30f, 0.5f), 1.0f);
}

TEST(TreePrimitives, GeneratorFollowsItsRecurrence) {
    TreeRng r(7);
    // The state advances first and the output is mixed from the new state, all in unsigned
    // arithmetic that wraps modulo 2^32.
    std::uint32_t s = 7u * 747796405u + 2891336453u;
    // The top four bits of the state choose the shift, which therefore lies between 4 and 19.
    std::uint32_t x = ((s >> ((s >> 28) + 4)) ^ s) * 277803737u;
    // A double holds all 32 bits exactly and the scaling is by a power of two, so only the last
    // cast to float rounds.
    EXPECT_FLOAT_EQ(r.next(), static_cast<float>(static_cast<double>((x >> 22) ^ x) * 0x1p-32));
    EXPECT_EQ(r.state(), s);
}

TEST(TreePrimitives, TubeAndCardCounts) {
    TreeModelMesh m;
    std::array<TubePoint, 4> pts = {{{{0, 0, 0}, 0.3f}, {{0, 1, 0}, 0.2f}, {{0.1f, 2, 0}, 0.1f}, {{0.1f, 3, 0}, 0}}};
    add_tube(m, pts, 5, {1, 1, 1}, 2);
    EXPECT_EQ(m.vertices.size(), 4u * 5);
    // Four rings leave three gaps, each with five quads of two triangles: 3 * 5 * 2 * 3 = 90
    // indices.
    EXPECT_EQ(m.indices.size(), 3u * 2 * 5 * 3);
    for (const auto& v : m.vertices) {
        EXPECT_EQ(v.col[3], 0.0f);  // bark
        EXPECT_EQ(v.uv[3], 2.0f);
    }
    // The radius-0 end closes the tube: its ring is one point.
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(m.vertices[15 + j].pos[1], 3.0f, 1e-6f);

    CardParams cp = card_params(0);
    add_leaf_card(m, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 1, cp, 3, 0.1f, {0, 0, 1}, {1, 1, 1}, 0.5f, 1);
    // Eight vertices are four pairs across the card; the three quads between them take 3 * 6 = 18
    // indices.
    ASSERT_EQ(m.card_vertices.size(), 8u);
    EXPECT_EQ(m.card_indices.size(), 18u);
    for (std::size_t i = 0; i < m.card_vertices.size(); ++i) {
        EXPECT_EQ(m.card_vertices[i].uv[1], i % 2 ? 1.0f : -1.0f);
        // The fourth colour component tells the surfaces apart: bark has 0 and a card carries the
        // n of its parameters.
        EXPECT_EQ(m.card_vertices[i].col[3], cp.n);
    }
}

TEST(TreePrimitives, ASprayAlongItsOutwardVectorIsNothing) {
    TreeModelMesh m;
    TreeRng r(99);
    // The second and third vectors are parallel, so they span no plane in which a card could lie.
    add_spray(m, {1, 2, 3}, {0, 1, 0}, {0, 2, 0}, card_params(1), {0, 1, 0}, {1, 1, 1}, 1, r);
    EXPECT_TRUE(m.card_vertices.empty());
    // The degenerate case must return before its first draw; otherwise a skipped spray would shift
    // the random numbers of everything grown after it.
    EXPECT_EQ(r.state(), 99u);
    add_spray(m, {1, 2, 3}, {0, 1, 0}, {1, 0, 0}, card_params(1), {0, 1, 0}, {1, 1, 1}, 1, r);
    EXPECT_EQ(m.card_vertices.size(), 6u);
    EXPECT_NE(r.state(), 99u);
}

TEST(TreeModels, EveryModelIsDeterministicAndWellFormed) {
    for (int kind = 0; kind < plant_kinds; ++kind)
        for (int variant = 0; variant < variants; ++variant)
            for (int level = 0; level < levels; ++level) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " variant " << variant << " level " << level);
                TreeModelMesh a = build_tree_models(kind, variant, level);
                // Kinds from 10 upwards exist at level 0 only; their other levels must come back
                // empty, with a zero crown, and not fail.
                if (kind >= 10 && level > 0) {
                    EXPECT_TRUE(a.vertices.empty() && a.card_vertices.empty());
                    EXPECT_EQ(a.shape.crown_top, 0.0f);
                    continue;
                }
                TreeModelMesh b = build_tree_models(kind, variant, level);
                // The sizes must be equal before the byte comparison, which takes its length from
                // the first list and reads as much from the second.
                ASSERT_EQ(a.vertices.size(), b.vertices.size());
                ASSERT_EQ(a.card_vertices.size(), b.card_vertices.size());
                // Byte for byte (a level may have only cards: an empty list has no bytes to compare).
                auto same = [](const std::vector<TreeVertex>& x, const std::vector<TreeVertex>& y) {
                    return x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(TreeVertex)) == 0;
                };
                EXPECT_TRUE(same(a.vertices, b.vertices));
                EXPECT_TRUE(same(a.card_vertices, b.card_vertices));
                EXPECT_FALSE(a.vertices.empty() && a.card_vertices.empty());
                for (std::uint32_t i : a.indices) ASSERT_LT(i, a.vertices.size());
                // Cards index their own vertex list, so each index list is checked against its own
                // vertices.
                for (std::uint32_t i : a.card_indices) ASSERT_LT(i, a.card_vertices.size());
                for (const auto& v : a.vertices) {
                    // Mesh vertices are either bark, 0, or foliage, 1, with nothing in between.
                    EXPECT_TRUE(v.col[3] == 0.0f || v.col[3] == 1.0f);
                    for (float p : v.pos) ASSERT_TRUE(std::isfinite(p));
                }
                for (const auto& v : a.card_vertices) EXPECT_EQ(v.col[3], kind == 4 ? 30.0f : card_params(kind).n);
                // Cards belong to the nearest level alone; the coarser ones have to do with the
                // mesh.
                if (level > 0) {
                    EXPECT_TRUE(a.card_vertices.empty());
                }
                if (kind < 10) {
                    EXPECT_GT(a.shape.crown_top, a.shape.crown_base);
                    EXPECT_GT(a.shape.crown_radius, 0.0f);
                }
            }
}

TEST(TreeModels, BroadleafLevelsShareTheirCrownAndThinOut) {
    // The level never changes the draws before the blobs: every level has the same crown.
    TreeModelMesh l0 = build_tree_models(0, 1, 0), l4 = build_tree_models(0, 1, 4);
    for (int level = 1; level < levels; ++level) {
        TreeModelMesh m = build_tree_models(0, 1, level);
        EXPECT_FLOAT_EQ(m.shape.crown_top, l0.shape.crown_top);
        EXPECT_FLOAT_EQ(m.shape.crown_radius, l0.shape.crown_radius);
    }
    // Level 4: one octahedron crown, no trunk.
    ASSERT_EQ(l4.vertices.size(), 6u);
    for (const auto& v : l4.vertices) EXPECT_EQ(v.col[3], 1.0f);
    // A subdivided icosahedron has 42 vertices, so level 0 must hold more than six of them would,
    // 252 in all.
    EXPECT_GT(l0.vertices.size(), 6u * 42);
    EXPECT_GT(l0.card_vertices.size(), 100u);
    // Sprays are capped: 700 attempts of at most 6 vertices each.
    EXPECT_LE(l0.card_vertices.size(), 700u * 6);
    // Varieties differ.
    EXPECT_NE(build_tree_models(0, 2, 0).shape.crown_top, l0.shape.crown_top);
}
