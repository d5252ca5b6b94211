// The runs a building tile is drawn in and which of them nothing can dissolve this frame (those
// go first through the pipeline without discard): by the tile's fade, its dressing's fades, its
// distance per height class, the hand-over to far versions and the photorealistic zone.
#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/buildings.h"
#include "render/globals.h"
#include "render/meshes.h"
#include "render/shadows.h"

using namespace vz;
using namespace vz::render;

namespace {
// Full geometry in four height classes [0, 400), bridges [400, 420), the middle dressing
// [420, 500), the finest [500, 600), the far versions [600, 640), of which the tall [600, 620).
BuildingGpu sections() {
    BuildingGpu g;
    g.base_count = 400;
    g.always_start = 400;
    g.always_count = 20;
    g.middle_start = 420;
    g.middle_count = 80;
    g.finest_start = 500;
    g.finest_count = 100;
    g.far_start = 600;
    g.far_count = 40;
    g.far_tall_count = 20;
    g.class_ends = {100, 200, 300, 400, 440, 460, 480, 500, 525, 550, 575, 600, 610, 620, 630, 640};
    return g;
}

BuildingDraw draw(std::uint8_t levels, float fade, float middle, float finest, double farthest, float city = 1) {
    BuildingDraw d;
    d.levels = levels;
    d.u.lod = {middle, finest, fade, 0};
    mark_steady(d, farthest, city);
    return d;
}

// "s" steady, "-" not, per run in draw order; with the level codes.
std::string marks(const std::vector<BuildingRun>& runs) {
    std::string s;
    for (const auto& r : runs) s += r.steady ? 's' : '-';
    return s;
}
}  // namespace

TEST(BuildingRuns, SteadyRunsByFadeDistanceAndLevel) {
    const BuildingGpu g = sections();
    const std::uint8_t near = draw_base | draw_middle | draw_finest;
    struct Row {
        const char* what;
        BuildingDraw d;
        bool clear;
        std::string expect;  // full x4, bridges, middle x4, finest x4 (or what the levels list)
    };
    const Row rows[] = {
        {"faded in, close by", draw(near, 1, 1, 1, 300), true, "sssss" "ssss" "ssss"},
        {"still fading in", draw(near, 0.9f, 1, 1, 300), true, "-----" "----" "----"},
        {"middle dressing fading in", draw(near, 1, 0.99f, 1, 300), true, "sssss" "----" "ssss"},
        {"finest dressing fading in", draw(near, 1, 1, 0.5f, 300), true, "sssss" "ssss" "----"},
        // At 900 m the finest dressing of the lowest classes is in its fade (408 m x 1, x 1.5,
        // x 2 = 816 m), the tallest class's reaches 1224 m.
        {"finest fading with distance", draw(near, 1, 1, 1, 900), true, "sssss" "ssss" "s---"},
        // At 1800 m the middle dressing of the classes below 100 m is in its fade.
        {"middle fading with distance", draw(draw_base | draw_middle, 1, 1, 1, 1800), true, "sssss" "ss--"},
        {"city detail doubles the range", draw(draw_base | draw_middle, 1, 1, 1, 1800, 2), true, "sssss" "ssss"},
        {"in the photorealistic zone", draw(near, 1, 1, 1, 300), false, "-----" "----" "----"},
        // Handing over to the far versions: both sides dissolve, the bridges do not.
        {"handing over", draw(draw_base | draw_far, 1, 1, 1, 1200), true, "----" "s" "----"},
        {"far versions only", draw(draw_far, 1, 1, 1, 2000), true, "s" "ssss"},
        {"far, tall ones only", draw(draw_far_tall, 1, 1, 1, 3000), true, "s" "ss"},
    };
    for (const Row& r : rows) {
        const auto runs = building_runs(g, r.d, r.clear);
        EXPECT_EQ(marks(runs), r.expect) << r.what;
        // Whatever is steady or not, the same ranges are drawn, each index once.
        std::vector<int> seen(640, 0);
        for (const auto& run : runs)
            for (std::uint32_t k = run.first; k < run.first + run.count; ++k) ++seen[k];
        EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n <= 1; })) << r.what;
    }
    // The codes: the level in the low bits, the class multiple above; the bridges every level.
    const auto runs = building_runs(g, draw(draw_base | draw_far, 1, 1, 1, 1200), true);
    ASSERT_EQ(runs.size(), 9u);
    EXPECT_EQ(runs[0].code, code_full_out | 12u << 3);
    EXPECT_EQ(runs[3].code, code_full_out | 4u << 3);
    EXPECT_EQ(runs[4].code, code_every | 4u << 3);
    EXPECT_EQ(runs[5].code, code_far_in | 12u << 3);
}

