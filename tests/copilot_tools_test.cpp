// The copilot's configuration and engine tools on a flying aircraft.
#include <gtest/gtest.h>

#include "input_fixture.h"
#include "main/copilot/copilot_tools.h"

using namespace vz;
using copilot::AircraftConfigArgs;
using copilot::EngineArgs;
using test::Flight;

namespace {

// Folds a refusal into the JSON under "error", so a test can index the result the same way whether
// the call succeeded or not. The callback stands in for the state report and returns an empty
// object, which leaves the notes and errors as what is tested.
nlohmann::json config(Flight& f, AircraftConfigArgs args) {
    auto r = main::set_aircraft_config(f.s, args, [] { return nlohmann::json::object(); });
    if (!r) return nlohmann::json{{"error", r.error()}};
    return *r;
}

nlohmann::json engine(Flight& f, std::string action) {
    auto r = main::set_engine(f.s, EngineArgs{std::move(action)}, [] { return nlohmann::json::object(); });
    if (!r) return nlohmann::json{{"error", r.error()}};
    return *r;
}

}  // namespace

TEST(CopilotTools, ConfigurationClampsAndExplains) {
    struct Case {
        const char* type;
        AircraftConfigArgs args;
        std::vector<std::string> notes;
    };
    // Builds the arguments from a default-constructed set, so a row gives only the fields its
    // lambda assigns and the rest count as not given.
    auto with = [](auto set) {
        AircraftConfigArgs a;
        set(a);
        return a;
    };
    // Each row lists the complete notes in the order they are expected. The throttle of
    // 1.0000000005 is over the limit by 5e-10 and must give no note, so rounding in a caller's
    // number is not reported as a clamp.
    const Case cases[] = {
        {"c172", with([](auto& a) { a.throttle = 1.5; }), {"throttle clamped to 100%"}},
        {"c172", with([](auto& a) { a.throttle = -0.2; }), {"throttle clamped to 0%"}},
        {"c172", with([](auto& a) { a.throttle = 1.0000000005; }), {}},
        {"c172", with([](auto& a) { a.flaps_notch = 9; }), {"flaps notch clamped to 3 (0..3)"}},
        {"c172", with([](auto& a) { a.flaps_notch = -1; }), {"flaps notch clamped to 0 (0..3)"}},
        {"c172", with([](auto& a) { a.flaps_notch = 1, a.flaps_delta = -1; }), {"flaps_delta ignored because flaps_notch was given"}},
        {"sr71", with([](auto& a) { a.flaps_notch = 1; }), {"flaps notch clamped to 0 (0..0)"}},
        {"c172", with([](auto& a) { a.flaps_delta = 0; }), {}},
        {"starship", with([](auto& a) { a.gear_down = true; }), {"this aircraft has no landing gear"}},
        {"c172", with([](auto& a) { a.speedbrake = true; }), {"the speedbrake/parachute is unavailable (already spent or not fitted)"}},
        {"c172", with([](auto& a) { a.speedbrake = false; }), {}},
        {"c172", with([](auto& a) { a.trim_deg = 20; }), {"trim clamped to 13.8 deg"}},
        {"c172", with([](auto& a) { a.trim_deg = -5; }), {"trim clamped to -2.9 deg"}},
        {"c172", with([](auto& a) { a.throttle = 2, a.flaps_notch = 7, a.speedbrake = true, a.trim_deg = 30; }),
         {"throttle clamped to 100%", "flaps notch clamped to 3 (0..3)",
          "the speedbrake/parachute is unavailable (already spent or not fitted)", "trim clamped to 13.8 deg"}},
    };
    for (const Case& c : cases) {
        // A new aircraft for each row, so a lever moved or a device used by one row cannot change
        // the notes of the next.
        Flight f(c.type);
        nlohmann::json r = config(f, c.args);
        ASSERT_TRUE(r.contains("notes")) << r.dump();
        // An empty list in the row becomes an empty JSON array, so the notes must be present even
        // when there is nothing to say.
        EXPECT_EQ(r["notes"], nlohmann::json(c.notes)) << c.type << " " << r.dump();
        // A clamped, ignored or unavailable setting is still a success; only the notes tell of it.
        EXPECT_EQ(r["ok"], true);
    }
}

