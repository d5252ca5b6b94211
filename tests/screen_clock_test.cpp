// The one clock of the screens: the status box, the flight page and the start menu show the
// zone time of the place, and the menu's real time follows the computer's clock. The globe
// after a flight names the place where the flight ended.
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "frame_runner.h"
#include "main/screens/flight_panel.h"
#include "main/screens/flight_screen.h"
#include "main/screens/globe.h"
#include "main/screens/menu.h"
#include "main/screens/pause_screen.h"
#include "core/geo.h"
#include "main/screens/weather_pickers.h"
#include "main/frame/world_frame.h"
#include "weather/clock_text.h"
#include "main/copilot/copilot_tools.h"
#include "main/scene/cockpit_gauges.h"
#include "screen_fixture.h"

namespace {

using vz::test::FrameRunner;
using namespace std::chrono;

bool flying_free(vz::main::AppState& s) {
    return s.flying && s.flight.aircraft && !vz::main::loading_holds(s) && !s.start_pending;
}

TEST(ScreenClock, ZoneTimeOfAPlace) {
    struct Case {
        double utc, lat, lon, expected;
    };
    const Case cases[] = {
        {7.0, 39.65, 27.88, 10.0},   // Turkey keeps UTC+3 all year
        {22.5, 39.65, 27.88, 1.5},   // past midnight
        {2.0, 34.0, -118.0, 18.0},   // eight hours behind, the day before
        {23.9, 52.52, 13.4, 0.9},    // Berlin by its longitude, +1
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vz::weather::zone_clock_hours(c.utc, c.lat, c.lon), c.expected, 1e-9) << c.lat << "," << c.lon;
}

// --time is the hour on the clocks of the place where the flight starts, which every screen
// shows: in flight over Turkey (UTC+3, 1 h 08 min ahead of its sun there) the status box and
// the flight page read 10:00; at EDBN (UTC+1 by its longitude) 12:00; in the start menu the
// time row reads the hour given.
TEST(ScreenClock, TheTimeOptionIsTheHourOnThePlacesClock) {
    {
        FrameRunner r({.args = {"--offline", "--lang", "en", "--lat", "39.65", "--lon", "27.88", "--agl", "600", "--time", "10"}});
        ASSERT_TRUE(r.started()) << r.failure();
        ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 60));
        const auto f = vz::main::flight_screen_args(r.s());
        bool in_status = false;
        for (const auto& line : vz::main::info_lines(r.s(), f)) in_status |= line.text.find("10:00 local") != std::string::npos;
        EXPECT_TRUE(in_status);
        std::string on_page;
        for (const auto& row : vz::main::conditions_readouts(r.s(), 39.65, 27.88, f.local_hours, 0))
            if (row.label == "Local time") on_page = row.value;
        EXPECT_EQ(on_page, "10:00");
    }
    {
        FrameRunner r({.args = {"--offline", "--lang", "en", "--airport", "EDBN", "--time", "12"}});
        ASSERT_TRUE(r.started()) << r.failure();
        ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 60));
        const auto f = vz::main::flight_screen_args(r.s());
        EXPECT_EQ(vz::main::clock_text(f.local_hours), "12:00");
    }
    {
        FrameRunner r({.args = {"--offline", "--lang", "en", "--menu", "--time", "12", "--day", "100"}});
        ASSERT_TRUE(r.started()) << r.failure();
        EXPECT_EQ(vz::main::time_summary(r.s()), "12:00 · Apr 11");
    }
}

// Places and UTC times on both sides of midnight, the zone's midnight passed ahead of UTC's
// (Turkey, Tokyo) and behind it (Los Angeles), and at the turn of the year.
struct ClockCase {
    double lat, lon, utc, utc_day;
    const char* shown;  // the zone time and date
};
constexpr ClockCase kAcrossMidnight[] = {
    {41.01, 28.98, 21.75, 352, "00:45 · Dec 20"},  // Istanbul, 21:45 UTC on 19 December
    {41.01, 28.98, 20.75, 352, "23:45 · Dec 19"},
    {35.68, 139.77, 15.5, 352, "00:30 · Dec 20"},             // Tokyo, +9
    {34.05, -118.25, 3.0, 353, "19:00 · Dec 19"},             // Los Angeles, -8: still the day before
    {34.05, -118.25, 8.5, 353, "00:30 · Dec 20"},
    {41.01, 28.98, 22.0, 364, "01:00 · Jan 1"},               // the new year in Turkey
    {34.05, -118.25, 0.5, 0, "16:30 · Dec 31"},               // the old year in Los Angeles
};

std::string clock_and_date(double hours, double day) {
    return vz::main::clock_text(hours) + " · " + vz::weather::day_month_text(day);
}

