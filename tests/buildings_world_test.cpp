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
#include "roads/cars.h"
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

// The point query reads the tile's grid of footprints: over the town tile it answers as the walk
// over every footprint does (the same tile without its grid), the same building or none, at
// points all over the tile, on every outline's corners and centre, and with buildings down.
TEST(BuildingsInTheWorld, TheFootprintGridAnswersAsTheWalkOverEveryFootprint) {
    auto features = worldbox_features(town);
    if (!features) GTEST_SKIP() << "the worldbox data set is missing";
    auto tile = std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(town, *features, nullptr, {}));
    ASSERT_EQ(tile->footprint_grid.indexed, tile->footprints.size());
    auto bare = std::make_shared<buildings::BuildingTile>(*tile);
    bare->footprint_grid = {};
    // Every few buildings knocked down, in both.
    for (std::size_t i = 3; i < tile->footprints.size(); i += 7) tile->footprints[i].standing = bare->footprints[i].standing = false;
    std::size_t longest = 0;
    for (std::size_t c = 0; c + 1 < tile->footprint_grid.starts.size(); ++c)
        longest = std::max<std::size_t>(longest, tile->footprint_grid.starts[c + 1] - tile->footprint_grid.starts[c]);
    EXPECT_LT(longest * 10, tile->footprints.size()) << "a cell lists most of the tile";
    auto grid = world_with(tile), walk = world_with(bare);
    ASSERT_TRUE(grid->w.buildings.at(town) && walk->w.buildings.at(town));

    const double n = std::ldexp(1.0, town.z);
    std::size_t probes = 0, hits = 0;
    auto probe = [&](double u, double v) {
        const double lat = std::atan(std::sinh(std::numbers::pi * (1 - 2 * (town.y + v) / n)));
        const double lon = ((town.x + u) / n * 2 - 1) * std::numbers::pi;
        const auto a = world::building_at(grid->w, lat, lon), b = world::building_at(walk->w, lat, lon);
        ++probes;
        ASSERT_EQ(a.has_value(), b.has_value()) << u << " " << v;
        if (!a) return;
        ++hits;
        EXPECT_EQ(a->index, b->index) << u << " " << v;
    };
    for (int j = 0; j < 400; ++j)
        for (int i = 0; i < 400; ++i) probe((i + 0.5) / 400, (j + 0.5) / 400);
    for (const auto& f : tile->footprints) {
        double cu = 0, cv = 0;
        for (auto [x, y] : f.outline) {
            probe(x, y);
            cu += x;
            cv += y;
        }
        probe(cu / static_cast<double>(f.outline.size()), cv / static_cast<double>(f.outline.size()));
    }
    EXPECT_GT(hits, probes / 20) << "too few probes inside buildings to tell";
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

namespace {
// The longest ground street of the tile's own transportation layer, read straight from the
// vector tile (tile units of the layer).
std::optional<mvt::Part> longest_street(TileId t, std::string& cls_out) {
    auto path = test::shared_data_dir() / "worldbox" / "vector" / std::to_string(t.z) / std::to_string(t.x) /
                (std::to_string(t.y) + ".pbf");
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string_view layers[] = {"transportation"};
    auto decoded = mvt::decode_tile(bytes, layers);
    auto& layer = decoded["transportation"];
    std::optional<mvt::Part> best;
    double best_len = 0;
    for (const auto& f : layer.features) {
        if (f.geom_type != 2 || f.properties.find("brunnel")) continue;
        const auto* cls = f.properties.find("class");
        if (!cls || !std::holds_alternative<std::string>(*cls)) continue;
        const std::string& c = std::get<std::string>(*cls);
        if (c != "secondary" && c != "tertiary" && c != "minor") continue;
        for (const auto& part : f.geometry) {
            double len = 0;
            for (std::size_t i = 0; i + 1 < part.size(); ++i) len += std::hypot(part[i + 1].x - part[i].x, part[i + 1].y - part[i].y);
            if (len > best_len) {
                best_len = len;
                best = part;
                cls_out = c;
            }
        }
    }
    const float k = 4096.0f / layer.extent;
    if (best)
        for (auto& p : *best) p = {p.x * k, p.y * k};
    return best;
}
}  // namespace

