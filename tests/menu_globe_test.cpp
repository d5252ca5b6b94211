// The start menu's globe: panning, picking, markers, the overlay's projection and the names
// of clicked points.
#include <cmath>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "core/lang.h"
#include "frame_runner.h"
#include "plane/plane.h"
#include "main/screens/globe.h"
#include "main/screens/menu.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "main/app.h"

namespace {

using vz::main::AirportMarker;
using vz::main::MenuState;

MenuState globe(double lat, double lon, double distance) {
    MenuState m;
    m.globe_lat = lat;
    m.globe_lon = lon;
    m.globe_distance = distance;
    return m;
}

TEST(GlobePan, LatitudeStopsAt84AndLongitudeScalesThereAndWraps) {
    // One pixel of a 1000-pixel viewport at a capped distance, in degrees along a meridian.
    const double capped_deg = 7'008'109.68 * 2 * 0.5773502691896257 / 1000 / 6371008.8 * 180 / 3.14159265358979323846;
    struct Case {
        double lat, lon, distance, dx, dy;
        double want_lat, want_lon;
    };
    const Case cases[] = {
        // Dragging down moves the view north, and it stops at 84.
        {83.0, 10.0, 7'008'109.68, 0, 1000, 84.0, 10.0},
        // At 84 the longitude turns by 1 / 0.15 of the latitude's rate.
        {84.0, 0.0, 7'008'109.68, -1, 0, 84.0, capped_deg / 0.15},
        // A distance beyond the cap pans as if it were the cap.
        {0.0, 0.0, 20'000'000, 0, 1, capped_deg, 0.0},
        // 179.9 panned 0.2 east gives -179.9; +180 becomes -180, -180 stays.
        {0.0, 179.9, 7'008'109.68, -0.2 / capped_deg, 0, 0.0, -179.9},
        {0.0, 180.0, 1000, 0, 0, 0.0, -180.0},
        {0.0, -180.0, 1000, 0, 0, 0.0, -180.0},
    };
    for (const Case& c : cases) {
        MenuState m = globe(c.lat, c.lon, c.distance);
        m.spin_rate = 2;
        vz::main::globe_pan(m, c.dx, c.dy, 1000);
        EXPECT_NEAR(m.globe_lat, c.want_lat, 1e-9) << c.lat << " " << c.lon;
        EXPECT_NEAR(m.globe_lon, c.want_lon, 1e-9) << c.lat << " " << c.lon;
        EXPECT_EQ(m.spin_rate, 0);
        EXPECT_DOUBLE_EQ(m.drag_travel, std::abs(c.dx) + std::abs(c.dy));
    }
}

TEST(GlobePick, CentreGivesTheGlobePointAndACornerBesideTheEarthGivesNothing) {
    MenuState m = globe(39.6, 27.9, 14'000'000);
    auto centre = vz::main::globe_pick(m, 640, 360, 1280, 720);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->first, 39.6, 1e-6);
    EXPECT_NEAR(centre->second, 27.9, 1e-6);
    EXPECT_FALSE(vz::main::globe_pick(m, 2, 2, 1280, 720));
    // Right of the centre lies east, above it north.
    auto right = vz::main::globe_pick(m, 700, 360, 1280, 720);
    auto up = vz::main::globe_pick(m, 640, 300, 1280, 720);
    ASSERT_TRUE(right && up);
    EXPECT_GT(right->second, 27.9);
    EXPECT_GT(up->first, 39.6);
}

TEST(GlobePick, ProjectionAndPickAgree) {
    MenuState m = globe(48.0, 2.0, 2'000'000);
    vz::main::MenuFrameInputs in;
    vz::main::set_globe_view(in, m, 1280, 720);
    auto p = vz::main::project(in, 48.8566, 2.3522);
    ASSERT_TRUE(p);
    auto back = vz::main::globe_pick(m, p->x, p->y, 1280, 720);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->first, 48.8566, 1e-3);
    EXPECT_NEAR(back->second, 2.3522, 1e-3);
    // The far side of the Earth is hidden.
    EXPECT_FALSE(vz::main::project(in, -48.0, -178.0));
}

