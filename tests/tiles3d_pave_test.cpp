// Paving of the photoreal meshes: the map's roads and airport surfaces pulled level in small
// GLB tiles the test writes, and the raster and surface fits it is made of.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "glb_builder.h"
#include "roads/network.h"
#include "tiles3d/glb.h"
#include "tiles3d/pave.h"
#include "tiles3d/photonight.h"

namespace {

using namespace vz;

constexpr double pi = 3.14159265358979323846;
constexpr double lat0 = 53.55 * pi / 180, lon0 = 13.26 * pi / 180;

// The zoom-14 map tile under (lat0, lon0) and the place of that point in its units.
struct MapPlace {
    TileId tile;
    float x, y;
};
MapPlace map_place(float extent = 4096) {
    const double fx = (lon0 + pi) / (2 * pi) * 16384, fy = (1 - std::asinh(std::tan(lat0)) / pi) / 2 * 16384;
    MapPlace p;
    p.tile = {14, static_cast<std::uint32_t>(std::floor(fx)), static_cast<std::uint32_t>(std::floor(fy))};
    p.x = static_cast<float>((fx - std::floor(fx)) * extent);
    p.y = static_cast<float>((fy - std::floor(fy)) * extent);
    return p;
}

// A straight north-south road through the point, 600 units (about 210 m) either way.
std::shared_ptr<sources::TileFeatures> road_features(std::uint8_t road_class, std::uint8_t brunnel) {
    const MapPlace p = map_place();
    auto f = std::make_shared<sources::TileFeatures>();
    sources::TransportLine l;
    l.points = {{p.x, p.y - 600}, {p.x, p.y + 600}};
    l.road_class = road_class;
    l.brunnel = brunnel;
    f->transport.push_back(l);
    return f;
}

pave::FeatureSource source_of(std::shared_ptr<const sources::TileFeatures> f) {
    const TileId want = map_place().tile;
    return [f, want](TileId t) -> std::shared_ptr<const sources::TileFeatures> { return t == want ? f : nullptr; };
}

// The road's surface is rough (a quarter of a metre either way), a car stands on it 1.5 m
// high and a truck 5.5 m; the ground beside it is flat.
double lift(double e, double n) {
    if (std::abs(e) > 10) return 0;
    if (std::abs(e) <= 1 && std::abs(n - 20) <= 1) return 5.5;   // truck roof
    if (std::abs(e) <= 1 && std::abs(n + 20) <= 1) return 1.5;   // car roof
    return 0.25 * std::sin(1.7 * e + 0.9 * n) * std::cos(0.6 * n);
}

struct Decoded {
    tiles3d::PhotoMesh mesh;
    std::vector<float> up;  // each vertex's height above the tile centre
};
Decoded decode(const std::string& glb, const pave::FeatureSource& f) {
    auto m = tiles3d::decode_glb_tile_features(glb, f);
    EXPECT_TRUE(m.has_value()) << (m ? "" : m.error());
    Decoded d;
    if (!m) return d;
    d.mesh = std::move(*m);
    for (const auto& p : d.mesh.local_positions) d.up.push_back(p[2]);
    return d;
}

}  // namespace

