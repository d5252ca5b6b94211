// Elevation tiles: the terrarium decode and its refusals, the bordered grid from the eight
// neighbours (wrap at the antimeridian, none beyond the poles), the bilinear sample, the
// caches, bad tiles, and heights of the real Neubrandenburg tiles.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <regex>

#include <nlohmann/json.hpp>

#include "fake_service.h"
#include "png_builder.h"
#include "scenery/sources.h"
#include "test_env.h"
#include "test_paths.h"
#include "worldbox_sources.h"

namespace {

using namespace vz;
using sources::ElevationGrid;
using vz::test::FakeRequest;
using vz::test::FakeResponse;
using vz::test::FakeService;
namespace fs = std::filesystem;

// A terrarium PNG of w x h whose pixel (i, j) holds height(i, j) (whole metres).
template <class F>
std::string terrarium_png(std::uint32_t w, std::uint32_t h, F height, std::uint32_t claim_w = 0, std::uint32_t claim_h = 0) {
    std::vector<std::uint8_t> px;
    for (std::uint32_t j = 0; j < h; ++j)
        for (std::uint32_t i = 0; i < w; ++i) {
            auto v = static_cast<std::uint32_t>(height(i, j) + 32768);
            px.insert(px.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v & 255), 0, 255});
        }
    return vz::test::encode_png(w, h, px, claim_w, claim_h);
}

// Every sample says where it comes from: tile x, tile y, column, row.
int code(std::uint32_t x, std::uint32_t y, std::uint32_t i, std::uint32_t j) {
    return static_cast<int>(1000 * x + 100 * y + 10 * i + j);
}

TEST(Terrarium, HeightsAndDecode) {
    EXPECT_EQ(sources::terrarium_height(128, 0, 0), 0.0f);
    EXPECT_EQ(sources::terrarium_height(0, 0, 0), -32768.0f);
    EXPECT_EQ(sources::terrarium_height(255, 255, 255), 32767.99609375f);
    EXPECT_EQ(sources::terrarium_height(127, 255, 128), -0.5f);

    auto g = sources::decode_terrarium(terrarium_png(4, 4, [](auto i, auto j) { return code(0, 0, i, j) - 50; }));
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->size, 4u);
    EXPECT_EQ(g->border, 0u);
    ASSERT_EQ(g->samples.size(), 16u);
    EXPECT_EQ(g->samples[0], -50.0f);
    EXPECT_EQ(g->samples[1 * 4 + 3], 31.0f - 50.0f);  // row 1, column 3
}

TEST(Terrarium, RefusesBadTiles) {
    auto flat = [](auto, auto) { return 0; };
    struct Case { const char* what; std::string png; };
    const Case cases[] = {
        {"not square", terrarium_png(4, 2, flat)},
        {"header claims a huge side", terrarium_png(4, 4, flat, 60000, 60000)},
        {"header claims more rows than sent", terrarium_png(4, 4, flat, 4, 8)},
        {"cut short", terrarium_png(8, 8, flat).substr(0, 45)},
        {"not a PNG", std::string("GIF89a") + std::string(100, '\0')},
        {"too many bytes", std::string("\x89PNG\r\n\x1a\n") + std::string(sources::max_terrarium_bytes, 'x')},
    };
    for (auto& c : cases) EXPECT_FALSE(sources::decode_terrarium(c.png)) << c.what;
}

