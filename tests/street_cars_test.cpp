// Street cars: where they start, where they stand on their lanes, the road taken at a junction,
// their motion along the roads of a tile and across tile edges, and the vehicle models.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>

#include <gtest/gtest.h>

#include "buildings/frame.h"
#include "buildings/tile.h"
#include "main/frame/street_traffic.h"
#include "roads/car_models.h"
#include "roads/cars.h"
#include "roads/mesh.h"
#include "scenery/features.h"
#include "world/world.h"

using namespace vz;
using roads::F3;

namespace {
const TileId tile{14, 8795, 5294};
const F3 up{0, 0, 1};

// A straight road along x from x0 to x1 (tile-local metres), 1 m points.
roads::RoadRecord straight(float x0, float x1, std::uint8_t cls, bool oneway, std::uint8_t lanes = 1) {
    roads::RoadRecord r;
    const float len = std::abs(x1 - x0);
    const int n = std::max(1, static_cast<int>(len));
    for (int i = 0; i <= n; ++i) {
        r.points.push_back({x0 + (x1 - x0) * i / n, 0, 0});
        r.dist.push_back(len * i / n);
    }
    r.length = len;
    r.road_class = cls;
    r.oneway = oneway;
    r.lanes = lanes;
    r.lane_width = 3;
    r.speed = 13;
    return r;
}

float dist3(F3 a, F3 b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

struct OneTile {
    roads::RoadNetwork net;
    std::vector<cars::Car> cars;
    cars::CarTiles tiles;
    void add(TileId key, V3 centre) { tiles[key] = {&net, &cars, centre, 500}; }
};

// A building tile put in the world and listed as drawn and in view.
void show(world::World& w, TileId key, std::unique_ptr<world::BuildingEntry> e) {
    w.buildings[key] = std::move(e);
    w.drawn_buildings.push_back(key);
    w.building_visible.push_back(true);
}

// A view bounded by the given side planes alone: the others lie 1,000 km off, facing `away`.
world::Frustum side_planes(V3 away, std::initializer_list<world::Plane> sides) {
    world::Frustum f;
    for (world::Plane& p : f) p = {away, 1e6};
    std::size_t i = 0;
    for (const world::Plane& side : sides) f[i++] = side;
    return f;
}
}  // namespace

TEST(StreetCars, SpawnIsWeightedSeededAndForwardOnOneWayRoads) {
    std::vector<roads::RoadRecord> roads = {straight(0, 100, 5, true), straight(0, 2000, 2, false, 2), straight(0, 50, 7, false)};
    roads[2].lanes = 0;  // a track: weight 0
    std::size_t on_main = 0;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        cars::Car c;
        c.speed_factor = 1.1f;
        ASSERT_TRUE(cars::pick_spawn_road(roads, c, seed));
        cars::Car again;
        again.speed_factor = 1.1f;
        cars::pick_spawn_road(roads, again, seed);
        EXPECT_EQ(again.road, c.road);
        EXPECT_EQ(again.s, c.s);
        EXPECT_EQ(again.lane, c.lane);
        EXPECT_EQ(again.forward, c.forward);
        ASSERT_LT(c.road, 2u);
        const auto& r = roads[c.road];
        EXPECT_GE(c.s, 0);
        EXPECT_LE(c.s, r.length);
        EXPECT_LT(c.lane, r.lanes);
        EXPECT_FLOAT_EQ(c.speed, r.speed * 1.1f);
        on_main += c.road == 1;
    }
    // Weights 100/210 against 2 x 2 x 2000/55: about 1.3 % on the one-way street.
    EXPECT_GT(on_main, 380u);
    // A network of one one-way road: every car starts forward.
    const std::vector<roads::RoadRecord> one = {roads[0]};
    std::size_t backward = 0, two_way_backward = 0;
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        cars::Car c;
        ASSERT_TRUE(cars::pick_spawn_road(one, c, seed));
        backward += !c.forward;
        cars::Car d;
        cars::pick_spawn_road(std::span(roads).subspan(1, 1), d, seed);
        two_way_backward += !d.forward;
    }
    EXPECT_EQ(backward, 0u);
    EXPECT_GT(two_way_backward, 60u);
    std::vector<roads::RoadRecord> none = {roads[2]};
    cars::Car c;
    c.road = 7;
    EXPECT_FALSE(cars::pick_spawn_road(none, c, 1));
    EXPECT_EQ(c.road, 7u);
    EXPECT_FALSE(cars::pick_spawn_road({}, c, 1));
}