// A tile without height classes is one run per list, steady only when every class would be.
TEST(BuildingRuns, TileWithoutClasses) {
    BuildingGpu g = sections();
    g.class_ends = {};
    EXPECT_EQ(marks(building_runs(g, draw(draw_base | draw_middle, 1, 1, 1, 900), true)), "sss");
    EXPECT_EQ(marks(building_runs(g, draw(draw_base | draw_middle, 1, 1, 1, 1800), true)), "ss-");
    EXPECT_TRUE(building_runs(g, draw(0, 1, 1, 1, 100), true).empty()) << "no levels, nothing drawn";
}

TEST(BuildingRuns, PhotorealisticZone) {
    Globals g{};
    g.planet = {0, -6371000, 0, 0};
    BuildingDraw d;
    d.radius = 300;
    d.u.offset = {900, 0, 0, 0};
    EXPECT_TRUE(clear_of_photo_zone(d, g)) << "no zone open";
    g.photo = {600, 100, 1, 0};  // a zone of 600 m round the camera
    g.photo_c = {0, 0, 0, 0};
    EXPECT_FALSE(clear_of_photo_zone(d, g)) << "900 m out, but 600 + 300 + 50 m needed";
    d.u.offset = {900, 5000, 0, 0};  // straight above: only the distance across counts
    EXPECT_FALSE(clear_of_photo_zone(d, g));
    d.u.offset = {951, 0, 0, 0};
    EXPECT_TRUE(clear_of_photo_zone(d, g));
    g.photo_c = {500, 0, 0, 0};
    EXPECT_FALSE(clear_of_photo_zone(d, g));
}

namespace {
// A kilometre of town: 24 x 24 boxes of 5 to 60 m, laid out block by block (4 x 4 buildings)
// in a shuffled order of blocks, as a builder that goes feature by feature leaves them.
struct BoxTown {
    std::vector<buildings::BuildingVertex> vertices;
    std::vector<std::uint32_t> indices;
};
BoxTown box_town() {
    BoxTown t;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0, 1);
    std::vector<int> blocks(36);
    for (int i = 0; i < 36; ++i) blocks[i] = i;
    std::shuffle(blocks.begin(), blocks.end(), rng);
    for (int b : blocks)
        for (int k = 0; k < 16; ++k) {
            const float x = -480 + 40.0f * static_cast<float>(b % 6 * 4 + k % 4) + 10 * u(rng);
            const float z = -480 + 40.0f * static_cast<float>(b / 6 * 4 + k / 4) + 10 * u(rng);
            const float w = 8 + 12 * u(rng), h = 5 + 55 * u(rng) * u(rng);
            const auto base = static_cast<std::uint32_t>(t.vertices.size());
            for (int c = 0; c < 8; ++c) {
                buildings::BuildingVertex v;
                v.pos = {x + (c & 1 ? w : 0), c & 2 ? h : 0, z + (c & 4 ? w : 0)};
                t.vertices.push_back(v);
            }
            static constexpr std::uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
            for (const auto& f : faces)
                for (std::uint32_t q : {f[0], f[1], f[2], f[0], f[2], f[3]}) t.indices.push_back(base + q);
        }
    return t;
}
Mat4 mul(const Mat4& a, const Mat4& b) {
    Mat4 m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    return m;
}
}  // namespace

