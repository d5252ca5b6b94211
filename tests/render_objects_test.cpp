// The object model set and the frame's instances: packing into one buffer pair with its draw
// table, the nearest-first cut and the grouping by model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>

#include "destruct/destruct.h"
#include "main/scene/object_models.h"
#include "render/meshes.h"
#include "render/objects.h"
#include "render/shadows.h"
#include "roads/car_models.h"

using namespace vz;

namespace {

ObjectInstance at(std::uint32_t kind, float x, float y = 0, float z = 0) {
    ObjectInstance o;
    o.kind = kind;
    o.rows = {{{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, z}}};
    o.tint = {static_cast<float>(kind), x, 0, 0};  // tells the records apart
    return o;
}

}  // namespace

TEST(ObjectModels, PackedWithOneTableEntryPerModel) {
    airmodels::ModelMesh a, b;
    airmodels::add_box(a, {0, 0, 0}, {1, 1, 1}, airmodels::METAL, 1);
    airmodels::add_cylinder(b, {0, 0, 0}, {0, 1, 0}, 1, 6, airmodels::DARK);
    const std::vector<airmodels::ModelMesh> models{a, {}, b};
    const auto p = render::pack_models(models);
    ASSERT_EQ(p.table.size(), 3u);
    EXPECT_EQ(p.table[1].index_count, 0u);  // an empty model keeps its entry
    EXPECT_EQ(p.table[2].first_index, a.indices.size());
    EXPECT_EQ(p.table[2].base_vertex, a.vertices.size());
    EXPECT_EQ(p.table[2].index_count, b.indices.size());
    EXPECT_EQ(p.vertices.size(), a.vertices.size() + b.vertices.size());
    // Indices stay relative to their model's first vertex.
    EXPECT_TRUE(std::equal(b.indices.begin(), b.indices.end(), p.indices.begin() + p.table[2].first_index));
}

TEST(ObjectModels, StartUpSetHoldsTheFixedEntriesThenTheAirportModels) {
    const auto set = main::build_object_models();
    ASSERT_EQ(set.size(), 26u + airmodels::model_count);
    // The street vehicles first, then the destruction's unit box, rocks and fracture patterns.
    const auto vehicles = cars::build_car_models();
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(set[i].vertices.size(), vehicles[i].vertices.size()) << i;
    EXPECT_EQ(set[8].indices.size(), 36u);
    for (std::size_t i = 9; i < 12; ++i) EXPECT_FALSE(set[i].indices.empty()) << i;
    for (std::uint32_t n = 0; n < 12; ++n)
        EXPECT_EQ(set[12 + n].indices.size(), destruct::fracture_pattern(n).indices.size()) << n;
    // The stalk rows: whole stalks of 36 vertices and 54 indices, at most 20, by seed only.
    for (std::size_t i : {24u, 25u}) {
        EXPECT_FALSE(set[i].vertices.empty());
        EXPECT_EQ(set[i].vertices.size() % 36, 0u);
        EXPECT_LE(set[i].vertices.size(), 20u * 36);
        EXPECT_EQ(set[i].indices.size() / 54, set[i].vertices.size() / 36);
        EXPECT_TRUE(std::all_of(set[i].vertices.begin(), set[i].vertices.end(),
                                [](const airmodels::SceneVertex& v) { return v.colour[3] == 2.0f; }));
    }
    const bool same = set[24].vertices.size() == set[25].vertices.size() &&
                      std::equal(set[24].vertices.begin(), set[24].vertices.end(), set[25].vertices.begin(),
                                 [](const auto& x, const auto& y) { return x.pos == y.pos; });
    EXPECT_FALSE(same) << "the two seeds give different rows";
    const auto again = main::stalk_row_model(0x53d528d3cc2e4699ull);
    ASSERT_EQ(again.vertices.size(), set[24].vertices.size());
    EXPECT_EQ(again.vertices.back().pos, set[24].vertices.back().pos);
    // Model 26 + 9 is the narrow-body's body.
    EXPECT_EQ(set[35].vertices.size(), airmodels::build_aircraft(3)[0].vertices.size());
}

