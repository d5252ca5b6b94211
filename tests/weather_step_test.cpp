// The weather step: sun, tracked radar cells, live weather and the air at the aircraft.
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "weather/storm.h"
#include "weather/weather.h"

using namespace vz::weather;

namespace {

// Steps the weather through chosen moments and reads back what changed. Apart from the sun and
// clock functions, the state lives in the Weather record between calls: track_cells and
// take_live_report store what is wanted, then evolve_tracked and live_step move the record toward
// it by a time step. frame_step takes one frame's inputs and updates drift, windscreen and air, so
// it runs here before air_at_aircraft is read.
const Vec3 kStepStart = vz::geo::ecef_deg(39.6453, 27.8833, 450);

FrameInputs inputs(Vec3 p, double dt, double t) {
    FrameInputs in;
    in.position = p;
    in.dt = dt;
    in.sim_seconds = t;
    in.hour = 10;
    in.day = 170;
    return in;
}

}  // namespace

TEST(WeatherSun, HeightAtNoonMidnightAndSolstice) {
    Vec3 equator0 = vz::geo::ecef_deg(0, 0, 0);
    // Declination is zero near day 81.3.
    double equinox = 0.25 * 365.25 - 10;
    EXPECT_NEAR(sun_height_at(equator0, 12, equinox), 1, 1e-6);
    EXPECT_NEAR(sun_height_at(equator0, 0, equinox), -1, 1e-6);
    EXPECT_NEAR(sun_height_at(equator0, 12, 355), std::cos(23.4 * 3.14159265358979323846 / 180), 2e-3);
    EXPECT_NEAR(sun_height_at(equator0, 12, 355), 0.918, 1e-3);
}

TEST(WeatherSun, RealClockGivesAnHourAndADayOfTheYear) {
    auto [hour, day] = real_clock();
    EXPECT_GE(hour, 0);
    EXPECT_LT(hour, 24);
    EXPECT_GE(day, 0);
    EXPECT_LE(day, 364);
}

// The calendar has no leap day: 29 February counts as the 28th, and 31 December is day 364 in
// every year.
TEST(WeatherSun, RealClockDaysOfTheCalendar) {
    using namespace std::chrono;
    // Days count from 0: 28 February is 31 + 27 = 58, and 1 March is 59 in 2023 and 2024 alike.
    struct Case {
        sys_days date;
        double hour, day;
    } cases[] = {
        {sys_days{2024y / January / 1}, 0.5, 0},     {sys_days{2024y / February / 28}, 12, 58},
        {sys_days{2024y / February / 29}, 12, 58},   {sys_days{2024y / March / 1}, 23.75, 59},
        {sys_days{2024y / December / 31}, 6, 364},   {sys_days{2023y / December / 31}, 6, 364},
        {sys_days{2023y / March / 1}, 6, 59},
    };
    for (const Case& c : cases) {
        const auto at = c.date + duration_cast<system_clock::duration>(duration<double, std::ratio<3600>>(c.hour));
        auto [hour, day] = real_clock_at(at);
        EXPECT_NEAR(hour, c.hour, 1e-6) << c.day;
        EXPECT_EQ(day, c.day) << c.hour;
    }
    // Before 1970 the clock reads its start.
    auto [hour, day] = real_clock_at(system_clock::time_point{} - hours(30));
    EXPECT_EQ(hour, 0);
    EXPECT_EQ(day, 0);
}

TEST(WeatherTracker, MatchingByKindAndDistance) {
    Weather w;
    Vec3 c = normalise(kStepStart) * 6371.0;
    // The fields are centre, radius, strength and length. The closing true puts the cell at full
    // presence at once; false below lets a new one grow from 0.
    track_cells(w, {{c, 1, 0.9, 0}}, true);
    ASSERT_EQ(w.tracked.size(), 1u);
    EXPECT_EQ(w.tracked[0].presence, 1.0);
    // 9 km away with radius 1: the 10 km floor matches it.
    Vec3 c9 = point_at(kStepStart, 9, 0) * 6371.0;
    track_cells(w, {{c9, 1, 0.7, 0}}, false);
    ASSERT_EQ(w.tracked.size(), 1u);
    EXPECT_NEAR(length(w.tracked[0].target_centre - c9), 0, 1e-12);
    EXPECT_EQ(w.tracked[0].target_strength, 0.7);
    // A line never matches a lone cell: it is born beside it, growing in.
    track_cells(w, {{c9, 1, 0.7, 0}, {c9, 3, 1.0, 80}}, false);
    ASSERT_EQ(w.tracked.size(), 2u);
    EXPECT_EQ(w.tracked[1].presence, 0.0);
    EXPECT_GT(w.tracked[1].target_length, 0);
    EXPECT_GE(w.tracked[1].phase, 0.0f);
    EXPECT_LE(w.tracked[1].phase, 0.999f);
    EXPECT_GE(w.tracked[1].top, 10800.0f);
    EXPECT_LE(w.tracked[1].top, 12200.0f);
    // 20 km is too far for two 1 km cells.
    Vec3 c29 = point_at(kStepStart, 29, 0) * 6371.0;
    track_cells(w, {{c29, 1, 0.7, 0}}, false);
    // The old cell was last matched at 9 km, so 29 is 20 km off, beyond the 10 km floor. It is
    // kept but marked unseen, and the line stays too, which makes three.
    EXPECT_EQ(w.tracked.size(), 3u);
    EXPECT_FALSE(w.tracked[0].seen);
}