TEST(CopilotTools, ConfigurationSetsTheLevers) {
    Flight f("c172");
    AircraftConfigArgs a;
    a.throttle = 0.8;
    a.flaps_delta = 5;
    a.parking_brake = true;
    // Over the range on purpose: 1.7 must end as a mixture of 1.0.
    a.mixture = 1.7;
    a.trim_deg = 2;
    config(f, a);
    EXPECT_DOUBLE_EQ(f.a().throttle_lever, 0.8);
    EXPECT_EQ(f.s.throttle_override, 0.8);
    EXPECT_EQ(f.a().flap_notch, 1);  // one notch, whatever the size of the step
    EXPECT_TRUE(f.s.parking_brake);
    EXPECT_DOUBLE_EQ(f.a().mixture, 1.0);
    // The tool takes degrees and the aircraft holds radians: 2 degrees is about 0.0349.
    EXPECT_NEAR(f.a().trim_alpha, 2 * 0.017453292519943295, 1e-12);

    // Here the aircraft stands on the ground, where raising the gear is answered with a note and
    // the gear command stays down.
    Flight ground("fa18", std::nullopt);
    AircraftConfigArgs up;
    up.gear_down = false;
    EXPECT_EQ(config(ground, up)["notes"], nlohmann::json({"the squat switch keeps the gear down on the ground"}));
    EXPECT_TRUE(ground.a().gear_down_cmd);
}

TEST(CopilotTools, ConfigurationRefusals) {
    Flight jet("fa18");
    AircraftConfigArgs a;
    a.mixture = 0.5;
    a.throttle = 0.8;
    // The throttle in this call is valid by itself. Keeping the lever's old value shows that the
    // refused mixture stops the whole call before any part of it is applied.
    double lever = jet.a().throttle_lever;
    EXPECT_EQ(config(jet, a)["error"], "this aircraft has no mixture control");
    EXPECT_EQ(jet.a().throttle_lever, lever);  // nothing applied
    EXPECT_EQ(config(jet, {})["error"],
              "nothing to set: give at least one of throttle, flaps_notch, flaps_delta, gear_down, speedbrake, "
              "parking_brake, mixture, trim_deg");
}

TEST(CopilotTools, SpeedbrakeAndParachute) {
    Flight jumbo("b747");
    AircraftConfigArgs on, off;
    on.speedbrake = true;
    off.speedbrake = false;
    config(jumbo, on);
    // On this aircraft the device goes to half, not to the full 1.0 that the parachute below gets.
    EXPECT_EQ(jumbo.a().drag_device_cmd, 0.5);
    // Asking again for a speedbrake that is already out is no error and earns no note.
    EXPECT_TRUE(config(jumbo, on)["notes"].empty());
    config(jumbo, off);
    EXPECT_EQ(jumbo.a().drag_device_cmd, 0.0);

    Flight sr("sr71");
    config(sr, on);
    EXPECT_EQ(sr.a().drag_device_cmd, 1.0);
    // Letting the parachute go spends it, so the next request to deploy it gets the unavailable
    // note. The speedbrake above can be put away without that.
    config(sr, off);
    EXPECT_TRUE(sr.a().chute_spent);
    EXPECT_EQ(config(sr, on)["notes"], nlohmann::json({"the speedbrake/parachute is unavailable (already spent or not fitted)"}));
}

