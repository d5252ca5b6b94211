// What the streets stand in the tile besides their ribbons: bridge decks raised on piers and
// followed into the next tile, the junctions that give stop lines and zebra crossings, traffic
// signals, street lamps, and the car lamps handed to the light sprites at night.
#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "buildings/frame.h"
#include "buildings/generator.h"
#include "buildings/mesh.h"
#include "buildings/tile.h"
#include "core/geo.h"
#include "main/frame/street_traffic.h"
#include "roads/mesh.h"
#include "scenery/features.h"
#include "worldbox_tiles.h"

using namespace vz;

namespace {
const TileId town{14, 8795, 5294};

buildings::TileFrame frame_of(TileId key = town) { return buildings::make_frame(key, 4096, nullptr, {}); }

sources::TransportLine line(std::vector<mvt::Point> pts, std::uint8_t cls, bool oneway = false, std::uint8_t brunnel = 0) {
    sources::TransportLine l;
    l.points = std::move(pts);
    l.road_class = cls;
    l.oneway = oneway;
    l.brunnel = brunnel;
    return l;
}

constexpr std::uint32_t pier_sty = 40 | (110u << 16);

struct Built {
    roads::RoadMeshes roads;
    buildings::BuildingMesh mesh;
    std::vector<buildings::BuildingFootprint> footprints;
};
Built build(const buildings::TileFrame& f, std::vector<sources::TransportLine> lines, bool dense,
            std::span<const std::uint8_t> mask = {}, const roads::TileNeighbours* next = nullptr) {
    Built b;
    b.roads = roads::build_road_meshes(f, lines, dense, {&b.mesh, &b.footprints, mask, next});
    return b;
}

// Height above the sphere of a tile-local point.
double height_of(const buildings::TileFrame& f, std::array<float, 3> p) {
    return length(f.origin + V3{p[0], p[1], p[2]}) - geo::earth_radius;
}

// The boxes of one kind, by the 20 vertices each box appends in a run: their centres.
std::vector<V3> box_centres(const buildings::BuildingMesh& m, auto&& is) {
    std::vector<V3> out;
    for (std::size_t i = 0; i + 20 <= m.vertices.size();) {
        if (!is(m.vertices[i])) {
            ++i;
            continue;
        }
        V3 c{0, 0, 0};
        for (std::size_t k = 0; k < 20; ++k) c = c + V3{m.vertices[i + k].pos[0], m.vertices[i + k].pos[1], m.vertices[i + k].pos[2]};
        out.push_back(c / 20.0);
        i += 20;
    }
    return out;
}
bool is_pier(const buildings::BuildingVertex& v) { return v.sty == pier_sty; }
bool is_lamp_head(const buildings::BuildingVertex& v) { return v.col == buildings::pack_rgba(255, 196, 120, 250); }
bool is_signal_head(const buildings::BuildingVertex& v) {
    return v.col == buildings::pack_rgba(20, 20, 20, 250) && ((v.sty >> 8) & 255) == 1;
}
}  // namespace