TEST(ObjectInstances, TheFarthestAreCutByDistanceAlone) {
    // More entries than fit, in shuffled order over several models: exactly the nearest
    // max_instances survive, whatever their model.
    const std::size_t n = render::max_instances + 500;
    std::vector<ObjectInstance> list;
    for (std::size_t i = 0; i < n; ++i) list.push_back(at(static_cast<std::uint32_t>(i % 7), 10.0f + static_cast<float>(i)));
    std::mt19937 rng(5);
    std::shuffle(list.begin(), list.end(), rng);
    const auto b = render::batch_instances(list, 7);
    ASSERT_EQ(b.records.size(), render::max_instances);
    float farthest = 0;
    for (const auto& r : b.records) farthest = std::max(farthest, r.rows[0][3]);
    EXPECT_EQ(farthest, 10.0f + static_cast<float>(render::max_instances - 1));
    // Every model's range holds its own records, nearest first.
    std::uint32_t covered = 0;
    for (std::uint32_t m = 0; m < 7; ++m) {
        const auto [s, e] = b.ranges[m];
        EXPECT_EQ(s, covered);
        covered = e;
        for (std::uint32_t k = s; k < e; ++k) {
            EXPECT_EQ(b.records[k].tint[0], static_cast<float>(m));
            if (k > s) { EXPECT_LT(b.records[k - 1].rows[0][3], b.records[k].rows[0][3]); }
        }
    }
    EXPECT_EQ(covered, render::max_instances);
}

TEST(ObjectInstances, ModelIndexBeyondTheLastDrawsAsTheLast) {
    const std::vector<ObjectInstance> list{at(2, 5), at(99, 1), at(0, 3, 4, 0), at(3, 2)};
    const auto b = render::batch_instances(list, 4);
    ASSERT_EQ(b.ranges.size(), 4u);
    EXPECT_EQ(b.ranges[1].second - b.ranges[1].first, 0u);
    const auto [s, e] = b.ranges[3];
    ASSERT_EQ(e - s, 2u);
    EXPECT_EQ(b.records[s].tint[0], 99.0f);  // nearest first within the last model
    EXPECT_EQ(b.records[s + 1].tint[0], 3.0f);
}