TEST(Paving, LevelsTheRoadKeepsTallThingsAndLeavesTheGroundBeside) {
    const auto tile = test::square_tile(lat0, lon0, 40, 60, 60, "T", lift).glb;
    const Decoded bare = decode(tile, nullptr);
    const Decoded paved = decode(tile, source_of(road_features(0, 0)));  // a motorway, 24 m wide
    ASSERT_EQ(bare.up.size(), paved.up.size());
    ASSERT_EQ(bare.up.size(), 61u * 61u);
    auto at = [](int i, int j) { return static_cast<std::size_t>(j * 61 + i); };  // e = 2i - 60, n = 2j - 60
    // The road's middle: the roughness is gone.
    double before = 0, after = 0, level = 0;
    int n = 0;
    for (int j = 10; j <= 50; ++j)
        for (int i = 26; i <= 34; ++i) {
            const double nn = 2.0 * j - 60;
            if (std::abs(std::abs(nn) - 20) < 6) continue;  // clear of the car and the truck
            level += paved.up[at(i, j)];
            ++n;
        }
    level /= n;
    for (int j = 10; j <= 50; ++j)
        for (int i = 26; i <= 34; ++i) {
            const double nn = 2.0 * j - 60;
            if (std::abs(std::abs(nn) - 20) < 6) continue;
            before = std::max(before, std::abs(bare.up[at(i, j)] - level));
            after = std::max(after, std::abs(paved.up[at(i, j)] - level));
        }
    EXPECT_GT(before, 0.15);
    EXPECT_LT(after, 0.1) << "the rough road is level";
    // The car comes down onto the road; the truck (over 4.5 m up) stays.
    EXPECT_NEAR(paved.up[at(30, 20)], level, 0.1) << "car roof at n = -20";
    EXPECT_NEAR(bare.up[at(30, 20)] - level, 1.5, 0.1);
    EXPECT_FLOAT_EQ(paved.up[at(30, 40)], bare.up[at(30, 40)]) << "truck roof at n = 20";
    // Beside the road and on the tile's edge nothing moves; the geodetic heights moved with it.
    for (int j = 0; j <= 60; ++j) {
        for (int i : {0, 10, 50, 60}) EXPECT_FLOAT_EQ(paved.up[at(i, j)], bare.up[at(i, j)]) << i << ", " << j;
        EXPECT_FLOAT_EQ(paved.up[at(30, 0)], bare.up[at(30, 0)]);
    }
    ASSERT_EQ(paved.mesh.ground_samples.size(), bare.mesh.ground_samples.size());
    double moved = 0;
    for (std::size_t k = 0; k < paved.mesh.ground_samples.size(); ++k)
        moved = std::max(moved, std::abs(paved.mesh.ground_samples[k][2] - bare.mesh.ground_samples[k][2]));
    EXPECT_GT(moved, 0.05) << "the ground samples are taken after paving";
}

TEST(Paving, LeavesTheMeshAloneWithoutSomethingToPave) {
    const auto tile = test::square_tile(lat0, lon0, 40, 60, 60, "T", lift).glb;
    const Decoded bare = decode(tile, nullptr);
    struct Case {
        const char* what;
        pave::FeatureSource source;
        bool switched_off = false;
    };
    const Case cases[] = {
        {"a bridge", source_of(road_features(0, 1))},
        {"a tunnel", source_of(road_features(0, 2))},
        {"a path on the ground", source_of(road_features(8, 0))},
        {"no map data", [](TileId) { return std::shared_ptr<const sources::TileFeatures>(); }},
        {"paving switched off", source_of(road_features(0, 0)), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pave::set_enabled(!c.switched_off);
        const Decoded d = decode(tile, c.source);
        pave::set_enabled(true);
        ASSERT_EQ(d.up.size(), bare.up.size());
        EXPECT_EQ(d.up, bare.up);
    }
}

TEST(Paving, RoadWidthsByClassAndTown) {
    struct Case {
        std::uint8_t cls;
        bool oneway, ramp, variant, urban;
        float width;
    };
    const Case cases[] = {
        {0, false, false, false, false, 24.0f}, {0, true, false, false, false, 13.0f}, {0, false, true, false, false, 5.5f},
        {4, false, false, false, true, 11.0f},  {4, false, false, false, false, 6.6f}, {5, true, false, false, true, 8.0f},
        {6, false, false, true, false, 2.8f},   {8, false, false, true, false, 4.0f},  {12, false, false, false, false, 3.2f},
    };
    for (const Case& c : cases) {
        sources::TransportLine l;
        l.road_class = c.cls, l.oneway = c.oneway, l.ramp = c.ramp, l.variant = c.variant;
        EXPECT_FLOAT_EQ(roads::road_width(l, c.urban), c.width) << int(c.cls);
    }
}

TEST(Paving, RasterFillsCellCentresInsideTheRingsEvenOdd) {
    pave::Raster r;
    r.nx = r.ny = 10;
    r.cells.assign(100, 0);
    // A 6 x 6 square from (2, 2) with a 2 x 2 hole from (4, 4); a cell whose centre lies on the
    // square's edge is outside.
    const pave::Ring outer = {{2, 2}, {8, 2}, {8, 8}, {2, 8}}, hole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};
    const pave::Ring rings[] = {outer, hole};
    pave::rasterize_cells(r, rings, 2);
    int filled = 0;
    for (std::int64_t j = 0; j < 10; ++j)
        for (std::int64_t i = 0; i < 10; ++i) {
            const bool in_square = i >= 2 && i < 8 && j >= 2 && j < 8, in_hole = i >= 4 && i < 6 && j >= 4 && j < 6;
            EXPECT_EQ(r.cells[static_cast<std::size_t>(i + j * 10)], in_square && !in_hole ? 2 : 0) << i << ", " << j;
            filled += r.cells[static_cast<std::size_t>(i + j * 10)] != 0;
        }
    EXPECT_EQ(filled, 32);
    // A lower value leaves the larger one.
    pave::rasterize_cells(r, std::span(rings, 1), 1);
    EXPECT_EQ(r.cells[2 + 2 * 10], 2);
    EXPECT_EQ(r.cells[4 + 4 * 10], 1);
}