TEST(WeatherTracker, LostCellFadesInAboutNinetyFiveSeconds) {
    Weather w;
    track_cells(w, {{normalise(kStepStart) * 6371.0, 2, 0.9, 0}}, true);
    track_cells(w, {}, false);
    ASSERT_FALSE(w.tracked[0].seen);
    double t = 0;
    while (!w.tracked.empty() && t < 200) {
        evolve_tracked(w, 0.1);
        t += 0.1;
    }
    EXPECT_TRUE(w.tracked.empty());
    // This is the time at which 1.07 * exp(-t / 35) - 0.07 reaches zero, about 95.4 s. Aiming
    // below zero lets the fade end, which a decay toward 0 never would.
    EXPECT_NEAR(t, 35 * std::log(1.07 / 0.07), 1.0);
}

TEST(WeatherLive, EasesTowardTheReportAlongTheShortArc) {
    Weather w;
    w.live_weather = true;
    w.wind_from = 10;
    vz::livewx::LiveWeather r;
    r.wind_from_deg = 350;
    r.wind_speed_ms = 12;
    r.qnh_hpa = 990;
    r.rain = 0.3f;
    r.cloud_base_m = 900;
    take_live_report(w, r);
    // The first frame after switching on takes the report at once.
    live_step(w, 0.016);
    EXPECT_NEAR(w.wind_from, 350, 1e-9);
    EXPECT_EQ(w.qnh, 990);
    EXPECT_FLOAT_EQ(*w.rain_target, 0.3f);
    EXPECT_FLOAT_EQ(w.cloud_base, 900);
    // Later frames ease with a 14 s constant through north.
    r.wind_from_deg = 20;
    take_live_report(w, r);
    live_step(w, 1.0);
    double k = 1 - std::exp(-1.0 / 14);
    // k is about 0.069, so one second turns the wind from 350 by 0.069 * 30 to about 352.07; the
    // long way round would be -330 degrees.
    double expect = std::fmod(350 + k * 30, 360.0);
    EXPECT_NEAR(w.wind_from, expect, 1e-9);
    // Switching off forgets the live rain and resets the pressure.
    w.live_weather = false;
    w.tracked.push_back(TrackedCell{});
    live_step(w, 1.0);
    EXPECT_EQ(w.qnh, 1013.25);
    EXPECT_FALSE(w.rain_target);
    EXPECT_TRUE(w.tracked.empty());
    EXPECT_FLOAT_EQ(w.cloud_base, 900);
}

TEST(WeatherAir, SigmasAreCappedInTheWorstStorm) {
    Weather w;
    StartOptions o;
    o.weather_word = "storm";
    o.rain = 1.0f;
    o.storm_at.push_back({0, 0, 12, 3});
    start_up(w, o, kStepStart);
    // Strong wind and full gusts are written after start_up, on top of a 12 km cell overhead, to
    // push the sigmas against their cap.
    w.wind_speed = 60;
    w.gustiness = 1;
    for (double h : {50.0, 450.0, 2000.0, 6000.0}) {
        Vec3 p = normalise(kStepStart) * (earth_radius_m + h);
        frame_step(w, inputs(p, 0.02, 100));
        const AircraftAir& a = air_at_aircraft(w);
        EXPECT_LE(a.sigma_w, 13.0) << h;
        EXPECT_LE(a.sigma_h, 13.0) << h;
        EXPECT_GT(a.sigma_w, 1.0) << h;
        EXPECT_GE(a.length_w, 12.0);
        EXPECT_LE(a.length_h, 530.0);
    }
}

TEST(WeatherAir, PausedFrameKeepsTheWindscreenButRecomputesTheAir) {
    Weather w;
    StartOptions o;
    o.rain = 0.8f;
    start_up(w, o, kStepStart);
    frame_step(w, inputs(kStepStart, 0.5, 10));
    Windscreen before = w.windscreen;
    Vec3 drift = w.drift;
    // The new wind shows whether a zero step still refreshes the air: the old 4 m/s, at most
    // doubled by height, would stay far below 22.5.
    w.wind_speed = 25;
    frame_step(w, inputs(kStepStart, 0, 10));
    EXPECT_EQ(w.windscreen.wetness, before.wetness);
    EXPECT_EQ(w.windscreen.phases, before.phases);
    EXPECT_EQ(w.drift.x, drift.x);
    EXPECT_GT(length(air_at_aircraft(w).wind), 25.0 * 0.9);
    EXPECT_NEAR(w.rain_here, 0.8f, 1e-5);
}

TEST(WeatherAir, WaterDampsThermalLift) {
    Weather w;
    w.cloud_cover = 0;
    w.wind_speed = 2;
    w.gustiness = 0;
    Vec3 p = vz::geo::ecef_deg(0, 0, 300);
    FrameInputs in = inputs(p, 0, 500);
    in.hour = 12;
    in.day = 81;
    in.ground_height = 0;
    Weather land = w, sea = w;
    frame_step(land, in);
    in.water = true;
    frame_step(sea, in);
    // The copies differ just in the water flag. Without lift over land the 0.2 ratio would hold
    // trivially as 0 = 0.
    ASSERT_NE(land.aircraft_air.updraft, 0.0);
    EXPECT_NEAR(sea.aircraft_air.updraft, 0.2 * land.aircraft_air.updraft, 1e-12);
}

TEST(WeatherAir, DriftFollowsTheWind) {
    Weather w;
    w.wind_speed = 10;
    w.wind_from = 270;  // blowing toward the east
    frame_step(w, inputs(kStepStart, 2, 0));
    LocalFrame f = local_frame(kStepStart);
    // A place in cloud space is the position plus drift, so clouds move east when drift goes west,
    // hence the minus: 3.2 * 10 * 2 = 64 m. Thermals use the 300 m wind factor and move about 32.5
    // m.
    EXPECT_NEAR(dot(w.drift, f.east), -3.2 * 10 * 2, 1e-9);
    EXPECT_NEAR(dot(w.thermal_drift, f.east), -1.6256135930564983 * 10 * 2, 1e-9);
}
