// Street cars: where they start, where they stand on their lanes, the road taken at a junction,
// their motion along the roads of a tile and across tile edges, and the vehicle models.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "buildings/tile.h"
#include "main/street_traffic.h"
#include "roads/car_models.h"
#include "roads/cars.h"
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
    w.buildings[tile] = std::move(e);
    w.drawn_buildings.push_back(tile);
    w.building_visible.push_back(true);
    // The view looks along +x: its one side plane drops what lies 8 m or more behind x = 0.
    w.frustum = world::Frustum{};
    for (world::Plane& p : *w.frustum) p = {{0, 0, 1}, 1e6};
    (*w.frustum)[0] = {{1, 0, 0}, 0};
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
