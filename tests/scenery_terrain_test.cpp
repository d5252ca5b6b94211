// The terrain tile build: mip chains, the imagery checks, the grid on the sphere with its
// skirts, heights from the zoom-14 ancestor or the levelled zoom-14 grids, the water and
// ground mask, and a real tile of Neubrandenburg. Also the night-light raster's sampler.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cmath>
#include <numbers>

#include "mvt_builder.h"
#include "png_builder.h"
#include "scenery/night_lights.h"
#include "scenery/sources.h"
#include "scenery/terrain_tile.h"
#include "test_env.h"
#include "test_paths.h"
#include "worldbox_sources.h"

namespace {

using namespace vz;
using sources::TerrainTile;
using vz::test::png;
namespace fs = std::filesystem;
namespace w = vz::test::mvtw;

TEST(MipChain, BoxFilterDownToOne) {
    // 4 x 4, one channel: the 2 x 2 means round half up.
    std::vector<std::uint8_t> img = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
    auto c = sources::build_mip_chain(img, 4, 1);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0], img);
    EXPECT_EQ(c[1], (std::vector<std::uint8_t>{3, 5, 11, 73}));  // (0+1+4+5+2)>>2 = 3 ...
    EXPECT_EQ(c[2], (std::vector<std::uint8_t>{23}));
    // An odd side drops its last row and column; two channels stay apart.
    auto odd = sources::build_mip_chain({10, 20, 30, 40, 50, 60, 70, 80, 90}, 3, 1);
    ASSERT_EQ(odd.size(), 2u);
    EXPECT_EQ(odd[1], (std::vector<std::uint8_t>{30}));
    auto two = sources::build_mip_chain({0, 100, 2, 100, 4, 100, 6, 101}, 2, 2);
    EXPECT_EQ(two[1], (std::vector<std::uint8_t>{3, 100}));
    EXPECT_EQ(sources::build_mip_chain({7}, 1, 1).size(), 1u);
    EXPECT_EQ(sources::build_mip_chain(std::vector<std::uint8_t>(512 * 512 * 4), 512, 4).size(), 10u);
}

// Tiles of an offline client's disk cache.
struct TerrainBuild : ::testing::Test {
    vz::test::TempHome home;
    fs::path cache = home.local();
    std::shared_ptr<sources::Sources> s = sources::new_without_maptiles(net::new_client(cache, true), "");
    TerrainBuild() { s->airports = nullptr; }

    void imagery(TileId t, std::uint32_t w, std::uint32_t h = 0) {
        home.write(cache / fmt::format("img/{}/{}/{}.jpg", t.z, t.x, t.y), png(w, h ? h : w, {90, 100, 110, 255}));
    }
    template <class F>
    void elevation(TileId t, F height) {
        std::vector<std::uint8_t> px;
        for (int j = 0; j < 256; ++j)
            for (int i = 0; i < 256; ++i) {
                auto v = static_cast<std::uint32_t>(std::lround((height(i, j) + 32768.0) * 256.0));
                px.insert(px.end(), {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                     static_cast<std::uint8_t>(v), 255});
            }
        home.write(cache / fmt::format("elev/{}/{}/{}.png", t.z, t.x, t.y), vz::test::encode_png(256, 256, px));
    }
    void vector(TileId t, const std::vector<w::Layer>& layers) {
        home.write(cache / fmt::format("vec/{}/{}/{}.pbf", t.z, t.x, t.y), w::tile(layers));
    }
    std::shared_ptr<TerrainTile> build(TileId t) {
        auto r = sources::build_terrain_tile(*s, t);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : nullptr;
    }
};

TEST_F(TerrainBuild, ImageryDecidesTheJob) {
    imagery({12, 1, 1}, 300);
    imagery({12, 1, 2}, 256, 128);
    EXPECT_EQ(sources::build_terrain_tile(*s, {12, 1, 1}).error(), "unexpected imagery size");
    EXPECT_EQ(sources::build_terrain_tile(*s, {12, 1, 2}).error(), "unexpected imagery size");
    EXPECT_EQ(sources::build_terrain_tile(*s, {12, 1, 3}).error(), "offline");
    imagery({12, 1, 4}, 512);
    auto t = build({12, 1, 4});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->imagery_size, 512u);
    EXPECT_EQ(t->imagery.size(), 10u);
}

