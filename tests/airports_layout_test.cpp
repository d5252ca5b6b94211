// Airport layouts: the height grid, the tile range, runways rebuilt from map pieces, the taxi
// graph with its holding positions, the queries, the stands, the cache, and EDBN built from the
// worldbox region's own tiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "airports/layout.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "core/log.h"
#include "scenery/features.h"
#include "net/http.h"
#include "scenery/sources.h"
#include "test_paths.h"

using namespace vz;
using airports::LocalPoint;

namespace {

// An airport alone in the Pacific, so that no database runway matches its lines.
struct Lonely {
    airports::AirportDb db;
    airports::Airport a;
    airports::LayoutContext c;
    explicit Lonely(airports::AirportSize size = airports::AirportSize::Small)
        : a(make(size)), c{db, 0, a, airports::layout_frame(a.lat, a.lon), 1500, 10} {}
    static airports::Airport make(airports::AirportSize size) {
        airports::Airport a;
        a.ident = "ZZZZ";
        a.lat = -30;
        a.lon = -140;
        a.elevation_m = 12;
        a.size = size;
        return a;
    }
};

airports::RunwayLine line(std::vector<LocalPoint> pts, std::string ref) { return {std::move(pts), std::move(ref)}; }

airports::AirportLayout grid(std::uint64_t cols, std::uint64_t rows, float cell, LocalPoint origin) {
    airports::AirportLayout l;
    l.grid_cols = cols;
    l.grid_rows = rows;
    l.cell_size = cell;
    l.grid_origin = origin;
    for (std::uint64_t j = 0; j < rows; ++j)
        for (std::uint64_t i = 0; i < cols; ++i) l.heights.push_back(static_cast<float>(10 * i + 100 * j));
    return l;
}

airports::LayoutRunway runway(LocalPoint a, LocalPoint b, float width, std::uint8_t cls = 1) {
    airports::LayoutRunway r;
    r.ident_a = "09";
    r.ident_b = "27";
    r.end_a = a;
    r.end_b = b;
    r.length = airports::len(b - a);
    r.direction = (b - a) * (1.0f / r.length);
    r.width = width;
    r.paved = true;
    r.marking_class = cls;
    return r;
}

// Edges of the node joining kind `kind`.
int edges_of_kind(const airports::TaxiGraph& g, std::uint32_t n, int kind) {
    int k = 0;
    for (auto e : g.nodes[n].edges) k += g.edges[e].kind == kind;
    return k;
}

}  // namespace

TEST(LayoutHeight, BilinearInsideAndClampedOutside) {
    auto l = grid(3, 3, 8, {-8, -8});  // nodes at x and y = -8, 0, 8; height 10 i + 100 j
    struct Case {
        float x, y, want;
    } cases[] = {
        {-8, -8, 0},      // a node
        {0, 0, 110},      // another node
        {-4, -8, 5},      // half way along a row
        {4, -4, 65},      // the middle of a cell
        {-1e6, -1e6, 0},  // far south-west: the corner
        {1e6, 1e6, 220},  // far north-east: the last node, never past it
        {1e6, -8, 20},
    };
    for (const auto& c : cases) EXPECT_NEAR(airports::layout_height_at(l, c.x, c.y), c.want, 0.25) << c.x << "," << c.y;
    EXPECT_EQ(airports::layout_height_at(l, NAN, NAN), 0);
}

TEST(LayoutTiles, RangeWrapsAcrossTheAntimeridian) {
    auto tiles = airports::layout_tile_list(10, 179.99, 1500);
    bool east = false, west = false;
    for (auto [x, y] : tiles) {
        east = east || x == 16383;
        west = west || x == 0;
    }
    EXPECT_TRUE(east && west);
    // West to east: from the columns before the antimeridian to the one after it.
    EXPECT_GE(tiles.front()[0], 16382u);
    EXPECT_EQ(tiles.back()[0], 0u);
    EXPECT_LE(tiles.front()[1], tiles.back()[1]);
    EXPECT_GE(airports::layout_tile_list(10, 20, 9000).size(), 9u);
}