TEST(ObjectInstances, InstancesLeftOutOfAPassHoldNoVertexThatCanReachIt) {
    using namespace vz::render;
    // The street cars and the rest of the start-up set, scattered round the camera turned,
    // leaned and unevenly scaled.
    const auto models = main::build_object_models();
    const PackedModels packed = pack_models(models);
    const auto spheres = model_spheres(packed);
    ASSERT_EQ(spheres.size(), models.size());
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<ObjectInstance> list;
    for (int i = 0; i < 3000; ++i) {
        const auto kind = static_cast<std::uint32_t>(i % models.size());
        const float yaw = 3.14159f * u(rng), lean = 0.3f * u(rng), sx = 1.5f + u(rng), sz = 1.0f + 0.5f * u(rng);
        const float c = std::cos(yaw), s = std::sin(yaw), cl = std::cos(lean), sl = std::sin(lean);
        ObjectInstance o;
        o.kind = kind;
        // Scaled on the model's x and z, turned about y, then leaned about x.
        o.rows = {{{c * sx, 0, s * sz, 600 * u(rng)},
                   {sl * s * sx, cl, -sl * c * sz, 40 * u(rng)},
                   {-cl * s * sx, sl, cl * c * sz, 600 * u(rng)}}};
        o.tint = {static_cast<float>(i), 0, 0, 1};
        list.push_back(o);
    }
    const InstanceBatch all = batch_instances(list, models.size());
    // The camera at the origin looking along -z, 60 degrees high at 16:9; the near sun
    // cascade with a low sun from the south-west, its square off to one side.
    const float f = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f);
    const Mat4 camera = {f * 9 / 16, 0, 0, 0, 0, f, 0, 0, 0, 0, 0, -1, 0, 0, 0.1f, 0};
    const double elevation = 0.2;
    const DVec3 sun{-std::cos(elevation) * 0.7071, std::sin(elevation), std::cos(elevation) * 0.7071};
    const Mat4 cascade = light_matrix(sun, {0, 0, 0}, {150, 0, -100}, cascade_half[0], 0.1, 3760, 3760);
    struct Pass {
        const char* what;
        Mat4 m;
    };
    for (const Pass& pass : {Pass{"the view", camera}, Pass{"the near cascade", cascade}}) {
        const InstanceBatch kept = instances_within(all, spheres, side_planes(pass.m));
        ASSERT_EQ(kept.ranges.size(), all.ranges.size());
        std::size_t left_out = 0, checked_in = 0;
        std::uint32_t at = 0;
        for (std::size_t m = 0; m < all.ranges.size(); ++m) {
            const auto [ks, ke] = kept.ranges[m];
            ASSERT_EQ(ks, at) << pass.what << ": the kept ranges follow one another";
            at = ke;
            std::uint32_t next = ks;
            for (std::uint32_t i = all.ranges[m].first; i < all.ranges[m].second; ++i) {
                const GpuInstance& g = all.records[i];
                const DrawEntry& e = packed.table[m];
                // Every vertex the model's indices name, placed and projected.
                std::array<int, 4> beyond{};  // per side: vertices past it
                std::uint32_t n = 0;
                for (std::uint32_t k = e.first_index; k < e.first_index + e.index_count; ++k, ++n) {
                    const auto& q = packed.vertices[e.base_vertex + packed.indices[k]].pos;
                    std::array<float, 3> w{};
                    for (int r = 0; r < 3; ++r) w[r] = g.rows[r][0] * q[0] + g.rows[r][1] * q[1] + g.rows[r][2] * q[2] + g.rows[r][3];
                    std::array<float, 4> c{};
                    for (int r = 0; r < 4; ++r) c[r] = pass.m[r] * w[0] + pass.m[4 + r] * w[1] + pass.m[8 + r] * w[2] + pass.m[12 + r];
                    beyond[0] += c[0] < -c[3];
                    beyond[1] += c[0] > c[3];
                    beyond[2] += c[1] < -c[3];
                    beyond[3] += c[1] > c[3];
                }
                const bool out = n > 0 && std::ranges::any_of(beyond, [&](int b) { return b == static_cast<int>(n); });
                const bool is_kept = next < ke && kept.records[next].tint[0] == g.tint[0];
                if (is_kept) {
                    ++next;
                    checked_in += !out;
                } else {
                    ++left_out;
                    ASSERT_TRUE(out) << pass.what << ": instance " << g.tint[0] << " of model " << m
                                     << " can reach the pass and is left out";
                }
            }
            ASSERT_EQ(next, ke) << pass.what << ": the kept records are the batch's, in its order";
        }
        // Most of the scatter lies outside either; what is inside stays.
        EXPECT_GT(left_out, all.records.size() / 3) << pass.what;
        EXPECT_GT(checked_in, 50u) << pass.what;
    }
    // The middle cascade told the near one's matrix leaves out besides only instances with
    // every vertex within the near one's core and depth, and some do lie there.
    const Mat4 middle = light_matrix(sun, {0, 0, 0}, {150, 0, -100}, cascade_half[1], 0.7, 5000, 5000);
    const InstanceBatch plain = instances_within(all, spheres, side_planes(middle));
    const InstanceBatch cored = instances_within(all, spheres, side_planes(middle), &cascade);
    std::vector<bool> kept(list.size(), false);
    for (const GpuInstance& g : cored.records) kept[static_cast<std::size_t>(g.tint[0])] = true;
    std::size_t cut = 0;
    const float core = static_cast<float>(first_core_m / cascade_half[0]);
    for (std::size_t m = 0; m < plain.ranges.size(); ++m)
        for (std::uint32_t i = plain.ranges[m].first; i < plain.ranges[m].second; ++i) {
            const GpuInstance& g = plain.records[i];
            if (kept[static_cast<std::size_t>(g.tint[0])]) continue;
            ++cut;
            const DrawEntry& e = packed.table[m];
            for (std::uint32_t k = e.first_index; k < e.first_index + e.index_count; ++k) {
                const auto& q = packed.vertices[e.base_vertex + packed.indices[k]].pos;
                std::array<float, 3> w{};
                for (int r = 0; r < 3; ++r) w[r] = g.rows[r][0] * q[0] + g.rows[r][1] * q[1] + g.rows[r][2] * q[2] + g.rows[r][3];
                std::array<float, 3> c{};
                for (int r = 0; r < 3; ++r) c[r] = cascade[r] * w[0] + cascade[4 + r] * w[1] + cascade[8 + r] * w[2] + cascade[12 + r];
                ASSERT_TRUE(std::abs(c[0]) <= core && std::abs(c[1]) <= core && c[2] >= 0 && c[2] <= 1)
                    << "instance " << g.tint[0] << " of model " << m << " reaches past the near cascade's core";
            }
        }
    EXPECT_GT(cut, 20u);
    EXPECT_EQ(cored.records.size() + cut, plain.records.size());
}