// The start menu's time line reads the zone time and the zone's date of the start point.
TEST(ScreenClock, TheMenuDateIsTheZonesDate) {
    vz::set_language(vz::Language::English);
    for (const ClockCase& c : kAcrossMidnight) {
        vz::main::AppState s;
        s.menu.start_point = {c.lat, c.lon};
        s.menu.time_of_day = c.utc + c.lon / 15.0;  // the menu keeps the mean solar hour
        s.day_of_year = c.utc_day;
        EXPECT_EQ(vz::main::time_summary(s), c.shown) << c.lat << "," << c.lon << " " << c.utc;
    }
}

// In flight the cockpit panel's clock, the cockpit's own clock gauge and the status box read one
// clock, the zone time; with the day they make the zone's date too. The copilot's report gives
// the sun's own hour there beside the UTC hour.
TEST(ScreenClock, TheCockpitClockReadsTheZoneTimeAndTheCopilotTheSunsHour) {
    vz::set_language(vz::Language::English);
    for (const ClockCase& c : kAcrossMidnight) {
        vz::main::AppState s;
        vz::test::start_flight(s, "c172", 500, c.lat, c.lon);
        s.time_of_day = c.utc;
        s.day_of_year = c.utc_day;
        const double zone = vz::main::flight_screen_args(s).local_hours;
        const double zone_day = vz::weather::shifted_day(c.utc_day, vz::weather::zone_day_shift(c.utc, c.lat, c.lon));
        const std::string where = std::to_string(c.lat) + "," + std::to_string(c.lon) + " " + std::to_string(c.utc);
        EXPECT_EQ(clock_and_date(zone, zone_day), c.shown) << where;
        EXPECT_NEAR(vz::main::panel_snapshot(s).local_time, zone, 1e-6) << where;
        EXPECT_NEAR(vz::main::environment_report(s)["clock"]["local_hours"].get<double>(),
                    std::fmod(c.utc + c.lon / 15.0 + 24.0, 24.0), 1e-4) << where;
        EXPECT_NEAR(vz::main::instruments(s, 500)[4][1] / 3600.0, zone, 1e-3) << where;
    }
}

system_clock::time_point g_now = sys_days{year{2026} / December / 19} + 7h;

// The start menu's real time for a point in Turkey at 07:00 UTC reads 10:00, and an hour later
// 11:00: the clock it shows runs with the computer's.
TEST(ScreenClock, TheMenusRealTimeFollowsTheComputersClock) {
    FrameRunner r({.args = {"--offline", "--lang", "en", "--menu"}, .settings = {{"real_clock", true}}});
    ASSERT_TRUE(r.started()) << r.failure();
    r.s().utc_now = [] { return g_now; };
    ASSERT_TRUE(r.s().weather.real_time);
    vz::main::globe_click(r.s(), 39.65, 27.88);
    r.frames(2);
    auto shown = [&] { return vz::main::local_time_text(r.s().menu.time_of_day, vz::main::clock_offset(r.s())); };
    EXPECT_EQ(shown(), "10:00");
    g_now += 65min;
    r.frames(2);
    EXPECT_EQ(shown(), "11:05");
    // 21:50 UTC on 19 December is 00:50 on the 20th in Turkey.
    g_now = sys_days{year{2026} / December / 19} + 21h + 50min;
    r.frames(2);
    EXPECT_EQ(vz::main::time_summary(r.s()), "00:50 · Dec 20");
}

// A flight begun over Berlin that ends in Turkey: "Back to the globe" names the place in
// Turkey, not the city of the start.
TEST(ScreenClock, BackToTheGlobeNamesWhereTheFlightEnded) {
    FrameRunner r({.args = {"--offline", "--lang", "en", "--lat", "52.52", "--lon", "13.4", "--agl", "600"}});
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 60));
    ASSERT_EQ(r.s().start_place_name, "Berlin");
    const vz::V3 istanbul = vz::geo::ecef_deg(41.01, 28.98, 800);
    r.s().flight.aircraft->position = {istanbul.x, istanbul.y, istanbul.z};
    r.tap("Escape");
    r.frames(2);
    const std::string button = "Back to the globe   choose a new start";
    ASSERT_TRUE(r.items().contains(button));
    r.click(button);
    ASSERT_TRUE(r.run_until([&] { return !r.s().flying; }, 5));
    EXPECT_EQ(r.s().start_place_name, vz::main::near_city_name(41.01, 28.98));
    EXPECT_EQ(r.s().start_place_name.find("Berlin"), std::string::npos) << r.s().start_place_name;
}

}  // namespace