TEST(LayoutTiles, RingClippedToTheTileSquare) {
    std::vector<std::array<float, 2>> crossing = {{-100, 100}, {200, 100}, {200, 300}, {-100, 300}};
    auto c = airports::clip_ring_to_tile(crossing, 4096);
    ASSERT_TRUE(c);
    for (auto p : *c) EXPECT_GE(p[0], 0);
    EXPECT_EQ(c->size(), 4u);
    std::vector<std::array<float, 2>> outside = {{-300, 100}, {-200, 100}, {-200, 300}};
    EXPECT_FALSE(airports::clip_ring_to_tile(outside, 4096));
}

TEST(LayoutRunways, PiecesJoinedMatchedAndNamed) {
    Lonely z;
    struct Case {
        const char* what;
        std::vector<airports::RunwayLine> lines;
        std::size_t runways;
        std::string ident_a, ident_b;
        float length;
    } cases[] = {
        {"two pieces cut at a tile border", {line({{0, 0}, {799, 0}}, "09/27"), line({{800, 0}, {1500, 0}}, "09/27")}, 1,
         "09", "27", 1500},
        {"a parallel runway 200 m aside", {line({{0, 0}, {1500, 0}}, "09/27"), line({{0, 200}, {1500, 200}}, "09/27")}, 2,
         "09", "27", 1500},
        {"a crossing runway", {line({{0, 0}, {1500, 0}}, ""), line({{700, -700}, {700, 700}}, "")}, 2, "09", "27", 1500},
        {"other side letters", {line({{0, 0}, {799, 0}}, "09L/27R"), line({{800, 0}, {1400, 0}}, "09R/27L")}, 2, "09L",
         "27R", 799},
        {"an empty ref joins", {line({{0, 0}, {799, 0}}, "09L/27R"), line({{800, 0}, {1400, 0}}, "")}, 1, "09L", "27R", 1400},
        {"too short", {line({{0, 0}, {120, 0}}, "09/27")}, 0, "", "", 0},
        {"named against its drawing", {line({{0, 0}, {1500, 0}}, "27/09")}, 1, "09", "27", 1500},
        {"named by its heading", {line({{0, 0}, {1500 * std::sin(0.05236f), 1500 * std::cos(0.05236f)}}, "H1")}, 1, "36",
         "18", 1500},
    };
    for (auto& c : cases) {
        auto r = airports::reconstruct_runways(z.c, c.lines);
        ASSERT_EQ(r.size(), c.runways) << c.what;
        if (r.empty()) continue;
        EXPECT_EQ(r[0].ident_a, c.ident_a) << c.what;
        EXPECT_EQ(r[0].ident_b, c.ident_b) << c.what;
        EXPECT_NEAR(r[0].length, c.length, 0.5) << c.what;
    }
    // "27/09" drawn west to east: end A (09) is the west end, the direction points east.
    auto r = airports::reconstruct_runways(z.c, {line({{0, 0}, {1500, 0}}, "27/09")});
    EXPECT_NEAR(r[0].end_a.x, 0, 0.01);
    EXPECT_NEAR(r[0].direction.x, 1, 1e-6);
    // Unmatched: the default width and surface; a short paved runway of a small airport has
    // no markings.
    EXPECT_EQ(r[0].width, 18);
    EXPECT_TRUE(r[0].paved);
    EXPECT_EQ(r[0].marking_class, 1);
    EXPECT_EQ(airports::reconstruct_runways(z.c, {line({{0, 0}, {900, 0}}, "")})[0].marking_class, 0);
}