TEST(StreetCars, PoseStandsOnTheLaneOfItsSideOfTheRoad) {
    struct Case {
        bool oneway, keep_left;
        std::uint8_t lanes, lane, forward;
        float s, y;  // expected lateral position (y, the road runs along +x)
    };
    // Right of +x with up +z is -y.
    const Case cases[] = {
        {false, false, 1, 0, 1, 50, -1.5f},  // two-way, keeping right: half a lane right of the axis
        {false, true, 1, 0, 1, 50, 1.5f},    // keeping left: left of the axis
        {false, false, 1, 0, 0, 50, 1.5f},   // backward: right of its own travel
        {true, false, 3, 0, 1, 50, 3.0f},    // one-way of 3: lane 0 one lane left
        {true, false, 3, 2, 1, 50, -3.0f},   // lane 2 one lane right
        {true, true, 3, 1, 1, 0, 0.0f},      // at the start: still the road's direction
    };
    for (const Case& c : cases) {
        roads::RoadNetwork n;
        n.keep_left = c.keep_left;
        n.roads.push_back(straight(0, 100, 3, c.oneway, c.lanes));
        cars::Car car;
        car.s = c.s;
        car.lane = c.lane;
        car.forward = c.forward;
        const cars::Pose p = cars::car_pose(n, car, up);
        EXPECT_NEAR(p.position[0], c.s, 1e-4);
        EXPECT_NEAR(p.position[1], c.y, 1e-4) << "oneway " << c.oneway << " keep_left " << c.keep_left << " lane " << int(c.lane);
        EXPECT_NEAR(p.forward[0], c.forward ? 1 : -1, 1e-5);
    }
    roads::RoadNetwork n;
    cars::Car lost;
    lost.road = 3;
    EXPECT_THROW(cars::car_pose(n, lost, up), std::logic_error);
}

TEST(StreetCars, JunctionChoiceTakesOnlyRoadsThatCanBeEntered) {
    std::vector<roads::RoadRecord> roads = {straight(0, 100, 4, true), straight(0, 100, 4, true), straight(0, 100, 4, false),
                                            straight(0, 100, 6, false)};
    // Only one-way roads end here: no way on.
    const roads::JunctionEntry ends[] = {{0, 100, 1}, {1, 100, 1}};
    EXPECT_EQ(cars::choose_next_road(roads, ends, cars::no_road, 5).direction, 2);
    // The road left is never taken; a two-way end is entered backward from its length; a
    // passing road both ways.
    const roads::JunctionEntry mixed[] = {{0, 100, 1}, {1, 0, 0}, {2, 100, 1}, {3, 40, 2}};
    std::size_t seen[4] = {};
    for (std::uint32_t seed = 0; seed < 500; ++seed) {
        const auto next = cars::choose_next_road(roads, mixed, 1, seed);
        ASSERT_NE(next.direction, 2);
        ASSERT_NE(next.road, 1u);
        ASSERT_NE(next.road, 0u);
        if (next.road == 2) {
            EXPECT_EQ(next.direction, 0);
            EXPECT_EQ(next.s, 100);
        } else {
            EXPECT_EQ(next.s, 40);
        }
        ++seen[next.road];
        EXPECT_EQ(cars::choose_next_road(roads, mixed, 1, seed).road, next.road);
    }
    // Weights 1 for the street against 0.2 + 0.2 for the service road's two ways.
    EXPECT_GT(seen[2], seen[3]);
    EXPECT_GT(seen[3], 50u);
}

TEST(StreetCarMotion, SlowingFollowingReversingAndRespawning) {
    OneTile t;
    t.net.roads.push_back(straight(0, 200, 3, false));  // two-way dead ends, inside the tile
    t.net.roads.push_back(straight(0, 200, 1, false));
    t.net.roads[1].speed = 20;
    t.add(tile, {6371000, 0, 0});
    std::uint32_t counter = 0;
    auto car_at = [](std::uint32_t road, float s, float speed, std::uint8_t lane = 0) {
        cars::Car c;
        c.road = road;
        c.s = s;
        c.speed = speed;
        c.lane = lane;
        return c;
    };
    // 10 m before the end of a class-3 road: at most 0.45 x 10 + 4.5 = 9 m/s; a class-1 road
    // keeps its speed.
    t.cars = {car_at(0, 190, 9), car_at(1, 190, 20)};
    cars::step_cars(t.tiles, {6371000, 0, 0}, 0.01f, counter);
    EXPECT_EQ(counter, 1u);
    EXPECT_LE(t.cars[0].speed, 9.0f + 1e-4f);
    EXPECT_NEAR(t.cars[1].speed, 20, 1e-4);

    // A car 2 m behind another in its lane brakes at 7 m/s²; one in the other lane does not.
    t.cars = {car_at(0, 50, 10), car_at(0, 50 + 4.7f + 2, 10), car_at(0, 50, 10, 1)};
    t.cars[2].s = 50 + 4.7f + 1;
    t.cars[1].lane = 0;
    cars::step_cars(t.tiles, {6371000, 0, 0}, 0.1f, counter);
    EXPECT_NEAR(t.cars[0].speed, 10 - 0.7f, 1e-4);
    EXPECT_NEAR(t.cars[2].speed, 10 + 0.26f, 1e-4);

    // At a two-way dead end the car turns back with speed 0.
    t.cars = {car_at(0, 199.9f, 10)};
    cars::step_cars(t.tiles, {6371000, 0, 0}, 0.1f, counter);
    ASSERT_EQ(t.cars.size(), 1u);
    EXPECT_EQ(t.cars[0].forward, 0);
    EXPECT_EQ(t.cars[0].speed, 0);
    EXPECT_LE(t.cars[0].s, 200);

    // A tile beyond the focus keeps its cars frozen.
    t.cars = {car_at(0, 100, 10)};
    cars::step_cars(t.tiles, {0, 6371000, 0}, 0.1f, counter);
    EXPECT_EQ(t.cars[0].s, 100);
}