TEST(Bridges, DeckRaisedOnPiersAtTheirSpacingWithFootprints) {
    const buildings::TileFrame f = frame_of();
    const float mpu = f.metres_per_unit;
    struct Case {
        float metres;
        float spacing, thickness;
    };
    for (const Case c : {Case{250, 34, 1.0f}, Case{350, 34, 1.8f}, Case{450, 130, 1.8f}}) {
        SCOPED_TRACE(c.metres);
        const float x0 = 1000, x1 = x0 + c.metres / mpu;
        const Built b = build(f, {line({{x0, 2000}, {x1, 2000}}, 3, false, 1)}, false);
        // No flat ribbon under the deck: the deck carries the road surface.
        EXPECT_TRUE(b.roads.vertices.empty());
        ASSERT_EQ(b.roads.network.roads.size(), 1u);
        const roads::RoadRecord& r = b.roads.network.roads[0];
        // Cars ride on the deck: at the ends on the ground, in the middle 5.5 m up or more.
        EXPECT_NEAR(height_of(f, r.points.front()), 0.02, 0.05);
        EXPECT_GT(height_of(f, r.points[r.points.size() / 2]), 5.5);

        const std::vector<V3> piers = box_centres(b.mesh, is_pier);
        ASSERT_GE(piers.size(), 2u);
        const double span = c.metres - 2 * 45;  // where the deck is high enough
        EXPECT_NEAR(double(piers.size()), span / c.spacing, 2.0);
        for (std::size_t i = 1; i < piers.size(); ++i) EXPECT_NEAR(length(piers[i] - piers[i - 1]), c.spacing, 9.5);

        // One footprint per deck segment, as thick as the deck (plus the margins) mid-span.
        ASSERT_FALSE(b.footprints.empty());
        const buildings::BuildingFootprint& mid = b.footprints[b.footprints.size() / 2];
        EXPECT_TRUE(mid.exempt);
        EXPECT_EQ(mid.outline.size(), 4u);
        EXPECT_NEAR(mid.top - mid.base, c.thickness + 0.6f, 0.05f);
        EXPECT_GT(mid.base, 3.0f);
    }
}

TEST(Bridges, ABridgeRunningIntoTheNextTileStaysUpAtTheEdge) {
    const buildings::TileFrame f = frame_of();
    const auto own = line({{3800, 2000}, {4096, 2000}}, 4, false, 1);
    auto next_features = std::make_shared<sources::TileFeatures>();
    next_features->transport.push_back(line({{0, 2000}, {400, 2000}}, 4, false, 1));
    int asked = 0;
    roads::TileNeighbours next;
    next.features = [&](TileId t) -> std::shared_ptr<const sources::TileFeatures> {
        ++asked;
        return t == TileId{14, town.x + 1, town.y} ? next_features : nullptr;
    };
    next.elevation = [](TileId) { return std::shared_ptr<const sources::ElevationGrid>(); };

    const Built alone = build(f, {own}, false);
    const Built joined = build(f, {own}, false, {}, &next);
    EXPECT_GT(asked, 0);
    const auto& a = alone.roads.network.roads.at(0);
    const auto& j = joined.roads.network.roads.at(0);
    // Alone the bridge comes down at the tile edge; continued it is still mid-span there.
    EXPECT_LT(height_of(f, a.points.back()), 0.5);
    EXPECT_GT(height_of(f, j.points.back()), 5.0);
}

TEST(Junctions, StopsOnControlledStreetsAndTheirJunctionDistance) {
    const buildings::TileFrame f = frame_of();
    const float mpu = f.metres_per_unit;
    // A minor street ending on another; far off a parallel one that meets nothing.
    const Built b = build(f,
                          {line({{500, 1000}, {1500, 1000}}, 5), line({{1000, 1000}, {1000, 1600}}, 5),
                           line({{500, 3000}, {1500, 3000}}, 5), line({{500, 3030}, {1500, 3030}}, 5)},
                          false);
    const auto& net = b.roads.network.roads;
    ASSERT_EQ(net.size(), 4u);
    const float half = roads::road_shape(line({}, 5), false).half;
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(net[i].stops.size(), 1u);
        EXPECT_NEAR(net[i].stops[0].second, half + 6.5f, 1e-3);
    }
    EXPECT_NEAR(net[0].stops[0].first, 500 * mpu, 1.0);
    EXPECT_NEAR(net[1].stops[0].first, 0, 1.0);
    EXPECT_TRUE(net[2].stops.empty());
    EXPECT_TRUE(net[3].stops.empty());

    // The ribbon carries the distance to the junction's edge: the half width at the junction,
    // growing away from it; none on the streets without a junction.
    float nearest = 1e9f, far = 0;
    std::size_t none = 0;
    for (const roads::RoadVertex& v : b.roads.vertices) {
        if (v.q[3] >= 10000) ++none;
        else nearest = std::min(nearest, v.q[3]), far = std::max(far, v.q[3]);
    }
    EXPECT_NEAR(nearest, 0.0f, 0.01f);  // the ending street starts at the junction's centre
    EXPECT_GT(far, 100.0f);
    EXPECT_GT(none, 0u);
}

