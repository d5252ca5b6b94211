// Trees felled by a blast or the aircraft leave their tile and are drawn from the frame's loose
// trees, falling and then lying; the sun cascades take the tiles' trees by their own level in the
// nearest and widest cascades and with one simple model in the middle one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "destruct/destruct.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/world_frame.h"
#include "plane/world.h"
#include "render/trees.h"
#include "trees/models.h"

using namespace vz;

namespace {

render::LooseTree loose(std::uint32_t model, float tag) {
    render::LooseTree t;
    t.model = model;
    t.inst.pos = {tag, 0, 0};
    t.inst.size = 1;
    return t;
}

}  // namespace

TEST(LooseTrees, GroupedByModelInListOrderAndTheFirst4096Only) {
    // Tags are the list positions; a model past the last counts as the last.
    const std::uint32_t last = render::tree_models - 1;
    const std::vector<render::LooseTree> list = {loose(12, 0), loose(0, 1), loose(12, 2), loose(6, 3),
                                                 loose(99999, 4), loose(0, 5), loose(last, 6)};
    const render::LooseGroups g = render::group_loose_trees(list);
    std::vector<float> order;
    for (const auto& i : g.instances) order.push_back(i.pos[0]);
    EXPECT_EQ(order, (std::vector<float>{1, 5, 3, 0, 2, 4, 6}));
    EXPECT_EQ(g.start[0], 0u);
    EXPECT_EQ(g.count(0), 2u);
    EXPECT_EQ(g.count(6), 1u);
    EXPECT_EQ(g.start[12], 3u);
    EXPECT_EQ(g.count(12), 2u);
    EXPECT_EQ(g.count(last), 2u);
    EXPECT_EQ(g.start[last + 1], 7u);
    EXPECT_EQ(g.count(1) + g.count(5) + g.count(7), 0u);

    // Past 4,096 entries the rest wait for a later frame.
    std::vector<render::LooseTree> many;
    for (std::size_t i = 0; i < render::max_loose_trees + 5; ++i) many.push_back(loose(i % 2 ? 6 : 0, static_cast<float>(i)));
    const render::LooseGroups m = render::group_loose_trees(many);
    ASSERT_EQ(m.instances.size(), render::max_loose_trees);
    EXPECT_EQ(m.start.back(), render::max_loose_trees);
    const auto kept = [&](float tag) {
        return std::any_of(m.instances.begin(), m.instances.end(), [&](const auto& i) { return i.pos[0] == tag; });
    };
    EXPECT_TRUE(kept(static_cast<float>(render::max_loose_trees - 1)));
    EXPECT_FALSE(kept(static_cast<float>(render::max_loose_trees)));
    EXPECT_TRUE(render::group_loose_trees({}).instances.empty());
}