TEST(LayoutRunways, AtMostTwelvePavedFirstLongestFirst) {
    Lonely z;
    std::vector<airports::RunwayLine> lines;
    for (int i = 0; i < 13; ++i) lines.push_back(line({{0, 500.0f * i}, {1000.0f + 50 * i, 500.0f * i}}, ""));
    auto r = airports::reconstruct_runways(z.c, lines);
    ASSERT_EQ(r.size(), 12u);
    EXPECT_NEAR(r.front().length, 1600, 0.5);
    EXPECT_NEAR(r.back().length, 1050, 0.5);  // the shortest one is the one cut
}

TEST(LayoutGraph, TaxiwaysSnapToRunwaysAndCrossingsMerge) {
    const auto rw = runway({0, 0}, {2000, 0}, 45, 2);
    // A taxiway ending 1.5 m short of the centre line is joined to it; 2.2 m short it is not.
    for (auto [gap, joined] : {std::pair{1.5f, true}, std::pair{2.2f, false}}) {
        airports::TaxiwayLine t{{{1000, 300}, {1000, gap}}, 18};
        auto g = airports::build_taxi_graph(std::span(&t, 1), std::span(&rw, 1));
        std::uint32_t end = 1;  // the taxiway's second node
        EXPECT_EQ(edges_of_kind(g, end, 1) > 0, joined) << gap;
        EXPECT_EQ(g.edges.size(), 3u) << "the runway is split in both cases";
        for (const auto& e : g.edges) EXPECT_NE(e.a, e.b);
    }
    // A runway nothing reaches is one edge between its ends.
    auto alone = airports::build_taxi_graph({}, std::span(&rw, 1));
    ASSERT_EQ(alone.edges.size(), 1u);
    EXPECT_EQ(alone.edges[0].kind, 1);
    // A crossing found in several cells gives one node.
    airports::TaxiwayLine cross[2] = {{{{-300, 500}, {300, 500}}, 10}, {{{0, 200}, {0, 800}}, 10}};
    auto g = airports::build_taxi_graph(cross, {});
    EXPECT_EQ(g.nodes.size(), 5u);
    // Two lines meeting at 1 degree are not crossed.
    airports::TaxiwayLine shallow[2] = {{{{0, 0}, {500, 0}}, 10}, {{{0, 5}, {500, 5 + 500 * std::tan(0.01745f)}}, 10}};
    EXPECT_EQ(airports::build_taxi_graph(shallow, {}).nodes.size(), 4u);
}

TEST(LayoutGraph, HoldLinesAtTheHoldingDistance) {
    // Class 2, 45 m wide: 22.5 + 55 = 77.5 m from the centre line, pointing back to the runway.
    const auto rw = runway({0, 0}, {2000, 0}, 45, 2);
    airports::TaxiwayLine t{{{1000, 0}, {1000, 300}}, 18};
    auto g = airports::build_taxi_graph(std::span(&t, 1), std::span(&rw, 1));
    auto holds = airports::place_hold_lines(g, std::span(&rw, 1), 18);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_NEAR(holds[0].position.y, 77.5, 0.01);
    EXPECT_NEAR(holds[0].direction.y, -1, 1e-6);
    EXPECT_EQ(holds[0].half_width, 9);

    // Class 1, 30 m wide (hold at 53 m, junctions count beyond 31 m): a branch meeting a
    // three-way junction at 40 m holds on the runway side of it; at 30 m there is none.
    const auto narrow = runway({0, 0}, {2000, 0}, 30, 1);
    for (auto [junction, want] : {std::pair{40.0f, 1u}, std::pair{30.0f, 0u}}) {
        airports::TaxiwayLine lines[2] = {{{{1000, 0}, {1000, junction}}, 10},
                                          {{{900, junction}, {1100, junction}}, 10}};
        auto gg = airports::build_taxi_graph(lines, std::span(&narrow, 1));
        auto h = airports::place_hold_lines(gg, std::span(&narrow, 1), 10);
        ASSERT_EQ(h.size(), want) << junction;
        if (want) { EXPECT_NEAR(h[0].position.y, junction - 12, 0.01); }
    }
}