TEST(BuildingsInTheWorld, StreetRibbonsLieAlongTheMapsStreets) {
    auto features = worldbox_features(town);
    std::string cls;
    auto street = longest_street(town, cls);
    if (!features || !street) GTEST_SKIP() << "the worldbox data set is missing";
    auto lw = world_with(std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(town, *features, nullptr, {})));
    const buildings::BuildingTile& t = *lw->w.buildings.at(town)->tile;
    ASSERT_FALSE(t.roads.vertices.empty());
    // Every 15 m along the street (inside the tile), the axis of a ribbon within half of its
    // 9 m parts: the midpoint of one of its vertex pairs.
    std::vector<std::array<double, 3>> axis;
    for (std::size_t i = 0; i + 1 < t.roads.vertices.size(); i += 2) {
        const auto& a = t.roads.vertices[i].pos;
        const auto& b = t.roads.vertices[i + 1].pos;
        axis.push_back({(a[0] + b[0]) / 2.0, (a[1] + b[1]) / 2.0, (a[2] + b[2]) / 2.0});
    }
    const double mpu = buildings::make_frame(town, 4096, nullptr, {}).metres_per_unit;
    int samples = 0, found = 0;
    for (std::size_t i = 0; i + 1 < street->size(); ++i) {
        const mvt::Point a = (*street)[i], b = (*street)[i + 1];
        const double len = std::hypot(b.x - a.x, b.y - a.y) * mpu;
        for (double s = 0; s < len; s += 15) {
            const double x = a.x + (b.x - a.x) * s / len, y = a.y + (b.y - a.y) * s / len;
            if (x < 10 || y < 10 || x > 4086 || y > 4086) continue;
            const V3 p = buildings::tile_point(town, x / 4096, y / 4096, 0.12) - t.origin;
            double best = 1e9;
            for (const auto& q : axis) best = std::min(best, std::hypot(q[0] - p.x, q[1] - p.y, q[2] - p.z));
            ++samples;
            found += best < 5.0;
        }
    }
    ASSERT_GT(samples, 20) << "a " << cls << " street";
    EXPECT_GE(found, samples * 95 / 100) << found << " of " << samples << " points of the " << cls << " street";
    // Far from every street the road meshes' raster stays clear: the tile is not paved over.
    // The tile itself keeps no raster once its trees stand.
    EXPECT_TRUE(t.roads.raster.empty());
    roads::LineScreening refused;
    const auto lines = roads::screen_lines(features->transport, refused);
    const roads::RoadMeshes streets = roads::build_road_meshes(buildings::make_frame(town, 4096, nullptr, {}), lines,
                                                               features->buildings.size() > 150);
    std::size_t paved = std::count(streets.raster.begin(), streets.raster.end(), std::uint8_t{1});
    EXPECT_GT(paved, streets.raster.size() / 50);
    EXPECT_LT(paved, streets.raster.size() / 2);
}

TEST(BuildingsInTheWorld, CarsDriveAlongTheirRoads) {
    auto features = worldbox_features(town);
    if (!features) GTEST_SKIP() << "the worldbox data set is missing";
    auto lw = world_with(std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(town, *features, nullptr, {})));
    world::BuildingEntry& e = *lw->w.buildings.at(town);
    const roads::RoadNetwork& net = e.tile->roads.network;
    ASSERT_GT(net.roads.size(), 50u);
    ASSERT_GT(e.cars.size(), 100u);
    EXPECT_LE(e.cars.size(), 520u);
    EXPECT_FALSE(e.tile->parked_cars.empty()) << "the town's streets with parking lanes";
    const V3 u = normalize(e.origin);
    const roads::F3 up{float(u.x), float(u.y), float(u.z)};
    cars::CarTiles tiles;
    tiles[town] = {&net, &e.cars, e.origin, e.radius};
    // Each car by its own value: where it was, and on which road.
    struct Seen {
        float own;
        std::uint32_t road;
        float s;
    };
    std::vector<Seen> start;
    for (const auto& c : e.cars) start.push_back({c.own, c.road, c.s});
    std::uint32_t counter = 0;
    int off_road = 0;
    for (int step = 0; step < 60; ++step) {
        cars::step_cars(tiles, e.origin, 1.0f / 30, counter);
        for (const auto& c : e.cars) {
            const roads::RoadRecord& r = net.roads.at(c.road);
            const auto p = cars::car_pose(net, c, up).position;
            const auto axis = roads::point_along(r, c.s).position;
            const float lateral = std::hypot(p[0] - axis[0], p[1] - axis[1], p[2] - axis[2]);
            off_road += lateral > r.lanes * r.lane_width + 0.01f;
        }
    }
    EXPECT_EQ(off_road, 0) << "every car stays within its road's lanes";
    int moved_along = 0;
    for (const auto& c : e.cars) {
        auto it = std::find_if(start.begin(), start.end(), [&](const Seen& s) { return s.own == c.own; });
        if (it == start.end() || it->road != c.road) continue;
        const float ds = c.s - it->s;
        // Two seconds along its own road, in its direction of travel.
        if (std::abs(ds) > 5 && (ds > 0) == (c.forward == 1)) ++moved_along;
    }
    EXPECT_GT(moved_along, 20);
}
