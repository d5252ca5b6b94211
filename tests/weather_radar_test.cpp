// Radar tiles back to reflectivity, the coverage grid, and the command line's storm finder.
#include <cmath>
#include <map>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "gui/image.h"
#include "weather/radar.h"
#include "weather/storm_finder.h"

using namespace vz::radar;

namespace {

struct Px { std::uint8_t r, g, b, a; };

// Spots are painted after the fill, and their int is a linear pixel index, row * w + column. If
// encoding fails, the expectation is recorded and the caller gets an empty vector, so the test
// goes on to fail in the decoder as well.
std::vector<std::uint8_t> png_of(int w, int h, Px fill, std::vector<std::pair<int, Px>> spots = {}) {
    vz::gui::Image img;
    img.width = w;
    img.height = h;
    img.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (int i = 0; i < w * h; ++i) {
        img.rgba[i * 4 + 0] = fill.r;
        img.rgba[i * 4 + 1] = fill.g;
        img.rgba[i * 4 + 2] = fill.b;
        img.rgba[i * 4 + 3] = fill.a;
    }
    for (auto [i, p] : spots) {
        img.rgba[i * 4 + 0] = p.r;
        img.rgba[i * 4 + 1] = p.g;
        img.rgba[i * 4 + 2] = p.b;
        img.rgba[i * 4 + 3] = p.a;
    }
    auto png = vz::gui::encode_png_rgba(img);
    EXPECT_TRUE(png.has_value());
    return png.value_or(std::vector<std::uint8_t>{});
}

// A fresh memo for each call makes every assertion go through the colour table, never through an
// answer remembered from an earlier one.
float one(Px p) {
    auto exact = colour_table();
    ColourMap memo;
    std::array<std::uint8_t, 4> px{p.r, p.g, p.b, p.a};
    return pixels_to_intensity(px, exact, memo);
}

}  // namespace

TEST(RadarTiles, PaletteLookups) {
    EXPECT_EQ(palette.size(), 77u);
    EXPECT_EQ(colour_table().size(), 77u);
    EXPECT_EQ(one({0, 163, 224, 255}), 20.0f);
    // Opacity does not change the value: the same colour at alpha 200 still reads 20. Only alpha 0
    // gives NaN, as the last check of this group shows with that very colour; black at alpha 1 is
    // still an echo.
    EXPECT_EQ(one({0, 163, 224, 200}), 20.0f);
    EXPECT_EQ(one({0, 0, 0, 1}), -10.0f);
    EXPECT_EQ(one({0, 255, 0, 255}), 75.0f);
    EXPECT_EQ(one({255, 68, 0, 255}), 45.0f);
    EXPECT_TRUE(std::isnan(one({0, 163, 224, 0})));
    // Memoised colours give the same answer.
    auto exact = colour_table();
    ColourMap memo;
    std::array<std::uint8_t, 4> px{10, 160, 220, 250};
    // The value itself is not pinned, but it must be a number: NaN never equals itself, so the
    // comparison below would fail on it.
    float a = pixels_to_intensity(px, exact, memo);
    EXPECT_EQ(memo.size(), 1u);
    EXPECT_EQ(pixels_to_intensity(px, exact, memo), a);
}

TEST(RadarTiles, DecodeWholeTiles) {
    auto clear = decode_tile(png_of(256, 256, {0, 0, 0, 0}));
    ASSERT_TRUE(clear.has_value());
    ASSERT_EQ(clear->size(), 65536u);
    // NaN stands for no echo and cannot be compared with ==. ASSERT stops at the first bad pixel
    // instead of reporting up to 65536 of them.
    for (float v : *clear) ASSERT_TRUE(std::isnan(v));

    // Index 257 is row 1, column 1 (256 + 1) and 65535 is the last pixel, so a wrong row stride or
    // a short loop would show.
    auto spots = decode_tile(png_of(256, 256, {0, 0, 0, 0}, {{257, {255, 68, 0, 255}}, {65535, {0, 255, 0, 255}}}));
    ASSERT_TRUE(spots.has_value());
    EXPECT_EQ((*spots)[257], 45.0f);
    EXPECT_EQ((*spots)[65535], 75.0f);
    EXPECT_TRUE(std::isnan((*spots)[0]));

    // The message gives width before height. A valid PNG of twice the size is refused too, not
    // scaled down.
    EXPECT_EQ(decode_tile(png_of(255, 256, {0, 0, 0, 0})).error(), "radar tile is (255, 256)");
    EXPECT_EQ(decode_tile(png_of(512, 512, {0, 0, 0, 0})).error(), "radar tile is (512, 512)");
    std::vector<std::uint8_t> junk{1, 2, 3, 4, 5};
    EXPECT_FALSE(decode_tile(junk).has_value());
    EXPECT_FALSE(decode_tile({}).has_value());
}