TEST(LayoutQueries, TaxiRoutesNearestNodeAndWind) {
    const auto rw = runway({0, 0}, {400, 0}, 30);
    airports::TaxiwayLine t{{{0, 0}, {0, 250}, {400, 250}, {400, 0}}, 10};
    auto g = airports::build_taxi_graph(std::span(&t, 1), std::span(&rw, 1));
    auto from = airports::nearest_taxi_node(g, 0, 0), to = airports::nearest_taxi_node(g, 400, 0);
    ASSERT_TRUE(from && to);
    auto path = airports::taxi_path(g, *from, *to);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->size(), 4u) << "900 m of taxiway beats 400 m of runway (1200 m weighted)";
    EXPECT_EQ(airports::taxi_path(g, *from, *from)->size(), 1u);

    auto runway_only = airports::build_taxi_graph({}, std::span(&rw, 1));
    EXPECT_FALSE(airports::nearest_taxi_node(runway_only, 0, 0));
    airports::TaxiwayLine apart{{{5000, 5000}, {5100, 5000}}, 10};
    auto split = airports::build_taxi_graph(std::span(&apart, 1), std::span(&rw, 1));
    EXPECT_FALSE(airports::taxi_path(split, 0, 2));
    for (auto [a, b] : {std::pair{0u, 4u}, std::pair{9u, 0u}}) {
        try {
            airports::taxi_path(split, a, b);
            ADD_FAILURE() << "node " << a << " or " << b << " accepted in a graph of 4 nodes";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), (std::string("taxi path: node ") + std::to_string(std::max(a, b)) +
                                    " is not in a graph of 4 nodes").c_str());
        }
    }

    airports::AirportLayout l;
    l.runways = {runway({0, 0}, {2000, 0}, 45)};  // end A heads east
    auto [i, a] = airports::best_runway_end(l, 90, 10);
    EXPECT_EQ(i, 0u);
    EXPECT_TRUE(a) << "an east wind: take off eastwards from end A, into it";
    EXPECT_FALSE(airports::best_runway_end(l, 270, 10).second);
    // Calm: the longer paved runway wins, unpaved counts half.
    auto unpaved = runway({0, 100}, {2000, 100}, 30);
    unpaved.paved = false;
    l.runways = {unpaved, runway({0, 0}, {1200, 0}, 30)};
    EXPECT_EQ(airports::best_runway_end(l, 0, 0).first, 1u);
}

TEST(LayoutQueries, ModelInstanceStandsUpFacingItsHeading) {
    auto l = grid(2, 2, 8, {-8, -8});
    auto f = airports::layout_frame(53.6, 13.3);
    l.origin = f.origin;
    l.east = f.east;
    l.north = f.north;
    l.up = f.up;
    std::vector<vz::ObjectInstance> out;
    airports::push_model_instance(l, l.origin, out, 30, -8, -8, 0, 1, {1, 0.5f, 0.25f});
    ASSERT_EQ(out.size(), 1u);
    const auto& o = out[0];
    V3 y{o.rows[0][1], o.rows[1][1], o.rows[2][1]}, z{o.rows[0][2], o.rows[1][2], o.rows[2][2]},
        p{o.rows[0][3], o.rows[1][3], o.rows[2][3]};
    EXPECT_NEAR(dot(y, l.up), 1, 1e-6);
    EXPECT_NEAR(dot(z * -1.0, l.north), 1, 1e-6) << "-z points north";
    EXPECT_NEAR(dot(p, l.up), 0, 0.05) << "on the ground at the node's height 0";
    EXPECT_EQ(o.kind, 30u);
    EXPECT_EQ(o.tint[1], 0.5f);
}