TEST(StreetCarMotion, OneWayDeadEndsRespawnAndEdgesHandOver) {
    // A one-way road ending inside the tile, and one leaving it across the east edge.
    OneTile a, b;
    a.net.roads.push_back(straight(0, 100, 4, true));
    a.net.roads.push_back(straight(0, 100, 4, true));
    a.net.roads[1].end_edge = 2;
    a.net.roads[1].end_node = 0x123400000077ull;
    a.net.junctions[a.net.roads[1].end_node];  // present, no way on
    const TileId east{14, tile.x + 1, tile.y};
    a.add(tile, {6371000, 0, 0});
    std::uint32_t counter = 0;
    cars::Car c;
    c.road = 0;
    c.s = 99.5f;
    c.speed = 10;
    cars::Car leaving = c;
    leaving.road = 1;
    leaving.own = 0.25f;
    a.cars = {c};
    cars::step_cars(a.tiles, {6371000, 0, 0}, 0.1f, counter);
    ASSERT_EQ(a.cars.size(), 1u);
    EXPECT_EQ(a.cars[0].forward, 1);
    EXPECT_FLOAT_EQ(a.cars[0].speed, 13) << "re-placed at its road's speed";

    // Into a tile that is not built: dropped.
    a.cars = {leaving};
    cars::step_cars(a.tiles, {6371000, 0, 0}, 0.1f, counter);
    EXPECT_TRUE(a.cars.empty());

    // Into a built tile whose road starts at a neighbouring grid key: it drives on from there.
    b.net.roads.push_back(straight(0, 300, 4, false));
    b.net.roads[0].start_node = 0x123400000078ull;
    b.net.junctions[0x123400000078ull].push_back({0, 0, 0});
    b.add(east, {6371000, 600, 0});
    a.tiles.merge(b.tiles);
    a.cars = {leaving};
    cars::step_cars(a.tiles, {6371000, 0, 0}, 0.1f, counter);
    EXPECT_TRUE(a.cars.empty());
    ASSERT_EQ(b.cars.size(), 1u);
    EXPECT_EQ(b.cars[0].road, 0u);
    EXPECT_EQ(b.cars[0].s, 0);
    EXPECT_EQ(b.cars[0].forward, 1);

    // Into a built tile without a matching node: re-placed on a random road there.
    b.cars.clear();
    b.net.junctions.clear();
    a.cars = {leaving};
    cars::step_cars(a.tiles, {6371000, 0, 0}, 0.1f, counter);
    ASSERT_EQ(b.cars.size(), 1u);
    EXPECT_EQ(b.cars[0].road, 0u);
}

TEST(StreetCarMotion, TurningOntoANewRoadCapsTheSpeedWithoutAJump) {
    OneTile t;
    t.net.roads.push_back(straight(0, 100, 4, true));
    roads::RoadRecord side = straight(100, 100, 4, true);
    side.points.clear();
    side.dist.clear();
    for (int i = 0; i <= 50; ++i) {
        side.points.push_back({100, float(i), 0});
        side.dist.push_back(float(i));
    }
    side.length = 50;
    t.net.roads.push_back(side);
    t.net.roads[0].end_node = 42;
    t.net.roads[1].start_node = 42;
    t.net.junctions[42] = {{0, 100, 1}, {1, 0, 0}};
    t.add(tile, {6371000, 0, 0});
    cars::Car c;
    c.s = 99.5f;
    c.speed = 11;
    c.speed_factor = 1;
    t.cars = {c};
    const F3 before = cars::car_pose(t.net, c, up).position;
    std::uint32_t counter = 0;
    cars::step_cars(t.tiles, {6371000, 0, 0}, 0.1f, counter);
    ASSERT_EQ(t.cars.size(), 1u);
    EXPECT_EQ(t.cars[0].road, 1u);
    EXPECT_FLOAT_EQ(t.cars[0].speed, 7);
    const F3 p = cars::car_pose(t.net, t.cars[0], up).position;
    const F3 drawn{p[0] + t.cars[0].offset[0], p[1] + t.cars[0].offset[1], p[2] + t.cars[0].offset[2]};
    EXPECT_LT(dist3(drawn, before), 1.2f) << "the drawn car moves on smoothly";
}

TEST(CarModels, EightBodiesOfTheirSizesWithCleanNormals) {
    const auto models = cars::build_car_models();
    ASSERT_EQ(models.size(), 8u);
    const float lengths[8] = {4.7f, 4.0f, 4.7f, 5.4f, 5.2f, 4.4f, 11.5f, 7.6f};
    const float heights[8] = {1.43f, 1.47f, 1.74f, 1.8f, 2.0f, 1.2f, 3.1f, 2.5f};
    for (std::size_t k = 0; k < 8; ++k) {
        const auto& m = models[k];
        ASSERT_FALSE(m.indices.empty());
        float z0 = 1e9f, z1 = -1e9f, y0 = 1e9f, y1 = -1e9f, x1 = 0;
        bool glass = false, lights = false, paint = false;
        for (const auto& v : m.vertices) {
            z0 = std::min(z0, v.pos[2]);
            z1 = std::max(z1, v.pos[2]);
            y0 = std::min(y0, v.pos[1]);
            y1 = std::max(y1, v.pos[1]);
            x1 = std::max(x1, std::abs(v.pos[0]));
            const float n = std::hypot(v.normal[0], v.normal[1], v.normal[2]);
            EXPECT_TRUE(std::abs(n - 1) < 1e-3f || n == 0);
            glass |= v.colour[3] == 0.5f;
            lights |= v.colour[3] == 0.25f;
            paint |= v.colour[3] == 0;
        }
        for (auto i : m.indices) ASSERT_LT(i, m.vertices.size());
        SCOPED_TRACE(k);
        EXPECT_NEAR(z1 - z0, lengths[k], 0.1f);
        EXPECT_NEAR(y0, 0, 1e-3) << "wheels on the ground";
        EXPECT_LT(x1, 1.4f);
        EXPECT_TRUE(glass && lights && paint);
        if (k != 7) EXPECT_NEAR(y1, heights[k] + 0.015f, 0.05f);
        else EXPECT_NEAR(y1, 1.05f + 2.1f, 0.05f);  // the truck's box
    }
}

