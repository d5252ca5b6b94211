// The streets of a building tile: the class table, lines hidden under wider roads, the ribbons,
// records and junctions built from a few lines, the lines the tile refuses, and where parked cars go.
#include <algorithm>
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "buildings/frame.h"
#include "roads/mesh.h"
#include "roads/parked.h"
#include "scenery/features.h"

using namespace vz;

namespace {
const TileId town{14, 8795, 5294};

buildings::TileFrame frame_of(TileId key = town) { return buildings::make_frame(key, 4096, nullptr, {}); }

sources::TransportLine line(std::vector<mvt::Point> pts, std::uint8_t cls, bool oneway = false, std::uint8_t brunnel = 0,
                            std::int8_t layer = 0) {
    sources::TransportLine l;
    l.points = std::move(pts);
    l.road_class = cls;
    l.oneway = oneway;
    l.brunnel = brunnel;
    l.layer = layer;
    return l;
}

double horizontal(const roads::F3& a, const roads::F3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }
}  // namespace

TEST(RoadClasses, WidthsLanesSpeedsAndCityCrossSections) {
    struct Case {
        sources::TransportLine l;
        bool dense;
        float width, half, speed, lane_width, parking_offset;
        int lanes, lanes_dir;
        bool cars, sidewalk, parking, lit;
    };
    auto bridge = line({}, 3, false, 1);
    auto service = line({}, 6);
    service.variant = true;
    const Case cases[] = {
        {line({}, 0, true), false, 13, 6.5f, 29, 3.7f, 0, 3, 3, true, false, false, false},
        {line({}, 0), true, 24, 12, 29, 3.7f, 0, 6, 3, true, false, false, true},
        {line({}, 3), true, 11.4f, 5.7f + 1.9f, 13, 3.5f, 4.6f, 2, 1, true, true, true, true},
        // A dense secondary bridge: no sidewalk and no parking, but lit as a deck.
        {bridge, true, 11.4f, 5.7f, 13, 3.7f, 0, 2, 1, true, false, false, true},
        {line({}, 5, true), false, 3.6f, 1.8f, 8, 3.6f, 0, 1, 1, true, false, false, false},
        {service, false, 2.8f, 1.4f, 4, 2.8f, 0, 1, 1, false, false, false, false},
        {line({}, 8), false, 1.7f, 0.85f, 0, 1.7f, 0, 0, 1, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << int(c.l.road_class) << " dense " << c.dense);
        const roads::RoadShape s = roads::road_shape(c.l, c.dense);
        EXPECT_FLOAT_EQ(s.width, c.width);
        EXPECT_FLOAT_EQ(s.half, c.half);
        EXPECT_FLOAT_EQ(s.speed, c.speed);
        EXPECT_NEAR(s.lane_width, c.lane_width, 1e-5);
        EXPECT_NEAR(s.parking_offset, c.parking_offset, 1e-5);
        EXPECT_EQ(s.lanes, c.lanes);
        EXPECT_EQ(s.lanes_dir, c.lanes_dir);
        EXPECT_EQ(s.cars, c.cars);
        EXPECT_EQ(s.sidewalk, c.sidewalk);
        EXPECT_EQ(s.parking, c.parking);
        EXPECT_EQ(s.lit, c.lit);
    }
}

TEST(RoadClasses, KeepLeftRegions) {
    struct Case {
        double lat, lon;
        bool left;
    };
    const Case cases[] = {{51.5, -0.1, true},   {53.55, 13.26, false}, {35.7, 139.7, true}, {13.7, 100.5, true},
                          {10.8, 106.7, false}, {-1.3, 36.8, true},    {-33.9, 151.2, true}, {40.7, -74.0, false},
                          {28.6, 77.2, true},   {-26.2, 28.0, true}};
    for (const Case& c : cases) EXPECT_EQ(roads::keeps_left(c.lat, c.lon), c.left) << c.lat << ", " << c.lon;
}

TEST(RoadNetwork, NarrowerLinesOnAWiderRoadOfTheirLayerAreCovered) {
    // The primary is 13.6 m wide: lines 2 m off its axis lie on it.
    const float mpu = frame_of().metres_per_unit;
    const float off = 2.0f / mpu;  // the inner lines 2 m from the axis
    std::vector<sources::TransportLine> lines = {
        line({{100, 2000}, {3000, 2000}}, 2),
        line({{100, 2000 + off}, {3000, 2000 + off}}, 4, true),          // inside the primary
        line({{100, 2000 - off}, {3000, 2000 - off}}, 2, true),          // same class, later: covered
        line({{100, 2000 + off}, {3000, 2000 + off}}, 4, true, 0, 1),    // another layer
        line({{100, 2600}, {3000, 2600}}, 5),                            // a parallel street far off
    };
    const auto covered = roads::covered_roads(lines, false, mpu);
    EXPECT_EQ(covered[0], 0);
    EXPECT_EQ(covered[1], 1);
    EXPECT_EQ(covered[2], 1);
    EXPECT_EQ(covered[3], 0);
    EXPECT_EQ(covered[4], 0);
}

