/*
 * Checks the minimap from its tile arithmetic up to the vertices of the drawn window. tile_point
 * turns latitude and longitude into fractional tile coordinates, and pixels_apart builds on it to
 * give the later tests their expected distances. Tile fetching runs on a worker against a local
 * fake service, so that test polls with a deadline, while the airport and traffic marks are
 * compared as plain lists. The window test renders a frame and finds the marks by the fill colour
 * of their vertices, which it can read only once ImGui::Render has run.
 */
#include <gtest/gtest.h>

#include <thread>

#include "airfield_layouts.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "fake_service.h"
#include "gui/gui.h"
#include "main/app.h"
#include "main/screens/minimap_window.h"
#include "screen_fixture.h"
#include "world/world.h"
#include "net/http.h"
#include "png_builder.h"
#include "scenery/sources.h"
#include "test_env.h"

namespace {

using namespace vz;
using namespace std::chrono_literals;

TEST(MinimapTiles, MercatorPositionsAndTheTilesAroundThem) {
    auto paris = minimap::tile_point(48.8566, 2.3522, 10);
    EXPECT_EQ(static_cast<int>(paris.x), 518);
    EXPECT_EQ(static_cast<int>(paris.y), 352);
    auto origin = minimap::tile_point(0, 0, 1);
    EXPECT_DOUBLE_EQ(origin.x, 1.0);
    EXPECT_NEAR(origin.y, 1.0, 1e-12);

    // The tile under the point comes first; a window of 200 px radius needs the 3 x 3 block.
    auto around = minimap::tiles_around({518.5, 352.5}, 10, 200);
    ASSERT_FALSE(around.empty());
    EXPECT_EQ(around[0], (TileId{10, 518, 352}));
    // 200 px are 0.78 of a 256 px tile, so around 518.5 the window reaches from 517.72 to 519.28:
    // columns 517, 518 and 519, and likewise three rows.
    EXPECT_EQ(around.size(), 9u);

    // Across the date line the columns wrap; nothing above the top row.
    auto edge = minimap::tiles_around({0.1, 0.1}, 3, 128);
    // 128 px are half a tile, so from 0.1 the view reaches back to -0.4. Column -1 becomes 7, the
    // last of the 8 at zoom 3, while row -1 is dropped, as the map has nothing past its top.
    bool wrapped = false;
    for (const TileId& t : edge) {
        EXPECT_LT(t.x, 8u);
        EXPECT_LT(t.y, 8u);
        wrapped |= t.x == 7;
    }
    EXPECT_TRUE(wrapped);
}

TEST(MinimapTiles, TheWorkerFetchesOffTheFrameAndAFailedTileIsNotAskedAgain) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    std::string tile = vz::test::png(256, 256, {10, 120, 30, 255});
    fake.route("img", [&](const vz::test::FakeRequest& r) {
        if (r.path == "/5/9/9") return vz::test::FakeResponse{404, "none"};
        return vz::test::FakeResponse{200, tile, "image/png"};
    });
    auto src = sources::new_without_maptiles(net::new_client(home.local(), false), fake.base_url("img") + "/{z}/{x}/{y}");
    auto im = minimap::make_imagery(src);
    minimap::want(*im, {5, 17, 11});
    minimap::want(*im, {5, 9, 9});
    minimap::want(*im, {5, 17, 11});  // already asked
    std::vector<std::pair<TileId, sources::RgbaImage>> got;
    // The deadline turns a stuck worker into a failed size check instead of a test that never
    // ends.
    auto end = std::chrono::steady_clock::now() + 20s;
    while (got.size() < 2 && std::chrono::steady_clock::now() < end) {
        for (auto& f : minimap::take_fetched(*im)) got.push_back(std::move(f));
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(got.size(), 2u);
    for (auto& [t, img] : got) {
        if (t == TileId{5, 17, 11}) {
            EXPECT_EQ(img.width, 256u);
            EXPECT_EQ(img.pixels[1], 120);
        } else {
            EXPECT_EQ(img.width, 0u);  // the failure comes back empty
        }
    }
    EXPECT_EQ(fake.count("img"), 2u);
    minimap::want(*im, {5, 9, 9});
    // Gives the worker time to send a wrong extra request; checked at once, the count could still
    // be 2 with one on its way.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(minimap::take_fetched(*im).empty());
    EXPECT_EQ(fake.count("img"), 2u);
}

// Distance in window pixels between two points at zoom z.
double pixels_apart(double lat0, double lon0, double lat1, double lon1, int z) {
    auto a = minimap::tile_point(lat0, lon0, z), b = minimap::tile_point(lat1, lon1, z);
    // A tile is 256 px wide. The columns are not wrapped, so two points on either side of the date
    // line come out nearly a world apart.
    return std::hypot(a.x - b.x, a.y - b.y) * 256;
}

const airports::Airport& home_airport() {
    auto i = airports::find_by_code(airports::db(), "LTBF");
    EXPECT_TRUE(i);
    return airports::db().airports[*i];
}

TEST(MinimapMarks, TheAirportsInViewThinOutWithTheZoomAndAreLookedUpAgainOnlyAfterAMove) {
    const airports::Airport& home = home_airport();
    // smallest is the lowest size class still listed at that zoom: everything at 12, 1 and up at
    // 9, just 2 at 6.
    struct Case {
        int zoom;
        int smallest;
    } cases[] = {{12, 0}, {9, 1}, {6, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        auto marks = minimap::airports_in_view(home.lat, home.lon, c.zoom, 200);
        ASSERT_FALSE(marks.empty());
        EXPECT_LE(marks.size(), 150u);
        double last = 0;
        for (const minimap::AirportMark& m : marks) {
            EXPECT_GE(m.size, c.smallest) << m.ident;
            const double px = pixels_apart(home.lat, home.lon, m.lat, m.lon, c.zoom);
            EXPECT_LE(px, 201) << m.ident;
            EXPECT_GE(px, last - 1) << "nearest first";
            last = px;
        }
        if (c.smallest == 0) {
            EXPECT_EQ(marks[0].ident, "LTBF");
            EXPECT_FALSE(marks[0].runways.empty());
        }
    }
    // The whole world seen from far out stays a bounded list of large airports.
    auto far = minimap::airports_in_view(home.lat, home.lon, 3, 200);
    EXPECT_LE(far.size(), 150u);
    for (const auto& m : far) EXPECT_EQ(m.size, 2) << m.ident;

    minimap::AirportsInView cache;
    const auto* first = &minimap::airports_around(cache, home.lat, home.lon, 12, 200);
    // cache.lat holds the place of the last lookup, not of the last query, so it shows whether a
    // call searched again. At zoom 12 a degree of latitude is at least 256 * 4096 / 360 = 2913 px,
    // so the later step of 0.05 degrees is over 145 px, well past a quarter of the view.
    const double looked_up_at = cache.lat;
    // A few pixels on, the list stands; a quarter of the view on, or at another zoom, it is
    // looked up again around the new place.
    minimap::airports_around(cache, home.lat + 0.0005, home.lon, 12, 200);
    EXPECT_EQ(cache.lat, looked_up_at);
    EXPECT_EQ(&minimap::airports_around(cache, home.lat + 0.0005, home.lon, 12, 200), first);
    minimap::airports_around(cache, home.lat + 0.05, home.lon, 12, 200);
    EXPECT_EQ(cache.lat, home.lat + 0.05);
    minimap::airports_around(cache, home.lat + 0.05, home.lon, 10, 200);
    EXPECT_EQ(cache.zoom, 10);
}

TEST(MinimapMarks, TrafficComesFromTheLiveTracksAndTheAirfieldsMovingAircraft) {
    main::AppState s;
    const V3 at = geo::ecef_deg(40, 28, 1000);
    const geo::LocalFrame f = geo::local_frame(at);
    live::LiveTrack t;
    t.hex = "4ba9c1";
    t.callsign = "THY7AB";
    t.shown = at;
    t.heading = f.east;
    s.traffic.tracks.push_back(t);
    t.callsign.clear();
    t.heading = f.north * -1.0;
    s.traffic.tracks.push_back(t);

    auto layout = test::flat_layout();
    const auto l = std::make_shared<const airports::AirportLayout>(layout);
    s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    auto& slot = s.world->airfields[7];
    slot.state = world::SlotState::Ready;
    slot.entry = std::make_unique<world::AirfieldEntry>();
    slot.entry->layout = l;
    slot.entry->traffic.emplace();
    traffic::TrafficAircraft climbing;
    climbing.size_class = 3;
    climbing.x = 1000;  // a kilometre east of the field's centre
    climbing.heading = 270;
    climbing.height = 300;
    traffic::TrafficAircraft taxiing;
    taxiing.size_class = 0;
    taxiing.y = -500;
    taxiing.heading = 45;
    slot.entry->traffic->moving = {climbing, taxiing};
    // Parked aircraft are not traffic.
    slot.entry->traffic->parking.parked.resize(3);

    const auto marks = main::minimap_traffic(s);
    // Two live tracks come first, then the two moving aircraft; the three parked ones would make
    // it 7.
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_NEAR(marks[0].lat, 40, 1e-9);
    EXPECT_NEAR(marks[0].lon, 28, 1e-9);
    EXPECT_NEAR(marks[0].heading, 90, 1e-6);
    EXPECT_TRUE(marks[0].live && marks[0].airborne);
    EXPECT_EQ(marks[0].label, "THY7AB");
    EXPECT_NEAR(marks[1].heading, 180, 1e-6);
    EXPECT_EQ(marks[1].label, "4ba9c1") << "no callsign: the hex id";
    // Kilometres per degree of longitude shrink with the cosine of the latitude, to about 96 at 30
    // degrees. The field's centre lies at 30 south, 150 west, so 1 km east of it is roughly 0.0104
    // degrees more than -150.
    const double km_of_longitude = geo::earth_radius * geo::deg * std::cos(30 * geo::deg) / 1000;
    EXPECT_NEAR(marks[2].lat, -30, 1e-4);
    EXPECT_NEAR((marks[2].lon + 150) * km_of_longitude, 1.0, 0.01);
    EXPECT_EQ(marks[2].heading, 270);
    EXPECT_TRUE(marks[2].airborne);
    EXPECT_FALSE(marks[2].live);
    EXPECT_EQ(marks[2].label, "narrow-body");
    EXPECT_LT(marks[3].lat, -30);
    EXPECT_FALSE(marks[3].airborne);
    EXPECT_EQ(marks[3].label, "light single");
}

// The window's pixels of one fill colour, as the centre of their vertices (window-relative).
struct Blob {
    int vertices = 0;
    ImVec2 centre{0, 0};
};
// Needs a rendered frame: ImGui's draw data is valid from Render until the next NewFrame. Only
// vertices of exactly this opaque colour count, and the centre is their average in display
// coordinates. Without a match it stays at (0, 0), so check vertices before using it.
Blob blob_of(const unsigned (&rgb)[3]) {
    const ImU32 col = IM_COL32(rgb[0], rgb[1], rgb[2], 255);
    Blob b;
    const ImDrawData* dd = ImGui::GetDrawData();
    for (int n = 0; n < dd->CmdListsCount; ++n)
        for (const ImDrawVert& v : dd->CmdLists[n]->VtxBuffer)
            if (v.col == col) {
                b.centre.x += v.pos.x;
                b.centre.y += v.pos.y;
                ++b.vertices;
            }
    if (b.vertices > 0) b.centre = ImVec2(b.centre.x / b.vertices, b.centre.y / b.vertices);
    return b;
}

TEST(MinimapWindow, AirportsAndTrafficAreDrawnWhereTheyLieNorthUpAndHeadingUp) {
    test::GuiScreen screen;
    const airports::Airport& home = home_airport();
    // The aircraft 3 km south of the field; a live aircraft 3 km west of it.
    const double lat = home.lat - 3000 / (geo::earth_radius * geo::deg);
    const double lon = home.lon;
    const double west = home.lon - 3000 / (geo::earth_radius * geo::deg * std::cos(lat * geo::deg));
    minimap::TrafficMark other;
    other.lat = lat;
    other.lon = west;
    other.heading = 0;
    other.airborne = other.live = true;
    other.label = "THY7AB";
    const std::vector<minimap::TrafficMark> traffic{other};
    // 3 km in window pixels, used for both offsets because the Mercator scale around a point is
    // the same in all directions. It must clearly exceed the 25 px tolerance below, or a mark in
    // the wrong place could pass.
    const double px = pixels_apart(lat, lon, home.lat, home.lon, 12);
    ASSERT_GT(px, 60);
    // The positions are in units of px with y growing downward. North up, the field to the north
    // lies at (0, -1) and the aircraft to the west at (-1, 0), whatever the heading. Heading up at
    // 90 degrees puts east at the top, so north turns to the left, (-1, 0), and west to the
    // bottom, (0, 1).
    struct Case {
        bool heading_up;
        double heading_deg;
        // Where the field and the other aircraft appear, in window pixels from the centre.
        float field_x, field_y, other_x, other_y;
    } cases[] = {{false, 90, 0, -1, -1, 0}, {true, 90, -1, 0, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading_up);
        minimap::MinimapState m;
        m.plan = true;  // no imagery
        m.heading_up = c.heading_up;
        m.zoom = 12;
        ImGui::NewFrame();
        minimap::show(m, ImGui::GetCurrentContext(), lat, lon, true, c.heading_deg * geo::deg, false, nullptr, {}, 0, traffic);
        ImGui::Render();
        // The window sits 14 px in from the left, 8 px under the status box's place at the
        // top, and is 280 px square.
        const ImVec2 centre(14 + 140, 8 + 140);
        const Blob field = blob_of(minimap::airport_rgb);
        const Blob plane = blob_of(minimap::live_traffic_rgb);
        ASSERT_GT(field.vertices, 0);
        ASSERT_GT(plane.vertices, 0);
        // The field's runways and dot centre on the field (its runways run through it).
        EXPECT_NEAR(field.centre.x - centre.x, c.field_x * px, 25);
        EXPECT_NEAR(field.centre.y - centre.y, c.field_y * px, 25);
        EXPECT_NEAR(plane.centre.x - centre.x, c.other_x * px, 4);
        EXPECT_NEAR(plane.centre.y - centre.y, c.other_y * px, 4);
    }
    // The only traffic passed in is live, so the colour of the airfields' own aircraft must not
    // appear in the last frame drawn.
    EXPECT_EQ(blob_of(minimap::airfield_traffic_rgb).vertices, 0);
}

}  // namespace