TEST_F(TerrainBuild, BareTileLiesOnTheSphereWithSkirts) {
    const TileId id{12, 2048, 2047};  // just north of the equator
    imagery(id, 256);
    auto t = build(id);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->vertices.size(), 4485u);
    ASSERT_EQ(t->heights.size(), 4225u);
    EXPECT_EQ(t->mask.size(), 9u);
    EXPECT_EQ(t->lights.size(), 9u);
    EXPECT_EQ(t->mask[0], std::vector<std::uint8_t>(256 * 256 * 4, 0));
    for (float h : t->heights) EXPECT_EQ(h, 0.0f);
    const double n = 4096, pi = std::numbers::pi;
    auto origin = tiles::sphere_point(tiles::row_latitude((id.y + 0.5) / n), 2 * pi * (id.x + 0.5) / n - pi, 0);
    EXPECT_DOUBLE_EQ(t->origin[0], origin.x);
    // The north-west vertex sits on the tile's corner; its normal points up.
    auto corner = tiles::sphere_point(tiles::row_latitude(id.y / n), 2 * pi * id.x / n - pi, 0);
    const auto& v0 = t->vertices[0];
    EXPECT_NEAR(v0.pos[0], corner.x - origin.x, 0.01);
    EXPECT_NEAR(v0.pos[2], corner.z - origin.z, 0.01);
    double up = (v0.nrm[0] * corner.x + v0.nrm[1] * corner.y + v0.nrm[2] * corner.z) / tiles::earth_radius;
    EXPECT_GT(up, 0.99999);
    EXPECT_EQ(t->vertices[64].uv[0], 1.0f);
    EXPECT_EQ(t->vertices[65 * 64].uv[1], 1.0f);
    // Skirts: north, south, west, east, each hanging 0.04 W (W = 9,773.0 m here) below its edge vertex.
    const double depth = 0.04 * tiles::tile_ground_width(12, 2047);
    EXPECT_NEAR(depth, 390.9, 0.05);
    struct Edge { int skirt, grid; } edges[] = {{4225, 0}, {4225 + 65 + 64, 65 * 64 + 64}, {4225 + 130 + 10, 65 * 10},
                                               {4225 + 195 + 64, 65 * 64 + 64}};
    for (auto e : edges) {
        const auto &sk = t->vertices[e.skirt], &g = t->vertices[e.grid];
        EXPECT_EQ(sk.skirt, 1.0f);
        EXPECT_EQ(sk.uv[0], g.uv[0]);
        EXPECT_EQ(sk.uv[1], g.uv[1]);
        double dx = sk.pos[0] - g.pos[0], dy = sk.pos[1] - g.pos[1], dz = sk.pos[2] - g.pos[2];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), depth, 0.01);
    }
    double far = 0;
    for (int i = 0; i < 4225; ++i) {
        const auto& v = t->vertices[i];
        far = std::max(far, std::sqrt(double(v.pos[0]) * v.pos[0] + double(v.pos[1]) * v.pos[1] + double(v.pos[2]) * v.pos[2]));
    }
    EXPECT_NEAR(t->radius, far + depth, 0.01);
}

TEST_F(TerrainBuild, FineZoomsReadTheirZoom14Ancestor) {
    const TileId id{16, 34001, 22003}, ancestor{14, 8500, 5500};
    imagery(id, 256);
    elevation(ancestor, [](int i, int j) { return i * 0.5 + j * 2.0; });
    auto t = build(id);
    ASSERT_TRUE(t);
    auto g = sources::elevation_tile(*s, ancestor);
    ASSERT_TRUE(g);
    EXPECT_EQ(t->heights[0], sources::sample_elevation(**g, 0.25, 0.75));
    EXPECT_EQ(t->heights[4224], sources::sample_elevation(**g, 0.5, 1.0));
    EXPECT_GT(t->heights[4224], t->heights[0]);
}

TEST_F(TerrainBuild, CoarseTilesNearPavedRunwaysTakeZoom14Heights) {
    struct Near : sources::AirportLookup {
        void load_db() override {}
        airports::RunwayMatch match_runway_line(double, double, float, const std::string&) override { return {}; }
        std::optional<std::uint8_t> airport_size_at(double, double) override { return std::nullopt; }
        bool paved_runway_within(double, double, double) override { return true; }
    };
    const TileId id{13, 4100, 2000};
    imagery(id, 256);
    elevation(id, [](int, int) { return 10.0; });
    for (std::uint32_t y = 4000; y < 4002; ++y)
        for (std::uint32_t x = 8200; x < 8202; ++x) elevation({14, x, y}, [](int, int) { return 75.0; });
    s->airports = std::make_shared<Near>();
    auto fine = build(id);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->heights[32 * 65 + 32], 75.0f);
    s->airports = nullptr;
    auto plain = build(id);
    EXPECT_EQ(plain->heights[32 * 65 + 32], 10.0f);
}

