// Trees in the World over the worldbox town tile: they fill its woods and keep off its roads
// and buildings, the queries find and remove them, and a low flight into a wood hits them.
#include <cmath>
#include <numbers>
#include <set>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "main/frame/world_frame.h"
#include "plane/plane.h"
#include "worldbox_tiles.h"

using namespace vz;

namespace {
constexpr double deg = std::numbers::pi / 180;
const TileId town{14, 8795, 5294};

V3 tile_units_point(const sources::TileFeatures& f, mvt::Point p, double h) {
    return buildings::tile_point(town, p.x / f.extent, p.y / f.extent, h);
}

// Flat ground at sea level with the World's trees.
class TreeGround : public plane::World {
public:
    explicit TreeGround(const world::World& w) : w_(w) {}
    std::optional<plane::GroundSample> terrain_height(double, double) const override { return plane::GroundSample{0, false}; }
    void trees_within(V3 p, double radius, std::vector<plane::TreeHit>& out) const override {
        std::vector<world::TreeHit> hits;
        world::trees_within(w_, p, radius, hits);
        for (const auto& h : hits) out.push_back(main::plane_tree(h));
    }

private:
    const world::World& w_;
};

struct Town {
    sources::TileFeatures features;
    std::unique_ptr<test::LoadedWorld> lw;
    mvt::Point wood;
};
std::optional<Town> town_world() {
    auto f = test::worldbox_features(town);
    if (!f) return std::nullopt;
    auto wood = test::deep_in_wood(*f);
    if (!wood) return std::nullopt;
    auto tile = std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(town, *f, nullptr, {}));
    return Town{std::move(*f), test::world_with(std::move(tile)), *wood};
}
}  // namespace

TEST(TreesInTheWorld, TheTownsWoodsHaveTreesAndItsRoadsAndBuildingsNone) {
    auto t = town_world();
    if (!t) GTEST_SKIP() << "the worldbox data set is missing";
    const auto& tile = *t->lw->w.buildings.at(town)->tile;
    ASSERT_GT(tile.trees.trees.size(), 500u);

    const V3 centre = tile_units_point(t->features, t->wood, 0);
    std::vector<world::TreeHit> hits;
    world::trees_within(t->lw->w, centre, 30, hits);
    ASSERT_GE(hits.size(), 3u) << "no trees in the wood";
    for (const auto& h : hits) {
        V3 up = normalize(centre), d = h.position - centre;
        EXPECT_LE(length(d - up * dot(d, up)), 30.0);
        EXPECT_EQ(h.key, town);
        EXPECT_LT(h.species, 40);
        EXPECT_GT(h.dims[3], h.dims[1]);  // crown top above its base (a shrub's reaches the ground)
        EXPECT_GT(h.dims[3], 0.8);
        EXPECT_GT(h.dims[2], h.dims[0]);  // crown wider than the trunk
    }

    // No tree stands on a building or on a main road of the tile.
    const double mpu = buildings::make_frame(town, t->features.extent, nullptr, {}).metres_per_unit;
    std::size_t near_road = 0, on_building = 0;
    for (const auto& ti : tile.trees.trees) {
        V3 p = tile.origin + V3{ti.x, ti.y, ti.z};
        auto ll = geo::lat_lon_h(p);
        if (world::building_at(t->lw->w, ll.lat, ll.lon)) ++on_building;
        auto xy = tiles::mercator_xy(ll.lat, ll.lon);
        const double n = 1 << 14;
        const float x = static_cast<float>((xy.fx * n - town.x) * t->features.extent);
        const float y = static_cast<float>((xy.fy * n - town.y) * t->features.extent);
        for (const auto& l : t->features.transport) {
            if (l.road_class > 2 || l.brunnel != 0) continue;
            for (std::size_t k = 0; k + 1 < l.points.size(); ++k) {
                const auto a = l.points[k], b = l.points[k + 1];
                float dx = b.x - a.x, dy = b.y - a.y, l2 = std::max(dx * dx + dy * dy, 1e-6f);
                float s = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / l2, 0.0f, 1.0f);
                if (std::hypot(x - a.x - s * dx, y - a.y - s * dy) * mpu < 4) ++near_road;
            }
        }
    }
    EXPECT_EQ(on_building, 0u);
    EXPECT_EQ(near_road, 0u);

    // A removed tree is gone from the queries; removing it again changes nothing.
    world::remove_tree(t->lw->w, hits[0]);
    world::remove_tree(t->lw->w, hits[0]);
    std::vector<world::TreeHit> again;
    world::trees_within(t->lw->w, centre, 30, again);
    EXPECT_EQ(again.size(), hits.size() - 1);
    for (const auto& h : again) EXPECT_NE(h.index, hits[0].index);
}

TEST(TreesInTheWorld, ALowFlightIntoTheWoodHitsTrees) {
    auto t = town_world();
    if (!t) GTEST_SKIP() << "the worldbox data set is missing";
    const aircraft::Spec* c172 = aircraft::find_spec("c172");
    ASSERT_NE(c172, nullptr);
    TreeGround ground(t->lw->w);
    auto target = geo::lat_lon_h(tile_units_point(t->features, t->wood, 0));
    // Level at 6 m, 250 m west of the wood's heart, heading east at 45 m/s.
    const double start_lon = target.lon - 250 / (geo::earth_radius * std::cos(target.lat));
    plane::AircraftState s = plane::new_aircraft_state(*c172, target.lat, start_lon, 6, std::numbers::pi / 2, 45);
    s.age = 2;
    std::optional<plane::CrashReport> crash;
    bool struck = false;
    // The speed over the step of the first strike: a tree met costs the aircraft speed.
    double speed_before = 0, speed_after = 0;
    for (int i = 0; i < 180 * 12 && !crash; ++i) {
        const double v = length(s.velocity);
        crash = plane::aircraft_step(s, 1.0 / 180, plane::ControlInputs{}, ground);
        if (!struck && !s.struck_trees.empty()) speed_before = v, speed_after = length(s.velocity);
        struck = struck || !s.struck_trees.empty();
    }
    EXPECT_TRUE(struck) << "flew through the wood untouched";
    EXPECT_LT(speed_after, 0.95 * speed_before) << "the wood took no speed";
    // The trees the aircraft broke leave the World.
    std::size_t standing = 0;
    for (const auto& ti : t->lw->w.buildings.at(town)->tile->trees.trees) standing += ti.size > 0;
    main::fell_trees(t->lw->w, s.broken_trees);
    std::size_t after = 0;
    for (const auto& ti : t->lw->w.buildings.at(town)->tile->trees.trees) after += ti.size > 0;
    std::set<std::int64_t> broken;
    for (const auto& b : s.broken_trees) broken.insert(b.key.a);
    EXPECT_EQ(standing - after, broken.size());
}