// A row of houses close together, each its walls, its roof and on some a fitting, in the order
// the tile build lays them: the chunks are cut where the look changes and take it, the
// G-buffer's pieces join only chunks of one look, and the other passes' join them all.
TEST(BuildingChunks, EachChunkIsOfOneLookAndTheGBufferKeepsTheLooksApart) {
    std::vector<buildings::BuildingVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<std::uint8_t> looks;  // of each triangle
    auto quad = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c, std::array<float, 3> d,
                    std::uint8_t surface) {
        const auto base = static_cast<std::uint32_t>(vertices.size());
        for (const auto& p : {a, b, c, d}) {
            buildings::BuildingVertex v;
            v.pos = p;
            v.col = 0x808080u | std::uint32_t{surface} << 24;
            vertices.push_back(v);
        }
        for (std::uint32_t q : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(base + q);
        const std::uint8_t look = surface == buildings::class_wall           ? 0
                                 : surface == buildings::class_fitting      ? 2
                                 : surface == buildings::class_pitched_roof ? 3
                                                                            : 1;
        looks.insert(looks.end(), {look, look});
    };
    for (int h = 0; h < 6; ++h) {
        const float x = 3.0f * static_cast<float>(h);
        quad({x, 0, 0}, {x + 2, 0, 0}, {x + 2, 3, 0}, {x, 3, 0}, buildings::class_wall);
        quad({x, 0, 2}, {x, 0, 0}, {x, 3, 0}, {x, 3, 2}, buildings::class_wall);
        quad({x, 3, 0}, {x + 2, 3, 0}, {x + 2, 3, 2}, {x, 3, 2}, h % 2 ? buildings::class_pitched_roof : buildings::class_flat_roof);
        if (h % 3 == 0) quad({x, 3, 0}, {x + 1, 3, 0}, {x + 1, 3.5f, 0}, {x, 3.5f, 0}, buildings::class_fitting);
    }
    const auto n = static_cast<std::uint32_t>(indices.size());
    BuildingGpu g;
    g.chunks = building_chunks(vertices, indices, std::vector<std::uint32_t>{0, n});
    std::size_t changes = 0;
    for (std::size_t t = 1; t < looks.size(); ++t) changes += looks[t] != looks[t - 1];
    EXPECT_EQ(g.chunks.size(), changes + 1) << "the whole row lies within one reach";
    for (const BuildingChunk& c : g.chunks)
        for (std::uint32_t k = c.first; k < c.first + c.count; k += 3) EXPECT_EQ(looks[k / 3], c.look) << "triangle " << k / 3;

    // Everything in view: a camera 40 m back looking along -z at the row.
    const float f = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f);
    const Mat4 projection = {f * 9 / 16, 0, 0, 0, 0, f, 0, 0, 0, 0, 0, -1, 0, 0, 0.1f, 0};
    const Vec4 offset = {-8, -2, -40, 0};
    std::vector<IndexPiece> apart, joined;
    visible_pieces(g, 0, n, offset, side_planes(projection), apart, true);
    visible_pieces(g, 0, n, offset, side_planes(projection), joined);
    EXPECT_EQ(joined, (std::vector<IndexPiece>{{0, n, 0}}));
    ASSERT_EQ(apart.size(), g.chunks.size());
    for (std::size_t i = 0; i < apart.size(); ++i) {
        EXPECT_EQ(apart[i].first, g.chunks[i].first);
        EXPECT_EQ(apart[i].count, g.chunks[i].count);
        EXPECT_EQ(apart[i].look, g.chunks[i].look);
    }
}