TEST(ObjectModels, CoarseLevelsStayWithinACubeOfTheModelAndGetCoarser) {
    using namespace vz::render;
    const auto models = main::build_object_models();
    const PackedModels packed = pack_models(models, main::vehicle_models);
    ASSERT_EQ(packed.shadow_coarse.size(), models.size());
    std::size_t with_levels = 0;
    for (std::size_t m = 0; m < models.size(); ++m) {
        const DrawEntry& e = packed.table[m];
        // A level names the model's own vertices.
        const auto n = static_cast<std::uint32_t>(models[m].vertices.size());
        // The box of the vertices a range names.
        auto box = [&](std::uint32_t first, std::uint32_t count) {
            std::array<float, 6> b{1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f};
            for (std::uint32_t k = first; k < first + count; ++k) {
                EXPECT_LT(packed.indices[k], n) << "model " << m << ": a level names a vertex past the set";
                const auto& q = packed.vertices[e.base_vertex + std::min(packed.indices[k], n - 1)].pos;
                for (int a = 0; a < 3; ++a) {
                    b[a] = std::min(b[a], q[a]);
                    b[3 + a] = std::max(b[3 + a], q[a]);
                }
            }
            return b;
        };
        const auto whole = box(e.first_index, e.index_count);
        std::uint32_t last = e.index_count;
        for (const CoarseEntry& c : packed.shadow_coarse[m]) {
            ASSERT_LE(c.first_index + c.index_count, packed.indices.size());
            // The vertices of a cube meet in one point, so the faces either side of a hard edge
            // (split vertices, one per face) stay joined: no crack shows the ground through.
            std::map<std::array<std::int64_t, 3>, airmodels::F3> point;
            for (std::uint32_t k = c.first_index; k < c.first_index + c.index_count; ++k) {
                const auto& q = packed.vertices[e.base_vertex + std::min(packed.indices[k], n - 1)].pos;
                std::array<std::int64_t, 3> cube{};
                for (int a = 0; a < 3; ++a) cube[a] = static_cast<std::int64_t>(std::floor(q[a] / c.cell));
                const auto [it, fresh] = point.try_emplace(cube, q);
                if (!fresh) { ASSERT_EQ(it->second, q) << "model " << m << " cell " << c.cell << ": two points in one cube"; }
            }
            EXPECT_EQ(c.index_count % 3, 0u);
            EXPECT_LE(c.index_count * 4, last * 3) << "model " << m << " cell " << c.cell;
            last = c.index_count;
            // No part of the model is lost: the level spans the model's box within a cube.
            const auto b = box(c.first_index, c.index_count);
            for (int a = 0; a < 6; ++a) EXPECT_NEAR(b[a], whole[a], c.cell * 1.75f) << "model " << m << " cell " << c.cell;
        }
        with_levels += !packed.shadow_coarse[m].empty();
    }
    // The street cars have their levels, the coarsest far under the model.
    for (std::size_t m = 0; m < 8; ++m) {
        ASSERT_FALSE(packed.shadow_coarse[m].empty()) << m;
        EXPECT_LT(packed.shadow_coarse[m].back().index_count * 6, packed.table[m].index_count) << m;
    }
    // A mast or a stalk thinner than a cube would vanish: the other models are drawn whole.
    EXPECT_EQ(with_levels, main::vehicle_models);
}

// The coarse levels are for the sun cascades only: the G-buffer draws every instance whole, so
// the packed set holds the models as they are and the cascades' levels over their vertices,
// nothing else (a G-buffer level of a far car moved its outline by a pixel).
TEST(ObjectModels, TheGBufferDrawsTheStreetCarsWhole) {
    using namespace vz::render;
    const auto models = main::build_object_models();
    const PackedModels packed = pack_models(models, main::vehicle_models);
    ASSERT_EQ(packed.table.size(), models.size());
    ASSERT_EQ(packed.shadow_coarse.size(), models.size());
    std::size_t own_vertices = 0, indices = 0;
    for (std::size_t m = 0; m < models.size(); ++m) {
        own_vertices += models[m].vertices.size();
        indices += models[m].indices.size();
        for (const CoarseEntry& c : packed.shadow_coarse[m]) {
            indices += c.index_count;
            for (std::uint32_t k = c.first_index; k < c.first_index + c.index_count; ++k)
                ASSERT_LT(packed.indices[k], models[m].vertices.size()) << "model " << m << ": a level names a vertex of its own";
        }
    }
    EXPECT_EQ(packed.vertices.size(), own_vertices) << "vertices for a coarse level the G-buffer would draw";
    EXPECT_EQ(packed.indices.size(), indices) << "indices beyond the models and their cascade levels";
    for (std::size_t m = 0; m < main::vehicle_models; ++m) EXPECT_FALSE(packed.shadow_coarse[m].empty()) << m;
}

TEST(ObjectModels, TheCascadeLevelFollowsTheTexelsACubeCovers) {
    using namespace vz::render;
    const std::vector<CoarseEntry> levels = {{0, 3, 0.06f}, {3, 3, 0.12f}, {6, 3, 0.5f}};
    struct Shadow {
        float scale, texel;
        std::uint32_t level;
    };
    for (const Shadow& c : {Shadow{1, 0.05f, 0}, Shadow{1, 0.127f, 2}, Shadow{1, 0.73f, 3}, Shadow{2, 0.73f, 2},
                            Shadow{1, 0, 0}, Shadow{0, 0.73f, 0}})
        EXPECT_EQ(instance_shadow_level(levels, c.scale, c.texel), c.level) << "scale " << c.scale << ", texel " << c.texel;
}

