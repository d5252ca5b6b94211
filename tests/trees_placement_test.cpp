// Where trees stand on a tile: land cover, the keep-out of roads, water and runways, the
// building margin, climate, determinism, the per-tile limits and the grouping that the
// renderer and the World's queries rely on.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

#include <gtest/gtest.h>

#include "buildings/frame.h"
#include "scenery/features.h"
#include "trees/placement.h"

using namespace vz;
using namespace vz::trees;

namespace {
constexpr float ext = 4096;

mvt::Part rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

struct Fixture {
    buildings::TileFrame frame;
    sources::TileFeatures features;
    buildings::DistrictGrid districts{};
    std::vector<std::uint8_t> buildings = std::vector<std::uint8_t>(mask_side * mask_side, 0);
    std::vector<std::uint8_t> roads = std::vector<std::uint8_t>(mask_side * mask_side, 0);
    explicit Fixture(TileId key) {
        frame = buildings::make_frame(key, ext, nullptr, std::vector<std::uint8_t>(512 * 512 * 4, 110));
        features.extent = ext;
    }
    TreePlacement place() const { return place_trees(frame, features, districts, buildings, roads); }
};

// The mask cell of a tree: its position back to tile fractions through the tile's corners.
struct Locator {
    V3 o, e, s, c;
    explicit Locator(const buildings::TileFrame& f) {
        c = buildings::tile_point(f.key, 0.5, 0.5, 0) - f.origin;
        e = buildings::tile_point(f.key, 1.0, 0.5, 0) - f.origin - c;
        s = buildings::tile_point(f.key, 0.5, 1.0, 0) - f.origin - c;
    }
    std::pair<float, float> uv(const TreeInstance& t) const {
        V3 p = V3{t.x, t.y, t.z} - c;
        return {static_cast<float>(0.5 + dot(p, e) / length2(e) * 0.5), static_cast<float>(0.5 + dot(p, s) / length2(s) * 0.5)};
    }
};

// A temperate tile near 53.5 N (the worldbox's row), one near the equator, one far north.
const TileId temperate{14, 8795, 5294}, equator{14, 8192, 8190}, arctic{14, 8795, 1500};
}  // namespace

TEST(TreePlacement, TreesFillTheWoodAndKeepOffRoadsWaterAndBuildings) {
    Fixture fx(temperate);
    fx.features.landcover.push_back({1, {rect(0, 0, ext / 2, ext)}});  // west half wooded
    fx.features.water.push_back({{rect(0, 0, ext / 2, ext / 8)}, 2});  // a lake in its north
    // A road along the middle of the wood and a building block next to it.
    for (std::size_t r = 0; r < mask_side; ++r)
        for (std::size_t c = 250; c < 260; ++c) fx.roads[r * mask_side + c] = 1;
    for (std::size_t r = 500; r < 540; ++r)
        for (std::size_t c = 100; c < 140; ++c) fx.buildings[r * mask_side + c] = 1;
    TreePlacement p = fx.place();
    ASSERT_GT(p.trees.size(), 1000u);
    Locator loc(fx.frame);
    for (const auto& t : p.trees) {
        auto [u, v] = loc.uv(t);
        ASSERT_LT(u, 0.5f + 1e-3f) << "a tree outside the wood on imagery without green";
        EXPECT_GE(v, 0.125f - 2e-3f) << "a tree in the lake";
        const float cu = u * mask_side, cv = v * mask_side;
        EXPECT_FALSE(cu > 250.2f && cu < 259.8f) << "a tree on the road";
        EXPECT_FALSE(cu > 99 && cu < 141 && cv > 499 && cv < 541) << "a tree on or next to the building";
        EXPECT_GT(t.size, 0.5f);
        EXPECT_EQ(t.tint[3], 255);
    }
    // The kinds of a temperate wood: nothing tropical, no palms, no gums.
    for (std::uint8_t s : p.species) {
        EXPECT_NE(s / 4, 4);
        EXPECT_NE(s / 4, 9);
    }
    // Undergrowth stands in the wood as well, never on the building.
    EXPECT_GT(p.undergrowth.size(), p.trees.size());

    // Built twice, the same.
    TreePlacement q = fx.place();
    ASSERT_EQ(q.trees.size(), p.trees.size());
    EXPECT_EQ(std::memcmp(q.trees.data(), p.trees.data(), p.trees.size() * sizeof(TreeInstance)), 0);
    EXPECT_EQ(q.species, p.species);
}

// A tree's foot is worked out in f64 like every other tile point: its latitude is not rounded
// to the f32 steps of the angle (about 0.38 m apart this far north), which would move trees up
// to 0.19 m off their places and line them up in rows.
TEST(TreePlacement, FeetAreNotSnappedToF32Latitudes) {
    Fixture fx(temperate);
    fx.features.landcover.push_back({1, {rect(0, 0, ext, ext)}});
    TreePlacement p = fx.place();
    ASSERT_GT(p.trees.size(), 1000u);
    double share = 0;
    for (const auto& t : p.trees) {
        const V3 q = fx.frame.origin + V3{t.x, t.y, t.z};
        const double lat = std::atan2(q.z, std::hypot(q.x, q.y));
        const float f = static_cast<float>(lat);
        const double step = std::nextafter(f, 2.0f) - f;
        share += std::abs(lat - static_cast<double>(f)) / (step / 2);
    }
    // Off the f32 grid the remainders spread evenly over half a step; on it they are all ~0.
    EXPECT_GT(share / static_cast<double>(p.trees.size()), 0.3);
}

