// Reduction of vector tiles to typed features: hand-made tiles for each layer rule and the
// aeroway layer, and real street tiles made from OpenStreetMap extracts.
#include <gtest/gtest.h>

#include <cmath>

#include "test_paths.h"
#include "mvt_builder.h"
#include "scenery/features.h"
#include "test_env.h"

namespace {

using namespace vz;
using namespace vz::sources;
namespace w = vz::test::mvtw;
using Props = std::vector<std::pair<std::string, w::Value>>;

TileFeatures reduce(const std::vector<w::Layer>& layers, AirportLookup* airports = nullptr, TileId t = {14, 0, 0}) {
    std::string bytes = w::tile(layers);
    auto decoded = mvt::decode_tile(bytes, feature_layers);
    return reduce_features(decoded, t, airports);
}
w::Feature poly(std::vector<std::vector<w::Pt>> rings, Props p) { return {3, std::move(rings), std::move(p)}; }
w::Feature line(std::vector<w::Pt> pts, Props p) { return {2, {std::move(pts)}, std::move(p)}; }
std::vector<w::Pt> square(int x, int y, int s, bool ccw = false) {
    if (ccw) return {{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}};
    return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
}

TEST(SceneryFeatures, ExtentAndScaling) {
    w::Layer water{"water", {poly({square(0, 0, 100)}, {{"class", std::string("lake")}})}, 4096};
    w::Layer tr{"transportation", {line({{200, 400}, {800, 400}}, {{"class", std::string("primary")}})}, 8192};
    auto f = reduce({water, tr});
    EXPECT_EQ(f.extent, 4096.0f);
    ASSERT_EQ(f.transport.size(), 1u);
    EXPECT_EQ(f.transport[0].points, (std::vector<Point>{{100, 200}, {400, 200}}));
    // Neither water nor buildings: extent stays 4096, the rest is scaled to it.
    w::Layer lc{"landcover", {poly({square(0, 0, 512)}, {{"class", std::string("wood")}})}, 512};
    auto g = reduce({lc});
    EXPECT_EQ(g.extent, 4096.0f);
    ASSERT_EQ(g.landcover.size(), 1u);
    EXPECT_EQ(g.landcover[0].rings[0][2], (Point{4096, 4096}));
    // A building layer after the water decides the extent.
    w::Layer b{"building", {poly({square(0, 0, 10)}, {})}, 512};
    EXPECT_EQ(reduce({water, b, tr}).extent, 512.0f);
    EXPECT_EQ(reduce({water, b, tr}).transport[0].points[0], (Point{12.5f, 25}));
}

TEST(SceneryFeatures, WaterKinds) {
    w::Layer water{"water",
                   {poly({square(0, 0, 10)}, {{"class", std::string("lake")}}), poly({square(0, 0, 10)}, {{"class", 5.0}}),
                    poly({square(0, 0, 10)}, {}), poly({square(0, 0, 10)}, {{"class", std::string("river")}}),
                    poly({square(0, 0, 10)}, {{"class", std::string("ocean")}}),
                    line({{0, 0}, {5, 5}}, {{"class", std::string("river")}})}};
    auto f = reduce({water});
    std::vector<int> kinds;
    for (auto& a : f.water) kinds.push_back(a.kind);
    EXPECT_EQ(kinds, (std::vector<int>{2, 2, 2, 3, 1}));
}

TEST(SceneryFeatures, BuildingHeightsColoursAndSplitting) {
    struct C { w::Value h; float want; };
    for (auto c : {C{std::string("12.5"), 12.5f}, C{std::string("12 m"), 6.0f}, C{true, 6.0f}, C{30.0, 30.0f}}) {
        auto f = reduce({w::Layer{"building", {poly({square(0, 0, 10)}, {{"render_height", c.h}})}}});
        ASSERT_EQ(f.buildings.size(), 1u);
        EXPECT_EQ(f.buildings[0].render_height, c.want);
        EXPECT_EQ(f.buildings[0].render_min_height, 0.0f);
    }
    EXPECT_TRUE(reduce({w::Layer{"building", {poly({square(0, 0, 10)}, {{"hide_3d", false}})}}}).buildings.empty());

    using RGB = std::optional<std::array<std::uint8_t, 3>>;
    EXPECT_EQ(parse_colour(" Red "), (RGB{{170, 60, 50}}));
    EXPECT_EQ(parse_colour("#FFF"), (RGB{{255, 255, 255}}));
    EXPECT_EQ(parse_colour("#10a0ff"), (RGB{{16, 160, 255}}));
    EXPECT_EQ(parse_colour("LightGray"), (RGB{{196, 196, 196}}));
    for (auto bad : {"#ffff", "purple", "", "#12345g", "  "}) EXPECT_EQ(parse_colour(bad), std::nullopt) << bad;
    auto coloured = reduce({w::Layer{"building", {poly({square(0, 0, 10)}, {{"colour", std::string("#102030")}})}}});
    EXPECT_EQ(coloured.buildings[0].colour, (RGB{{16, 32, 48}}));

    // Two outer rings wound alike, the second with a hole: two buildings.
    auto split = reduce({w::Layer{"building", {poly({square(0, 0, 10), square(20, 0, 10), square(22, 2, 4, true)},
                                                    {{"render_min_height", 3.0}})}}});
    ASSERT_EQ(split.buildings.size(), 2u);
    EXPECT_EQ(split.buildings[0].rings.size(), 1u);
    EXPECT_EQ(split.buildings[1].rings.size(), 2u);
    EXPECT_EQ(split.buildings[1].render_min_height, 3.0f);
    // A first part of two points is dropped; its zero area counts as positive.
    auto zero = reduce({w::Layer{"building", {poly({{{0, 0}, {5, 5}}, square(0, 0, 10), square(20, 0, 10)}, {})}}});
    EXPECT_EQ(zero.buildings.size(), 2u);
}

TEST(SceneryFeatures, TransportAttributes) {
    auto one = [](Props p, std::vector<w::Pt> pts = {{0, 0}, {10, 0}, {20, 5}}) {
        return reduce({w::Layer{"transportation", {line(pts, std::move(p))}}}).transport;
    };
    auto rev = one({{"class", std::string("minor")}, {"oneway", std::int64_t(-1)}});
    ASSERT_EQ(rev.size(), 1u);
    EXPECT_TRUE(rev[0].oneway);
    EXPECT_EQ(rev[0].points.front(), (Point{20, 5}));
    EXPECT_EQ(rev[0].road_class, 5);
    EXPECT_FALSE(one({{"class", std::string("minor")}, {"oneway", std::string("yes")}})[0].oneway);
    EXPECT_TRUE(one({{"class", std::string("path")}, {"subclass", std::string("steps")}}).empty());
    EXPECT_TRUE(one({{"class", std::string("path")}, {"subclass", std::string("pedestrian")}})[0].variant);
    EXPECT_TRUE(one({{"class", std::string("service")}, {"service", std::string("driveway")}})[0].variant);
    EXPECT_FALSE(one({{"class", std::string("busway")}, {"service", 3.0}})[0].variant);
    EXPECT_EQ(one({{"class", std::string("rail")}, {"layer", 300.0}})[0].layer, 127);
    EXPECT_EQ(one({{"class", std::string("rail")}, {"layer", -2.7}})[0].layer, -2);
    EXPECT_EQ(one({{"class", std::string("rail")}, {"layer", std::string("-3")}})[0].layer, -3);
    EXPECT_EQ(one({{"class", std::string("trunk")}, {"brunnel", std::string("bridge")}, {"ramp", 1.0}})[0].brunnel, 1);
    EXPECT_TRUE(one({{"class", std::string("trunk")}, {"ramp", 1.0}})[0].ramp);
    EXPECT_EQ(one({{"class", std::string("motorway")}, {"brunnel", std::string("tunnel")}})[0].brunnel, 2);
    EXPECT_TRUE(one({{"class", std::string("ferry")}}).empty());
    EXPECT_TRUE(one({{"class", std::string("minor")}}, {{5, 5}}).empty());
    EXPECT_TRUE(one({}).empty());
    EXPECT_TRUE(reduce({w::Layer{"transportation", {poly({square(0, 0, 5)}, {{"class", std::string("minor")}})}}})
                    .transport.empty());
    // Each part of a multi-line becomes its own record.
    w::Feature multi{2, {{{0, 0}, {1, 1}}, {{5, 5}}, {{7, 7}, {8, 8}}}, {{"class", std::string("track")}}};
    EXPECT_EQ(reduce({w::Layer{"transportation", {multi}}}).transport.size(), 2u);
}

TEST(SceneryFeatures, LandTables) {
    auto lc = reduce({w::Layer{"landcover",
                               {poly({square(0, 0, 5)}, {{"class", std::string("grass")}, {"subclass", std::string("heath")}}),
                                poly({square(0, 0, 5)}, {{"class", std::string("grass")}}),
                                poly({square(0, 0, 5)}, {{"class", std::string("ice")}}),
                                poly({square(0, 0, 5)}, {{"class", std::string("lava")}})}},
                      w::Layer{"landuse",
                               {poly({square(0, 0, 5)}, {{"class", std::string("retail")}}),
                                poly({square(0, 0, 5)}, {{"class", std::string("playground")}}),
                                poly({square(0, 0, 5)}, {{"class", std::string("cemetery")}})}}});
    std::vector<int> cover, use;
    for (auto& a : lc.landcover) cover.push_back(a.kind);
    for (auto& a : lc.landuse) use.push_back(a.kind);
    EXPECT_EQ(cover, (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(use, (std::vector<int>{2, 4}));
}

struct FakeAirports : AirportLookup {
    int loads = 0;
    std::vector<std::tuple<double, double, float, std::string>> matched;
    std::vector<std::pair<double, double>> asked;
    std::optional<std::uint8_t> size = 2;
    void load_db() override { ++loads; }
    airports::RunwayMatch match_runway_line(double lat, double lon, float heading, const std::string& ref) override {
        matched.emplace_back(lat, lon, heading, ref);
        airports::RunwayMatch m;
        m.width_m = 45.0f;
        m.paved = false;
        return m;
    }
    std::optional<std::uint8_t> airport_size_at(double lat, double lon) override {
        asked.emplace_back(lat, lon);
        return size;
    }
    bool paved_runway_within(double, double, double) override { return false; }
};

TEST(SceneryAeroway, GatesLinesAndAreas) {
    FakeAirports ap;
    w::Layer aero{"aeroway",
                  {w::Feature{1, {{{10, 20}}}, {{"class", std::string("gate")}, {"ref", std::string("B12")}}},
                   w::Feature{1, {{{30, 40}}}, {{"class", std::string("gate")}}},
                   poly({square(0, 0, 10)}, {{"class", std::string("gate")}}),
                   line({{100, 300}, {100, 100}}, {{"class", std::string("runway")}, {"ref", std::string("09/27")}}),
                   line({{100, 100}, {300, 100}}, {{"class", std::string("runway")}}),
                   line({{300, 100}, {100, 100}}, {{"class", std::string("runway")}}),
                   w::Feature{2, {{{0, 0}, {4096, 4096}}, {{7, 7}}, {{0, 4096}, {4096, 0}}},
                              {{"class", std::string("taxiway")}, {"ref", std::string("A")}}},
                   line({{0, 0}, {5, 5}}, {{"class", std::string("apron")}}),
                   poly({square(0, 0, 10)}, {{"class", std::string("runway")}}),
                   poly({square(0, 0, 10), square(20, 0, 10), {{40, 0}, {41, 1}}}, {{"class", std::string("aerodrome")}})}};
    auto f = reduce({aero}, &ap, TileId{1, 1, 0});
    EXPECT_EQ(ap.loads, 1);
    ASSERT_EQ(f.gates.size(), 2u);
    EXPECT_EQ(f.gates[0].ref, "B12");
    EXPECT_EQ(f.gates[0].point, (Point{10, 20}));
    EXPECT_EQ(f.gates[1].ref, "");

    ASSERT_EQ(ap.matched.size(), 3u);
    EXPECT_EQ(std::get<2>(ap.matched[0]), 0.0f);
    EXPECT_EQ(std::get<2>(ap.matched[1]), 90.0f);
    EXPECT_EQ(std::get<2>(ap.matched[2]), -90.0f);
    EXPECT_EQ(std::get<3>(ap.matched[0]), "09/27");
    // Tile (1, 1, 0) covers longitudes 0..180 and the northern half.
    EXPECT_NEAR(std::get<1>(ap.matched[0]), 180.0 * 100 / 4096, 1e-9);
    EXPECT_GT(std::get<0>(ap.matched[0]), 80.0);

    ASSERT_EQ(f.aeroway_lines.size(), 5u);
    EXPECT_TRUE(f.aeroway_lines[0].runway);
    EXPECT_EQ(f.aeroway_lines[0].width, 45.0f);
    EXPECT_FALSE(f.aeroway_lines[0].paved);
    auto& taxi = f.aeroway_lines[3];
    EXPECT_FALSE(taxi.runway);
    EXPECT_EQ(taxi.width, 23.0f);
    EXPECT_TRUE(taxi.paved);
    EXPECT_EQ(taxi.ref, "A");
    EXPECT_EQ(f.aeroway_lines[4].ref, "A");
    ASSERT_EQ(ap.asked.size(), 2u);  // one lookup per taxiway part, both at the tile's centre
    EXPECT_NEAR(ap.asked[0].second, 90.0, 1e-9);
    EXPECT_NEAR(ap.asked[1].second, 90.0, 1e-9);

    ASSERT_EQ(f.aeroway_areas.size(), 3u);
    EXPECT_EQ(f.aeroway_areas[0].kind, 2);
    EXPECT_EQ(f.aeroway_areas[1].kind, 5);
    EXPECT_EQ(f.aeroway_areas[2].kind, 5);
    EXPECT_EQ(f.aeroway_areas[2].rings.size(), 1u);  // the two-point ring is dropped
}

TEST(SceneryAeroway, ScalingAndAirportsOutsideAreas) {
    FakeAirports ap;
    ap.size = std::nullopt;
    w::Layer water{"water", {}, 4096};
    w::Layer aero{"aeroway", {line({{0, 8192}, {8192, 8192}}, {{"class", std::string("taxiway")}})}, 8192};
    auto f = reduce({water, aero}, &ap, TileId{0, 0, 0});
    ASSERT_EQ(f.aeroway_lines.size(), 1u);
    EXPECT_EQ(f.aeroway_lines[0].points[1], (Point{4096, 4096}));
    EXPECT_EQ(f.aeroway_lines[0].width, 10.0f);
    EXPECT_EQ(ap.asked[0].first, -90.0);  // the southern edge
    // Without an aeroway layer the airport database is never touched.
    FakeAirports none;
    reduce({water}, &none);
    EXPECT_EQ(none.loads, 0);
    // Without a database, runways take the unmatched width.
    auto nodb = reduce({w::Layer{"aeroway", {line({{0, 0}, {0, 9}}, {{"class", std::string("runway")}})}}});
    EXPECT_EQ(nodb.aeroway_lines[0].width, 18.0f);
    EXPECT_TRUE(nodb.aeroway_lines[0].paved);
}

TEST(SceneryFeatures, RealStreetTiles) {
    auto path = vz::test::data_dir() / "scenery/osm/west-oakland-14-2625-6330.pbf";
    std::string bytes = vz::test::read_file(path);
    auto decoded = mvt::decode_tile(bytes, feature_layers);
    auto f = reduce_features(decoded, {14, 2625, 6330}, nullptr);
    EXPECT_EQ(f.extent, 4096.0f);
    EXPECT_EQ(f.buildings.size(), 20u);
    EXPECT_FALSE(f.transport.empty());
    EXPECT_LE(f.transport.size(), 22u * 4);
    for (auto& t : f.transport) {
        EXPECT_LE(t.road_class, 9);
        EXPECT_GE(t.points.size(), 2u);
    }
    for (auto& b : f.buildings) EXPECT_GE(b.rings.front().size(), 3u);
    EXPECT_EQ(f.landuse.size() + f.landcover.size() > 0, true);
}

}  // namespace
