// The landing guide: the runway end it picks for the wind, its threshold and path, the gates it
// puts on the screen, and its line on the minimap.
#include <cmath>
#include <tuple>

#include <gtest/gtest.h>
#include <imgui.h>

#include "airfield_layouts.h"
#include "airports/db.h"
#include "core/geo.h"
#include "core/lang.h"
#include "main/frame/approach_guide.h"
#include "main/screens/minimap_window.h"
#include "screen_fixture.h"

namespace {

using namespace vz;

constexpr double tan3 = 0.05240777928;

// A 3,000 m runway running north from 1,500 m south of the layout's origin, 60 m wide, with its
// north end's threshold displaced by 200 m.
airports::AirportLayout north_south_field() {
    airports::AirportLayout l = test::flat_layout();
    for (float& h : l.heights) h = 120;
    auto r = test::layout_runway({0, -1500}, {0, 1500});
    r.ident_a = "36";
    r.ident_b = "18";
    r.width = 60;
    r.displaced_b = 200;
    l.runways.push_back(r);
    return l;
}

TEST(LandingGuide, TheEndIntoTheWindWithItsThresholdPathAndWidth) {
    const airports::AirportLayout l = north_south_field();
    airports::Airport a;
    a.ident = "PXYZ";
    struct Case {
        float wind_from;
        const char* label;
        float threshold_y;  // m north of the origin
        double north;       // the landing direction's northward part
    } cases[] = {{0, "PXYZ · 36", -1500, 1}, {180, "PXYZ · 18", 1300, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto g = main::guide_for_layout(l, a, c.wind_from, 12);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->runway, c.label);
        // On the ground at the threshold: 120 m above the sphere.
        EXPECT_NEAR(length(g->threshold), geo::earth_radius + 120, 0.01);
        EXPECT_NEAR(length(g->threshold - airports::local_to_ecef(l, 0, c.threshold_y, 120)), 0, 0.01);
        EXPECT_NEAR(dot(g->direction, l.north), c.north, 1e-6);
        EXPECT_NEAR(dot(g->direction, g->up), 0, 1e-9);
        EXPECT_NEAR(dot(g->up, normalize(g->threshold)), 1, 1e-12);
        EXPECT_DOUBLE_EQ(g->aim, 400);        // a runway of 2,400 m or more
        EXPECT_DOUBLE_EQ(g->half_width, 45);  // 0.75 of 60 m
    }
    // No runway, no guide; a narrow runway's gates are still 35 m each side.
    airports::AirportLayout bare = test::flat_layout();
    EXPECT_FALSE(main::guide_for_layout(bare, a, 0, 5));
    bare.runways.push_back(test::layout_runway({0, 0}, {0, 900}));
    bare.runways[0].width = 20;
    auto narrow = main::guide_for_layout(bare, a, 0, 5);
    ASSERT_TRUE(narrow);
    EXPECT_DOUBLE_EQ(narrow->half_width, 35);
    EXPECT_DOUBLE_EQ(narrow->aim, 198);  // 0.22 of 900 m
}

TEST(LandingGuide, AimPointByRunwayLength) {
    struct Case {
        double length, aim;
    } cases[] = {{3000, 400}, {2400, 400}, {2399, 300}, {1200, 300}, {1000, 220}, {400, 120}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(airports::aim_point_distance(c.length), c.aim) << c.length;
}

// A 2,500 m runway 36/18 through the origin, the ground at 0, with a holding point west of
// its south end.
airports::AirportLayout field_2500() {
    airports::AirportLayout l = test::flat_layout();
    l.ref_height = 120;
    auto r = test::layout_runway({0, -1250}, {0, 1250});
    r.ident_a = "36";
    r.ident_b = "18";
    l.runways.push_back(r);
    airports::HoldLine h;
    h.position = {-90, -1100};
    h.runway = 0;
    l.hold_lines.push_back(h);
    return l;
}

struct LinesCase {
    const char* what;
    airports::LocalPoint at;
    double height;  // m above the ground
    double heading;
    bool on_ground;
    const char* third;  // "" when there is no third line
    int kind;
};

TEST(AirfieldLines, TheAirportItsRunwayInUseAndWhereTheAircraftIs) {
    set_language(Language::English);
    const airports::AirportLayout l = field_2500();
    airports::Airport a;
    a.ident = "PXYZ";
    a.iata = "XYZ";
    a.name = "Testfield";
    const double t3 = std::tan(3 * geo::deg);
    const LinesCase cases[] = {
        {"rolling north", {0, -500}, 0, 0, true, "On runway 36  ·  1750 m of runway ahead", 1},
        {"rolling south", {5, -500}, 0, 180, true, "On runway 18  ·  750 m of runway ahead", 1},
        {"beside the runway", {40, -500}, 0, 0, true, "", 0},
        {"at the hold", {-80, -1090}, 0, 90, true, "Holding point, runway 36/18", 2},
        {"on the path", {0, -1250 - 4000}, 4400 * t3, 0, false,
         "Runway 36  2.2 nm  ·  on the centreline  ·  on glide path  ·  757 ft above it", 1},
        {"30 m low", {0, -1250 - 4000}, 4400 * t3 - 30, 0, false,
         "Runway 36  2.2 nm  ·  on the centreline  ·  0.4° low  ·  658 ft above it", 2},
        {"60 m low", {0, -1250 - 4000}, 4400 * t3 - 60, 0, false,
         "Runway 36  2.2 nm  ·  on the centreline  ·  0.8° low  ·  560 ft above it", 3},
        {"100 m right", {100, -1250 - 5000}, 5400 * t3, 0, false,
         "Runway 36  2.7 nm  ·  100 m right of the centreline  ·  on glide path  ·  928 ft above it", 1},
        {"199 m past", {0, -1250 + 199}, 30, 0, false,
         "Runway 36  0.0 nm  ·  on the centreline  ·  5.5° high  ·  98 ft above it", 2},
        {"200 m past", {0, -1250 + 201}, 30, 0, false, "", 0},
        {"flying away", {0, -1250 - 4000}, 4400 * t3, 180, false, "", 0},
    };
    main::AirfieldView v;
    v.wind_from = 5, v.wind_kt = 1, v.moving = 3;
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.what);
        v.position = airports::local_to_ecef(l, c.at.x, c.at.y, c.height);
        v.heading = c.heading;
        v.on_ground = c.on_ground;
        const auto lines = main::airfield_lines_for(l, a, v);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "PXYZ / XYZ  Testfield");
        EXPECT_EQ(lines[1].text, "runway 36 in use  ·  wind 005°/1 kt  ·  elevation 394 ft  ·  3 aircraft moving");
        if (*c.third == 0) {
            EXPECT_EQ(lines.size(), 2u) << lines.back().text;
            continue;
        }
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2].text, c.third);
        EXPECT_EQ(lines[2].kind, c.kind);
    }
    // Under a knot the wind is calm; a field without runways says so.
    v.wind_kt = 0.9;
    airports::AirportLayout bare = test::flat_layout();
    EXPECT_EQ(main::airfield_lines_for(bare, a, v)[1].text,
              "no runway on the map  ·  wind calm  ·  elevation 0 ft  ·  3 aircraft moving");
}