TEST(GlobeMarkers, NearestWithin14PixelsAndTheEarlierOnATie) {
    std::vector<AirportMarker> markers = {{1, 105, 100}, {2, 95, 100}, {3, 100, 114}};
    EXPECT_EQ(vz::main::globe_marker_at(markers, 100, 100), 1u);  // both 5 px away: the first
    EXPECT_EQ(vz::main::globe_marker_at(markers, 96, 100), 2u);
    std::vector<AirportMarker> far = {{7, 114, 100}};
    EXPECT_FALSE(vz::main::globe_marker_at(far, 100, 100));  // exactly 14 is too far
    EXPECT_FALSE(vz::main::globe_marker_at({}, 100, 100));
}

// A marker is hovered by the mouse within 14 pixels (fewer points at HiDPI), and, while the
// gamepad drives the menus, by the crosshair within 28 points even with the mouse elsewhere.
TEST(GlobeMarkers, HoveredByTheMouseOrByTheGamepadsCrosshair) {
    struct Case {
        const char* what;
        std::optional<ImVec2> mouse;
        float ppp;
        std::optional<ImVec2> crosshair;
        bool want;
    };
    const ImVec2 at(100, 100);
    const Case cases[] = {
        {"mouse 13 px away", ImVec2(113, 100), 1, std::nullopt, true},
        {"mouse 15 px away", ImVec2(115, 100), 1, std::nullopt, false},
        {"mouse 8 pt away at 2 pixels a point", ImVec2(108, 100), 2, std::nullopt, false},
        {"mouse 6 pt away at 2 pixels a point", ImVec2(106, 100), 2, std::nullopt, true},
        {"crosshair 27 pt away", std::nullopt, 1, ImVec2(100, 127), true},
        {"crosshair 29 pt away", std::nullopt, 1, ImVec2(100, 129), false},
        {"crosshair near, mouse far", ImVec2(400, 400), 1, ImVec2(120, 100), true},
        {"nothing near", ImVec2(400, 400), 1, ImVec2(200, 200), false},
        {"no pointer at all", std::nullopt, 1, std::nullopt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(vz::main::marker_hovered(at, c.mouse, c.ppp, c.crosshair), c.want) << c.what;
}

TEST(GlobeNames, NearCityNameByDistanceInEachLanguage) {
    // 40 km north of Paris along the meridian (the chord is a hair shorter than the arc).
    const double north = 48.8566 + 40.05 / 6371.0088 * 180 / 3.14159265358979323846;
    struct Case {
        vz::Language lang;
        double lat, lon;
        const char* want;
    };
    const Case cases[] = {
        {vz::Language::English, 48.8566, 2.3522, "Paris"},
        {vz::Language::English, north, 2.3522, "40 km from Paris"},
        {vz::Language::French, north, 2.3522, "À 40 km de Paris"},
        {vz::Language::Turkish, north, 2.3522, "Paris merkezine 40 km"},
        {vz::Language::French, 51.5074, -0.1278, "Londres"},
        {vz::Language::English, -40.0, -30.0, ""},  // mid-ocean
    };
    for (const Case& c : cases) {
        vz::set_language(c.lang);
        EXPECT_EQ(vz::main::near_city_name(c.lat, c.lon), c.want) << c.lat;
    }
    vz::set_language(vz::Language::English);
}

TEST(GlobeMotion, DistanceEasesTowardItsTargetAndAnIdleGlobeTurns) {
    MenuState m = globe(0, 179.5, 10'000'000);
    m.target_distance = 30'000;
    m.spin_rate = 1.0;
    for (int i = 0; i < 120; ++i) vz::main::globe_frame(m, 1.0 / 30);
    EXPECT_NEAR(m.globe_distance, 30'000, 1.0);
    EXPECT_NEAR(m.globe_lon, -172.5, 1e-6);  // 4 s at 2 degrees a second a unit of spin, wrapped
    m.drag = std::pair{1.0, 1.0};
    vz::main::globe_frame(m, 1.0);
    EXPECT_NEAR(m.globe_lon, -172.5, 1e-6);  // a held drag stops it
}

// On a HiDPI screen (2 pixels a point) the mouse speaks in points and the markers stand in
// pixels: a click on a marker's point picks its airport, and a click on a menu button presses it.
TEST(GlobeHiDpi, AMarkerAndAButtonTakeTheirClicksAtTwoPixelsAPoint) {
    vz::test::FrameRunner r({.args = {"--offline", "--lang", "en", "--menu"}, .pixels_per_point = 2});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    // Over Istanbul from 120 km, where the airports show their markers.
    s.menu.globe_lat = 40.98, s.menu.globe_lon = 28.82;
    s.menu.globe_distance = s.menu.target_distance = 120'000;
    r.frames(3);
    ASSERT_EQ(s.gui->IO.DisplaySize.x, 1280);
    ASSERT_EQ(s.gui->IO.DisplayFramebufferScale.x, 2);
    // A marker that none of the menu's panels covers.
    const auto uncovered = [&](const AirportMarker& mk) {
        const float x = mk.x / 2, y = mk.y / 2;
        for (const auto& [name, b] : r.items())
            if ((name.starts_with("box:") || name.starts_with("dialog:")) && x > b.min.x - 16 && x < b.max.x + 16 &&
                y > b.min.y - 16 && y < b.max.y + 16)
                return false;
        return x > 16 && y > 16 && x < 1264 && y < 704;
    };
    std::optional<AirportMarker> aim;
    for (const AirportMarker& mk : s.menu.airport_markers)
        if (uncovered(mk)) aim = mk;
    ASSERT_TRUE(aim) << "no airport marker clear of the panels";
    r.click(aim->x / 2, aim->y / 2);
    EXPECT_EQ(s.menu.last_clicked_marker, aim->airport);
    r.frames(2);
    ASSERT_TRUE(r.items().contains("settings"));
    ASSERT_FALSE(s.menu.settings_open);
    r.click("settings");
    EXPECT_TRUE(s.menu.settings_open) << "the button did not take the click";
}

// The globe the start menu opens on: without options over the home airfield from 3,000 km,
// still, with the route to it; with --menu and an airport that airport is the route's
// destination and the globe turns over the start point, coming down from 15,000 km to
// 11,000 km; with --menu and another point, the same globe over it and no route.
TEST(GlobeStart, TheFirstViewIsTheHomeAirfieldsOrTheStartPointsTurningGlobe) {
    const auto& db = vz::airports::db();
    const auto ltbf = vz::airports::find_by_code(db, "LTBF"), ksfo = vz::airports::find_by_code(db, "KSFO");
    ASSERT_TRUE(ltbf && ksfo);
    struct Case {
        std::vector<std::string> args;
        std::optional<std::uint32_t> destination;
        double lat, lon;  // the globe's centre
        double distance, target, spin;
    };
    const Case cases[] = {
        {{}, ltbf, db.airports[*ltbf].lat, db.airports[*ltbf].lon, 15'000'000, 3'000'000, 0},
        {{"--menu", "--airport", "KSFO"}, ksfo, 39.6453, 27.8833, 15'000'000, 11'000'000, 1},
        {{"--menu", "--lat", "48.85", "--lon", "2.35"}, std::nullopt, 48.85, 2.35, 15'000'000, 11'000'000, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--offline", "--lang", "en"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        vz::test::FrameRunner r({.args = args});
        ASSERT_TRUE(r.started()) << r.failure();
        auto& s = r.s();
        const MenuState& m = s.menu;
        EXPECT_FALSE(s.flying);
        EXPECT_FALSE(s.pending_airport_start) << "no flight waits for its airport";
        EXPECT_EQ(s.destination_airport, c.destination);
        EXPECT_EQ(s.route.has_value(), c.destination.has_value());
        if (s.route && c.destination) { EXPECT_EQ(s.route->waypoints.back().airport, *c.destination); }
        EXPECT_EQ(m.globe_lat, c.lat);
        EXPECT_EQ(m.globe_lon, c.lon);
        EXPECT_EQ(m.globe_distance, c.distance);
        EXPECT_EQ(m.target_distance, c.target);
        EXPECT_EQ(m.spin_rate, c.spin);
        // A second of frames: the globe comes down toward its target and turns 2 degrees with spin.
        const double t0 = s.wall_clock;
        r.run_for(1.0);
        EXPECT_LT(m.globe_distance, c.distance);
        EXPECT_GT(m.globe_distance, c.target);
        EXPECT_NEAR(m.globe_lon - c.lon, 2 * c.spin * (s.wall_clock - t0), 0.05);
        r.run_for(4.0);
        EXPECT_NEAR(m.globe_distance, c.target, 0.01 * c.target) << "framed from its target's distance";
    }
}

}  // namespace