TEST_F(TerrainBuild, WaterAndGroundMask) {
    const TileId id{14, 8000, 6000};
    imagery(id, 256);
    elevation(id, [](int, int) { return -20.0; });
    // Sea over the west half; wood over the east half with a rock square inside (listed
    // first, stamped later); a road
    // across the middle of the wood.
    w::Layer water{"water", {w::Feature{3, {{{0, 0}, {2048, 0}, {2048, 4096}, {0, 4096}}}, {{"class", std::string("ocean")}}}}};
    w::Layer cover{"landcover",
                   {w::Feature{3, {{{3000, 3000}, {3500, 3000}, {3500, 3500}, {3000, 3500}}}, {{"class", std::string("rock")}}},
                    w::Feature{3, {{{2048, 0}, {4096, 0}, {4096, 4096}, {2048, 4096}}}, {{"class", std::string("wood")}}}}};
    w::Layer roads{"transportation",
                   {w::Feature{2, {{{2200, 1000}, {4000, 1000}}}, {{"class", std::string("primary")}}},
                    w::Feature{2, {{{2200, 2000}, {4000, 2000}}}, {{"class", std::string("primary")}, {"brunnel", std::string("bridge")}}}}};
    vector(id, {water, cover, roads});
    auto t = build(id);
    ASSERT_TRUE(t);
    const auto& m = t->mask[0];
    auto texel = [&](int i, int j) { return &m[(j * 256 + i) * 4]; };
    EXPECT_EQ(texel(10, 10)[0], 255);
    EXPECT_EQ(texel(10, 10)[1], 80);
    EXPECT_EQ(texel(200, 100)[0], 0);
    EXPECT_EQ(texel(200, 100)[2] & 15, sources::GC_WOOD);
    EXPECT_EQ(texel(203, 203)[2] & 15, sources::GC_ROCK);  // rock is stamped after wood
    EXPECT_EQ(texel(200, 62)[2], sources::GC_PAVED);       // the road, seed 0, direction kept
    EXPECT_EQ(texel(200, 62)[3], texel(200, 100)[3]);
    EXPECT_EQ(texel(200, 125)[2] & 15, sources::GC_WOOD);  // the bridge is not drawn
    for (int gy = 0; gy < 65; ++gy) {
        const int sea = gy * 65 + 10, land = gy * 65 + 50;
        EXPECT_EQ(t->water[sea], 1);
        EXPECT_EQ(t->heights[sea], 0.0f);
        EXPECT_EQ(t->vertices[sea].depth, 20.0f);
        EXPECT_GE(t->waves[sea], 0.3f);
        EXPECT_LE(t->waves[sea], 1.3f);
        EXPECT_EQ(t->water[land], 0);
        EXPECT_EQ(t->heights[land], -20.0f);
        EXPECT_EQ(t->vertices[land].depth, 0.0f);
        EXPECT_EQ(t->waves[land], 0.0f);
    }
    // Without features the sea comes from the heights below -1 m.
    const TileId bare{14, 8000, 6001};
    imagery(bare, 256);
    elevation(bare, [](int i, int) { return i < 128 ? -5.0 : 3.0; });
    auto b = build(bare);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->mask[0][(5 * 256 + 5) * 4], 255);
    EXPECT_EQ(b->mask[0][(5 * 256 + 200) * 4], 0);
    EXPECT_EQ(b->mask[0][(5 * 256 + 5) * 4 + 2], 0);
}

// A real tile of the Neubrandenburg box: the town centre, from its disk cache.
TEST(TerrainWorldbox, TownCentre) {
    vz::test::TempHome home;
    auto s = vz::test::worldbox_sources(home);
    if (!s) GTEST_SKIP() << "no worldbox data at " << vz::test::worldbox_dir();
    auto r = sources::build_terrain_tile(*s, {14, 8795, 5294});
    ASSERT_TRUE(r) << r.error();
    const TerrainTile& t = **r;
    // The town node lies at pixel (125, 175) of the tile: 70.05 m there.
    EXPECT_NEAR(t.heights[44 * 65 + 31], 70.05, 2.0);
    std::size_t paved = 0, water = 0, lit = 0;
    for (std::size_t i = 0; i < 256 * 256; ++i) {
        paved += (t.mask[0][i * 4 + 2] & 15) == sources::GC_PAVED;
        water += t.mask[0][i * 4] >= 128;
        lit += t.lights[0][i] > 0;
    }
    EXPECT_GT(paved, 2000u);  // the streets of the old town
    EXPECT_GT(water, 0u);
    EXPECT_GT(lit, 1000u);    // a town of 60,000 is lit at night
    EXPECT_EQ(t.imagery_size, 256u);
}