TEST(RoadNetwork, TangledLinesCannotStallTheCoverAndCrossingTests) {
    // Two streets crossing, a lane drawn on the first, and far from them two lines of 200,000
    // points zigzagging over each other: billions of segment pairs if every one were read.
    const float mpu = frame_of().metres_per_unit;
    const float off = 1.0f / mpu;
    std::vector<sources::TransportLine> lines = {
        line({{100, 500}, {1500, 500}}, 4),
        line({{800, 100}, {800, 1500}}, 4),
        line({{100, 500 + off}, {1500, 500 + off}}, 6, true),
    };
    std::vector<mvt::Point> across, down;
    for (int k = 0; k < 200000; ++k) {
        const float t = 2000.0f + 0.01f * static_cast<float>(k), side = k % 2 ? 2400.0f : 2000.0f;
        across.push_back({t, side});
        down.push_back({side, t});
    }
    lines.push_back(line(std::move(across), 3));
    lines.push_back(line(std::move(down), 3));

    const auto start = std::chrono::steady_clock::now();
    const auto covered = roads::covered_roads(lines, true, mpu);
    const auto crossings = roads::find_crossings(lines, true, mpu, 4096);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 5.0);

    ASSERT_EQ(covered.size(), lines.size());
    EXPECT_EQ(covered[0], 0);
    EXPECT_EQ(covered[1], 0);
    EXPECT_EQ(covered[2], 1) << "the lane on the street is still found";
    ASSERT_EQ(crossings.size(), lines.size());
    for (int street : {0, 1}) {
        ASSERT_EQ(crossings[street].size(), 1u) << street;
        EXPECT_EQ(crossings[street][0].other, static_cast<std::uint64_t>(1 - street));
        EXPECT_NEAR(crossings[street][0].x, 800, 0.01);
        EXPECT_NEAR(crossings[street][0].y, 500, 0.01);
    }
    EXPECT_FALSE(crossings[3].empty()) << "the tangle's crossings up to the limit";
    EXPECT_LE(crossings[3].size(), roads::max_road_crossings);
}

TEST(RoadNetwork, PointAlongInterpolatesAndClamps) {
    roads::RoadRecord r;
    r.points = {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}};
    r.dist = {0, 10, 15};
    r.length = 15;
    struct Case {
        float s;
        roads::F3 pos, dir;
    };
    const Case cases[] = {{-3, {0, 0, 0}, {1, 0, 0}},   {4, {4, 0, 0}, {1, 0, 0}}, {10, {10, 0, 0}, {0, 1, 0}},
                          {12, {10, 2, 0}, {0, 1, 0}}, {15, {10, 5, 0}, {0, 1, 0}}, {99, {10, 5, 0}, {0, 1, 0}}};
    for (const Case& c : cases) {
        const auto p = roads::point_along(r, c.s);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(p.position[k], c.pos[k], 1e-5) << "s " << c.s;
            EXPECT_NEAR(p.direction[k], c.dir[k], 1e-5) << "s " << c.s;
        }
    }
    roads::RoadRecord empty;
    EXPECT_THROW(roads::point_along(empty, 0), std::logic_error);
}