TEST(Paving, SurfaceFitNeedsEightSamplesAndSmoothingSpreadsACell) {
    std::vector<std::array<float, 3>> samples;
    for (int i = 0; i < 7; ++i) samples.push_back({static_cast<float>(i), 0, 1});
    EXPECT_FALSE(pave::grid_vertices(samples, pave::road_params));
    samples.push_back({7, 0, 1});
    auto g = pave::grid_vertices(samples, pave::road_params);
    ASSERT_TRUE(g);
    EXPECT_NEAR(pave::estimate(*g, 3.5f, 0).first, 1.0f, 1e-4);
    // One cell of weight 1 spreads its height to its neighbours with Gaussian weights.
    pave::PaveGrid one;
    one.nx = one.ny = 9;
    one.cell = 1;
    one.heights.assign(81, 0);
    one.weights.assign(81, 0);
    one.heights[4 + 4 * 9] = 5, one.weights[4 + 4 * 9] = 1;
    pave::smooth_grid(one, 1.0f);
    EXPECT_FLOAT_EQ(one.heights[5 + 4 * 9], 5.0f);
    EXPECT_FLOAT_EQ(one.heights[6 + 6 * 9], 5.0f);
    EXPECT_NEAR(one.weights[5 + 4 * 9] / one.weights[4 + 4 * 9], std::exp(-0.5f), 1e-5);
    EXPECT_NEAR(one.weights[6 + 4 * 9] / one.weights[4 + 4 * 9], std::exp(-2.0f), 1e-5);
    EXPECT_EQ(one.weights[0], 0.0f) << "beyond 2.5 sigma nothing arrives";
}

namespace {

// A map point (tile units of the tile under lat0, lon0) at (east, north) metres from it.
mvt::Point map_point(double e, double n) {
    const MapPlace p = map_place();
    const double lat = lat0 + n / 6371008.8, lon = lon0 + e / (6371008.8 * std::cos(lat0));
    const double fx = (lon + pi) / (2 * pi) * 16384, fy = (1 - std::asinh(std::tan(lat)) / pi) / 2 * 16384;
    return {static_cast<float>((fx - p.tile.x) * 4096), static_cast<float>((fy - p.tile.y) * 4096)};
}

// A square building of side 2 x half around (e, n), turned by `turn` radians, `height` tall.
sources::BuildingShape square_building(double e, double n, double half, double turn, float height) {
    sources::BuildingShape b;
    std::vector<mvt::Point> ring;
    for (auto [x, y] : {std::pair{-half, -half}, {half, -half}, {half, half}, {-half, half}})
        ring.push_back(map_point(e + x * std::cos(turn) - y * std::sin(turn), n + x * std::sin(turn) + y * std::cos(turn)));
    b.rings = {ring};
    b.render_height = height;
    return b;
}

}  // namespace