// The painted body runs the whole length, and the lamps of both ends sit on its end faces
// (the bus's tail starts 6 cm before its end, closer than two body stations may be).
TEST(CarModels, BodiesReachBothEndsWithTheirLampsOnThem) {
    const auto models = cars::build_car_models();
    const float lengths[8] = {4.7f, 4.0f, 4.7f, 5.4f, 5.2f, 4.4f, 11.5f, 7.6f};
    for (std::size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        float body0 = 1e9f, body1 = -1e9f, lamp0 = 1e9f, lamp1 = -1e9f;
        for (const auto& v : models[k].vertices) {
            if (v.colour[3] == 0) {
                body0 = std::min(body0, v.pos[2]);
                body1 = std::max(body1, v.pos[2]);
            } else if (v.colour[3] == 0.25f || v.colour[3] == 0.75f) {
                lamp0 = std::min(lamp0, v.pos[2]);
                lamp1 = std::max(lamp1, v.pos[2]);
            }
        }
        EXPECT_NEAR(body0, -lengths[k] / 2, 1e-3f);
        EXPECT_NEAR(body1, lengths[k] / 2, 1e-3f);
        EXPECT_NEAR(lamp0, body0, 0.02f) << "head lamps on the front face";
        EXPECT_NEAR(lamp1, body1, 0.02f) << "tail lamps on the back face";
    }
}

TEST(CarModels, SmoothingKeepsEdgesAndMaterialsApart) {
    airmodels::ModelMesh box;
    cars::add_box(box, {0, 0, 0}, {1, 1, 1}, {1, 1, 1, 0});
    cars::smooth_normals(box.vertices, 0.82f);
    for (const auto& v : box.vertices) {
        const float n = std::hypot(v.normal[0], v.normal[1], v.normal[2]);
        EXPECT_NEAR(n, 1, 1e-5);
        EXPECT_NEAR(std::max({std::abs(v.normal[0]), std::abs(v.normal[1]), std::abs(v.normal[2])}), 1, 1e-5) << "right angles stay";
    }
    // Two faces at a shallow angle share a normal, unless their materials differ.
    for (float material : {0.0f, 0.25f}) {
        airmodels::ModelMesh m;
        const airmodels::F3 a[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}};
        const airmodels::F3 b[] = {{1, 0, 0}, {2, 0.2f, 0}, {2, 0.2f, 1}};
        cars::add_face(m, a, {1, 1, 1, 0});
        cars::add_face(m, b, {1, 1, 1, material});
        cars::smooth_normals(m.vertices, 0.82f);
        const auto& na = m.vertices[1].normal;
        const auto& nb = m.vertices[3].normal;
        if (material == 0) EXPECT_NEAR(na[0], nb[0], 1e-6);
        else EXPECT_NE(na[0], nb[0]);
    }
    airmodels::ModelMesh flat;
    const airmodels::F3 line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    cars::add_face(flat, line, {1, 1, 1, 0});
    EXPECT_EQ(flat.vertices[0].normal, (airmodels::F3{0, 0, 0}));
    const airmodels::F3 two[] = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_THROW(cars::add_face(flat, two, {1, 1, 1, 0}), std::logic_error);
}

// The frame's street-car instances: a car is drawn while it stands within the car range and
// not 8 m or more outside a side plane of the view, wherever its lane and its turn offset put it
// away from the road's centre line.
TEST(StreetInstances, RangeAndViewDecideOnTheCarsDrawnPlace) {
    world::World w = world::new_world(sources::TilePool{}, 17);
    const V3 origin{0, 0, 6371000};  // its up is the tile-local z
    auto bt = std::make_shared<buildings::BuildingTile>();
    bt->roads.network.roads.push_back(straight(-500, 3000, 3, false, 4));
    auto e = std::make_unique<world::BuildingEntry>();
    e->origin = origin;
    e->radius = 1000;
    e->has_geometry = true;
    struct Case {
        const char* what;
        float s;  // along the road from x = -500
        std::uint8_t lane;
        F3 offset;
        bool drawn;
    };
    const Case cases[] = {
        {"near, in view", 600, 0, {}, true},
        {"just inside the range on the outer lane", 2690, 3, {}, true},
        {"just past the range", 2705, 0, {}, false},
        {"past the range, its turn offset bringing it back in", 2715, 0, {-20, 0, 0}, true},
        {"behind the side plane", 470, 0, {}, false},
        {"within the plane's margin", 495, 0, {}, true},
        {"behind the side plane, its turn offset bringing it into view", 475, 0, {20, 0, 0}, true},
    };
    for (const Case& c : cases) {
        cars::Car car;
        car.s = c.s;
        car.lane = c.lane;
        car.offset = c.offset;
        car.forward = 0;  // the lane on the side of y < 0, away from the camera's plane
        e->cars.push_back(car);
    }
    e->tile = bt;
    show(w, tile, std::move(e));
    // The view looks along +x: its one side plane drops what lies 8 m or more behind x = 0.
    w.frustum = side_planes({0, 0, 1}, {{{1, 0, 0}, 0}});
    const V3 camera = origin + V3{0, 0, 10};
    std::vector<ObjectInstance> out;
    main::push_street_instances(w, camera, 12.0, out);
    std::vector<bool> drawn(std::size(cases), false);
    for (const auto& o : out) {
        const double x = o.rows[0][3];
        for (std::size_t i = 0; i < std::size(cases); ++i)
            if (std::abs(x - (cases[i].s - 500 + cases[i].offset[0])) < 1) drawn[i] = true;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(drawn[i], cases[i].drawn) << cases[i].what;
    EXPECT_EQ(out.size(), static_cast<std::size_t>(std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.drawn; })));
}