TEST(Junctions, MinorStreetOnPrimaryRoadIsControlledAndSignalledOnlyInTowns) {
    const buildings::TileFrame f = frame_of();
    const std::vector<sources::TransportLine> lines{line({{500, 1000}, {1500, 1000}}, 2), line({{1000, 1000}, {1000, 1600}}, 5)};
    for (bool dense : {false, true}) {
        SCOPED_TRACE(dense);
        const Built b = build(f, lines, dense);
        const auto& net = b.roads.network.roads;
        ASSERT_EQ(net.size(), 2u);
        // Records come in drawing order: the minor street before the primary road.
        ASSERT_EQ(net[0].road_class, 5);
        EXPECT_EQ(net[0].stops.size(), 1u);
        EXPECT_EQ(net[1].stops.size(), dense ? 1u : 0u);
        // Primary meeting minor: signals in town (two approaches on the primary, one on the
        // minor street, which ends there), none in the country.
        EXPECT_EQ(box_centres(b.mesh, is_signal_head).size(), dense ? 3u : 0u);
    }
}

TEST(Junctions, SignalsOfCrossingRoadsRunHalfACycleApartAndKeepOutOfBuildings) {
    const buildings::TileFrame f = frame_of();
    const std::vector<sources::TransportLine> lines{line({{500, 1000}, {1500, 1000}}, 3), line({{1000, 500}, {1000, 1500}}, 4)};
    const Built b = build(f, lines, true);
    std::map<int, int> by_phase_half;  // bit 7 of the phase byte -> heads
    for (std::size_t i = 0; i + 20 <= b.mesh.vertices.size(); ++i)
        if (is_signal_head(b.mesh.vertices[i])) {
            ++by_phase_half[(b.mesh.vertices[i].sty >> 7) & 1];
            i += 19;
        }
    EXPECT_EQ(by_phase_half[0], 2);
    EXPECT_EQ(by_phase_half[1], 2);

    std::vector<std::uint8_t> mask(roads::building_mask_side * roads::building_mask_side, 1);
    EXPECT_TRUE(box_centres(build(f, lines, true, mask).mesh, is_signal_head).empty());
}

TEST(StreetLamps, AlternateSidesAtTheirSpacingAndKeepOutOfBuildings) {
    const buildings::TileFrame f = frame_of();
    const float mpu = f.metres_per_unit;
    const float metres = 400;
    const sources::TransportLine street = line({{500, 2000}, {500 + metres / mpu, 2000}}, 5);
    const Built b = build(f, {street}, true);
    const std::vector<V3> heads = box_centres(b.mesh, is_lamp_head);
    const roads::LampSpec ls = roads::lamp_spec(5);
    ASSERT_EQ(heads.size(), std::size_t(std::floor(metres / ls.spacing - 0.5f)) + 1);
    // The road runs east: north of it is the left. Lamp lights hang at the places the road
    // shader's lamp pools assume, alternating sides.
    const float half = roads::road_shape(street, true).half;
    const V3 north = normalize(buildings::tile_point(town, 0.5, 0.4, 0) - buildings::tile_point(town, 0.5, 0.6, 0));
    for (std::size_t k = 0; k < heads.size(); ++k) {
        SCOPED_TRACE(k);
        auto road_point = roads::point_along(b.roads.network.roads[0], (k + 0.5f) * ls.spacing);
        const V3 off = heads[k] - V3{road_point.position[0], road_point.position[1], road_point.position[2]};
        const double across = dot(off, north);
        EXPECT_NEAR(std::abs(across), half - 3.3, 0.1);
        EXPECT_EQ(across < 0, k % 2 == 1);
        EXPECT_NEAR(height_of(f, {float(heads[k].x), float(heads[k].y), float(heads[k].z)}), ls.height - 0.09, 0.05);
    }
    // A sparse tile's minor streets are not lit; lamps never stand in a building.
    EXPECT_TRUE(box_centres(build(f, {street}, false).mesh, is_lamp_head).empty());
    std::vector<std::uint8_t> mask(roads::building_mask_side * roads::building_mask_side, 1);
    EXPECT_TRUE(box_centres(build(f, {street}, true, mask).mesh, is_lamp_head).empty());
}