TEST(LayoutStands, DeadEndsAwayFromRunwaysSizedBySpacing) {
    airports::Airport a = Lonely::make(airports::AirportSize::Medium);
    airports::AirportLayout l;
    l.runways = {runway({0, 0}, {2000, 0}, 45, 2)};
    // Spurs: one ending 40 m beside the centre line, two far out 10 m apart, one on its own.
    l.taxiways = {{{{1000, -300}, {1000, -40}}, 18},
                  {{{0, -300}, {0, -400}}, 18},
                  {{{10, -300}, {10, -400}}, 18},
                  {{{600, -300}, {600, -500}}, 18},
                  {{{0, -300}, {1000, -300}}, 18}};
    l.taxi_graph = airports::build_taxi_graph(l.taxiways, l.runways);
    auto stands = airports::find_stands(a, l, {});
    ASSERT_EQ(stands.size(), 3u);
    for (const auto& s : stands) {
        EXPECT_LT(s.position.y, -300) << "no stand by the runway";
        EXPECT_NEAR(s.heading.y, -1, 1e-5) << "facing out of the spur";
        EXPECT_EQ(s.name, "");
    }
    EXPECT_EQ(stands[0].size_class, 0) << "10 m from its neighbour";
    EXPECT_EQ(stands[1].size_class, 0);
    EXPECT_EQ(stands[2].size_class, 2) << "a medium airport's stand without a gate";

    // A building under the tail clears the stand.
    airports::BuildingOutline shed{560, -480, 640, -440, {{560, -480}, {640, -480}, {640, -440}, {560, -440}}};
    airports::Stand s = stands[2];
    EXPECT_TRUE(airports::stand_clear(l, {}, s));
    EXPECT_FALSE(airports::stand_clear(l, std::span(&shed, 1), s));
    s.position = {600, -2000};
    EXPECT_FALSE(airports::stand_clear(l, {}, s)) << "far from all pavement";
}

TEST(LayoutCache, SharedOnceBuiltFailuresNotKept) {
    auto src = sources::new_without_maptiles(net::new_client(std::filesystem::temp_directory_path() / "vz-none", true), "");
    int builds = 0;
    auto ok = [&] {
        ++builds;
        return std::expected<airports::AirportLayout, std::string>(airports::AirportLayout{});
    };
    auto first = airports::layout_cached_with(*src, 7, ok);
    auto second = airports::layout_cached_with(*src, 7, ok);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(builds, 1);

    auto fail = [&] {
        ++builds;
        return std::expected<airports::AirportLayout, std::string>(std::unexpected(std::string("no map tiles for ZZZZ")));
    };
    EXPECT_EQ(airports::layout_cached_with(*src, 8, fail).error(), "no map tiles for ZZZZ");
    EXPECT_FALSE(airports::layout_cached_with(*src, 8, fail));
    EXPECT_EQ(builds, 3) << "a failure is built again";

    for (std::uint32_t i = 100; i < 124; ++i) ASSERT_TRUE(airports::layout_cached_with(*src, i, ok));
    EXPECT_EQ(src->airport_layouts.size(), 25u);
    ASSERT_TRUE(airports::layout_cached_with(*src, 500, ok));
    EXPECT_EQ(src->airport_layouts.size(), 1u) << "a 26th empties the cache";
}

TEST(LayoutBuild, NoTilesNoLayout) {
    auto src = sources::new_without_maptiles(net::new_client(std::filesystem::temp_directory_path() / "vz-none", true), "");
    auto edbn = airports::find_by_code(airports::db(), "EDBN");
    ASSERT_TRUE(edbn);
    auto l = airports::layout_cached(*src, *edbn);
    ASSERT_FALSE(l);
    EXPECT_EQ(l.error(), "no map tiles for EDBN");
    EXPECT_TRUE(src->airport_layouts.empty());
}