TEST(TreePlacement, RunwaysSportsGroundsAndBareCoverGrowNothing) {
    struct Case {
        const char* what;
        std::function<void(sources::TileFeatures&)> add;
    };
    const Case cases[] = {
        {"runway corridor", [](sources::TileFeatures& f) {
             f.aeroway_lines.push_back({{{ext * 0.45f, 0}, {ext * 0.45f, ext}}, "09", 45, true, true});
         }},
        {"sports ground", [](sources::TileFeatures& f) { f.landuse.push_back({4, {rect(0, 0, ext, ext)}}); }},
        {"rock over the wood", [](sources::TileFeatures& f) { f.landcover.push_back({7, {rect(0, 0, ext, ext)}}); }},
        {"sand over the wood", [](sources::TileFeatures& f) { f.landcover.push_back({6, {rect(0, 0, ext, ext)}}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture fx(temperate);
        fx.features.landcover.push_back({1, {rect(0, 0, ext, ext)}});
        c.add(fx.features);
        TreePlacement p = fx.place();
        if (std::string_view(c.what) == "runway corridor") {
            // 45 m wide plus 75 m each side: no tree within ~97 m of the centre line.
            Locator loc(fx.frame);
            const double tile_m = ext * fx.frame.metres_per_unit;
            ASSERT_GT(p.trees.size(), 1000u);
            for (const auto& t : p.trees) EXPECT_GT(std::abs(loc.uv(t).first - 0.45) * tile_m, 96.0);
        } else {
            EXPECT_TRUE(p.trees.empty());
            EXPECT_TRUE(p.undergrowth.empty());
        }
    }
}

TEST(TreePlacement, NothingGrowsBeyondTheTreeLine) {
    Fixture fx(arctic);
    ASSERT_GT(fx.frame.lat_deg, 68);
    fx.features.landcover.push_back({1, {rect(0, 0, ext, ext)}});
    TreePlacement p = fx.place();
    EXPECT_TRUE(p.trees.empty());
    EXPECT_TRUE(p.undergrowth.empty());
    EXPECT_TRUE(p.clusters.empty());
    EXPECT_TRUE(p.ground_clusters.empty());
}

TEST(TreePlacement, ADenseTileIsThinnedToItsLimitAndGroupedForDrawing) {
    Fixture fx(equator);
    fx.features.landcover.push_back({1, {rect(0, 0, ext, ext)}});
    TreePlacement p = fx.place();
    EXPECT_GT(p.trees.size(), max_trees * 95 / 100);
    EXPECT_LT(p.trees.size(), max_trees * 105 / 100);
    EXPECT_LE(p.undergrowth.size(), max_plants * 105 / 100);
    ASSERT_EQ(p.species.size(), p.trees.size());
    // Sorted by species; the runs of the clusters cover every tree exactly once, each of one
    // species, and every tree lies within its cluster's sphere.
    EXPECT_TRUE(std::is_sorted(p.species.begin(), p.species.end()));
    std::vector<int> seen(p.trees.size(), 0);
    for (const auto& c : p.clusters) {
        for (std::size_t r = 0; r + 1 < c.runs.size(); ++r) EXPECT_LT(c.runs[r].model, c.runs[r + 1].model);
        for (const auto& run : c.runs)
            for (std::uint32_t i = run.first; i < run.first + run.count; ++i) {
                ++seen[i];
                EXPECT_EQ(p.species[i], run.model);
                const auto& t = p.trees[i];
                EXPECT_LE(length(F3{t.x, t.y, t.z} - c.centre), c.radius);
            }
    }
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
    // The ground order is a permutation; the ground clusters hold every tree and plant once.
    std::vector<std::uint32_t> order = p.tree_order;
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
    std::size_t trees = 0, plants = 0;
    for (const auto& g : p.ground_clusters) {
        EXPECT_EQ(g.first, trees);
        EXPECT_EQ(g.first_plant, plants);
        trees += g.tree_count;
        plants += g.plant_count;
    }
    EXPECT_EQ(trees, p.trees.size());
    EXPECT_EQ(plants, p.undergrowth.size());
}

TEST(TreePlacement, OversizedLandCoverIsCappedAndTheRestStillGrows) {
    sources::TileFeatures f;
    f.extent = ext;
    // A wood of a million points and a wood whose corners lie a thousand tiles away.
    mvt::Part huge;
    for (int i = 0; i < 1000000; ++i) {
        float a = 2 * 3.14159265f * i / 1000000;
        huge.push_back({ext / 2 + 100 * std::cos(a), ext / 2 + 100 * std::sin(a)});
    }
    f.landcover.push_back({1, {std::move(huge)}});
    f.landcover.push_back({3, {rect(-4e6f, -4e6f, 4e6f, 4e6f)}});
    CoverScreening s;
    std::vector<std::uint8_t> m = class_mask(f, s);
    EXPECT_EQ(s.too_many_points, 1u);
    EXPECT_GT(s.clamped_points, 0u);
    // The refused wood left no mark; the grass of enormous extent covers the whole tile.
    EXPECT_EQ(m[512 * mask_side + 512], 3);
    EXPECT_TRUE(std::all_of(m.begin(), m.end(), [](std::uint8_t k) { return k == 3; }));
}