TEST(CopilotTools, EngineActions) {
    Flight f("c172");
    // The spaces and the capital are deliberate: the action is trimmed and lower-cased before it
    // is matched, and the answer carries the cleaned form.
    nlohmann::json r = engine(f, " Start ");
    EXPECT_EQ(r["action"], "start");
    EXPECT_EQ(r["note"], "the engine is already running");
    // A running engine only gets the "already running" note, so it is stopped by hand to reach the
    // start sequence.
    f.a().engine_running = false;
    f.a().throttle_lever = 0.6;
    EXPECT_EQ(engine(f, "start")["note"], "start sequence begun");
    // Starting pulls the throttle back from 0.6 to 0.1.
    EXPECT_DOUBLE_EQ(f.a().throttle_lever, 0.1);
    EXPECT_DOUBLE_EQ(f.a().starter_timer, 8.0);
    EXPECT_FALSE(f.a().starter_engaged);
    // An empty tank does not refuse the start; the sequence begins and the note carries the
    // warning.
    f.a().fuel = 0;
    EXPECT_EQ(engine(f, "start")["note"], "start sequence begun, but there is no fuel");
    EXPECT_EQ(engine(f, "stop")["note"], "engine shutdown begun");
    // A piston engine is stopped by cutting the mixture, while the jet below is stopped by
    // switching the engine off with its mixture left alone.
    EXPECT_EQ(f.a().mixture, 0.0);
    EXPECT_TRUE(f.a().engine_on);  // the magnetos stay on
    EXPECT_EQ(engine(f, "starter_off")["error"], "only a jet has a separate starter control");
    EXPECT_EQ(engine(f, "starter_on")["error"], "only a jet has a separate starter control; use action=start for a piston engine");
    EXPECT_EQ(engine(f, "START_ON")["error"],
              "unknown action start_on; use start, stop, ignition_on, ignition_off, starter_on or starter_off");
    EXPECT_EQ(engine(f, "ignition_off")["note"], "ignition/fuel control off");
    EXPECT_FALSE(f.a().engine_on);

    Flight jet("fa18");
    jet.a().engine_running = false;
    engine(jet, "start");
    // The jet's start engages the starter and sets a timer of 120, where the piston engine got 8
    // and no engaged starter.
    EXPECT_TRUE(jet.a().starter_engaged);
    EXPECT_DOUBLE_EQ(jet.a().starter_timer, 120.0);
    double mixture = jet.a().mixture;
    engine(jet, "stop");
    EXPECT_FALSE(jet.a().engine_on);
    EXPECT_EQ(jet.a().mixture, mixture);
    EXPECT_EQ(engine(jet, "starter_on")["note"], "starter engaged");
}

