// Airfield levelling of zoom-14 elevation grids: the running-mean blur, the joining of
// broken runway lines, level ground under taxiways and a runway on its own profile, and the
// real runway of Neubrandenburg.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "mvt_builder.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "png_builder.h"
#include "scenery/sources.h"
#include "test_env.h"
#include "test_paths.h"
#include "worldbox_sources.h"

namespace {

using namespace vz;
using sources::ElevationGrid;
using sources::RunwayRecord;
namespace fs = std::filesystem;
namespace w = vz::test::mvtw;

TEST(AirfieldLevel, BoxBlurRepeatsItsEdges) {
    std::vector<float> spike(25, 0.0f);
    spike[2 * 5 + 2] = 9.0f;
    auto b = sources::box_blur(5, spike, 1, 1);
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i)
            EXPECT_FLOAT_EQ(b[j * 5 + i], (i >= 1 && i <= 3 && j >= 1 && j <= 3) ? 1.0f : 0.0f) << i << "," << j;
    // At an edge the window repeats the edge sample: a ramp's first output is (r x v0 + v0..vr) / (2r + 1).
    std::vector<float> ramp(16);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) ramp[j * 4 + i] = static_cast<float>(i);
    auto r = sources::box_blur(4, ramp, 2, 1);
    EXPECT_FLOAT_EQ(r[0], (2 * 0 + 0 + 1 + 2) / 5.0f);
    EXPECT_FLOAT_EQ(r[3], (1 + 2 + 3 + 3 + 3) / 5.0f);
    EXPECT_EQ(sources::box_blur(4, std::vector<float>(16, 3.5f), 2, 3), std::vector<float>(16, 3.5f));
}

TEST(AirfieldLevel, BrokenRunwayLinesJoin) {
    struct Case {
        const char* what;
        std::vector<RunwayRecord> in;
        std::size_t kept;
        RunwayRecord first;
    };
    const Case cases[] = {
        {"overlapping halves", {{0, 10, 60, 10, 30}, {50, 10, 120, 10, 30}}, 1, {0, 10, 120, 10, 30}},
        {"reversed and 6 samples apart", {{100, 10, 200, 10, 45}, {94, 10.5f, 40, 10.5f, 30}}, 1, {40, 10, 200, 10, 45}},
        {"12 samples apart", {{100, 10, 200, 10, 45}, {88, 10, 40, 10, 30}}, 2, {100, 10, 200, 10, 45}},
        {"3 samples sideways", {{0, 10, 100, 10, 45}, {20, 13, 80, 13, 30}}, 2, {0, 10, 100, 10, 45}},
        {"crossing", {{0, 0, 100, 0, 45}, {50, -50, 50, 50, 30}}, 2, {0, 0, 100, 0, 45}},
        {"zero length", {{5, 5, 5, 5, 30}, {0, 5, 10, 5, 30}}, 2, {0, 5, 10, 5, 30}},
    };
    for (const auto& c : cases) {
        auto out = sources::merge_runways(c.in);
        ASSERT_EQ(out.size(), c.kept) << c.what;
        EXPECT_NEAR(out[0].x0, c.first.x0, 1e-3) << c.what;
        EXPECT_NEAR(out[0].y0, c.first.y0, 1e-3) << c.what;
        EXPECT_NEAR(out[0].x1, c.first.x1, 1e-3) << c.what;
        EXPECT_NEAR(out[0].y1, c.first.y1, 1e-3) << c.what;
        EXPECT_EQ(out[0].width, c.first.width) << c.what;
    }
}

// A sloping 3 x 3 block of zoom-14 tiles in an offline client's disk cache, with features.
struct Levelling : ::testing::Test {
    vz::test::TempHome home;
    fs::path cache = home.local();
    std::shared_ptr<sources::Sources> s = sources::new_without_maptiles(net::new_client(cache, true), "");
    const TileId centre{14, 8000, 6000};

    Levelling() {
        s->airports = nullptr;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                std::vector<std::uint8_t> px;
                for (int j = 0; j < 256; ++j)
                    for (int i = 0; i < 256; ++i) {
                        // 0.1 m per sample eastwards across the whole block, plus a ripple.
                        double h = 100 + 0.1 * ((dx + 1) * 256 + i) + 2.0 * std::sin(((dy + 1) * 256 + j) / 9.0);
                        auto v = static_cast<std::uint32_t>(std::lround((h + 32768.0) * 256.0));
                        px.insert(px.end(), {std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), 255});
                    }
                home.write(cache / fmt::format("elev/14/{}/{}.png", centre.x + dx, centre.y + dy),
                           vz::test::encode_png(256, 256, px));
                features({14, centre.x + dx, centre.y + dy}, {});
            }
    }
    void features(TileId t, const std::vector<w::Layer>& layers) {
        home.write(cache / fmt::format("vec/{}/{}/{}.pbf", t.z, t.x, t.y), w::tile(layers));
    }
    ElevationGrid plain() {
        auto c = sources::fetch_elevation(*s, centre);
        std::shared_ptr<const ElevationGrid> slots[9];
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) slots[(dy + 1) * 3 + dx + 1] = *sources::fetch_elevation(*s, {14, centre.x + dx, centre.y + dy});
        return sources::border_fill(**c, slots);
    }
    static float at(const ElevationGrid& g, int c, int r) { return g.samples[r * 258 + c]; }
};