// Cars are passed over with their whole road when no point of its lanes can be in range or in
// view, unless their turn offset may bring them back; a road marked hidden (a tunnel, whose
// ribbon is not drawn) shows no cars and gives no lamps, wherever they are.
TEST(StreetInstances, WholeRoadsOutOfSightAndHiddenRoadsDrawNoCars) {
    const V3 origin{0, 0, 6371000};
    struct Case {
        const char* what;
        float x0, x1;  // the road, along x
        bool hidden;
        F3 offset;
        bool drawn;
    };
    const Case cases[] = {
        {"a road behind the side plane", -300, -100, false, {}, false},
        {"on it, its turn offset bringing it into view", -300, -100, false, {250, 0, 0}, true},
        {"a road beyond the range", 2400, 2600, false, {}, false},
        {"on it, its turn offset bringing it into range", 2400, 2600, false, {-500, 0, 0}, true},
        {"a tunnel in view and near", 400, 600, true, {}, false},
        {"a street in view and near", 100, 300, false, {}, true},
    };
    {
        world::World w = world::new_world(sources::TilePool{}, 17);
        auto bt = std::make_shared<buildings::BuildingTile>();
        auto e = std::make_unique<world::BuildingEntry>();
        e->origin = origin;
        e->radius = 3000;
        e->has_geometry = true;
        for (const Case& c : cases) {
            roads::RoadRecord r = straight(c.x0, c.x1, 3, false);
            r.tunnel = c.hidden;
            cars::Car car;
            car.road = static_cast<std::uint32_t>(bt->roads.network.roads.size());
            car.s = 100;
            car.offset = c.offset;
            bt->roads.network.roads.push_back(std::move(r));
            e->cars.push_back(car);
        }
        e->tile = bt;
        show(w, tile, std::move(e));
        w.frustum = side_planes({0, 0, 1}, {{{1, 0, 0}, 0}});
        const V3 camera = origin + V3{0, 0, 10};
        std::vector<ObjectInstance> out;
        main::push_street_instances(w, camera, 12.0, out);
        std::vector<bool> drawn(std::size(cases), false);
        for (const auto& o : out)
            for (std::size_t i = 0; i < std::size(cases); ++i)
                if (std::abs(o.rows[0][3] - (cases[i].x0 + 100 + cases[i].offset[0])) < 6) drawn[i] = true;
        EXPECT_EQ(out.size(), static_cast<std::size_t>(std::count(drawn.begin(), drawn.end(), true)));
        // At night in the photo zone: lamps only for the cars drawn, the tunnel's car has none.
        main::CarLampSetting night;
        night.sun_low = true;
        night.in_zone = [](V3) { return true; };
        night.surface = [](V3) { return std::optional<double>(0.0); };
        std::vector<airfield::Light> lights;
        main::push_car_lamps(w, camera, 12.0, night, lights);
        for (const auto& l : lights) {
            bool by_drawn = false;
            for (std::size_t i = 0; i < std::size(cases); ++i)
                by_drawn = by_drawn || (drawn[i] && std::abs(l.pos[0] - (cases[i].x0 + 100 + cases[i].offset[0])) < 6);
            EXPECT_TRUE(by_drawn) << "a lamp at x = " << l.pos[0];
        }
        EXPECT_FALSE(lights.empty());
        for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(drawn[i], cases[i].drawn) << cases[i].what;
    }
}