// The worldbox region's cache folders read offline: EDBN's runway 09/27 comes in three map
// pieces and its taxiways in ten lines. The map has no apron or gate there; built again in its
// steps with one of each added beyond the taxiways, the layout parks aircraft on them.
TEST(LayoutBuild, EdbnFromTheRegionsTiles) {
    auto box = test::shared_data_dir() / "worldbox";
    if (!std::filesystem::exists(box / "vector" / "14")) GTEST_SKIP() << "no worldbox data at " << box;
    auto cache = std::filesystem::temp_directory_path() / ("vz-layout-" + std::to_string(::getpid()));
    std::filesystem::create_directories(cache);
    std::error_code ec;
    std::filesystem::create_directory_symlink(box / "vector", cache / "vec", ec);
    std::filesystem::create_directory_symlink(box / "terrarium", cache / "elev", ec);
    auto src = sources::new_without_maptiles(net::new_client(cache, true), "");
    const auto& db = airports::db();
    auto edbn = *airports::find_by_code(db, "EDBN");
    auto built = airports::build_layout(*src, edbn);
    ASSERT_TRUE(built) << built.error();
    const airports::LayoutContext c = airports::layout_context(db, edbn);
    airports::LayoutWork work;
    for (auto [x, y] : airports::layout_tile_list(c.airport.lat, c.airport.lon, c.area_r))
        if (auto f = sources::tile_features(*src, TileId{14, x, y})) airports::classify_tile(c, **f, x, y, work);
    const airports::ElevationSource elevation = [&](std::uint32_t x, std::uint32_t y) {
        auto g = sources::elevation_tile(*src, TileId{14, x, y});
        return g ? *g : nullptr;
    };
    const auto& l = *built;
    ASSERT_EQ(l.runways.size(), 1u);
    const auto& r = l.runways[0];
    // Each end is named for the way it faces: 09 at the west end (the map draws it eastwards
    // from 27, which stays end A).
    EXPECT_EQ(r.ident_a, "27");
    EXPECT_EQ(r.ident_b, "09");
    EXPECT_GT(r.end_a.x, r.end_b.x);
    EXPECT_GT(r.length, 2000);
    EXPECT_TRUE(r.paved);
    EXPECT_GE(l.taxiways.size(), 5u);
    EXPECT_GE(l.hold_lines.size(), 1u);
    // The ground is the region's elevation: about 64 m at the runway's midpoint.
    EXPECT_NEAR(l.ref_height, 63.97, 1.5);
    LocalPoint mid = (r.end_a + r.end_b) * 0.5f;
    auto [lat, lon] = airports::local_to_lat_lon({l.origin, l.east, l.north, l.up}, mid);
    EXPECT_NEAR(lat, 53.6021628, 0.003);
    EXPECT_NEAR(lon, 13.3056563, 0.005);
    EXPECT_EQ(l.heights.size(), l.grid_cols * l.grid_rows);

    // The taxiway node farthest from the runway's centre line; beyond it, away from the runway,
    // a 160 m square apron and a gate 150 m out.
    const LocalPoint across{-r.direction.y, r.direction.x};
    std::optional<LocalPoint> far_node;
    float far_lateral = 0;
    for (const auto& n : l.taxi_graph.nodes) {
        const float lateral = dot(n.position - r.end_a, across);
        const bool taxiway = std::any_of(n.edges.begin(), n.edges.end(), [&](auto e) { return l.taxi_graph.edges[e].kind == 0; });
        if (taxiway && std::abs(lateral) > std::abs(far_lateral)) {
            far_lateral = lateral;
            far_node = n.position;
        }
    }
    ASSERT_TRUE(far_node);
    ASSERT_GT(std::abs(far_lateral), 80) << "a taxiway well away from the runway";
    const LocalPoint out = across * (far_lateral > 0 ? 1.0f : -1.0f), along = r.direction;
    const LocalPoint near_edge = *far_node + out * 20.0f, far_edge = *far_node + out * 180.0f;
    airports::PavedArea apron{{{near_edge - along * 80.0f, near_edge + along * 80.0f, far_edge + along * 80.0f,
                                far_edge - along * 80.0f}}};
    const LocalPoint gate = *far_node + out * 150.0f;
    work.paved_areas.push_back(apron);
    work.gates.push_back({gate, "G7"});
    const auto parked = airports::finish_layout(c, std::move(work), elevation);
    std::filesystem::remove_all(cache);

    EXPECT_EQ(parked.taxi_graph.nodes.size(), l.taxi_graph.nodes.size()) << "the same graph as the whole build";
    ASSERT_FALSE(parked.stands.empty());
    const std::uint8_t c_max = airports::largest_class(c.airport);
    std::size_t on_apron = 0, at_gate = 0;
    for (const auto& s : parked.stands) {
        EXPECT_LT(s.node, parked.taxi_graph.nodes.size());
        EXPECT_LE(s.size_class, c_max);
        EXPECT_NEAR(airports::len(s.heading), 1.0f, 1e-4f);
        EXPECT_TRUE(airports::stand_clear(parked, {}, s)) << s.position.x << " " << s.position.y;
        if (airports::point_in_polygons(std::span(&apron, 1), s.position, 0)) ++on_apron;
        if (s.at_gate) {
            ++at_gate;
            EXPECT_EQ(s.name, "G7");
            EXPECT_LT(airports::len(s.position - gate), 95.0f);
        }
    }
    EXPECT_GT(on_apron, 0u) << "stands laid out on the apron";
    if (c.airport.size != airports::AirportSize::Small) {
        EXPECT_EQ(at_gate, 1u) << "one stand serves the gate";
    }
}