TEST(LooseTrees, AFelledTreeIsListedFallingThenLyingAlongItsFallWithItsOwnShape) {
    destruct::Destruction d = destruct::make_destruction(7);
    destruct::StandingTree t;
    t.base = geo::ecef(0.7, 0.1, 50);
    t.height = 14;
    t.crown = 3;
    t.mesh = 3 * 6;  // species 3, its finest model
    const float values[5] = {1.4f, 0, 0, 0.7f, 0.85f};  // size, standing fall, turn, width
    std::memcpy(t.instance.data(), values, sizeof values);
    t.colour = {200, 160, 100, 255};
    V3 up, east, north;
    destruct::local_frame(t.base, up, east, north);
    destruct::fell_tree(d, t, north * 5.0, 1.3f, 0.2f, 0.5f);
    const destruct::FallingTree& f = d.falling_trees[0];
    const V3 eye = t.base + east * 40.0 + up * 2.0;
    auto listed = [&] {
        std::vector<render::LooseTree> out;
        main::loose_trees(d, eye, out);
        return out;
    };

    // Waiting out its delay it still stands where it grew.
    std::vector<render::LooseTree> l = listed();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].model, 18u);
    EXPECT_EQ(std::hypot(l[0].inst.fall_x, l[0].inst.fall_y), 0.0f);
    const V3 rel = t.base - eye;
    EXPECT_NEAR(l[0].inst.pos[0], rel.x, 1e-3);
    EXPECT_NEAR(l[0].inst.pos[1], rel.y, 1e-3);
    EXPECT_NEAR(l[0].inst.pos[2], rel.z, 1e-3);
    EXPECT_EQ(l[0].inst.size, 1.4f);
    EXPECT_EQ(l[0].inst.turn, 0.7f);
    EXPECT_EQ(l[0].inst.width, 0.85f);
    EXPECT_EQ(l[0].inst.tint, (std::array<std::uint8_t, 4>{125, 100, 62, 255}));  // scorched

    const plane::FlatWorld ground(50);
    std::vector<destruct::DebrisParticle> dust;
    bool seen_falling = false;
    for (int i = 0; i < 30 * 20 && !f.done; ++i) {
        destruct::update(d, 1.0f / 30, ground, dust);
        const float a = std::hypot(listed()[0].inst.fall_x, listed()[0].inst.fall_y);
        seen_falling = seen_falling || (a > 0.2f && a < f.rest_angle - 0.2f);
    }
    ASSERT_TRUE(f.done);
    EXPECT_TRUE(seen_falling);
    l = listed();
    ASSERT_EQ(l.size(), 1u);
    // Lying: the fall vector is the angle it lies at, the way its top went.
    const float fx = l[0].inst.fall_x, fy = l[0].inst.fall_y;
    EXPECT_NEAR(std::hypot(fx, fy), f.rest_angle, 1e-5);
    EXPECT_GT(f.rest_angle, 1.3f);
    // The top of the tree, turned as the tree shader turns a model point (x east, y up, z north)
    // about (dir.y, 0, -dir.x), lies low and to the north, the way it was pushed.
    const float a = std::hypot(fx, fy);
    const double dx = fx / a, dy = fy / a;
    const double k[3] = {dy, 0, -dx};
    const double v[3] = {0, t.height, 0};
    const double kv[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    const double kd = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    double top[3];
    for (int i = 0; i < 3; ++i) top[i] = v[i] * std::cos(a) + kv[i] * std::sin(a) + k[i] * kd * (1 - std::cos(a));
    const V3 top_world = east * top[0] + up * top[1] + north * top[2];
    EXPECT_LT(dot(top_world, up), 0.25 * t.height);
    EXPECT_GT(dot(top_world, north), 0.8 * t.height);
    // ... exactly along the fall direction the destruction chose.
    EXPECT_GT(dot(top_world, north * f.fall_dir[1] + east * f.fall_dir[0]), 0.95 * t.height);

    // Out of drawing range it leaves the list; the rest stay.
    std::vector<render::LooseTree> far;
    main::loose_trees(d, t.base + east * 5000.0, far);
    EXPECT_TRUE(far.empty());
}

// For cells across the level distances: every tree, whatever its own jitter, finds a run of the
// model it needs in the nearest and (from level 3) the widest cascade, and the middle cascade
// has exactly one run, with a simple model.
TEST(TreeShadowRuns, EachTreeFindsItsOwnLevelAndTheMiddleCascadeOneSimpleModel) {
    struct Cell {
        double nearest, farthest;
    };
    const Cell cells[] = {{0, 40},      {200, 330},   {240, 250},   {270, 300},   {590, 640},
                          {1150, 1260}, {2100, 2400}, {2150, 2170}, {2180, 2300}, {3000, 3100}};
    for (const Cell& c : cells) {
        std::vector<render::TreeShadowRun> runs;
        main::tree_shadow_runs(5, 100, 7, c.nearest, c.farthest, runs);
        auto has = [&](std::uint32_t bit, std::uint32_t level) {
            return std::any_of(runs.begin(), runs.end(), [&](const render::TreeShadowRun& r) {
                return r.cascades == bit && r.model == render::tree_model(5, level) && r.first == 100 && r.count == 7;
            });
        };
        for (double dd = c.nearest; dd <= c.farthest; dd += (c.farthest - c.nearest) / 16)
            for (const double jit : {1.0 - trees::lod_jitter, 1.0, 1.0 + trees::lod_jitter}) {
                const std::uint32_t own = render::tree_level(dd / jit);
                if (c.nearest < 377) {
                    EXPECT_TRUE(has(1, own)) << c.nearest << " m, a tree at " << dd << " m needs " << own;
                }
                if (c.nearest < 2175 && own >= 3) {
                    EXPECT_TRUE(has(4, own)) << c.nearest << " m, level " << own;
                }
            }
        const auto middle = std::count_if(runs.begin(), runs.end(), [](const auto& r) { return r.cascades == 2; });
        EXPECT_EQ(middle, c.nearest < 2175 ? 1 : 0) << c.nearest;
        for (const auto& r : runs) {
            EXPECT_TRUE(r.cascades == 1 || r.cascades == 2 || r.cascades == 4) << "one cascade a run";
            if (r.cascades != 1) {
                EXPECT_GE(r.model % 6, 3u) << "the wider cascades take the simple models";
            }
        }
        if (c.nearest >= 2175) {
            EXPECT_TRUE(runs.empty());
        }
    }
}