namespace {
// The motion of the tiles' cars written out plainly, one step at a time as the frame step's
// rules read: a full sort of the cars (stable, so equal places keep list order), three look-ups
// along the road for every pose. The frame step's own motion must give the same cars.
struct PlainCounts {
    std::size_t crossings = 0, turns = 0, reversals = 0, respawns = 0, handovers = 0, ties = 0;
};

cars::Pose plain_pose(const roads::RoadNetwork& n, const cars::Car& c, F3 up) {
    const roads::RoadRecord& r = n.roads.at(c.road);
    const F3 p = roads::point_along(r, c.s).position;
    const F3 a = roads::point_along(r, c.s - 2.4f).position, b = roads::point_along(r, c.s + 2.4f).position;
    F3 fwd = roads::unit3({b[0] - a[0], b[1] - a[1], b[2] - a[2]});
    if (!c.forward) fwd = {-fwd[0], -fwd[1], -fwd[2]};
    float off = r.oneway ? (c.lane + 0.5f - r.lanes / 2.0f) * r.lane_width : (c.lane + 0.5f) * r.lane_width;
    if (!r.oneway && n.keep_left) off = -off;
    const F3 right = roads::unit3(roads::cross3(fwd, up));
    return {{p[0] + right[0] * off, p[1] + right[1] * off, p[2] + right[2] * off}, fwd};
}

float plain_unit(std::uint32_t s) {
    std::uint32_t h = s * 0x9E3779B1u;
    h ^= 0xAFA088E1u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    return static_cast<float>((h >> 8) ^ (h >> 23)) * 0x1p-24f;
}

F3 up_of(V3 centre) {
    const V3 u = normalize(centre);
    return {float(u.x), float(u.y), float(u.z)};
}

void plain_step(cars::CarTiles& tiles, V3 focus, float dt, std::uint32_t& counter, PlainCounts& n) {
    ++counter;
    const std::uint32_t frame_seed = counter * 31u;
    struct Left {
        cars::Car car;
        roads::NodeKey node;
        std::uint8_t edge;
        F3 pose;
        V3 centre;
        TileId from;
    };
    std::vector<Left> left;
    auto total = [](float s) {
        const auto b = std::bit_cast<std::uint32_t>(s);
        return b & 0x80000000u ? ~b : b | 0x80000000u;
    };
    // Tiles in the map's order, as the frame step walks them.
    for (auto& [key, t] : tiles) {
        if (t.cars->empty() || length(t.centre - focus) > t.radius + 2600) continue;
        std::vector<cars::Car> cs = std::move(*t.cars);
        const roads::RoadNetwork& net = *t.network;
        const F3 up = up_of(t.centre);
        std::vector<std::size_t> order(cs.size());
        for (std::size_t i = 0; i < cs.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const cars::Car &x = cs[a], &y = cs[b];
            if (x.road != y.road) return x.road < y.road;
            if (x.forward != y.forward) return x.forward < y.forward;
            if (x.lane != y.lane) return x.lane < y.lane;
            return total(x.s) < total(y.s);
        });
        for (auto& c : cs) c.gap = 1e9f;
        for (std::size_t k = 0; k + 1 < order.size(); ++k) {
            cars::Car &a = cs[order[k]], &b = cs[order[k + 1]];
            if (a.road != b.road || a.forward != b.forward || a.lane != b.lane) continue;
            n.ties += a.s == b.s;
            (a.forward ? a : b).gap = b.s - a.s - (cars::kind_length[a.kind] + cars::kind_length[b.kind]) / 2;
        }
        auto take = [&](cars::Car& c, const cars::NextRoad& next) {
            const F3 old = plain_pose(net, c, up).position;
            c.road = next.road;
            c.s = next.s;
            c.forward = next.direction;
            c.lane = static_cast<std::uint8_t>(std::min<int>(c.lane, std::max(int(net.roads[next.road].lanes) - 1, 0)));
            c.speed = std::min(c.speed, 7.0f);
            const F3 p = plain_pose(net, c, up).position;
            for (int k = 0; k < 3; ++k) c.offset[k] = old[k] + c.offset[k] - p[k];
        };
        for (std::size_t i = 0; i < cs.size();) {
            cars::Car& c = cs[i];
            const roads::RoadRecord& r = net.roads.at(c.road);
            const float remaining = c.forward ? r.length - c.s : c.s;
            float desired = r.speed * c.speed_factor;
            if (remaining < 22 && r.road_class >= 2) desired = std::min(desired, 0.45f * remaining + 4.5f);
            desired = std::min(desired, 0.9f * std::max(c.gap - 2.5f, 0.0f));
            c.speed = std::max(c.speed + std::clamp(desired - c.speed, -7 * dt, 2.6f * dt), 0.0f);
            const float old = c.s;
            c.s += (c.forward ? 1.0f : -1.0f) * c.speed * dt;
            const float decay = std::exp(-2.2f * dt);
            for (float& o : c.offset) o *= decay;
            const std::uint32_t seed = static_cast<std::uint32_t>(i) * 7919u + frame_seed;
            if (c.s > 0 && c.s < r.length) {
                if (!r.through_nodes.empty() && plain_unit(seed) < 0.3f) {
                    for (const auto& [d, node] : r.through_nodes) {
                        if (!(d > std::min(old, c.s) && d <= std::max(old, c.s))) continue;
                        auto it = net.junctions.find(node);
                        if (it == net.junctions.end()) continue;
                        std::vector<roads::JunctionEntry> ends;
                        for (const auto& e : it->second)
                            if (e.kind != 2) ends.push_back(e);
                        const cars::NextRoad next = cars::choose_next_road(net.roads, ends, c.road, seed);
                        if (next.direction == 2) continue;
                        take(c, next);
                        ++n.crossings;
                        break;
                    }
                }
                ++i;
                continue;
            }
            const bool at_end = c.s >= r.length;
            const roads::NodeKey node = at_end ? r.end_node : r.start_node;
            cars::NextRoad next;
            if (auto it = net.junctions.find(node); it != net.junctions.end())
                next = cars::choose_next_road(net.roads, it->second, c.road, seed);
            if (next.direction != 2) {
                take(c, next);
                ++n.turns;
            } else if (const std::uint8_t edge = at_end ? r.end_edge : r.start_edge; edge != 0) {
                left.push_back({c, node, edge, plain_pose(net, c, up).position, t.centre, key});
                c = cs.back();
                cs.pop_back();
                continue;
            } else if (r.oneway) {
                cars::pick_spawn_road(net.roads, c, seed);
                ++n.respawns;
            } else {
                c.forward = !c.forward;
                c.s = std::clamp(c.s, 0.0f, r.length);
                c.speed = 0;
                ++n.reversals;
            }
            ++i;
        }
        *t.cars = std::move(cs);
    }
    for (Left& l : left) {
        TileId to = l.from;
        if (l.edge == 1) to.x = (to.x - 1) & 16383u;
        else if (l.edge == 2) to.x = (to.x + 1) & 16383u;
        else if (l.edge == 3) to.y = to.y == 0 ? 0 : to.y - 1;
        else to.y = std::min(to.y + 1, 16383u);
        auto it = tiles.find(to);
        if (it == tiles.end()) continue;
        cars::CarTile& nt = it->second;
        cars::Car c = l.car;
        bool placed = false;
        for (int dl = -1; dl <= 1 && !placed; ++dl)
            for (int dh = -1; dh <= 1 && !placed; ++dh) {
                const roads::NodeKey k = (((l.node >> 32) + dh) << 32) | (((l.node & 0xFFFFFFFFu) + dl) & 0xFFFFFFFFu);
                auto j = nt.network->junctions.find(k);
                if (j == nt.network->junctions.end()) continue;
                const auto seed = static_cast<std::uint32_t>(static_cast<std::uint32_t>(c.own * 1000000.0f) ^ k);
                const cars::NextRoad next = cars::choose_next_road(nt.network->roads, j->second, cars::no_road, seed);
                if (next.direction == 2) continue;
                c.road = next.road;
                c.s = next.s;
                c.forward = next.direction;
                c.lane = static_cast<std::uint8_t>(std::min<int>(c.lane, std::max(int(nt.network->roads[next.road].lanes) - 1, 0)));
                const V3 shift = l.centre - nt.centre;
                const F3 p = plain_pose(*nt.network, c, up_of(nt.centre)).position;
                F3 off{l.pose[0] + c.offset[0] + float(shift.x) - p[0], l.pose[1] + c.offset[1] + float(shift.y) - p[1],
                       l.pose[2] + c.offset[2] + float(shift.z) - p[2]};
                c.offset = std::hypot(off[0], off[1], off[2]) > 12 ? F3{} : off;
                placed = true;
            }
        if (!placed) placed = cars::pick_spawn_road(nt.network->roads, c, static_cast<std::uint32_t>(l.node ^ counter));
        if (placed) {
            nt.cars->push_back(c);
            ++n.handovers;
        }
    }
}

