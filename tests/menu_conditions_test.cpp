// The conditions of the next flight: zone time, the calendar text, the clock text and the
// flight summary.
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "core/lang.h"
#include "main/app.h"
#include "main/screens/menu.h"
#include "main/screens/route_line.h"
#include "main/screens/weather_pickers.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "route.h"
#include "screen_fixture.h"
#include "weather/clock_text.h"
#include "weather/visibility.h"

namespace {

TEST(ClockText, ZoneOffsetInsideTheOutlineAndByLongitudeElsewhere) {
    struct Case {
        double lat, lon;
        int want;
    };
    const Case cases[] = {
        {39.6453, 27.8833, 3},   // the home place
        {39.93, 32.86, 3},       // Ankara
        {41.0, 43.0, 3},         // far east of the outline, still inside
        {37.98, 23.73, 2},       // Athens: 1.58 rounds to 2
        {48.86, 2.35, 0},        // Paris: by longitude
        {30.0, 52.5, 4},         // 3.5 rounds away from zero
        {30.0, -52.5, -4},
        {41.5, 45.5, 3},         // outside the outline but 3.03 rounds to 3
    };
    for (const Case& c : cases) EXPECT_EQ(vz::weather::zone_offset_hours(c.lat, c.lon), c.want) << c.lat << "," << c.lon;
}

TEST(ClockText, DayAndMonthInEachLanguage) {
    struct Case {
        vz::Language lang;
        double day;
        const char* want;
    };
    const Case cases[] = {
        {vz::Language::English, 0, "Jan 1"},    {vz::Language::French, 0, "1 janv."},
        {vz::Language::Turkish, 0, "1 Oca"},    {vz::Language::English, 364, "Dec 31"},
        {vz::Language::English, 59, "Mar 1"},   {vz::Language::English, 58.9, "Feb 28"},
        {vz::Language::French, 226, "15 août"}, {vz::Language::English, -5, "Jan 1"},
        {vz::Language::English, 365, "Jan 1"},
    };
    for (const Case& c : cases) {
        vz::set_language(c.lang);
        EXPECT_EQ(vz::weather::day_month_text(c.day), c.want) << c.day;
    }
    vz::set_language(vz::Language::English);
}

TEST(MenuConditions, LocalTimeWrapsAndTruncates) {
    EXPECT_EQ(vz::main::local_time_text(23.9, 0.5), "00:24");
    EXPECT_EQ(vz::main::local_time_text(10.999, 0), "10:59");
    EXPECT_EQ(vz::main::local_time_text(23.5, 1), "00:30");
    EXPECT_EQ(vz::main::local_time_text(0, -0.5), "23:30");
    EXPECT_EQ(vz::main::local_time_text(0, 0.5), "00:30");
}

// Every picker's value text, in the three languages where its words change.
TEST(PickerTexts, EachPickersValueText) {
    using vz::Language;
    struct Case {
        Language lang;
        std::string got_from;
        std::function<std::string()> text;
        std::string want;
    };
    const Case cases[] = {
        {Language::English, "moon 29.5", [] { return vz::main::moon_phase_text(29.5); }, "new"},
        {Language::English, "moon 1.8", [] { return vz::main::moon_phase_text(1.8); }, "new"},
        {Language::English, "moon 1.9", [] { return vz::main::moon_phase_text(1.9); }, "waxing crescent"},
        {Language::French, "moon 1.9", [] { return vz::main::moon_phase_text(1.9); }, "premier croissant"},
        {Language::Turkish, "moon 14.8", [] { return vz::main::moon_phase_text(14.8); }, "dolunay"},
        {Language::English, "moon -3", [] { return vz::main::moon_phase_text(-3); }, "new"},
        {Language::English, "wind 359", [] { return vz::main::wind_from_text(359); }, "359° N"},
        {Language::English, "wind 22.4", [] { return vz::main::wind_from_text(22.4); }, "022° N"},
        {Language::English, "wind 22.5", [] { return vz::main::wind_from_text(22.5); }, "022° NE"},
        {Language::English, "wind 22.6", [] { return vz::main::wind_from_text(22.6); }, "023° NE"},
        {Language::French, "wind 270", [] { return vz::main::wind_from_text(270); }, "270° O"},
        {Language::Turkish, "wind 225", [] { return vz::main::wind_from_text(225); }, "225° GB"},
        {Language::English, "wind -10", [] { return vz::main::wind_from_text(-10); }, "-10° N"},
        {Language::English, "clock 0", [] { return vz::main::clock_speed_text(0); }, "stopped"},
        {Language::French, "clock 0", [] { return vz::main::clock_speed_text(0); }, "arrêtée"},
        {Language::Turkish, "clock 0", [] { return vz::main::clock_speed_text(0); }, "durdu"},
        {Language::English, "clock 1", [] { return vz::main::clock_speed_text(1); }, "1×"},
        {Language::English, "clock 60", [] { return vz::main::clock_speed_text(60); }, "60×"},
        {Language::English, "haze 1.5", [] { return vz::main::haze_text(1.5); }, "1.5×"},
        {Language::English, "hour 9.999", [] { return vz::main::hour_text(9.999); }, "09:59"},
        {Language::English, "hour 23.99", [] { return vz::main::hour_text(23.99); }, "23:59"},
        {Language::English, "local 23.5 +1", [] { return vz::main::local_time_text(23.5, 1); }, "00:30"},
        {Language::English, "local 0 -0.5", [] { return vz::main::local_time_text(0, -0.5); }, "23:30"},
    };
    for (const Case& c : cases) {
        vz::set_language(c.lang);
        EXPECT_EQ(c.text(), c.want) << c.got_from << " in " << static_cast<int>(c.lang);
    }
    vz::set_language(Language::English);
    EXPECT_NEAR(vz::weather::visibility_km(1), 3.912 / (8.396e-6 + 1.3558e-5) / 1000, 1e-9);
}

// The weather pickers give the cloud's base and depth in feet, as the flight panel gives the
// base ("50%, base 3281 ft" for 1000 m).
TEST(PickerTexts, CloudHeightsAreInFeet) {
    vz::test::GuiScreen screen;
    std::vector<std::string> drawn;
    vz::panel::set_drawn_sink(&drawn);
    vz::weather::Weather w;
    w.cloud_base = 1000, w.cloud_depth = 2000;
    ImGui::NewFrame();
    ImGui::Begin("##pickers");
    vz::main::visibility_row(w, 200);
    ImGui::End();
    ImGui::Render();
    vz::panel::set_drawn_sink(nullptr);
    const std::set<std::string> shown(drawn.begin(), drawn.end());
    EXPECT_TRUE(shown.contains("3281 ft")) << "the base";
    EXPECT_TRUE(shown.contains("6562 ft")) << "the depth";
    EXPECT_FALSE(shown.contains("1000 m"));
}

TEST(MenuConditions, ClockOffsetAndFlightSummaryFollowTheStart) {
    vz::set_language(vz::Language::English);
    vz::main::AppState s;
    EXPECT_EQ(vz::main::clock_offset(s), 0) << "no start point";
    s.menu.start_point = std::pair{39.6453, 27.8833};
    EXPECT_NEAR(vz::main::clock_offset(s), 3 - 27.8833 / 15, 1e-12);

    s.menu.air_start_height = 1234 / 3.28084;  // shown to the nearest 50 ft
    s.menu.air_start_heading = -90 * 3.14159265358979323846 / 180;
    EXPECT_EQ(vz::main::flight_summary(s), "1250 ft · 270°");
    s.menu.chosen_airport = 7;
    EXPECT_EQ(vz::main::flight_summary(s), "On the runway");
    s.menu.start_mode = 1;
    EXPECT_EQ(vz::main::flight_summary(s), "Final approach");
    s.menu.start_mode = 2;  // an airport with an air start
    EXPECT_EQ(vz::main::flight_summary(s), "1250 ft · 270°");
}

}  // namespace

