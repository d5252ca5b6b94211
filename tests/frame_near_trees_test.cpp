// The frame step's list of trees near the camera: the standing trees of the near ground clusters
// within the leaf cards' distance (each by its own jitter) are copied as they stand and get a
// leaf-card run alone, their solid models coming with the tile's runs; undergrowth keeps its
// solid and card runs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "main/frame/world_frame.h"
#include "world/world.h"
#include "render/trees.h"
#include "trees/models.h"
#include "trees/placement.h"

using namespace vz;

TEST(NearTrees, JitterSpreadsTheDistancesByTwelvePercent) {
    double lo = 2, hi = 0, sum = 0;
    int n = 0;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 60; ++j) {
            const float k = main::tree_jitter(3.7f * i - 100, 2.9f * j - 80);
            lo = std::min<double>(lo, k);
            hi = std::max<double>(hi, k);
            sum += k;
            ++n;
        }
    EXPECT_GE(lo, 1 - trees::lod_jitter - 1e-6);
    EXPECT_LE(hi, 1 + trees::lod_jitter + 1e-6);
    EXPECT_LT(lo, 0.9) << "the whole spread is used";
    EXPECT_GT(hi, 1.1);
    EXPECT_NEAR(sum / n, 1.0, 0.01);
}

// One ground cluster at the tile origin holding trees east of it and one plant; the camera 2 m
// above the origin; the cards reach 121.2 m.
TEST(NearTrees, TreesWithinTheCardDistanceJoinTheNearList) {
    trees::TreePlacement tp;
    auto tree = [&](float east, std::uint8_t species, float size = 10) {
        trees::TreeInstance t;
        t.x = east;
        t.z = 0.5f;
        t.size = size;
        t.fall_x = 0.3f;
        t.turn = 1.25f;
        t.width = 0.9f;
        t.tint = {100, 150, 60, 255};
        tp.trees.push_back(t);
        tp.species.push_back(species);
        tp.tree_order.push_back(static_cast<std::uint32_t>(tp.trees.size() - 1));
    };
    const double cards = 121.2;
    tree(15, 3);          // close: band 0
    tree(60, 3);          // band 2
    tree(61, 3);          // same band and species: the same run
    tree(30, 7, 0);       // removed
    tree(140, 3);         // beyond even the longest jitter (12 % over)
    tree(cards * 1.2, 5); // beyond too
    // Just inside or outside by its own jitter.
    const float edge = 112;
    tree(edge, 9);
    const bool edge_kept = edge < main::tree_jitter(edge, 0.5f) * cards;
    trees::UndergrowthInstance u;
    u.dx = 1000;  // 10 m east
    u.model = 12 * 4;
    tp.undergrowth.push_back(u);
    tp.ground_clusters.push_back({0, static_cast<std::uint32_t>(tp.trees.size()), 0, 1, {0, 0, 0}, 150});
    const V3 camera{0, 0, 2};
    const V3 offset{0, 0, -2};

    render::TreeDraw d;
    main::near_plants(tp, offset, camera, {}, 100, d, cards);
    ASSERT_EQ(d.plants.size(), 3u + 1 + (edge_kept ? 1 : 0));
    // Trees are copied as they stand, fall and tint included.
    for (const auto& p : d.plants) {
        if (p.tint[3] < 250) continue;
        EXPECT_FLOAT_EQ(p.size, 10);
        EXPECT_FLOAT_EQ(p.fall_x, 0.3f);
        EXPECT_FLOAT_EQ(p.turn, 1.25f);
        EXPECT_FLOAT_EQ(p.width, 0.9f);
        EXPECT_EQ(p.tint[1], 150);
    }
    // No solid run for a tree species; the plant keeps both.
    ASSERT_EQ(d.plant_solid.size(), 1u);
    EXPECT_EQ(d.plant_solid[0].model, render::tree_model(48, 0));
    std::vector<std::uint32_t> card_models, counts;
    for (const auto& r : d.plant_cards) {
        card_models.push_back(r.model);
        counts.push_back(r.count);
    }
    // By band, then species: the close tree and the plant (band 0), the pair at 60 m (band 2),
    // the edge tree (band 3).
    std::vector<std::uint32_t> want{render::tree_model(3, 5), render::tree_model(48, 5), render::tree_model(3, 5)};
    std::vector<std::uint32_t> want_counts{1, 1, 2};
    if (edge_kept) {
        want.push_back(render::tree_model(9, 5));
        want_counts.push_back(1);
    }
    EXPECT_EQ(card_models, want);
    EXPECT_EQ(counts, want_counts);
    // The runs cover the list once, in order.
    std::uint32_t next = 0;
    for (const auto& r : d.plant_cards) {
        EXPECT_EQ(r.first, next);
        next += r.count;
    }
    EXPECT_EQ(next, d.plants.size());

    // Without a card distance only the undergrowth is listed.
    render::TreeDraw bare;
    main::near_plants(tp, offset, camera, {}, 100, bare);
    EXPECT_EQ(bare.plants.size(), 1u);
}