TEST(StreetLamps, TheTileBuildPutsFurnitureAfterTheBuildings) {
    sources::TileFeatures tf;
    tf.transport.push_back(line({{1000, 2000}, {2000, 2000}}, 3, false, 1));
    const buildings::BuildingTile t = buildings::build_tile_from(town, tf, nullptr, {});
    // The deck and piers sit in the always-drawn block between the buildings and the middle list.
    EXPECT_EQ(t.base_building_end, 0u);
    EXPECT_GT(t.middle_start, t.base_building_end);
    EXPECT_FALSE(t.footprints.empty());
}

TEST(CarLamps, AtNightTheCarsHandTheirLampsToTheLightSprites) {
    const buildings::TileFrame f = frame_of();
    sources::TileFeatures tf;
    for (float y = 500; y < 3600; y += 500) tf.transport.push_back(line({{200, y}, {3900, y}}, 3));
    auto tile = std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(town, tf, nullptr, {}));
    auto lw = test::world_with(tile);
    world::World& w = lw->w;
    ASSERT_FALSE(w.buildings.at(town)->cars.empty());
    w.drawn_buildings = {town};
    const V3 up = normalize(f.origin);
    const V3 camera = f.origin + up * 150.0;
    const double noon_here = 17.5 - f.lon_deg / 15;  // evening rush hour: every car is out

    main::CarLampSetting night;
    night.sun_low = true;
    night.in_zone = [](V3) { return true; };
    night.surface = [](V3) { return std::optional<double>(0.0); };
    std::vector<airfield::Light> lights;
    main::push_car_lamps(w, camera, noon_here, night, lights);
    ASSERT_FALSE(lights.empty());
    std::size_t head = 0, tail = 0;
    for (const airfield::Light& l : lights) {
        const double h = length(camera + V3{l.pos[0], l.pos[1], l.pos[2]}) - geo::earth_radius;
        if (l.colk[1] == 232) {
            ++head;
            EXPECT_NEAR(h, 0.7, 0.05);
        }
        if (l.colk[1] == 20) {
            ++tail;
            EXPECT_NEAR(h, 0.85, 0.05);
        }
        EXPECT_FLOAT_EQ(l.spread, -0.4f);
        EXPECT_GT(l.inten, 0);
    }
    EXPECT_EQ(head, tail);
    EXPECT_EQ(head + tail, lights.size());

    // By day, or where the photo surface is not known, the cars' own lamps do.
    main::CarLampSetting day = night;
    day.sun_low = false;
    std::vector<airfield::Light> none;
    main::push_car_lamps(w, camera, noon_here, day, none);
    main::CarLampSetting lost = night;
    lost.surface = [](V3) { return std::optional<double>(); };
    // The surface under each car is measured again within eight frames.
    w.frame += 9;
    main::push_car_lamps(w, camera, noon_here, lost, none);
    EXPECT_TRUE(none.empty());
}

TEST(CarLamps, PairsSplitWithinHalfAKilometreAndMergeBeyond) {
    std::vector<airfield::Light> out;
    const std::array<float, 3> q{1, 0, 0}, r{0, 1, 0}, s{0, 0, 1};
    main::push_car_lights({0, 0, 0}, q, r, s, 0.5f, 500.0, out, 0.62f, 2.25f, 0.7f, 60, {255, 232, 190}, q);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].pos[1] - out[1].pos[1], -1.24f, 1e-5);
    EXPECT_FLOAT_EQ(out[0].inten, 30);
    EXPECT_LT(out[0].dir[2], 0);  // tilted down
    out.clear();
    main::push_car_lights({0, 0, 0}, q, r, s, 0.5f, 500.1, out, 0.62f, 2.25f, 0.7f, 60, {255, 232, 190}, q);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].inten, 60);
    EXPECT_FLOAT_EQ(out[0].pos[0], 2.25f);
}