TEST(RoadMeshes, RibbonsRecordsAndJunctionsOfATeeJunction) {
    const buildings::TileFrame f = frame_of();
    const float mpu = f.metres_per_unit;
    // A two-way minor street from the west edge with a vertex where a one-way street leaves it
    // to the north, and a path (drawn, no cars) and a tunnel (cars, not drawn).
    std::vector<sources::TransportLine> lines = {
        line({{0, 2048}, {2048, 2048}, {3000, 2048}}, 5),
        line({{2048, 2048}, {2048, 1000}}, 5, true),
        line({{500, 3000}, {900, 3000}}, 8),
        line({{500, 3500}, {900, 3500}}, 4, false, 2),
        line({{3500, 500}, {3500 + 0.4f / mpu, 500}}, 5),  // 0.4 m: neither drawn nor recorded
    };
    const roads::RoadMeshes m = roads::build_road_meshes(f, lines, false);
    ASSERT_EQ(m.network.roads.size(), 3u);  // the minor streets and the tunnel
    const auto& roads_ = m.network.roads;
    auto find = [&](std::uint8_t cls, std::uint8_t oneway) {
        return std::find_if(roads_.begin(), roads_.end(), [&](const auto& r) { return r.road_class == cls && r.oneway == oneway; });
    };
    const auto a = find(5, 0), b = find(5, 1), t = find(4, 0);
    ASSERT_NE(a, roads_.end());
    ASSERT_NE(b, roads_.end());
    ASSERT_NE(t, roads_.end());
    EXPECT_EQ(t->tunnel, 1);
    EXPECT_EQ(a->start_edge, 1);
    EXPECT_EQ(a->end_edge, 0);
    EXPECT_NEAR(a->length, 3000 * mpu, 0.01 * a->length);
    EXPECT_NEAR(m.network.total_length, a->length + b->length + t->length, 1.0);
    // Densified to at most 9 m.
    for (std::size_t i = 0; i + 1 < a->dist.size(); ++i) EXPECT_LE(a->dist[i + 1] - a->dist[i], 9.0f + 1e-3f);

    // The one-way street starts on the minor street's vertex: a junction of two entries, and a
    // crossing along the minor street.
    const roads::NodeKey mid = roads::node_key(town, 2048, 2048, 4096);
    EXPECT_EQ(b->start_node, mid);
    ASSERT_TRUE(m.network.junctions.contains(mid));
    const auto& entries = m.network.junctions.at(mid);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, 0);
    EXPECT_EQ(entries[1].kind, 2);
    EXPECT_NEAR(entries[1].distance, 2048 * mpu, 1.0);
    ASSERT_EQ(a->through_nodes.size(), 1u);
    EXPECT_EQ(a->through_nodes[0].second, mid);

    // Ribbons: the minor streets and the path, each point a pair of vertices at its half width
    // either side (across negative on the left), the tunnel not drawn.
    const float half = roads::road_shape(lines[0], false).half;
    std::size_t minor = 0, path = 0;
    for (std::size_t i = 0; i + 1 < m.vertices.size(); i += 2) {
        const auto& l = m.vertices[i];
        const auto& r = m.vertices[i + 1];
        const auto cls = static_cast<std::uint32_t>(l.kind) & 15u;
        EXPECT_NE(cls, 4u) << "tunnel drawn";
        if (cls == 5) ++minor;
        if (cls == 8) ++path;
        EXPECT_LT(l.q[0], 0);
        EXPECT_FLOAT_EQ(l.q[0], -r.q[0]);
        if (cls == 5 && (static_cast<std::uint32_t>(l.kind) & roads::surface_oneway) == 0) {
            EXPECT_NEAR(horizontal(l.pos, r.pos), 2 * half, 0.05);
        }
        // The two minor streets meet in a controlled junction: their ribbons carry the distance
        // to it (its edge at the half width, both streets being as wide); the path has none.
        if (cls == 5 && (static_cast<std::uint32_t>(l.kind) & roads::surface_oneway) == 0) {
            EXPECT_NEAR(l.q[3], std::abs(l.q[1] - 2048 * mpu), 0.05f);
        }
        if (cls == 8) {
            EXPECT_EQ(l.q[3], 10000.0f);
        }
    }
    EXPECT_GT(minor, 0u);
    EXPECT_GT(path, 0u);
    EXPECT_EQ(m.indices.size() % 3, 0u);
    for (auto i : m.indices) ASSERT_LT(i, m.vertices.size());
    // The raster is set under the streets and clear elsewhere.
    auto cell = [&](float x, float y) { return m.raster[std::size_t(y / 4) * roads::raster_side + std::size_t(x / 4)]; };
    EXPECT_EQ(cell(1000, 2048), 1);
    EXPECT_EQ(cell(2048, 1500), 1);
    EXPECT_EQ(cell(1000, 1500), 0);
    EXPECT_EQ(cell(700, 3500), 0);  // tunnel
}

TEST(RoadMeshes, BrokenLinesAreLeftOutAndTheRestBuilds) {
    std::vector<sources::TransportLine> in = {
        line({{100, 100}, {100, 100}, {100, 100}}, 5),                        // one point repeated
        line({{100, 200}, {100, 200}, {2000, 200}, {2000, 200}, {2000, 900}}, 5),  // repeats in a good street
        line({{100, 300}, {NAN, 300}}, 5),
    };
    sources::TransportLine huge = line({}, 4);
    for (int i = 0; i < 1000000; ++i) huge.points.push_back({float(i % 4096), 2048.0f + float(i % 7)});
    in.push_back(std::move(huge));
    roads::LineScreening s;
    const auto kept = roads::screen_lines(in, s);
    EXPECT_EQ(s.degenerate, 1u);
    EXPECT_EQ(s.not_finite, 1u);
    EXPECT_EQ(s.too_many_points, 1u);
    EXPECT_EQ(s.repeated_points, 2u + 2u);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].points.size(), 3u);
    const roads::RoadMeshes m = roads::build_road_meshes(frame_of(), kept, false);
    ASSERT_EQ(m.network.roads.size(), 1u);
    for (const auto& v : m.vertices)
        for (float c : v.pos) ASSERT_TRUE(std::isfinite(c));
    // Tiny segments inside a line are skipped, the true end point kept for the junction keys.
    const float mpu = frame_of().metres_per_unit;
    const auto m2 = roads::build_road_meshes(frame_of(), std::vector{line({{100, 100}, {1000, 100}, {1000.01f, 100}}, 5)}, false);
    ASSERT_EQ(m2.network.roads.size(), 1u);
    EXPECT_EQ(m2.network.roads[0].end_node, roads::node_key(town, 1000.01f, 100, 4096));
    const auto& d = m2.network.roads[0].dist;
    for (std::size_t i = 0; i + 1 < d.size(); ++i) EXPECT_GT(d[i + 1] - d[i], 0.05f * 0.5f) << "at " << i;
    EXPECT_NEAR(d.back(), 900.01f * mpu, 0.1f);
}

