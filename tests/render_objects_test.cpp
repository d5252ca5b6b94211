// The object model set and the frame's instances: packing into one buffer pair with its draw
// table, the nearest-first cut and the grouping by model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "destruct/destruct.h"
#include "main/scene/object_models.h"
#include "render/objects.h"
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