TEST(BuildingChunks, ChunksLeftOutOfAPassHoldNoTriangleThatCanReachIt) {
    const BoxTown town = box_town();
    const auto n = static_cast<std::uint32_t>(town.indices.size());
    // The lists of a tile (in boxes of 36 indices), one class end inside a box's triangles.
    BuildingGpu g;
    g.base_count = 36 * 300;
    g.always_start = g.base_count;
    g.always_count = 36 * 20;
    g.middle_start = 36 * 320;
    g.middle_count = 36 * 100;
    g.finest_start = 36 * 420;
    g.finest_count = 36 * 100;
    g.far_start = 36 * 520;
    g.far_count = n - g.far_start;
    g.far_tall_count = 36 * 30;
    g.class_ends = {36 * 40, 36 * 41 + 18, 36 * 200, 36 * 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<std::uint32_t> breaks = list_breaks(g, n);
    g.chunks = building_chunks(town.vertices, town.indices, breaks);
    // The chunks cover the list in order, whole triangles, none too long or too wide or
    // across a break.
    std::uint32_t next = 0;
    for (const BuildingChunk& c : g.chunks) {
        ASSERT_EQ(c.first, next);
        ASSERT_TRUE(c.count > 0 && c.count % 3 == 0 && c.count <= 3 * chunk_triangles);
        ASSERT_LE(c.sphere[3], chunk_reach * 1.001f + 0.01f) << "a chunk wider than its reach";
        for (std::uint32_t b : breaks) ASSERT_FALSE(b > c.first && b < c.first + c.count) << "a chunk across " << b;
        next += c.count;
    }
    ASSERT_EQ(next, n);
    ASSERT_GT(g.chunks.size(), 36u * 2) << "the town lies in many chunks";
    // A block of boxes lies within one reach: 483 chunks for these 6,912 triangles, not one a triangle.
    ASSERT_LT(g.chunks.size(), n / 3 / 4) << "the chunks are cut smaller than their reach and the breaks ask";

    // The camera 30 m over the town's middle looking along -z and turned 70 degrees; the near
    // sun cascade of a low sun, centred 200 m off; and a cascade wide enough for all of it.
    const float f = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f);
    const Mat4 projection = {f * 9 / 16, 0, 0, 0, 0, f, 0, 0, 0, 0, 0, -1, 0, 0, 0.1f, 0};
    const float c70 = std::cos(1.2217f), s70 = std::sin(1.2217f);
    const Mat4 turned = {c70, 0, s70, 0, 0, 1, 0, 0, -s70, 0, c70, 0, 0, 0, 0, 1};
    const double e = 0.25;
    const DVec3 sun{std::cos(e) * 0.6, std::sin(e), std::cos(e) * 0.8};
    struct Pass {
        const char* what;
        Mat4 m;
        bool much_out;
    };
    const Pass passes[] = {
        {"the view ahead", projection, true},
        {"the view turned", mul(projection, turned), true},
        {"the near cascade", light_matrix(sun, {0, 0, 0}, {200, 0, 50}, cascade_half[0], 0.1, 3760, 3760), true},
        {"the far cascade", light_matrix(sun, {0, 0, 0}, {0, 0, 0}, cascade_half[2], 4, 12000, 12000), false},
    };
    const Vec4 offset = {0, -30, 0, 0};
    for (const Pass& p : passes) {
        const auto planes = side_planes(p.m);
        std::vector<IndexPiece> pieces;
        for (std::size_t b = 0; b + 1 < breaks.size(); ++b) visible_pieces(g, breaks[b], breaks[b + 1] - breaks[b], offset, planes, pieces);
        std::vector<bool> drawn(n / 3, false);
        for (const IndexPiece& q : pieces) {
            ASSERT_EQ(q.first % 3, 0u);
            for (std::uint32_t k = q.first; k < q.first + q.count; k += 3) {
                ASSERT_FALSE(drawn[k / 3]) << p.what << ": a triangle drawn twice";
                drawn[k / 3] = true;
            }
        }
        std::size_t kept = 0;
        for (std::uint32_t t = 0; t < n / 3; ++t) {
            if (drawn[t]) {
                ++kept;
                continue;
            }
            std::array<Vec4, 3> k{};
            for (int j = 0; j < 3; ++j) {
                const auto& q = town.vertices[town.indices[3 * t + j]].pos;
                const float w[3] = {q[0] + offset[0], q[1] + offset[1], q[2] + offset[2]};
                for (int r = 0; r < 4; ++r) k[j][r] = p.m[r] * w[0] + p.m[4 + r] * w[1] + p.m[8 + r] * w[2] + p.m[12 + r];
            }
            // Left out: all three corners beyond one same side.
            const bool beyond = std::ranges::any_of(std::array{0, 1}, [&](int a) {
                return std::ranges::all_of(k, [&](const Vec4& c) { return c[a] > c[3]; }) ||
                       std::ranges::all_of(k, [&](const Vec4& c) { return c[a] < -c[3]; });
            });
            ASSERT_TRUE(beyond) << p.what << ": triangle " << t << " can reach the pass and is left out";
        }
        if (p.much_out) {
            EXPECT_LT(kept, n / 3 * 3 / 4) << p.what << ": what lies outside is still drawn";
            EXPECT_GT(kept, 0u) << p.what;
        } else {
            EXPECT_EQ(kept, n / 3) << p.what;
        }
    }
    // A tile without chunks is drawn by whole ranges.
    g.chunks.clear();
    std::vector<IndexPiece> pieces;
    visible_pieces(g, 120, 600, offset, side_planes(projection), pieces);
    EXPECT_EQ(pieces, (std::vector<IndexPiece>{{120, 600}}));
}