TEST(ParkedCars, KerbsOfParkingStreetsInBuiltUpCells) {
    buildings::TileFrame f = frame_of();
    const float mpu = f.metres_per_unit;
    auto network = [&](float length_m, bool oneway, bool keep_left) {
        roads::RoadNetwork n;
        n.keep_left = keep_left;
        roads::RoadRecord r;
        for (float s : {0.0f, length_m}) {
            V3 p = buildings::tile_point(f.key, (1000 + s / mpu) / 4096.0, 0.5, 0.14) - f.origin;
            r.points.push_back({float(p.x), float(p.y), float(p.z)});
            r.dist.push_back(s);
        }
        r.length = length_m;
        r.parking_offset = 4.6f;
        r.oneway = oneway;
        n.roads.push_back(r);
        return n;
    };
    buildings::DistrictGrid full{}, empty{};
    for (auto& c : full) c.coverage = 1;
    for (auto& c : empty) c.coverage = 0.06f;
    const std::vector<std::uint8_t> clear(1024 * 1024, 0);

    // 30 m always gets its first sample per side (start below 16, limit 20); 29.9 m none.
    const auto at30 = roads::park_cars(f, network(30, false, false), full, clear);
    const auto at299 = roads::park_cars(f, network(29.9f, false, false), full, clear);
    EXPECT_TRUE(at299.empty());
    EXPECT_LE(at30.size(), 2u);
    // A long street in a built-up cell fills most kerb spots; a share of 0.06 none.
    const auto longer = roads::park_cars(f, network(400, false, false), full, clear);
    EXPECT_GT(longer.size(), 60u);
    EXPECT_LT(longer.size(), 2 * 390 / 5.6 + 2);
    EXPECT_TRUE(roads::park_cars(f, network(400, false, false), empty, clear).empty());
    // A building under the street leaves it without cars.
    const std::vector<std::uint8_t> built(1024 * 1024, 1);
    EXPECT_TRUE(roads::park_cars(f, network(400, false, false), full, built).empty());

    // Cars face the traffic on their side: keeping right, the right kerb (side +1) faces along
    // the points; keeping left the reverse; on a one-way street all along the points.
    auto along = [&](const roads::ParkedCar& c, const roads::RoadNetwork& n) {
        const auto d = roads::point_along(n.roads[0], 0).direction;
        return c.direction[0] * d[0] + c.direction[1] * d[1] + c.direction[2] * d[2] > 0;
    };
    for (bool keep_left : {false, true})
        for (bool oneway : {false, true}) {
            const auto n = network(400, oneway, keep_left);
            const auto cars = roads::park_cars(f, n, full, clear);
            ASSERT_FALSE(cars.empty());
            const auto p0 = roads::point_along(n.roads[0], 0);
            for (const auto& c : cars) {
                // The kerb side from the position: right of the direction of the points.
                const roads::F3 d = p0.direction;
                const roads::F3 up = c.up;
                const roads::F3 r{d[1] * up[2] - d[2] * up[1], d[2] * up[0] - d[0] * up[2], d[0] * up[1] - d[1] * up[0]};
                const float side = (c.position[0] - p0.position[0]) * r[0] + (c.position[1] - p0.position[1]) * r[1] +
                                   (c.position[2] - p0.position[2]) * r[2];
                const bool on_right = side > 0;
                const bool expect_along = oneway || (on_right != keep_left);
                EXPECT_EQ(along(c, n), expect_along) << "keep_left " << keep_left << " oneway " << oneway;
                EXPECT_LE(c.model, 5);
            }
        }
    // Built twice, the same cars.
    const auto again = roads::park_cars(f, network(400, false, false), full, clear);
    ASSERT_EQ(again.size(), longer.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].position, longer[i].position);
        EXPECT_EQ(again[i].colour, longer[i].colour);
        EXPECT_EQ(again[i].model, longer[i].model);
    }
}