// Night-light blobs of our own making: `cells` of one level, `side` samples across.
std::string night_blob(std::uint32_t side, std::uint32_t width, std::uint32_t height, std::uint32_t cell_deg,
                       const std::vector<std::vector<std::uint8_t>>& cells) {
    auto put16 = [](std::string& s, unsigned v) { s.push_back(char(v & 255)); s.push_back(char(v >> 8)); };
    auto put32 = [](std::string& s, std::uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i))); };
    std::string out = "NLM2";
    put16(out, side);
    out.push_back(1);
    put16(out, width);
    put16(out, height);
    put16(out, cell_deg);
    std::string data;
    std::vector<std::uint32_t> offsets;
    for (auto& c : cells) {
        offsets.push_back(static_cast<std::uint32_t>(data.size()));
        if (c.empty()) continue;
        uLongf n = compressBound(c.size());
        std::string z(n, '\0');
        compress(reinterpret_cast<Bytef*>(z.data()), &n, c.data(), c.size());
        data.append(z.data(), n);
    }
    offsets.push_back(static_cast<std::uint32_t>(data.size()));
    for (auto o : offsets) put32(out, o);
    return out + data;
}

TEST(NightLights, SamplerWrapsClampsAndSharesCells) {
    // Two cells of 2 x 2 samples: the west one lit, the east one empty.
    std::string blob = night_blob(2, 2, 1, 180, {{10, 20, 30, 40}, {}});
    auto nl = sources::parse_night_lights({reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size()});
    ASSERT_TRUE(nl);
    std::array<float, 256> table;
    for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(i);
    auto s = sources::make_sampler(*nl, nl->levels[0], table);
    EXPECT_EQ(sources::night_light_at(s, 0, 0), 10.0f);
    EXPECT_EQ(sources::night_light_at(s, 1, 1), 40.0f);
    EXPECT_EQ(sources::night_light_at(s, 4, -5), 10.0f);  // X = columns reads column 0, rows clamp
    EXPECT_EQ(sources::night_light_at(s, -3, 9), 40.0f);  // X = -3 is column 1
    EXPECT_EQ(nl->cells.size(), 1u);
    EXPECT_EQ(sources::night_light_at(s, -1, 0), 0.0f);   // the last column lies in the empty cell
    EXPECT_EQ(nl->cells.size(), 1u);

    // The 1025th distinct inflated cell empties the shared cache first.
    std::vector<std::vector<std::uint8_t>> many(1025, std::vector<std::uint8_t>{7});
    std::string big = night_blob(1, 1025, 1, 1, many);
    auto nb = sources::parse_night_lights({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()});
    ASSERT_TRUE(nb);
    auto sb = sources::make_sampler(*nb, nb->levels[0], table);
    for (int x = 0; x < 1024; ++x) ASSERT_EQ(sources::night_light_at(sb, x, 0), 7.0f);
    EXPECT_EQ(nb->cells.size(), 1024u);
    EXPECT_EQ(sources::night_light_at(sb, 1024, 0), 7.0f);
    EXPECT_EQ(nb->cells.size(), 1u);
    EXPECT_TRUE(nb->cells.contains(1024));

    // Headers that do not hold together give no index.
    for (std::string bad : {std::string("NLM1"), blob.substr(0, 12), blob.substr(0, blob.size() - 3)})
        EXPECT_FALSE(sources::parse_night_lights({reinterpret_cast<const std::uint8_t*>(bad.data()), bad.size()}));
}

TEST(NightLights, CarriedRaster) {
    auto& nl = sources::night_lights_index();
    ASSERT_EQ(nl.levels.size(), 3u);
    EXPECT_EQ(nl.side, 240u);
    EXPECT_EQ(nl.offsets.size(), 66651u);
    EXPECT_EQ(nl.data_start, 266629u);
    EXPECT_EQ(nl.levels[2].first, 66600u);
    auto table = sources::night_light_table();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_FLOAT_EQ(table[255], 0.5f);
    auto s = sources::make_sampler(nl, nl.levels[0], table);
    auto at = [&](double lat, double lon) {
        return sources::night_light_at(s, static_cast<std::int64_t>((lon + 180) * 240), static_cast<std::int64_t>((90 - lat) * 240));
    };
    EXPECT_GT(at(48.86, 2.35), 0.05f);   // Paris
    EXPECT_EQ(at(-30.0, -120.0), 0.0f);  // the South Pacific
    // Sample (43,200, 21,600) lies in the cell whose north-west corner is at 0 N, 0 E.
    s.memo_index.reset();
    (void)sources::night_light_at(s, 43200, 21600);
    EXPECT_EQ(s.memo_index, 32580u);
}

}  // namespace
