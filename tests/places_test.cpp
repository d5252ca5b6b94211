// Places by name: the geocoder's requests and answers against a loopback fake, and the ground
// height at a place from the zoom-11 elevation grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "fake_service.h"
#include "main/screens/places.h"
#include "png_builder.h"
#include "scenery/sources.h"
#include "test_env.h"

namespace {

using namespace vz;
using vz::test::FakeRequest;
using vz::test::FakeResponse;
using vz::test::FakeService;

// Takes the language byte when built and writes it back when destroyed, so a test that calls
// set_language hands on the language it found, even when an ASSERT ends it early.
struct LanguageGuard {
    std::uint8_t saved = language_byte();
    ~LanguageGuard() { set_language_byte(saved); }
};

// Bytes outside the letters, digits and ~._- become percent escapes: É is two bytes in UTF-8, so
// it turns into %C3%89. A typed plus, ampersand or equals sign is escaped too, which keeps it from
// splitting the query string.
TEST(Places, QueriesAreEncodedByteForByte) {
    const std::pair<std::string, std::string> cases[] = {
        {"Saint-\xC3\x89tienne", "Saint-%C3%89tienne"},
        {"New York", "New%20York"},
        {"a+b&c=d/e?", "a%2Bb%26c%3Dd%2Fe%3F"},
        {"~._-AZaz09", "~._-AZaz09"},
        {"", ""},
    };
    for (const auto& [text, sent] : cases) EXPECT_EQ(main::encode_query(text), sent) << text;
    EXPECT_EQ(main::search_url("http://g", "Ankara Kalesi", Language::Turkish),
              "http://g/search?format=json&limit=1&accept-language=tr&q=Ankara%20Kalesi");
    EXPECT_EQ(main::reverse_url("http://g", 39.9, 32.85, Language::French),
              "http://g/reverse?format=json&zoom=12&accept-language=fr&lat=39.90000&lon=32.85000");
}

TEST(Places, SearchAnswers) {
    struct Case {
        const char* body;
        std::optional<main::FoundPlace> found;
    };
    // Coordinates must be strings holding numbers in range, so a bare 45.43, "nan" and a latitude
    // of "123" are refused. The name is optional: if it is missing or not a string, the typed text
    // stands in. The first entry counts, even when only the second has a name.
    const Case cases[] = {
        {R"([{"lat": "45.43", "lon": "4.39", "display_name": "Saint-Etienne, France"}])",
         main::FoundPlace{45.43, 4.39, "Saint-Etienne, France"}},
        {R"([{"lat": "45.43", "lon": "4.39"}, {"lat": "1", "lon": "2", "display_name": "other"}])",
         main::FoundPlace{45.43, 4.39, "typed"}},
        {R"([{"lat": "45.43", "lon": "4.39", "display_name": 7}])", main::FoundPlace{45.43, 4.39, "typed"}},
        {"[]", std::nullopt},
        {R"([{"lat": 45.43, "lon": "4.39", "display_name": "n"}])", std::nullopt},
        {R"([{"lat": "north", "lon": "4.39"}])", std::nullopt},
        {R"([{"lat": "123", "lon": "4.39"}])", std::nullopt},
        {R"([{"lat": "45", "lon": "nan"}])", std::nullopt},
        {R"([{"lon": "4.39"}])", std::nullopt},
        {R"({"lat": "45.43", "lon": "4.39"})", std::nullopt},
        {R"(["Paris"])", std::nullopt},
        {"<html>blocked</html>", std::nullopt},
        {R"([{"lat": "45.43", "lon": "4.39", "x": 1e400}])", std::nullopt},  // beyond the double range
    };
    for (const Case& c : cases) {
        auto got = main::read_search_reply(c.body, "typed");
        // Stops here on a mismatch, because the lines below dereference c.found and rely on both
        // being set together.
        ASSERT_EQ(got.has_value(), c.found.has_value()) << c.body;
        if (!got) continue;
        EXPECT_DOUBLE_EQ(got->lat, c.found->lat);
        EXPECT_DOUBLE_EQ(got->lon, c.found->lon);
        EXPECT_EQ(got->name, c.found->name);
    }
    EXPECT_EQ(main::read_reverse_reply(R"({"display_name": "Ankara"})"), "Ankara");
    EXPECT_EQ(main::read_reverse_reply(R"({"display_name": null})"), std::nullopt);
    EXPECT_EQ(main::read_reverse_reply(R"([{"display_name": "Ankara"}])"), std::nullopt);
    // Nested past the reader's depth: refused whole, not copied level by level.
    const std::string deep = R"([{"lat": "45", "lon": "4", "display_name": "n", "x": )" + std::string(60000, '[') +
                             std::string(60000, ']') + "}]";
    // The text is balanced JSON with a usable place ahead of the 60000 brackets, so only the
    // nesting can account for the refusal.
    EXPECT_EQ(main::read_search_reply(deep, "typed"), std::nullopt);
    EXPECT_EQ(main::read_reverse_reply(R"({"display_name": "Ankara", "x": )" + std::string(60000, '[') +
                                       std::string(60000, ']') + "}"),
              std::nullopt);
}

struct PlacesService : ::testing::Test {
    vz::test::TempHome home;
    FakeService svc;
    LanguageGuard language;
    // Points both base URLs at the fake before anything is asked; "geo" and "el" are the names
    // that route, requests and count use for the two services. An offline client gets the same
    // URLs as an online one.
    std::shared_ptr<sources::Sources> make(bool offline = false) {
        auto s = sources::new_without_maptiles(net::new_client(home.local(), offline), "");
        s->geocoder_base_url = svc.base_url("geo");
        s->elevation_base_url = svc.base_url("el");
        return s;
    }
};

TEST_F(PlacesService, SearchAndReverseAskTheGeocoder) {
    // Matches on the end of the query, since q is its last parameter. Other searches get an empty
    // list, which reads as nothing found.
    svc.route("geo", [](const FakeRequest& r) {
        if (r.path == "/search" && r.query.ends_with("q=Neubrandenburg"))
            return FakeResponse{200, R"([{"lat": "53.5574", "lon": "13.2603", "display_name": "Neubrandenburg"}])"};
        if (r.path == "/reverse") return FakeResponse{200, R"({"display_name": "Trollenhagen"})"};
        if (r.path == "/search" && r.query.ends_with("q=huge")) return FakeResponse{200, std::string(2u << 20, '[')};
        return FakeResponse{200, "[]"};
    });
    auto s = make();
    // Set after make() on purpose of the check below: the query must still say fr, so the language
    // is taken when a request is built.
    set_language(Language::French);
    auto found = main::search_place(*s, "Neubrandenburg");
    ASSERT_TRUE(found);
    EXPECT_DOUBLE_EQ(found->lat, 53.5574);
    EXPECT_EQ(found->name, "Neubrandenburg");
    auto asked = svc.requests("geo");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query, "format=json&limit=1&accept-language=fr&q=Neubrandenburg");
    EXPECT_EQ(main::search_place(*s, "Atlantis"), std::nullopt);
    EXPECT_EQ(main::search_place(*s, "huge"), std::nullopt);
    EXPECT_EQ(main::reverse_geocode(*s, 53.6066527, 13.2899543), "Trollenhagen");
    EXPECT_EQ(svc.requests("geo").back().query, "format=json&zoom=12&accept-language=fr&lat=53.60665&lon=13.28995");