// A camera looking straight along the approach// A camera looking straight along the approach: clip x across, y up, w the distance ahead.
render::Mat4 looking_along(const main::ApproachGuide& g) {
    const V3 side = normalize(cross(g.direction, g.up));
    const V3 rows[4] = {side * 0.5, g.up * 0.5, g.direction * 0.5, g.direction};
    render::Mat4 m{};
    for (int r = 0; r < 4; ++r) {
        m[static_cast<std::size_t>(0 * 4 + r)] = static_cast<float>(rows[r].x);
        m[static_cast<std::size_t>(1 * 4 + r)] = static_cast<float>(rows[r].y);
        m[static_cast<std::size_t>(2 * 4 + r)] = static_cast<float>(rows[r].z);
    }
    return m;
}

TEST(ApproachGates, TwentyOneGatesAlongThePathInFrontOfTheCameraOnly) {
    const airports::AirportLayout l = north_south_field();
    airports::Airport a;
    a.ident = "PXYZ";
    const main::ApproachGuide g = *main::guide_for_layout(l, a, 0, 12);
    const render::Mat4 m = looking_along(g);
    const main::ScreenRect screen{0, 0, 640, 360};
    auto at = [&](double before, double height) { return g.threshold - g.direction * before + g.up * height; };

    // 12 km out on the path, the camera at the aircraft: all 21 gates are ahead of it.
    const V3 far = at(12000, (g.aim + 12000) * tan3);
    main::ApproachGates all = main::approach_gates(g, far, m, far, screen);
    ASSERT_EQ(all.gates.size(), 21u);
    ASSERT_TRUE(all.label_at);
    // Farthest first: the first gate stands 10,250 m before the threshold, the last 250 m.
    EXPECT_NEAR(all.gates.front()[0].w, 12000 - 10250, 3);
    EXPECT_NEAR(all.gates.back()[0].w, 12000 - 250, 3);
    // Every gate is centred on the path, which the camera flies along: its corners sit evenly
    // about the screen's centre (to the Earth's curve), and the gates nearer the runway, farther
    // from the camera, look smaller.
    for (const auto& q : all.gates) {
        EXPECT_NEAR((q[0].x + q[1].x) / 2, 320, 0.5);
        EXPECT_NEAR((q[0].y + q[3].y) / 2, 180, 8);  // the gates stand on the sphere, a little below
        EXPECT_LT(q[0].x, q[1].x);
        EXPECT_GT(q[0].y, q[3].y);  // the bottom edge below the top
    }
    EXPECT_GT(all.gates.front()[1].x - all.gates.front()[0].x, all.gates.back()[1].x - all.gates.back()[0].x);
    EXPECT_NEAR(all.label_at->x, 320, 0.5);
    EXPECT_NEAR(all.label_at->y, 180, 8);

    // 5 km out, 100 m below the path: the gates behind the camera are left out, and those ahead
    // sit higher on the screen than they do from the path itself.
    const V3 on = at(5000, (g.aim + 5000) * tan3), below = at(5000, (g.aim + 5000) * tan3 - 100);
    const main::ApproachGates from_path = main::approach_gates(g, on, m, on, screen);
    const main::ApproachGates ahead = main::approach_gates(g, below, m, below, screen);
    ASSERT_EQ(ahead.gates.size(), 10u);  // 250 .. 4,750 m
    ASSERT_EQ(from_path.gates.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_LT(ahead.gates[i][0].y + ahead.gates[i][3].y, from_path.gates[i][0].y + from_path.gates[i][3].y) << i;

    // Past the threshold, or more than 18 km before it: nothing.
    for (double before : {-10.0, 18100.0}) {
        const V3 p = at(before, 300);
        const main::ApproachGates none = main::approach_gates(g, p, m, p, screen);
        EXPECT_TRUE(none.gates.empty()) << before;
        EXPECT_FALSE(none.label_at) << before;
    }
}

TEST(ApproachGates, TheMinimapDrawsTheFinalApproachSouthOfAFieldLandingNorth) {
    test::GuiScreen screen;
    airports::AirportLayout l = north_south_field();
    airports::Airport a;
    a.ident = "PXYZ";
    const main::ApproachGuide g = *main::guide_for_layout(l, a, 0, 12);
    const minimap::ApproachMark mark = main::approach_mark(g);
    EXPECT_EQ(mark.label, "PXYZ · 36");
    EXPECT_NEAR(mark.start_lon, mark.threshold_lon, 1e-6);
    EXPECT_NEAR((mark.threshold_lat - mark.start_lat) * geo::deg * geo::earth_radius, 10000, 20);

    // The aircraft over the threshold, the map north up: the line runs down from the centre.
    minimap::MinimapState m;
    m.plan = true;
    m.zoom = 12;
    auto draw = [&](const minimap::ApproachMark* approach) {
        ImGui::NewFrame();
        minimap::show(m, ImGui::GetCurrentContext(), mark.threshold_lat, mark.threshold_lon, true, 0, false, approach, {}, 0, {});
        ImGui::Render();
    };
    auto line_extent = [] {
        const ImU32 want = IM_COL32(minimap::approach_rgb[0], minimap::approach_rgb[1], minimap::approach_rgb[2], 255);
        ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        int n = 0;
        const ImDrawData* dd = ImGui::GetDrawData();
        for (int k = 0; k < dd->CmdListsCount; ++k)
            for (const ImDrawVert& v : dd->CmdLists[k]->VtxBuffer)
                if (v.col == want) {
                    lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
                    hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
                    ++n;
                }
        return std::tuple{n, lo, hi};
    };
    draw(&mark);
    auto [n, lo, hi] = line_extent();
    ASSERT_GT(n, 0);
    // The window is 280 px square at (8, 8): the threshold at its centre, the line going south.
    EXPECT_NEAR(lo.y, 148, 12);
    EXPECT_GT(hi.y, 200);
    EXPECT_LT(hi.x - lo.x, 40);
    draw(nullptr);
    EXPECT_EQ(std::get<0>(line_extent()), 0);
}

}  // namespace