TEST(RadarCoverageGrid, SampleAtInterpolatesAndStopsAtTheEdge) {
    // At zoom 0 the world is 256 pixels wide, so 32 blocks of 8 cover it exactly. Columns 16 to 31
    // are the eastern half.
    RadarCoverage c;
    c.zoom = 0;
    c.block = 8;
    c.columns = 32;
    c.rows = 32;
    c.fractions.assign(32 * 32, 0.0f);
    for (std::size_t j = 0; j < 32; ++j)
        for (std::size_t i = 16; i < 32; ++i) c.fractions[j * 32 + i] = 1.0f;
    // Samples lie at block centres: longitude 90 is pixel 192, and 192 / 8 - 0.5 = 23.5 falls
    // between two columns of 1. Longitude 0 gives 128 / 8 - 0.5 = 15.5, midway between a 0 and a
    // 1.
    EXPECT_NEAR(sample_at(c, 0, 90), 1.0, 1e-9);
    EXPECT_NEAR(sample_at(c, 0, -90), 0.0, 1e-9);
    // Half way across the boundary between columns 15 and 16 (pixel 128).
    EXPECT_NEAR(sample_at(c, 0, 0), 0.5, 1e-9);
    EXPECT_EQ(sample_at(RadarCoverage{}, 0, 0), 0.0);
    // A grid covering only part of the world gives 0 outside it.
    RadarCoverage part = c;
    // At zoom 6 the world is 16384 pixels wide and these 4 blocks span only its north-west 32.
    // Position 0, 0 is pixel 8192, far outside; 85.0, -179.9 is about pixel 4.6 across and 26.8
    // down, inside.
    part.zoom = 6;
    part.columns = part.rows = 4;
    part.fractions.assign(16, 1.0f);
    part.origin_x = 0;
    part.origin_y = 0;
    EXPECT_EQ(sample_at(part, 0, 0), 0.0);
    EXPECT_NEAR(sample_at(part, 85.0, -179.9), 1.0, 1e-9);
}

TEST(RadarStormFinder, EchoesAndTheThreeHundredKilometreRule) {
    // The fields run latitude, dBZ, longitude. The first two echoes are under 80 km apart with the
    // weaker one listed first, so strength decides which survives, not input order.
    std::vector<Echo> echoes = {{10, 50, 10}, {10.5, 60, 10.5}, {40, 55, 20}, {40, 55, 22.7}, {-30, 47, 100}};
    auto kept = strongest_echoes(echoes);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].dbz, 60);
    EXPECT_EQ(kept[1].lon, 20);  // the earlier of two equal echoes; its 230 km twin is dropped
    EXPECT_EQ(kept[2].dbz, 47);
    EXPECT_NEAR(haversine_km(0, 0, 0, 1), 111.19, 0.01);

    std::vector<Echo> many;
    // Ten degrees on the equator is about 1112 km, so the distance rule drops none of the 30 and
    // only the cap of 12 shortens the list.
    for (int i = 0; i < 30; ++i) many.push_back({0.0, 50.0f + i, -170.0 + 10 * i});
    EXPECT_EQ(strongest_echoes(many).size(), 12u);

    EXPECT_EQ(storm_report({}), "no strong storms on radar right now\n");
    EXPECT_EQ(storm_report({{41.2345, 51.6f, -3.456}}),
              "strongest radar echoes now (fly there with --lat --lon --live-weather):\n"
              "  --lat 41.23 --lon -3.46   52 dBZ\n");
}

TEST(RadarStormFinder, PixelCentresOnTheZoomTwoWorld) {
    // The threshold is inclusive: 45 is kept and 44.9 is not, while the NaN pixels add nothing.
    Tile t(65536, std::nanf(""));
    t[0] = 45;
    t[65535] = 44.9f;
    std::vector<Echo> out;
    // Tile column 2, row 1 starts at pixel (512, 256) of a world 1024 pixels wide, hence the
    // offsets expected below.
    collect_echoes(t, 2, 1, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].lon, (512 + 0.5) / 1024.0 * 360 - 180, 1e-12);
    double y = 256 + 0.5;
    EXPECT_NEAR(out[0].lat, std::atan(std::sinh(3.14159265358979323846 * (1 - 2 * y / 1024))) * 180 / 3.14159265358979323846, 1e-12);
}