TEST(NightPhoto, VerticesTakeTheCodeOfTheMapBuildingTheyBelongTo) {
    auto f = std::make_shared<sources::TileFeatures>();
    f->buildings = {square_building(-25, 0, 8, 0, 10),          // a house square to east and north
                    square_building(25, 0, 8, 0, 20),           // tall from 20 m
                    square_building(0, 35, 8, pi / 4, 19.9f),   // turned 45 degrees
                    square_building(0, -35, 8, 1.569, 6)};      // turned nearly a quarter
    const auto tile = test::square_tile(lat0, lon0, 40, 60, 60, "T").glb;
    auto m = tiles3d::decode_glb_tile_features(tile, source_of(f));
    ASSERT_TRUE(m.has_value()) << m.error();
    auto code_at = [&](int e, int n) { return m->vertices[static_cast<std::size_t>((n + 60) / 2 * 61 + (e + 60) / 2)].building; };
    EXPECT_EQ(code_at(-24, 0), 1);
    EXPECT_EQ(code_at(26, 2), 65);
    EXPECT_EQ(code_at(0, 36), 1 + 32);
    EXPECT_EQ(code_at(0, -34), 1) << "a turn of 63 steps folds back to 0";
    EXPECT_EQ(code_at(0, 0), 0) << "between the buildings";
    EXPECT_EQ(code_at(-40, 0), 0) << "7 m beyond the house's wall";
    // Without map data nothing is tagged.
    auto bare = tiles3d::decode_glb_tile(tile, nullptr);
    ASSERT_TRUE(bare.has_value());
    for (const auto& v : bare->vertices) ASSERT_EQ(v.building, 0);
    // The turn of a ring alone.
    const std::array<std::array<float, 2>, 4> diamond = {{{0, -1}, {1, 0}, {0, 1}, {-1, 0}}};
    EXPECT_EQ(photonight::orientation_step(diamond), 32);
}

// Obstruction lights: a map building of 45 m or more gets one over the highest point of the mesh
// inside its footprint, when the mesh rises most of that height there, and a large roof one near
// each corner where the mesh stands nearly as high, at least 15 m from the lights before.
TEST(NightPhoto, TallRoofsGetObstructionLightsWhereTheMeshStandsHigh) {
    struct Case {
        const char* what;
        double half_e, half_n;  // the footprint, centred on the tile
        float height;           // of the map's building
        double rise;            // of the mesh's roof, 3 m inside the footprint
        double slope;           // the roof rising toward the south-west corner, per metre
        std::size_t lights;
    };
    const Case cases[] = {
        {"a 62 x 31 m tower of 50 m, its roof 40 m up: the top and the four corners", 31, 15.5, 50, 40, 0, 5},
        {"its roof highest at the south-west corner: that corner's light is the top's", 31, 15.5, 50, 40, 0.02, 4},
        {"a 20 x 20 m tower: only the top", 10, 10, 50, 40, 0, 1},
        {"a tower whose mesh rises only 20 m", 31, 15.5, 50, 20, 0, 0},
        {"a building of 44.9 m", 31, 15.5, 44.9f, 40, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = std::make_shared<sources::TileFeatures>();
        sources::BuildingShape b;
        std::vector<mvt::Point> ring;
        for (auto [x, y] : {std::pair{-c.half_e, -c.half_n}, {c.half_e, -c.half_n}, {c.half_e, c.half_n}, {-c.half_e, c.half_n}})
            ring.push_back(map_point(x, y));
        b.rings = {ring};
        b.render_height = c.height;
        f->buildings = {b};
        const double rise = c.rise, slope = c.slope, re = c.half_e - 3, rn = c.half_n - 3;
        const auto tile = test::square_tile(lat0, lon0, 40, 60, 60, "T", [=](double e, double n) {
                              return std::abs(e) <= re && std::abs(n) <= rn ? rise - slope * (e + n) : 0.0;
                          }).glb;
        auto m = tiles3d::decode_glb_tile_features(tile, source_of(f));
        ASSERT_TRUE(m.has_value()) << m.error();
        ASSERT_EQ(m->roof_lights.size(), c.lights);
        float ground = std::numeric_limits<float>::infinity();
        for (const auto& p : m->local_positions) ground = std::min(ground, p[2]);
        const V3 up = m->up;
        for (std::size_t i = 0; i < m->roof_lights.size(); ++i) {
            const auto& l = m->roof_lights[i];
            EXPECT_EQ(l.key, m->roof_lights[0].key) << "one building, one key";
            const double h = l.position[0] * up.x + l.position[1] * up.y + l.position[2] * up.z;
            EXPECT_NEAR(h - ground, c.rise + 0.6, 0.05 + 45 * c.slope) << "light " << i << " stands 0.6 m over the roof";
            for (std::size_t k = 0; k < i; ++k) {
                const auto& o = m->roof_lights[k];
                EXPECT_GT(std::hypot(l.position[0] - o.position[0], l.position[1] - o.position[1], l.position[2] - o.position[2]), 15);
            }
        }
    }
}