TEST_F(Levelling, OnlyAerodromeOutlinesLeaveTheGroundAlone) {
    features(centre, {w::Layer{"aeroway", {w::Feature{3, {{{100, 100}, {3000, 100}, {3000, 3000}, {100, 3000}}},
                                                       {{"class", std::string("aerodrome")}}}}}});
    EXPECT_FALSE(sources::airfield_check(*s, centre));
    auto g = sources::elevation_tile(*s, centre);
    ASSERT_TRUE(g);
    EXPECT_EQ((*g)->samples, plain().samples);
}

TEST_F(Levelling, TaxiwaysLieOnLevelGroundAndRunwaysOnAProfile) {
    // A taxiway in the north-west neighbour reaches the block; a 1,000 m runway crosses the tile.
    features({14, centre.x - 1, centre.y - 1},
             {w::Layer{"aeroway", {w::Feature{2, {{{3500, 4080}, {4090, 4080}}}, {{"class", std::string("taxiway")}}}}}});
    features(centre, {w::Layer{"aeroway", {w::Feature{2, {{{500, 2048}, {3600, 2048}}},
                                                      {{"class", std::string("runway")}, {"ref", std::string("09/27")}}}}}});
    ASSERT_TRUE(sources::airfield_check(*s, centre));
    auto got = sources::elevation_tile(*s, centre);
    ASSERT_TRUE(got);
    const ElevationGrid& g = **got;
    ASSERT_EQ(g.size, 256u);
    ASSERT_EQ(g.border, 1u);
    ElevationGrid p = plain();
    // Across the runway (row 129 is its centre line) the ground is flat; the ripple is gone.
    for (int c : {60, 128, 200}) {
        for (int dr = -2; dr <= 2; ++dr) EXPECT_NEAR(at(g, c, 129 + dr), at(g, c, 129), 0.05) << c << " " << dr;
        EXPECT_GT(std::abs(at(p, c, 131) - at(p, c, 129)), 0.1);
    }
    // Along it the profile keeps the eastward slope (best-fit line) and stays smooth.
    EXPECT_NEAR(at(g, 200, 129) - at(g, 60, 129), 0.1 * 140, 1.0);
    for (int c = 70; c < 200; ++c) {
        float second = at(g, c + 1, 129) - 2 * at(g, c, 129) + at(g, c - 1, 129);
        EXPECT_LT(std::abs(second), 0.02) << c;
    }
    // Far from every airfield surface the ground is untouched.
    EXPECT_EQ(at(g, 128, 250), at(p, 128, 250));
    // The taxiway flattened the north-west corner towards its mean.
    EXPECT_NE(at(g, 0, 0), at(p, 0, 0));
}

// EDBN's runway 09/27 in the real tiles: flat across, whatever the coarse ground does.
TEST(AirfieldWorldbox, NeubrandenburgRunwayIsFlatAcross) {
    vz::test::TempHome home;
    auto s = vz::test::worldbox_sources(home);
    if (!s) GTEST_SKIP() << "no worldbox data at " << vz::test::worldbox_dir();
    const double deg = std::numbers::pi / 180;
    auto m = tiles::mercator_xy(53.6021628 * deg, 13.3056563 * deg);  // the runway's midpoint
    TileId t = tiles::tile_containing(m.fx, m.fy, 14);
    ASSERT_EQ(t, (TileId{14, 8797, 5291}));
    ASSERT_TRUE(sources::airfield_check(*s, t));
    auto g = sources::elevation_tile(*s, t);
    ASSERT_TRUE(g) << g.error();
    auto f = tiles::within_tile(m, t);
    const double step = 1.0 / 256;  // one sample, about 5.8 m here
    float mid = sources::sample_elevation(**g, f.fx, f.fy);
    EXPECT_NEAR(mid, 63.97, 2.0);
    for (int k = -3; k <= 3; ++k) EXPECT_NEAR(sources::sample_elevation(**g, f.fx, f.fy + k * step), mid, 0.05) << k;

    // The runway lines took their width and surface from the airport database, the
    // taxiways theirs from the airport's size.
    auto feats = sources::tile_features(*s, t);
    ASSERT_TRUE(feats);
    const auto& db = airports::db();
    auto edbn = airports::find_by_code(db, "EDBN");
    ASSERT_TRUE(edbn);
    const auto& ap = db.airports[*edbn];
    ASSERT_FALSE(ap.runways.empty());
    std::size_t runways = 0, taxiways = 0;
    for (const auto& l : (*feats)->aeroway_lines) {
        if (l.runway) {
            ++runways;
            EXPECT_EQ(l.width, ap.runways[0].width_m);
            EXPECT_EQ(l.paved, ap.runways[0].paved);
        } else {
            ++taxiways;
            EXPECT_EQ(l.width, ap.size == airports::AirportSize::Small ? 10.0f : ap.size == airports::AirportSize::Medium ? 18.0f : 23.0f);
        }
    }
    EXPECT_EQ(runways, 1u);
    EXPECT_GT(taxiways, 0u);
}

}  // namespace