    // Unreachable or offline: no answer, and offline asks nothing.
    svc.clear_log();
    EXPECT_EQ(main::search_place(*make(true), "Neubrandenburg"), std::nullopt);
    // The route above would have answered this name, so a zero count shows that the client sent
    // nothing, not that a reply was lost.
    EXPECT_EQ(svc.count("geo"), 0u);
    svc.route("geo", [](const FakeRequest&) { return FakeResponse{503, "down"}; });
    // The same sources found this name earlier; the old answer must not stand in for the failed
    // request.
    EXPECT_EQ(main::search_place(*s, "Neubrandenburg"), std::nullopt);
}

// Needs the fixture only for its LanguageGuard, as each case changes the language.
TEST_F(PlacesService, NotFoundTextsByLanguage) {
    const std::pair<Language, std::string> cases[] = {
        {Language::English, "Could not find \"Atlantis\""},
        {Language::French, "Introuvable : « Atlantis »"},
        {Language::Turkish, "Bulunamadı: \"Atlantis\""},
    };
    for (const auto& [lang, text] : cases) {
        set_language(lang);
        EXPECT_EQ(main::place_not_found_text("Atlantis"), text);
    }
}

TEST_F(PlacesService, GroundElevationFromTheZoom11Grid) {
    // Every tile is flat at a height set by its row: row 0 at 40.25 m, rows 600-700 at 70.5 m,
    // the others sea floor.
    svc.route("el", [](const FakeRequest& r) {
        static const std::regex re(R"(/elevation-tiles-prod/terrarium/(\d+)/(\d+)/(\d+)\.png)");
        std::smatch m;
        if (!std::regex_match(r.path, m, re)) return FakeResponse{404, ""};
        std::uint32_t y = std::stoul(m[3]);
        double h = y == 0 ? 40.25 : y >= 600 && y <= 700 ? 70.5 : -120;
        // Packs the height into three bytes, red highest: 70.5 gives 32838.5 * 256 = 0x804680, so
        // red 0x80, green 0x46, blue 0x80. The heights used are multiples of 1/256 m, so they
        // survive the packing exactly and can be compared as doubles.
        auto v = static_cast<std::uint32_t>((h + 32768) * 256);
        auto px = vz::test::png(4, 4, {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                                       static_cast<std::uint8_t>(v), 255});
        return FakeResponse{200, px, "image/png"};
    });
    auto s = make();
    // Neubrandenburg lies in 11/1099/661.
    EXPECT_DOUBLE_EQ(main::ground_elevation_at(*s, 53.5574458, 13.2602781), 70.5);
    auto tiles = svc.requests("el");
    EXPECT_TRUE(std::any_of(tiles.begin(), tiles.end(), [](const FakeRequest& r) {
        return r.path == "/elevation-tiles-prod/terrarium/11/1099/661.png";
    }));
    // The pole clamps to the map's edge, row 0.
    EXPECT_DOUBLE_EQ(main::ground_elevation_at(*s, 89.0, 13.26), 40.25);
    // Latitude 10 falls in row 966, outside 600-700, so its tile says -120 m.
    EXPECT_DOUBLE_EQ(main::ground_elevation_at(*s, 10.0, -30.0), 0.0);  // sea floor counts as sea level
    // Without the tile: 0.
    svc.route("el", [](const FakeRequest&) { return FakeResponse{404, ""}; });
    EXPECT_DOUBLE_EQ(main::ground_elevation_at(*s, -33.9, 151.2), 0.0);
}

}  // namespace
