// The imagery owners' text of the view: when it is asked for, the viewport request, and what
// its answers leave behind.
#include <gtest/gtest.h>

#include <thread>

#include "core/lang.h"
#include "fake_service.h"
#include "main/app.h"
#include "main/screens/settings_pages.h"
#include "scenery/maptiles.h"
#include "tiles3d/tileset.h"
#include "weather/radar_scan.h"
#include "world/world.h"
#include "test_env.h"

namespace {

using namespace vz;
using namespace std::chrono_literals;
using vz::test::FakeRequest;
using vz::test::FakeResponse;
using vz::test::FakeService;

// The credit line names only what the frame draws: nothing for the bare globe (offline, with
// nothing on disk), the night lights for a flight over bare ground, and the imagery, the
// elevation and the map data once terrain tiles are drawn (the map data alone for buildings).
TEST(AttributionLine, CreditsOnlyWhatIsDrawn) {
    const std::string imagery = "Imagery © Esri, Maxar, Earthstar Geographics", elevation = "Elevation: Mapzen / AWS Terrain Tiles",
                      map = "Buildings, roads, land cover & water © OpenStreetMap contributors, OpenFreeMap / © OpenMapTiles",
                      lights = "Night lights: NASA Black Marble", sep = "  ·  ";
    struct Case {
        const char* what;
        bool world, tile, building, flying;
        std::string line;
    };
    const Case cases[] = {
        {"the bare globe", true, false, false, false, ""},
        {"no world", false, false, false, false, ""},
        {"a flight over bare ground", true, false, false, true, lights},
        {"the globe with its tiles", true, true, false, false, imagery + sep + elevation + sep + map},
        {"a flight over the tiles", true, true, true, true, imagery + sep + elevation + sep + map + sep + lights},
        {"buildings without terrain", true, false, true, true, map + sep + lights},
    };
    vz::set_language(vz::Language::English);
    for (const Case& c : cases) {
        main::AppState s;
        s.flying = c.flying;
        if (c.world) {
            s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
            if (c.tile) s.world->visible_tiles.push_back({8, 140, 98});
            if (c.building) s.world->drawn_buildings.push_back({14, 9000, 6000});
        }
        EXPECT_EQ(main::attribution_line(s), c.line) << c.what;
    }
}

// The credit's cases that its sources' switches and data decide, in a flight over drawn tiles:
// the standard imagery alone, the provider's imagery before its text came, its 3D tiles not
// faded in yet, live traffic with and without a contact, and the radar in Turkish.
TEST(AttributionLine, ThePiecesAndTheMarkFollowWhatIsInUse) {
    const std::string base = "Elevation: Mapzen / AWS Terrain Tiles  ·  Buildings, roads, land cover & water © OpenStreetMap "
                             "contributors, OpenFreeMap / © OpenMapTiles  ·  Night lights: NASA Black Marble";
    struct Case {
        const char* what;
        vz::Language lang = vz::Language::English;
        bool provider_imagery = false;
        std::optional<float> photo_fade;  // 3D tiles drawn, faded in this far
        bool traffic_on = false, contact = false, radar = false;
        std::string starts, ends;
        bool mark = false;
        bool ground = true;  // a flight over drawn terrain and buildings; else the globe with neither
    };
    const Case cases[] = {
        {.what = "the standard imagery", .starts = "Imagery © Esri, Maxar, Earthstar Geographics  ·  " + base, .ends = base},
        {.what = "the provider's imagery, no text yet", .provider_imagery = true, .starts = "Imagery © Google  ·  Elevation",
         .ends = base, .mark = true},
        {.what = "3D tiles not faded in", .photo_fade = 0.0f, .starts = "Imagery © Esri", .ends = base, .mark = true},
        {.what = "3D tiles shown", .photo_fade = 0.5f, .starts = "3D: Google  ·  Imagery © Esri", .ends = base, .mark = true},
        {.what = "live traffic without a contact", .traffic_on = true, .starts = "Imagery © Esri", .ends = base},
        {.what = "live traffic with a contact", .traffic_on = true, .contact = true, .starts = "Imagery © Esri", .ends = " (ODbL)"},
        {.what = "radar in Turkish", .lang = vz::Language::Turkish, .radar = true, .starts = "Görüntüler © Esri",
         .ends = "  ·  Hava radarı: RainViewer"},
        {.what = "3D tiles alone, on the globe", .photo_fade = 1.0f, .starts = "3D: Google", .ends = "3D: Google", .mark = true,
         .ground = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vz::set_language(c.lang);
        main::AppState s;
        s.flying = c.ground;
        s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
        if (c.ground) {
            s.world->visible_tiles.push_back({14, 9000, 6000});
            s.world->drawn_buildings.push_back({14, 9000, 6000});
        }
        s.map_tiles = std::make_shared<maptiles::MapTilesState>();
        s.map_tiles->imagery_enabled = c.provider_imagery;
        if (c.photo_fade) {
            s.world->photoreal = std::make_unique<tiles3d::PhotorealTileset>();
            s.world->photoreal->active = true;
            s.world->photoreal->drawn_count = 1;
            s.world->photoreal->draw_items.push_back({.node = 0, .fade = *c.photo_fade});
        }
        s.live_traffic_enabled->store(c.traffic_on);
        if (c.contact) s.traffic.tracks.emplace_back();
        s.weather.live_weather = c.radar;
        if (c.radar) s.radar_applied = std::make_shared<radar::RadarScan>();
        const std::string line = main::attribution_line(s);
        EXPECT_TRUE(line.starts_with(c.starts)) << line;
        EXPECT_TRUE(line.ends_with(c.ends)) << line;
        const std::string traffic = "  ·  Traffic: " + std::string(main::traffic_service_name(s)) + " (ODbL)";
        EXPECT_EQ(line.ends_with(traffic), c.contact) << line;
        EXPECT_EQ(main::attribution_mark_needed(s), c.mark);
    }
    vz::set_language(vz::Language::English);
}

TEST(Attribution, ZoomAndSpanFromTheHeight) {
    struct Case {
        double height;
        int zoom;
        double span;
    };
    const Case cases[] = {
        {1000, 20, 2000 / 111000.0}, {10000, 17, 20000 / 111000.0}, {0, 20, 1000 / 111000.0},
        {-50, 20, 1000 / 111000.0},  {1e12, 3, 60},
    };
    for (const Case& c : cases) {
        auto [zoom, span] = maptiles::viewport_for_height(c.height);
        EXPECT_EQ(zoom, c.zoom) << c.height;
        EXPECT_DOUBLE_EQ(span, c.span) << c.height;
    }
}

struct AttributionService : ::testing::Test {
    vz::test::TempHome home;
    FakeService svc;
    std::shared_ptr<maptiles::MapTilesState> state;
    AttributionService() {
        svc.script("gm", "POST", "/v1/createSession", {FakeResponse{200, R"({"session":"S","expiry":"4000000000"})"}});
        maptiles::Environment env;
        env.credentials = std::make_shared<net::MemoryCredentialStore>();
        env.base_url = svc.base_url("gm");
        state = maptiles::new_state(std::nullopt, "KEY", true, false, {}, env);
    }
    // Asks for the view and waits until the request (if one started) has ended.
    void view(double lat, double lon, double height) {
        maptiles::spawn_attribution_thread(state, lat, lon, height);
        auto end = std::chrono::steady_clock::now() + 20s;
        while (state->attribution_running.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(state->attribution_running.load());
    }
    std::size_t asked() const { return svc.count("gm", "/tile/v1/viewport"); }
};

TEST_F(AttributionService, AskedAgainOnlyAfterMovingHalfASpan) {
    svc.script("gm", "GET", "/tile/v1/viewport",
               {FakeResponse{200, R"({"copyright": "Imagery ©2026 Example Maps"})"}, FakeResponse{200, R"({"other": 1})"}});
    view(53.6, 13.3, 1000);
    ASSERT_EQ(asked(), 1u);
    auto q = svc.requests("gm").back().query;
    EXPECT_EQ(q, "session=S&key=KEY&zoom=20&north=53.61802&south=53.58198&east=13.31802&west=13.28198");
    EXPECT_EQ(maptiles::shown_attribution(*state), "Imagery ©2026 Example Maps");
    // 0.5 km on and one level higher: the same view.
    view(53.6045, 13.3, 2500);
    EXPECT_EQ(asked(), 1u);
    // 1.1 km on: asked again; an answer without the text empties it.
    view(53.61, 13.3, 1000);
    EXPECT_EQ(asked(), 2u);
    EXPECT_EQ(maptiles::shown_attribution(*state), "");
    // Without Google imagery nothing is asked and nothing shown.
    maptiles::set_imagery_enabled(*state, false);
    view(10, 10, 1000);
    EXPECT_EQ(asked(), 2u);
    EXPECT_EQ(maptiles::shown_attribution(*state), std::nullopt);
}

TEST_F(AttributionService, FailuresKeepTheOldText) {
    svc.script("gm", "GET", "/tile/v1/viewport",
               {FakeResponse{200, R"({"copyright": "Data Example"})"}, FakeResponse{200, "not json"},
                FakeResponse{403, R"({"error": {"message": "denied"}})"}});
    view(0, 0, 1000);
    view(1, 1, 1000);
    view(2, 2, 1000);
    EXPECT_EQ(asked(), 3u);
    EXPECT_EQ(maptiles::shown_attribution(*state), "Data Example");
    EXPECT_FALSE(state->last_error.empty());
    // Near the pole and the date line the rectangle is cut, not wrapped.
    maptiles::ViewportRequest r{state, 84.99, 179.99, 0.5, 18};
    EXPECT_EQ(maptiles::viewport_url(*state, r, "T"),
              svc.base_url("gm") + "/tile/v1/viewport?session=T&key=KEY&zoom=18&north=85.00000&south=84.49000"
                                   "&east=180.00000&west=179.49000");
}

}  // namespace