TEST(CopilotTools, EnvironmentSetsHeldValuesAndReports) {
    Flight f("c172");
    using copilot::EnvironmentArgs;
    // Every call works on the same flight, so values set by one call are still there for the next.
    auto set = [&](auto fill) {
        EnvironmentArgs a;
        fill(a);
        return main::set_environment(f.s, a);
    };
    EXPECT_EQ(set([](auto&) {}).error(), "nothing to set");
    // A known cover, different from the 0.9 asked for below, so a partly applied call would show.
    f.s.weather.cloud_cover = 0.3f;
    auto bad = set([](auto& a) { a.visibility_km = 0, a.clouds = 0.9; });
    EXPECT_EQ(bad.error(), "visibility_km must be positive");
    EXPECT_FLOAT_EQ(f.s.weather.cloud_cover, 0.3f);  // nothing of the call applied

    struct Case {
        double visibility, haze, shown;
    };
    // The report gives the visibility that the held haze stands for, not the one asked for: 5 km
    // meets the haze limit of 40 and reads 11.2 km, 1000 km meets 0.2 and reads 256.7 km, and 50
    // km comes back as it went in. A negative haze means the row does not check it.
    for (Case c : {Case{5, 40, 11.2}, Case{1000, 0.2, 256.7}, Case{50, -1, 50}}) {
        auto r = set([&](auto& a) { a.visibility_km = c.visibility; });
        ASSERT_TRUE(r) << r.error();
        if (c.haze > 0) {
            EXPECT_FLOAT_EQ(f.s.weather.haze, static_cast<float>(c.haze));
        }
        EXPECT_NEAR((*r)["weather"]["visibility_km"].get<double>(), c.shown, 0.1) << c.visibility;
    }
    // Live weather stays on when the same call asks for it, even though that call also sets the
    // clouds.
    f.s.weather.live_weather = true;
    set([](auto& a) { a.clouds = 0.5, a.weather_live = true; });
    EXPECT_TRUE(f.s.weather.live_weather);
    set([](auto& a) { a.clouds = 0.5; });
    EXPECT_FALSE(f.s.weather.live_weather);  // hand-set weather replaces the live reports

    auto r = set([](auto& a) {
        a.wind_from_deg = -90, a.time_utc_hours = 25, a.day_of_year = 365, a.time_rate = 10000, a.wind_speed_kt = -3;
    });
    ASSERT_TRUE(r);
    // Angles and times wrap while rates and speeds are clamped: -90 becomes 270, hour 25 becomes 1
    // and day 365 becomes 0, but a rate of 10000 is held at 3600 and a wind of -3 at 0.
    EXPECT_DOUBLE_EQ(f.s.weather.wind_from, 270);
    EXPECT_DOUBLE_EQ(f.s.time_of_day, 1);
    EXPECT_DOUBLE_EQ(f.s.day_of_year, 0);
    EXPECT_DOUBLE_EQ(f.s.weather.clock_speed, 3600);
    EXPECT_DOUBLE_EQ(f.s.weather.wind_speed, 0);
    // A wind beyond any weather is held at the top of the range, and the aircraft flies on in it.
    ASSERT_TRUE(set([](auto& a) { a.wind_speed_kt = 1e300; }));
    EXPECT_DOUBLE_EQ(f.s.weather.wind_speed, livewx::max_wind_speed_ms);
    // Two seconds of flight, 360 steps of 1/180 s.
    for (int i = 0; i < 360; ++i) main::step_aircraft(f.s, 1.0 / 180.0);
    // One sum covers three components, since an infinity or NaN in any of them leaves the sum not
    // finite.
    EXPECT_TRUE(std::isfinite(f.a().position.x + f.a().position.y + f.a().position.z));
    EXPECT_TRUE(std::isfinite(f.a().velocity.x + f.a().velocity.y + f.a().velocity.z));
    set([](auto& a) { a.wind_speed_kt = 0; });
    // The real-time clock follows the same rule as live weather: setting a rate turns it off
    // unless the call also asks for it.
    f.s.weather.real_time = true;
    set([](auto& a) { a.time_rate = 2, a.real_time = true; });
    EXPECT_TRUE(f.s.weather.real_time);
    set([](auto& a) { a.time_rate = 2; });
    EXPECT_FALSE(f.s.weather.real_time);

    auto base = set([](auto& a) { a.cloud_base_ft = 3280.84, a.cloud_depth_ft = 1000, a.storms = 0; });
    ASSERT_TRUE(base);
    EXPECT_NEAR(f.s.weather.cloud_base, 1000.0f, 1e-3);
    EXPECT_NEAR((*base)["weather"]["cloud_base_ft"].get<double>(), 3280.84, 0.01);
    // With the cells gone and storms at 0, the ceiling is just the layer's base plus its depth,
    // 3280.84 + 1000 ft.
    f.s.weather.cells.clear();
    f.s.weather.storm_cells.clear();
    EXPECT_NEAR(main::environment_report(f.s)["weather"]["cloud_ceiling_ft"].get<double>(), 3280.84 + 1000, 0.05);
    f.s.weather.storms = 0.2f;
    // Any storminess lifts the reported ceiling to at least 14300 m, about 46916 ft, far above the
    // layer itself.
    EXPECT_GE(main::environment_report(f.s)["weather"]["cloud_ceiling_ft"].get<double>(), 14300 * 3.28084 - 0.1);
    // A layer beyond any cloud's reach is held at 20 km, finite in single precision.
    auto high = set([](auto& a) { a.cloud_base_ft = 1e308, a.cloud_depth_ft = 1e300; });
    ASSERT_TRUE(high);
    EXPECT_NEAR(f.s.weather.cloud_base, 20000.0f, 0.01f);
    EXPECT_NEAR(f.s.weather.cloud_depth, 20000.0f, 0.01f);
    EXPECT_NEAR((*high)["weather"]["cloud_base_ft"].get<double>(), 65616.8, 0.1);
}

// The local hour is the mean solar hour of the longitude, also where the zone's clocks differ
// from it (western Turkey keeps UTC + 3, its sun UTC + 1.86).
TEST(CopilotTools, EnvironmentLocalTime) {
    // Local time is UTC plus longitude / 15, wrapped into a day: 18 + 12 gives 6, 2 - 8 gives 18,
    // and 0.1 - 0.247 gives about 23.85.
    for (auto [lat, lon, utc, local] : {std::tuple{0.0, 179.999999, 18.0, 6.0}, std::tuple{0.0, -120.0, 2.0, 18.0},
                                        std::tuple{39.6453, 27.8833, 10.0, 10 + 27.8833 / 15},
                                        std::tuple{40.4, -3.7, 0.1, 24 + 0.1 - 3.7 / 15}}) {
        main::AppState s;
        main::StartConfig c;
        c.lat = lat;
        c.lon = lon;
        main::start_aircraft(s, c);
        // Set after the start, so the report is read at this hour whatever clock the start left.
        s.time_of_day = utc;
        EXPECT_NEAR(main::environment_report(s)["clock"]["local_hours"].get<double>(), local, 1e-4) << lon;
    }
}