bool same_car(const cars::Car& a, const cars::Car& b) {
    return a.road == b.road && a.s == b.s && a.speed == b.speed && a.offset == b.offset && a.gap == b.gap && a.lane == b.lane &&
           a.forward == b.forward && a.kind == b.kind && a.own == b.own;
}

// Two neighbouring town tiles of streets built from map lines (junctions, crossings along the
// way, two-way and one-way dead ends, streets running on across the shared edge), their cars
// as a new tile gets them and a few more bunched up on one spot.
struct TownSide {
    TileId key;
    buildings::TileFrame frame;
    roads::RoadMeshes roads;
    std::vector<cars::Car> fast, plain;
};
std::array<TownSide, 2> town_pair() {
    auto line = [](std::vector<mvt::Point> pts, std::uint8_t cls, bool oneway = false) {
        sources::TransportLine l;
        l.points = std::move(pts);
        l.road_class = cls;
        l.oneway = oneway;
        return l;
    };
    const std::vector<sources::TransportLine> lines = {
        // East-west streets across the whole tile, with vertices where the others meet them.
        line({{0, 1000}, {1000, 1000}, {2000, 1000}, {3000, 1000}, {4096, 1000}}, 3),
        line({{0, 2500}, {1000, 2500}, {2000, 2500}, {4096, 2500}}, 4),
        line({{4096, 3600}, {2600, 3600}, {1200, 3600}}, 2, true),  // one-way in from the east, ends inside
        // North-south streets between them; one ends short of anything (a dead end).
        line({{1000, 1000}, {1000, 2500}}, 5),
        line({{2000, 2500}, {2000, 1000}}, 5, true),
        line({{3000, 1000}, {3000, 300}}, 5),
        line({{1000, 2500}, {1000, 3300}}, 4),
        line({{2000, 2500}, {2000, 3900}}, 3, false),
    };
    std::array<TownSide, 2> sides;
    for (int k = 0; k < 2; ++k) {
        TownSide& s = sides[k];
        s.key = k == 0 ? tile : TileId{14, tile.x + 1, tile.y};
        s.frame = buildings::make_frame(s.key, 4096, nullptr, {});
        s.roads = roads::build_road_meshes(s.frame, lines, true);
        s.fast = cars::spawn_cars(s.roads.network, s.key);
        // Cars on one spot of one lane: their order is by their place in the list.
        for (std::uint32_t i = 0; i < 6 && i < s.fast.size(); ++i) {
            cars::Car c = s.fast[i];
            c.road = s.fast[0].road;
            c.s = s.fast[0].s;
            c.forward = s.fast[0].forward;
            c.lane = s.fast[0].lane;
            s.fast.push_back(c);
        }
        s.plain = s.fast;
    }
    return sides;
}
}  // namespace