namespace {

// The preview's one line: distance in NM and km, the course in three digits, the cruise
// altitude, the time and the fuel.
TEST(RouteLegLine, CourseInThreeDigitsAndTheTypesTimeAndFuel) {
    const vz::aircraft::Spec& c172 = *vz::aircraft::find_spec("c172");
    auto leg = [](double lat2, double lon2) {
        vz::route::Route r;
        r.waypoints.resize(2);
        r.waypoints[1].lat = lat2;
        r.waypoints[1].lon = lon2;
        r.waypoints[1].kind = 1;
        r.cruise_altitude = 4500;
        return r;
    };
    struct Case {
        double lat2, lon2;
        std::string course;
    };
    for (const Case& c : {Case{1.0, 0.0, "000°"}, Case{1.0, -0.007, "360°"}, Case{0.1, 0.00875, "005°"}}) {
        vz::route::Route r = leg(c.lat2, c.lon2);
        double n = vz::route::length_nm(r.waypoints);
        vz::set_language(vz::Language::English);
        std::string line = vz::main::route_leg_line(r, c172);
        std::string time = vz::route::format_time_to_go(n / (c172.cruise_speed / 0.514444) + 0.1, vz::Language::English);
        EXPECT_EQ(line, fmt::format("{:.0f} NM ({:.0f} km) · {} · 4500 ft · {} · fuel {:.0f} kg", n, n * 1.852, c.course,
                                    time, vz::route::fuel_needed(r, c172)));
        vz::set_language(vz::Language::Turkish);
        EXPECT_NE(vz::main::route_leg_line(r, c172).find(" dk · yakıt "), std::string::npos)
            << vz::main::route_leg_line(r, c172);
    }
    vz::set_language(vz::Language::English);
}

}  // namespace