// The sun's elevation follows the clock where the aircraft stands, in the start menu (where
// no weather step runs) as in flight. On the equator at longitude 0 near the March equinox the
// sun stands overhead at noon UTC, below the feet at midnight and on the horizon at 6 and 18.
TEST(CopilotTools, EnvironmentSunFollowsTheClockInTheMenuToo) {
    struct Case {
        double utc, lowest, highest;
    };
    // The bands are wide enough for the few degrees by which the true sun departs from the mean
    // clock and from the exact equinox.
    const Case cases[] = {{12, 80, 90}, {0, -90, -80}, {6, -5, 5}, {18, -5, 5}};
    for (bool flying : {false, true})
        for (const Case& c : cases) {
            main::AppState s;
            main::StartConfig conf;
            conf.lat = conf.lon = 0;
            main::start_aircraft(s, conf);
            s.flying = flying;
            s.time_of_day = c.utc;
            s.day_of_year = 79;
            const double e = main::environment_report(s)["clock"]["sun_elevation_deg"].get<double>();
            EXPECT_GE(e, c.lowest) << c.utc << (flying ? " in flight" : " in the menu");
            EXPECT_LE(e, c.highest) << c.utc << (flying ? " in flight" : " in the menu");
        }
}

TEST(CopilotTools, TrafficNearestFirstWithinTheRadius) {
    Flight f("c172");
    plane::V3 p = f.a().position;
    plane::V3 up = plane::normalize(p), east, north;
    plane::local_axes(p, up, east, north);
    // Twenty aircraft east of us, 1 nm apart from 20 nm down to 1 nm, listed farthest first.
    for (int i = 20; i >= 1; --i) {
        live::LiveTrack t;
        t.hex = fmt::format("{:06x}", i);
        t.callsign = fmt::format("T{}", i);
        // One metre short of each whole mile, so aircraft i falls just inside a radius of i nm and
        // rounding cannot push it out.
        t.shown = p + east * (i * 1852.0 - 1.0);
        t.altitude_ft = 5000;
        f.s.traffic.tracks.push_back(t);
    }
    {
        // The link's error is written under its mutex.
        std::lock_guard lock(f.s.traffic_link->mutex);
        f.s.traffic_link->error = "HTTP 429";
    }
    nlohmann::json r = main::get_traffic(f.s, {});
    // The total counts all the aircraft within the radius, while the default limit lists just 15
    // of them.
    EXPECT_EQ(r["count_total"], 20);
    EXPECT_EQ(r["radius_nm"], 40.0);
    EXPECT_EQ(r["error"], "HTTP 429");
    ASSERT_EQ(r["contacts"].size(), 15u);
    EXPECT_EQ(r["contacts"][0]["callsign"], "T1");
    EXPECT_EQ(r["contacts"][14]["callsign"], "T15");
    EXPECT_NEAR(r["contacts"][0]["bearing_deg"].get<double>(), 90, 0.5);

    copilot::TrafficArgs a;
    a.radius_nm = 0;  // held at 1 nm
    // A limit of 0 still yields one contact, here T1, the only aircraft within 1 nm.
    a.limit = 0;
    r = main::get_traffic(f.s, a);
    EXPECT_EQ(r["radius_nm"], 1.0);
    ASSERT_EQ(r["contacts"].size(), 1u);
    a.radius_nm = 1000;
    a.limit = 99;
    r = main::get_traffic(f.s, a);
    EXPECT_EQ(r["radius_nm"], 200.0);
    EXPECT_EQ(r["contacts"].size(), 20u);
    // The limit is still the large one from above, so the radius alone cuts the list to T1 to T5.
    a.radius_nm = 5.5;
    EXPECT_EQ(main::get_traffic(f.s, a)["contacts"].size(), 5u);
}