// The view looks along +x from the camera; its side plane x = 0 drops what lies behind it, each
// kind with its own room: a tree 26 m per unit of its height scale, a plant 8 m, a whole cluster
// its radius and 20 m. Without planes nothing is left out.
TEST(NearTrees, TheViewsSidePlanesLeaveOutWhatLiesBehindThem) {
    trees::TreePlacement tp;
    auto tree = [&](float east, float size) {
        trees::TreeInstance t;
        t.x = east;
        t.z = 0.5f;
        t.size = size;
        tp.trees.push_back(t);
        tp.species.push_back(3);
        tp.tree_order.push_back(static_cast<std::uint32_t>(tp.trees.size() - 1));
    };
    auto plant = [&](float east_of_centre) {
        trees::UndergrowthInstance u;
        u.dx = static_cast<std::int16_t>(std::lround(east_of_centre * 100));
        u.model = 12 * 4;
        u.size = 80;
        tp.undergrowth.push_back(u);
    };
    tree(30, 1);      // in view
    tree(-25, 1);     // behind, within its room
    tree(-27, 1);     // behind, past it
    tree(-27, 1.1f);  // a taller tree has more room
    for (float x : {10.0f, -7.5f, -8.5f}) plant(x);
    tp.ground_clusters.push_back({0, 4, 0, 3, {0, 0, 0}, 150});
    // Two clusters behind the plane, each with a plant 5 m behind it (which alone would be kept):
    // the first lies within its radius + 20 m of the plane, the second beyond.
    plant(40);
    tp.ground_clusters.push_back({4, 0, 3, 1, {-45, 0, 0}, 30});
    plant(55);
    tp.ground_clusters.push_back({4, 0, 4, 1, {-60, 0, 0}, 30});

    world::Frustum view;
    for (world::Plane& p : view) p = {{0, 0, 1}, 1e6};
    view[0] = {{1, 0, 0}, 0};
    const V3 camera{0, 0, 2}, offset{0, 0, -2};
    auto kept = [&](const std::optional<world::Frustum>& planes) {
        render::TreeDraw d;
        main::near_plants(tp, offset, camera, {}, 100, d, 121.2, planes);
        std::vector<float> xs;
        for (const auto& p : d.plants) xs.push_back(std::round(p.pos[0] * 10) / 10);
        std::sort(xs.begin(), xs.end());
        return xs;
    };
    EXPECT_EQ(kept(view), (std::vector<float>{-27, -25, -7.5f, -5, 10, 30}));
    EXPECT_EQ(kept(std::nullopt), (std::vector<float>{-27, -27, -25, -8.5f, -7.5f, -5, -5, 10, 30}));
}

// A tile's runs come out in the order a sort by (cut or cascades, model, first tree) gives,
// whether each model's runs come in order (clusters along the tree list) or not, and where
// there are more groups or models than are counted out.
TEST(TreeRuns, OrderedAsTheSortByGroupModelAndFirstTree) {
    struct Case {
        const char* what;
        std::uint32_t groups, models;
        bool shuffled;
    };
    const Case cases[] = {
        {"each model's runs in order", 2, 40, false},
        {"clusters out of the tree list's order", 2, 40, true},
        {"more groups than are counted out", 12, 40, true},
        {"models beyond those counted out", 2, 9000, true},
        {"one run", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<render::TreeRunDraw> solid;
        std::vector<render::TreeShadowRun> shadow;
        std::uint32_t x = 12345;
        auto next = [&x] { return x = x * 1664525u + 1013904223u; };
        const std::size_t n = c.models == 1 ? 1 : 600;
        for (std::uint32_t i = 0; i < n; ++i) {
            // Cluster by cluster: each cluster's runs of a few models, a model's trees further
            // along the list in later clusters unless shuffled.
            const std::uint32_t model = next() % c.models, group = next() % c.groups;
            // Every run its own first tree, as in a tile.
            const std::uint32_t first = c.shuffled ? (i * 7919u) % 100003u : model * 100000 + i;
            solid.push_back({model, first, 1 + next() % 9, group % 2 == 1});
            shadow.push_back({model, first, 1 + next() % 9, static_cast<std::uint8_t>(group)});
        }
        auto solid_sorted = solid;
        std::sort(solid_sorted.begin(), solid_sorted.end(), [](const auto& a, const auto& b) {
            return std::tuple(a.cut, a.model, a.first, a.count) < std::tuple(b.cut, b.model, b.first, b.count);
        });
        auto shadow_sorted = shadow;
        std::sort(shadow_sorted.begin(), shadow_sorted.end(), [](const auto& a, const auto& b) {
            return std::tuple(a.cascades, a.model, a.first, a.count) < std::tuple(b.cascades, b.model, b.first, b.count);
        });
        main::order_runs(solid);
        main::order_runs(shadow);
        ASSERT_EQ(solid.size(), solid_sorted.size());
        for (std::size_t i = 0; i < solid.size(); ++i) {
            const auto &a = solid[i], &b = solid_sorted[i];
            ASSERT_TRUE(a.cut == b.cut && a.model == b.model && a.first == b.first && a.count == b.count) << "solid run " << i;
        }
        ASSERT_EQ(shadow.size(), shadow_sorted.size());
        for (std::size_t i = 0; i < shadow.size(); ++i) {
            const auto &a = shadow[i], &b = shadow_sorted[i];
            ASSERT_TRUE(a.cascades == b.cascades && a.model == b.model && a.first == b.first && a.count == b.count)
                << "shadow run " << i;
        }
    }
}
