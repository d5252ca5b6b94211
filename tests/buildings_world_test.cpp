// Real buildings in the World: the town-centre tile of the worldbox region built, taken in by
// the World, and asked for its tallest building's heights; and a flight into that building.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "buildings/tile.h"
#include "core/geo.h"
#include "mvt/mvt.h"
#include "plane/plane.h"
#include "scenery/features.h"
#include "scenery/sources.h"
#include "test_paths.h"
#include "worldbox_tiles.h"
#include "world/world.h"

using namespace vz;
using test::world_with;
using test::worldbox_features;

namespace {
constexpr double deg = std::numbers::pi / 180;
const TileId town{14, 8795, 5294};
// The README's tallest building: 58.56 m at its area centroid.
constexpr double ref_lat = 53.557722, ref_lon = 13.260816, ref_height = 58.56;

// The flight model's view of the World's buildings over flat ground at sea level.
class BuildingGround : public plane::World {
public:
    explicit BuildingGround(const world::World& w) : w_(w) {}
    std::optional<plane::GroundSample> terrain_height(double, double) const override { return plane::GroundSample{0, false}; }
    std::optional<plane::BuildingFootprint> building_at(double lat, double lon) const override {
        auto b = world::building_at(w_, lat, lon);
        if (!b) return std::nullopt;
        return plane::BuildingFootprint{b->base, b->top, {b->key.x, b->key.y, b->key.z}, static_cast<std::uint32_t>(b->index),
                                        b->flagged};
    }

private:
    const world::World& w_;
};
}  // namespace

TEST(BuildingsInTheWorld, TheTallestTownBuildingHasItsMapHeight) {
    auto features = worldbox_features(town);
    if (!features) GTEST_SKIP() << "the worldbox data set is missing";
    EXPECT_GT(features->buildings.size(), 1000u);
    auto tile = std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(town, *features, nullptr, {}));
    EXPECT_GT(tile->footprints.size(), 900u);
    auto lw = world_with(tile);
    ASSERT_TRUE(lw->w.buildings.at(town));
    EXPECT_TRUE(lw->w.buildings.at(town)->has_geometry);

    auto hit = world::building_at(lw->w, ref_lat * deg, ref_lon * deg);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->key, town);
    EXPECT_FALSE(hit->flagged);
    auto h = world::building_heights(lw->w, town, hit->index);
    ASSERT_TRUE(h);
    auto [base, top, size] = *h;
    EXPECT_NEAR(top - base, ref_height, 1.0);
    EXPECT_GT(size, 120.0f);  // within its 17.7 m x 9.2 m box
    // Built tallest first.
    EXPECT_EQ(hit->index, 0u);
    // Blast targets around it: the size limit is strict, and a destroyed building is none.
    const auto& fp = lw->w.buildings.at(town)->tile->footprints[hit->index];
    const V3 centre = lw->w.buildings.at(town)->tile->origin + V3{fp.centre[0], fp.centre[1], fp.centre[2]};
    auto near = world::buildings_near(lw->w, centre, 5, fp.area + 1);
    EXPECT_NE(std::find(near.begin(), near.end(), std::pair{town, hit->index}), near.end());
    near = world::buildings_near(lw->w, centre, 5, fp.area);
    EXPECT_EQ(std::find(near.begin(), near.end(), std::pair{town, hit->index}), near.end());
    // A destroyed building is gone from the queries.
    lw->w.buildings.at(town)->tile->footprints[hit->index].standing = false;
    EXPECT_FALSE(world::building_heights(lw->w, town, hit->index));
    EXPECT_FALSE(world::building_at(lw->w, ref_lat * deg, ref_lon * deg));
    EXPECT_TRUE(world::buildings_near(lw->w, centre, 5, fp.area + 1).empty());
}

TEST(BuildingsInTheWorld, AFlightIntoTheTowerEndsAtItsWall) {
    auto features = worldbox_features(town);
    if (!features) GTEST_SKIP() << "the worldbox data set is missing";
    auto lw = world_with(std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(town, *features, nullptr, {})));
    BuildingGround ground(lw->w);
    // The tower's wall on the way in: walking east along the reference latitude, past the
    // houses (lower than the flight) on the way.
    double wall_lon = 0;
    for (double lon = ref_lon - 0.002; lon < ref_lon; lon += 1e-6)
        if (auto b = world::building_at(lw->w, ref_lat * deg, lon * deg); b && b->top > 50) {
            wall_lon = lon;
            break;
        }
    ASSERT_NE(wall_lon, 0);
    const aircraft::Spec* c172 = aircraft::find_spec("c172");
    ASSERT_NE(c172, nullptr);
    // Level at 30 m, 150 m west of the wall, heading east at 50 m/s.
    double start_lon = wall_lon - 150 / (geo::earth_radius * std::cos(ref_lat * deg)) / deg;
    plane::AircraftState s = plane::new_aircraft_state(*c172, ref_lat * deg, start_lon * deg, 30, std::numbers::pi / 2, 50);
    s.age = 2;
    std::optional<plane::CrashReport> crash;
    for (int i = 0; i < 180 * 10 && !crash; ++i) crash = plane::aircraft_step(s, 1.0 / 180, plane::ControlInputs{}, ground);
    ASSERT_TRUE(crash) << "flew through the tower";
    EXPECT_EQ(crash->surface, 1u);
    EXPECT_EQ(crash->building, (std::array<std::uint64_t, 3>{town.x, town.y, town.z}));
    auto ll = geo::lat_lon_h(crash->position);
    double east_of_wall = (ll.lon / deg - wall_lon) * deg * geo::earth_radius * std::cos(ref_lat * deg);
    // The aircraft's centre is a few metres behind its nose when the nose meets the wall.
    EXPECT_GT(east_of_wall, -8.0);
    EXPECT_LT(east_of_wall, 3.0);
    EXPECT_GT(ll.h, 10.0);
}