TEST(Terrarium, Sampling) {
    // 256 across with a border: fx = fy = 0.5 lies halfway between bordered samples 128 and 129.
    ElevationGrid g{std::vector<float>(258 * 258, 0.0f), 256, 1};
    for (int j = 0; j < 258; ++j)
        for (int i = 0; i < 258; ++i) g.samples[j * 258 + i] = static_cast<float>(i + 1000 * j);
    EXPECT_FLOAT_EQ(sources::sample_elevation(g, 0.5, 0.5), 128.5f + 128500.0f);
    // Border 0: the edge coordinates clamp to the first and last column.
    ElevationGrid b{{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, 0};
    EXPECT_EQ(sources::sample_elevation(b, 0.0, 0.0), 1.0f);
    EXPECT_EQ(sources::sample_elevation(b, 1.0, 0.0), 3.0f);
    EXPECT_EQ(sources::sample_elevation(b, 1.0, 1.0), 9.0f);
    EXPECT_EQ(sources::sample_elevation(b, -7.0, 9.0), 7.0f);
    EXPECT_EQ(sources::sample_elevation(b, std::nan(""), 0.5), 4.0f);
}

struct ElevationTiles : ::testing::Test {
    vz::test::TempHome home;
    FakeService svc;
    fs::path cache = home.local();
    std::shared_ptr<sources::Sources> s;
    std::uint32_t side = 4;

    ElevationTiles() {
        svc.route("el", [this](const FakeRequest& r) {
            static const std::regex re(R"(/elevation-tiles-prod/terrarium/(\d+)/(\d+)/(\d+)\.png)");
            std::smatch m;
            if (!std::regex_match(r.path, m, re)) return FakeResponse{404, ""};
            std::uint32_t x = std::stoul(m[2]), y = std::stoul(m[3]);
            if (x == 9) return FakeResponse{200, "not a png at all"};
            if (y == 6) return FakeResponse{404, ""};
            std::uint32_t w = (x == 5 && y == 1) ? 2 : side;  // one neighbour of another size
            return FakeResponse{200, terrarium_png(w, w, [&](auto i, auto j) { return code(x, y, i, j); }), "image/png"};
        });
        s = sources::new_without_maptiles(net::new_client(cache, false), "");
        s->elevation_base_url = svc.base_url("el");
    }
    float at(const ElevationGrid& g, int c, int r) const { return g.samples[r * g.side() + c]; }
};

TEST_F(ElevationTiles, BorderFromTheNeighbours) {
    auto g = sources::elevation_tile(*s, {3, 4, 3});
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ((*g)->size, 4u);
    EXPECT_EQ((*g)->border, 1u);
    ASSERT_EQ((*g)->samples.size(), 36u);
    EXPECT_EQ(at(**g, 1, 1), code(4, 3, 0, 0));
    EXPECT_EQ(at(**g, 0, 0), code(3, 2, 3, 3));  // north-west neighbour's south-east corner
    EXPECT_EQ(at(**g, 5, 2), code(5, 3, 0, 1));  // east neighbour's first column
    EXPECT_EQ(at(**g, 2, 5), code(4, 4, 1, 0));  // south neighbour's first row
    EXPECT_EQ(at(**g, 2, 0), code(4, 2, 1, 3));  // north neighbour's last row
    // The north-east neighbour (5, 2) is fine, the east-north one (5, 1) not asked for.
    EXPECT_EQ(at(**g, 5, 0), code(5, 2, 0, 3));
    // Cached: the same shared grid, no further request.
    std::size_t asked = svc.count("el");
    EXPECT_EQ(*sources::elevation_tile(*s, {3, 4, 3}), *g);
    EXPECT_EQ(svc.count("el"), asked);
    EXPECT_TRUE(fs::exists(cache / "elev/3/4/3.png"));
}

TEST_F(ElevationTiles, ACachedGridAnswersForItsDecodedTile) {
    auto g = sources::elevation_tile(*s, {3, 4, 3});
    ASSERT_TRUE(g) << g.error();
    // The decoded tile is the grid itself (held once), its tile proper read through `row`.
    auto decoded = sources::fetch_elevation(*s, {3, 4, 3});
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, *g);
    for (std::uint32_t j = 0; j < side; ++j)
        for (std::uint32_t i = 0; i < side; ++i) EXPECT_EQ((*decoded)->row(j)[i], code(4, 3, i, j)) << i << "," << j;
    // Grids bordering it take their edges from its tile proper, not from its border.
    auto east = sources::elevation_tile(*s, {3, 5, 3});
    auto south_west = sources::elevation_tile(*s, {3, 3, 4});
    ASSERT_TRUE(east && south_west);
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(at(**east, 0, r), code(4, 3, 3, r - 1)) << r;
    EXPECT_EQ(at(**south_west, 5, 0), code(4, 3, 0, 3));
    // And a grid made from a bordered centre is the one made from the decoded tiles.
    std::shared_ptr<const ElevationGrid> slots[9];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) slots[(dy + 1) * 3 + dx + 1] = *sources::fetch_elevation(*s, {3, 4u + dx, 3u + dy});
    EXPECT_EQ(sources::border_fill(**decoded, slots).samples, (*g)->samples);
}