TEST(BuildingRuns, SectionsAreGroupedByLookAndWreckRangesFollow) {
    // Two sections [0, 24) and [24, 36) of triangles whose looks alternate: walls, flat roofs,
    // pitched roofs (surface classes 0, 1 and 2 in the colour's top byte).
    std::vector<buildings::BuildingVertex> v(36);
    const std::uint32_t kinds[12] = {0, 2, 0, 1, 2, 2, 0, 1, 2, 0, 1, 0};
    std::vector<std::uint32_t> idx(36);
    for (std::uint32_t t = 0; t < 12; ++t)
        for (std::uint32_t k = 0; k < 3; ++k) {
            v[3 * t + k].col = (kinds[t] * 50u) << 24;
            v[3 * t + k].pos = {float(t), float(k), 0};
            idx[3 * t + k] = 3 * t + k;
        }
    const std::vector<std::uint32_t> breaks = {0, 24, 36};
    const GroupedIndices grouped = group_by_look(v, idx, breaks);
    ASSERT_EQ(grouped.indices.size(), idx.size());
    // The triangles by their first vertex, section by section: each look's in the tile's order,
    // walls (look 0), flat roofs (1), pitched roofs (3); no triangle leaves its section.
    std::vector<std::uint32_t> order;
    for (std::size_t i = 0; i < grouped.indices.size(); i += 3) order.push_back(grouped.indices[i] / 3);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0, 2, 6, 3, 7, 1, 4, 5, 9, 11, 10, 8}));
    // Where a wreck's tile ranges lie now: the same triangles, whichever runs they span.
    BuildingGpu g;
    g.moved = grouped.moved;
    for (const auto& [first, count] : std::vector<std::array<std::uint32_t, 2>>{{0, 3}, {3, 9}, {12, 18}, {21, 9}, {0, 36}}) {
        std::vector<std::array<std::uint32_t, 2>> at;
        grouped_ranges(g, first, count, at);
        std::vector<std::uint32_t> want(idx.begin() + first, idx.begin() + first + count), got;
        for (const auto& [a, n] : at) {
            ASSERT_LE(a + n, grouped.indices.size());
            got.insert(got.end(), grouped.indices.begin() + a, grouped.indices.begin() + a + n);
        }
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want) << "tile range " << first << " + " << count;
    }
    // One look throughout: nothing moves, and the ranges stay as they are.
    for (auto& x : v) x.col = 0;
    const GroupedIndices same = group_by_look(v, idx, breaks);
    EXPECT_TRUE(same.moved.empty());
    EXPECT_EQ(same.indices, idx);
    std::vector<std::array<std::uint32_t, 2>> at;
    grouped_ranges(BuildingGpu{}, 6, 9, at);
    EXPECT_EQ(at, (std::vector<std::array<std::uint32_t, 2>>{{6, 9}}));
}