TEST(LayoutBuild, OversizedAerowayFeaturesAreRefusedOrCut) {
    // The zoom-14 tile under KSFO's reference point, and that point in its units.
    const auto& db = airports::db();
    const std::uint32_t index = *airports::find_by_code(db, "KSFO");
    const airports::LayoutContext c = airports::layout_context(db, index);
    const double n = 16384, fx = (c.airport.lon + 180) / 360 * n;
    const double lat = c.airport.lat * geo::deg, fy = (1 - std::asinh(std::tan(lat)) / geo::pi) / 2 * n;
    const auto tx = static_cast<std::uint32_t>(fx), ty = static_cast<std::uint32_t>(fy);
    const float E = 4096, px = static_cast<float>((fx - tx) * E), py = static_cast<float>((fy - ty) * E);

    sources::TileFeatures f;
    f.extent = E;
    auto square = [&](float half) {
        return mvt::Part{{px - half, py - half}, {px + half, py - half}, {px + half, py + half}, {px - half, py + half}};
    };
    // A plain apron, and one whose outline has a million points.
    f.aeroway_areas.push_back({1, {square(40)}});
    mvt::Part huge;
    for (int k = 0; k < 1000000; ++k) {
        const double a = 2 * geo::pi * k / 1000000.0;
        huge.push_back({px + 60 * static_cast<float>(std::cos(a)), py + 60 * static_cast<float>(std::sin(a))});
    }
    f.aeroway_areas.push_back({1, {std::move(huge)}});
    // A runway line 1,000 km long through the field: only the tile's share of it is read.
    f.aeroway_lines.push_back({{{px - 1.7e6f, py}, {px + 1.7e6f, py}}, "10/28", 45, true, true});

    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    auto logger = log::get("verozeraz::airports");
    logger->sinks().push_back(sink);
    airports::LayoutWork w;
    airports::classify_tile(c, f, tx, ty, w);
    logger->sinks().pop_back();

    ASSERT_EQ(w.paved_areas.size(), 1u);
    EXPECT_EQ(w.paved_areas[0].rings[0].size(), 4u);
    const auto lines = sink->last_formatted();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("airport KSFO: 1 aeroway features of tile"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("up to 1000000 points"), std::string::npos) << lines[0];
    for (const auto& r : w.runway_lines) {
        float along = 0;
        for (std::size_t i = 1; i < r.points.size(); ++i) along += airports::len(r.points[i] - r.points[i - 1]);
        EXPECT_LT(along, 3500) << "no longer than the tile is wide";
    }
}