// After many frames every car stands where the plain step puts it, to the bit.
TEST(StreetCarMotion, ManyFramesGiveTheCarsThePlainStepGives) {
    std::array<TownSide, 2> sides = town_pair();
    for (const TownSide& s : sides) {
        ASSERT_GE(s.roads.network.roads.size(), 8u);
        ASSERT_GT(s.fast.size(), 100u);
    }
    const TileId west = sides[0].key, east = sides[1].key;
    cars::CarTiles fast, plain;
    for (int k = 0; k < 2; ++k) {
        const TileId key = k == 0 ? west : east;
        fast[key] = {&sides[k].roads.network, &sides[k].fast, sides[k].frame.origin, 1600};
        plain[key] = {&sides[k].roads.network, &sides[k].plain, sides[k].frame.origin, 1600};
    }
    const V3 focus = sides[0].frame.origin;
    std::uint32_t fast_counter = 0, plain_counter = 0;
    PlainCounts seen;
    for (int frame = 1; frame <= 1800; ++frame) {
        const float dt = frame % 7 == 0 ? 0.1f : 1.0f / 30;
        cars::step_cars(fast, focus, dt, fast_counter);
        plain_step(plain, focus, dt, plain_counter, seen);
        if (frame % 100 != 0) continue;
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << ", tile " << k);
            ASSERT_EQ(sides[k].fast.size(), sides[k].plain.size());
            for (std::size_t i = 0; i < sides[k].fast.size(); ++i)
                ASSERT_TRUE(same_car(sides[k].fast[i], sides[k].plain[i])) << "car " << i;
        }
    }
    EXPECT_EQ(fast_counter, plain_counter);
    // The fixture drove every way a car can go.
    EXPECT_GT(seen.crossings, 0u);
    EXPECT_GT(seen.turns, 0u);
    EXPECT_GT(seen.reversals, 0u);
    EXPECT_GT(seen.respawns, 0u);
    EXPECT_GT(seen.handovers, 0u);
    EXPECT_GT(seen.ties, 0u);
}

// The frame's street-car instances of the town pair after some motion, under a view that cuts
// through it and a car range that ends inside it, are those of the plain rule: every car below
// the traffic share, off hidden roads, posed on its lane with its offset, within the range and
// not 8 m or more outside a side plane, in list order.
TEST(StreetInstances, TheListIsThePlainRulesCarByCar) {
    std::array<TownSide, 2> sides = town_pair();
    cars::CarTiles moving;
    for (TownSide& s : sides) moving[s.key] = {&s.roads.network, &s.fast, s.frame.origin, 1600};
    std::uint32_t counter = 0;
    for (int frame = 0; frame < 300; ++frame) cars::step_cars(moving, sides[0].frame.origin, 1.0f / 30, counter);

    // A tunnel hides its cars.
    sides[0].roads.network.roads[sides[0].fast[10].road].tunnel = 1;
    world::World w = world::new_world(sources::TilePool{}, 17);
    for (TownSide& s : sides) {
        auto bt = std::make_shared<buildings::BuildingTile>();
        bt->roads = s.roads;
        auto e = std::make_unique<world::BuildingEntry>();
        e->origin = s.frame.origin;
        e->radius = 1600;
        e->has_geometry = true;
        e->cars = s.fast;
        e->tile = bt;
        show(w, s.key, std::move(e));
    }
    w.car_range = 1300;
    const V3 up = normalize(sides[0].frame.origin);
    const V3 camera = sides[0].frame.origin + up * 40.0;
    // A side plane through the camera, upright, and another tilted: the view is a wedge.
    const V3 across = normalize(cross(up, V3{0, 0, 1}));
    w.frustum = side_planes(up, {{across, 0}, {normalize(cross(across, up) + across * 0.3), 120}});
    const double utc = 9.0;

    std::vector<ObjectInstance> got;
    main::push_street_instances(w, camera, utc, got);

    const double lon = std::atan2(camera.y, camera.x) * 180 / 3.141592653589793;
    const float share = w.car_density * main::street_day_profile(std::fmod(utc + lon / 15.0 + 24.0, 24.0));
    std::vector<ObjectInstance> want;
    std::size_t far = 0, behind = 0, hidden = 0;
    for (const TileId key : w.drawn_buildings) {
        const world::BuildingEntry& e = *w.buildings.at(key);
        const roads::RoadNetwork& net = e.tile->roads.network;
        const F3 u = up_of(e.origin);
        for (const cars::Car& c : e.cars) {
            if (c.rank > share) continue;
            if (net.roads[c.road].tunnel) {
                ++hidden;
                continue;
            }
            const cars::Pose p = plain_pose(net, c, u);
            const V3 pos = e.origin + V3{p.position[0], p.position[1], p.position[2]} + V3{c.offset[0], c.offset[1], c.offset[2]};
            if (!(length(pos - camera) < w.car_range)) {
                ++far;
                continue;
            }
            const std::size_t before = want.size();
            main::frustum_test(camera, w.frustum, pos, p.forward, u, c.kind, c.colour, want);
            behind += want.size() == before;
        }
    }
    EXPECT_GT(far, 0u);
    EXPECT_GT(behind, 0u);
    EXPECT_GT(hidden, 0u);
    ASSERT_GT(want.size(), 20u);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(ObjectInstance)), 0) << "instance " << i;
}