TEST_F(ElevationTiles, EdgesOfTheMap) {
    // Top row: the northern border repeats the tile's own first row; column 0 takes its
    // western border from column n - 1.
    auto top = sources::elevation_tile(*s, {3, 0, 0});
    ASSERT_TRUE(top);
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(at(**top, c, 0), code(0, 0, c - 1, 0));
    EXPECT_EQ(at(**top, 0, 0), code(0, 0, 0, 0));  // no north-west tile: the centre's corner
    EXPECT_EQ(at(**top, 0, 2), code(7, 0, 3, 1));
    EXPECT_EQ(at(**top, 0, 5), code(7, 1, 3, 0));
    // Zoom 0: east and west borders come from the tile's own opposite edge.
    auto world = sources::elevation_tile(*s, {0, 0, 0});
    ASSERT_TRUE(world);
    EXPECT_EQ(at(**world, 0, 2), code(0, 0, 3, 1));
    EXPECT_EQ(at(**world, 5, 2), code(0, 0, 0, 1));
    EXPECT_EQ(at(**world, 2, 5), code(0, 0, 1, 3));  // no southern tile: the own last row
    // A neighbour of another size (5, 1 is 2 x 2) counts as missing.
    auto odd = sources::elevation_tile(*s, {3, 4, 1});
    ASSERT_TRUE(odd);
    EXPECT_EQ(at(**odd, 5, 3), code(4, 1, 3, 2));
}

TEST_F(ElevationTiles, FailuresAreValues) {
    // The tile itself missing: the download's error; the next call is answered by the
    // client's known-missing paths without a request.
    EXPECT_FALSE(sources::elevation_tile(*s, {4, 3, 6}));
    std::size_t asked = svc.count("el");
    EXPECT_FALSE(sources::elevation_tile(*s, {4, 3, 6}));
    EXPECT_EQ(svc.count("el"), asked);
    auto above = sources::elevation_tile(*s, {4, 3, 5});
    ASSERT_TRUE(above);
    EXPECT_EQ(at(**above, 2, 5), code(3, 5, 1, 3));
    // A tile that does not decode is refused once and then failed without a new download
    // or decode; its neighbours' borders repeat their own edge instead.
    EXPECT_FALSE(sources::fetch_elevation(*s, {4, 9, 3}));
    EXPECT_FALSE(fs::exists(cache / "elev/4/9/3.png"));  // and never enters the disk cache
    asked = svc.count("el");
    EXPECT_FALSE(sources::elevation_tile(*s, {4, 9, 3}));
    EXPECT_EQ(svc.count("el"), asked);
    auto beside = sources::elevation_tile(*s, {4, 8, 3});
    ASSERT_TRUE(beside);
    EXPECT_EQ(at(**beside, 5, 2), code(8, 3, 3, 1));
}

// The real tiles of the Neubrandenburg box, read as the disk cache of an offline client.
TEST(ElevationWorldbox, ReferenceHeights) {
    vz::test::TempHome home;
    auto s = vz::test::worldbox_sources(home);
    if (!s) GTEST_SKIP() << "no worldbox data at " << vz::test::worldbox_dir();
    std::ifstream in(vz::test::worldbox_dir() / "reference.json");
    auto ref = nlohmann::json::parse(in);
    ASSERT_FALSE(ref["heights"].empty());
    for (auto& p : ref["heights"]) {
        double lat = p["lat"].get<double>() * std::numbers::pi / 180, lon = p["lon"].get<double>() * std::numbers::pi / 180;
        auto m = tiles::mercator_xy(lat, lon);
        for (std::uint8_t z : {std::uint8_t{10}, std::uint8_t{14}}) {
            TileId t = tiles::tile_containing(m.fx, m.fy, z);
            auto g = sources::elevation_tile(*s, t);
            ASSERT_TRUE(g) << g.error();
            auto f = tiles::within_tile(m, t);
            float h = sources::sample_elevation(**g, f.fx, f.fy);
            double want = p[z == 10 ? "z10" : "z14"]["decoded_m"].get<double>();
            EXPECT_NEAR(h, want, 2.0) << p["name"] << " at zoom " << int(z);
        }
    }
}

}  // namespace