TEST(RadarStormFinder, AgainstAFakeRadarService) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    // Two pictures are listed but tiles exist only for the second, so choosing the first would end
    // in a 404.
    files["http://radar.test/public/weather-maps.json"] =
        [] { std::string s = R"({"host":"http://tiles.test","radar":{"past":[{"path":"/v2/radar/1","time":1},{"path":"/v2/radar/2","time":2}]}})";
             return std::vector<std::uint8_t>(s.begin(), s.end()); }();
    auto empty = png_of(256, 256, {0, 0, 0, 0});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            files[fmt::format("http://tiles.test/v2/radar/2/256/2/{}/{}/2/0_0.png", x, y)] = empty;
    // Two strong echoes on tile (1, 1), a weaker one far away on (3, 2).
    files["http://tiles.test/v2/radar/2/256/2/1/1/2/0_0.png"] =
        png_of(256, 256, {0, 0, 0, 0}, {{100 * 256 + 100, {193, 0, 0, 255}}, {101 * 256 + 101, {255, 68, 0, 255}}});
    files["http://tiles.test/v2/radar/2/256/2/3/2/2/0_0.png"] = png_of(256, 256, {0, 0, 0, 0}, {{5, {217, 27, 0, 255}}});
    std::vector<std::string> asked;
    // The URL is recorded before the lookup, so failed requests count too. The map is captured by
    // reference, which lets the erase further down take effect in this same fake.
    Fetch fake = [&](const std::string& url) -> std::expected<std::vector<std::uint8_t>, std::string> {
        asked.push_back(url);
        auto it = files.find(url);
        if (it == files.end()) return std::unexpected(std::string("HTTP 404"));
        return it->second;
    };
    auto r = find_storms(fake, "http://radar.test/public/weather-maps.json", "http://tiles.test");
    EXPECT_EQ(r.status, 0);
    // One request for the index and 16 for the 4 x 4 tiles.
    EXPECT_EQ(asked.size(), 17u);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "strongest radar echoes now (fly there with --lat --lon --live-weather):");
    EXPECT_NE(r.out.find("   50 dBZ\n"), std::string::npos);
    EXPECT_NE(r.out.find("   48 dBZ\n"), std::string::npos);
    EXPECT_EQ(r.out.find("   45 dBZ\n"), std::string::npos);  // 2 km from the 50 dBZ echo
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);

    // A missing tile ends it with one line and a failure status.
    files.erase("http://tiles.test/v2/radar/2/256/2/3/3/2/0_0.png");
    // The strong echoes on the other tiles are not reported: one failed tile replaces the whole
    // report.
    auto missing = find_storms(fake, "http://radar.test/public/weather-maps.json", "http://tiles.test");
    EXPECT_EQ(missing.out, "weather radar: HTTP 404\n");
    EXPECT_EQ(missing.status, 1);
}

TEST(RadarStormFinder, OfflineAndBrokenIndexes) {
    Fetch offline = [](const std::string&) -> std::expected<std::vector<std::uint8_t>, std::string> {
        return std::unexpected(std::string("offline"));
    };
    auto r = find_storms(offline, "http://radar.test/public/weather-maps.json", "http://d");
    EXPECT_EQ(r.out, "weather radar: offline\n");
    EXPECT_EQ(r.status, 1);
    // An empty list, no list, a root that is not an object and an entry without a path all end in
    // the same message.
    for (const char* doc : {R"({"radar":{"past":[]}})", R"({"radar":{}})", R"([1,2])", R"({"radar":{"past":[{"time":1}]}})"}) {
        Fetch f = [&](const std::string&) -> std::expected<std::vector<std::uint8_t>, std::string> {
            std::string s = doc;
            return std::vector<std::uint8_t>(s.begin(), s.end());
        };
        auto b = find_storms(f, "x", "http://d");
        EXPECT_EQ(b.out, "weather radar: no radar pictures\n") << doc;
        EXPECT_EQ(b.status, 1);
    }
    Fetch notjson = [](const std::string&) -> std::expected<std::vector<std::uint8_t>, std::string> {
        std::string s = "<html>";
        return std::vector<std::uint8_t>(s.begin(), s.end());
    };
    auto j = find_storms(notjson, "x", "http://d");
    EXPECT_TRUE(j.out.starts_with("weather radar: "));
    // The parser's wording is left open, but the message must stay on one line.
    EXPECT_EQ(std::count(j.out.begin(), j.out.end(), '\n'), 1);
    // Without a host the default tile host is used.
    std::vector<std::string> asked;
    // The first request gets the index and the second fails, so the run ends at the first tile and
    // its URL can be checked alone.
    Fetch nohost = [&](const std::string& url) -> std::expected<std::vector<std::uint8_t>, std::string> {
        asked.push_back(url);
        if (asked.size() == 1) {
            std::string s = R"({"radar":{"past":[{"path":"/p"}]}})";
            return std::vector<std::uint8_t>(s.begin(), s.end());
        }
        return std::unexpected(std::string("stop"));
    };
    find_storms(nohost, "x", "http://default.test");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "http://default.test/p/256/2/0/0/2/0_0.png");

    // Its 16 tiles are asked only of the configured host, on a plain path.
    for (std::string doc : {R"({"host":"https://evil.test","radar":{"past":[{"path":"/p"}]}})",
                            R"({"radar":{"past":[{"path":"@evil.test/p"}]}})"}) {
        // The list is shared with the case above and between the two documents, so it must be
        // emptied for the count to hold.
        asked.clear();
        // Every URL would be answered, so a count of 1 proves the refusal comes before any tile
        // request. In the second document the host is the default; joined to it, a path starting
        // with @ would turn default.test into the user part of the URL and send the request
        // elsewhere.
        Fetch f = [&](const std::string& url) -> std::expected<std::vector<std::uint8_t>, std::string> {
            asked.push_back(url);
            return std::vector<std::uint8_t>(doc.begin(), doc.end());
        };
        auto refused = find_storms(f, "x", "http://default.test");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(asked.size(), 1u) << doc;
    }
}
