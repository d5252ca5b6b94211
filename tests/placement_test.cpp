// Placing the flown aircraft: airport starts served by the frame step, the ground start and
// the runway lookup.
#include <algorithm>

#include <gtest/gtest.h>

#include "airports/db.h"
#include "airports/layout.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "core/num.h"
#include "frame_runner.h"
#include "input_fixture.h"
#include "main/frame/world_frame.h"
#include "weather/clock_text.h"
#include "world/world.h"

using namespace vz;
using test::Flight;

namespace {

std::uint32_t airport(const char* code) { return *airports::find_by_code(airports::db(), code); }

geo::LatLonH where(Flight& f) { return geo::lat_lon_h(f.a().position); }

double local_hour(double utc, double lon_deg) {
    double h = std::fmod(utc + lon_deg / 15.0, 24.0);
    return h < 0 ? h + 24 : h;
}

// KSFO's layout from its database runways drawn end to end as the map's centre lines, its
// ground `base` metres up at the reference point and rising 1 % to the north.
std::shared_ptr<const airports::AirportLayout> ksfo_layout(float base) {
    const airports::LayoutContext c = airports::layout_context(airports::db(), airport("KSFO"));
    airports::LayoutWork w;
    for (const airports::Runway& r : c.airport.runways)
        if (r.low_end && r.high_end)
            w.runway_lines.push_back({{airports::to_local(c.frame, geo::ecef_deg(r.low_end->lat, r.low_end->lon)),
                                       airports::to_local(c.frame, geo::ecef_deg(r.high_end->lat, r.high_end->lon))},
                                      r.low_ident + "/" + r.high_ident});
    auto built = airports::finish_layout(c, w, {});
    for (std::uint64_t j = 0; j < built.grid_rows; ++j)
        for (std::uint64_t i = 0; i < built.grid_cols; ++i)
            built.heights[j * built.grid_cols + i] = base + 0.01f * (built.grid_origin.y + built.cell_size * static_cast<float>(j));
    return std::make_shared<const airports::AirportLayout>(std::move(built));
}

}  // namespace

TEST(Placement, AirportStartIsPreparedOnceThenPlacedOnTheDatabasesRunwayWithoutALayout) {
    Flight f("c172");
    f.s.config.time_of_day = 9.5;
    f.s.config.heading = 280;
    const airports::Airport& sfo = airports::db().airports[airport("KSFO")];
    f.s.pending_airport_start = main::AppState::PendingAirportStart{airport("KSFO"), std::string("28L"), true};

    main::serve_airport_requests(f.s);
    EXPECT_FALSE(f.s.pending_airport_start.has_value());  // taken once
    EXPECT_TRUE(f.s.airport_loading);
    EXPECT_TRUE(f.s.start_pending);
    ASSERT_TRUE(f.s.pending_place.has_value());
    EXPECT_DOUBLE_EQ(f.s.pending_place->deadline, f.s.real_seconds + 60);
    EXPECT_EQ(f.s.message.text, "Preparing KSFO / SFO San Francisco International Airport…");

    // No map data, so no layout: the final approach to the database's 28L, 7000 m before its
    // threshold on the 3 degree path over the ground there (the bare sphere's, 0 m).
    main::serve_airport_requests(f.s);
    EXPECT_FALSE(f.s.airport_loading);
    EXPECT_FALSE(f.s.start_pending);
    EXPECT_FALSE(f.s.pending_place.has_value());
    EXPECT_FALSE(f.s.airport_rx.has_value());
    EXPECT_TRUE(f.s.flying);
    const auto fix = main::find_runway("KSFO", "28L");
    ASSERT_TRUE(fix);
    const geo::LatLonH p = where(f);
    const V3 at = geo::ecef(p.lat, p.lon, 0), from = normalize(fix->start) * geo::earth_radius;
    float displaced = -1;
    for (const airports::Runway& r : sfo.runways)
        if (r.high_ident == "28L") displaced = r.high_displaced_m;
        else if (r.low_ident == "28L") displaced = r.low_displaced_m;
    ASSERT_GE(displaced, 0);
    const double along = dot(at - from, fix->direction);
    EXPECT_NEAR(along, displaced - 7000, 5) << "7000 m before the threshold, on the runway's line";
    EXPECT_LT(length(at - from - fix->direction * along), 5.0);
    EXPECT_NEAR(p.h, (airports::aim_point_distance(fix->length) + 7000) * std::tan(3 * geo::deg), 10);
    EXPECT_FALSE(f.a().on_ground);
    EXPECT_NEAR(f.s.autopilot.heading_bug, num::wrap_360(geo::bearing_deg(geo::local_frame(fix->start), fix->direction)), 1);
    EXPECT_EQ(f.s.message.text, "KSFO / SFO San Francisco International Airport · final approach runway 28L · 3.8 nm");
    EXPECT_DOUBLE_EQ(f.s.message.expiry, f.s.real_clock + 12);
    // The command line's hour is the airport's clock, its time zone's.
    EXPECT_NEAR(weather::zone_clock_hours(f.s.time_of_day, sfo.lat, sfo.lon), 9.5, 1e-9);

    // Nothing more is pending: later frames leave the aircraft alone.
    f.run(0.5);
    auto before = f.a().position;
    main::serve_airport_requests(f.s);
    EXPECT_EQ(f.a().position.x, before.x);
}

// An airport whose runways the database does not place: 450 m over the field, and the message
// says why.
TEST(Placement, AnAirportWithoutPlacedRunwaysIsStartedOverTheFieldAndSaysWhy) {
    Flight f("c172");
    const auto& all = airports::db().airports;
    std::optional<std::uint32_t> bare;
    for (std::uint32_t i = 0; i < all.size() && !bare; ++i)
        if (!all[i].runways.empty() &&
            std::none_of(all[i].runways.begin(), all[i].runways.end(), [](const airports::Runway& r) { return r.low_end && r.high_end; }))
            bare = i;
    ASSERT_TRUE(bare) << "the database places every runway";
    const airports::Airport& a = all[*bare];
    EXPECT_FALSE(main::apply_place_request(f.s, *bare, nullptr, std::nullopt, false, false));
    const geo::LatLonH p = where(f);
    EXPECT_NEAR(p.lat / geo::deg, a.lat, 1e-9);
    EXPECT_NEAR(p.h, a.elevation_m + 450, 1e-3);
    EXPECT_EQ(f.s.message.text, main::code_text(a) + " " + a.name +
                                    ": no runway on the map or in the airport database, so the flight starts 450 m over the field");
}

TEST(Placement, UnansweredPreparationStartsOnTheDatabasesRunwayAtItsDeadline) {
    Flight f("c172");
    set_language(Language::French);
    const airports::Airport& ist = airports::db().airports[airport("LTFM")];
    // The aircraft is at longitude 0 at 12:00 UTC; the copilot's placement keeps that local time.
    main::recreate_aircraft_at(f.s, 0, 0, 1000, 0, 50);
    f.s.time_of_day = 12;
    main::prepare_airport(f.s, airport("LTFM"), std::nullopt, false, true);
    auto [tx, rx] = Channel<main::AirportAnswer>::make();  // a preparation that never answers
    f.s.airport_rx.emplace(std::move(rx));

    f.s.real_seconds += 59;
    main::serve_airport_requests(f.s);
    EXPECT_TRUE(f.s.airport_loading);
    f.s.real_seconds += 2;
    main::serve_airport_requests(f.s);
    EXPECT_FALSE(f.s.airport_loading);
    EXPECT_FALSE(f.s.pending_place.has_value());
    // On a runway of the database, standing.
    EXPECT_LT(geo::great_circle_m(where(f).lat / geo::deg, where(f).lon / geo::deg, ist.lat, ist.lon), 4000);
    EXPECT_TRUE(f.a().on_ground);
    EXPECT_EQ(f.s.message.text,
              "Plan des pistes pas encore là (pas d'internet, ou un filtre réseau ?) : départ sur la piste de la base des aéroports");
    EXPECT_DOUBLE_EQ(f.s.message.expiry, f.s.real_clock + 15);
    EXPECT_NEAR(local_hour(f.s.time_of_day, ist.lon), 12, 1e-9);
    set_language(Language::English);
}

TEST(Placement, GroundStartPutsThePreviousFlightBack) {
    Flight f("c172");
    f.s.menu.fuel_fraction = 0.25;
    f.s.menu.payload_fraction = 0.6;
    f.s.menu.cold_start = true;  // the start menu's box, which --cold ticks
    f.s.autopilot.engaged = true;
    f.s.autopilot.selected_altitude = 7000;
    f.s.parking_brake = true;
    f.s.crashed = true;
    f.s.holding_for_terrain = main::AppState::TerrainHold{0.1, 0.2, 1e9};  // the start's own wait
    main::spawn_on_ground_at(f.s, 0.7, 0.5, 120, -0.4 * geo::deg, 0);
    EXPECT_FALSE(f.s.holding_for_terrain.has_value());
    EXPECT_TRUE(f.a().on_ground);
    EXPECT_NEAR(where(f).lat, 0.7, 1e-9);
    EXPECT_FALSE(f.s.autopilot.engaged);
    EXPECT_EQ(f.s.autopilot.selected_altitude, 7000);
    EXPECT_EQ(f.s.autopilot.heading_bug, 360);
    EXPECT_FALSE(f.s.parking_brake);
    EXPECT_FALSE(f.s.crashed);
    EXPECT_DOUBLE_EQ(f.a().fuel, 0.25 * f.a().spec->fuel_capacity);
    EXPECT_DOUBLE_EQ(f.a().payload, 0.6 * f.a().spec->payload_max);
    EXPECT_FALSE(f.a().engine_running);
    EXPECT_FALSE(f.a().master_switch);
    EXPECT_EQ(f.a().engine_speed, 0);
    // Without a World there is no terrain to wait for: it stands free at once.
    EXPECT_FALSE(f.a().held);
    // Standing on its wheels, gear down: the placement itself makes no gear or touchdown sound.
    EXPECT_TRUE(f.s.sound.was_on_ground);
    EXPECT_EQ(f.s.sound.last_gear, 1);
}

// Every placement ends the previous flight: its messages, warnings, lightning flash, sound memory and gyros go,
// and the menu's load comes aboard (half tanks unless the menu chose).
TEST(Placement, ARespawnForgetsThePreviousFlightAndKeepsTheMenusLoad) {
    Flight f("c172");
    f.s.seed = 0x1234'5678'9ABCull;
    f.s.menu.payload_fraction = 0.8;
    f.s.screens.flash_notices.push_back({"LEFT AILERON LOST", 3});
    f.s.screens.alerts.push_back({"Autopilot off: stall", 3});
    f.s.screens.cues.stamps = {4, 5, 6, 7};
    f.s.sound.last_gear = 0;
    f.s.sound.was_on_ground = true;
    f.s.sound.last_vertical_speed = -900;
    f.s.screens.instruments.heading_offset = 12;
    f.s.weather.lightning.flashes.emplace_back();  // a flash lighting the sky over the old place
    main::respawn_in_air(f.s);
    EXPECT_TRUE(f.s.weather.lightning.flashes.empty());
    EXPECT_TRUE(f.s.screens.flash_notices.empty());
    EXPECT_TRUE(f.s.screens.alerts.empty());
    EXPECT_EQ(f.s.screens.cues.stamps, (std::array<double, 4>{-10, -10, -10, -10}));
    EXPECT_EQ(f.s.sound.last_gear, f.a().gear);
    EXPECT_EQ(f.s.sound.last_flaps, f.a().flaps);
    EXPECT_FALSE(f.s.sound.was_on_ground);
    EXPECT_EQ(f.s.sound.last_vertical_speed, 0);
    EXPECT_EQ(f.s.screens.instruments.heading_offset, 0);
    // The gyro's drift and noise come from the run's seed with the re-creation's own key: up to
    // 3 degrees in 15 minutes either way.
    const std::uint64_t s = 0x1234'5678'9ABCull ^ 0x9E37;
    EXPECT_DOUBLE_EQ(f.s.screens.instruments.heading_drift_rate,
                     (static_cast<double>(s % 1000) * 0.001 - 0.5) * 2 * 3 / 900);
    EXPECT_EQ(f.s.screens.instruments.wander_seed, s | 1);
    EXPECT_DOUBLE_EQ(f.a().fuel, 0.5 * f.a().spec->fuel_capacity);
    EXPECT_DOUBLE_EQ(f.a().payload, 0.8 * f.a().spec->payload_max);
}

TEST(Placement, FindRunwayByNameAtEitherEnd) {
    auto a = main::find_runway("ksfo", " 1l");
    auto b = main::find_runway("KSFO", "01L");
    auto c = main::find_runway("KSFO", "19R");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->start.x, b->start.x);
    // The direction is level and points to the other end.
    EXPECT_NEAR(dot(a->direction, normalize(a->start)), 0, 1e-9);
    EXPECT_NEAR(length(a->direction), 1, 1e-12);
    EXPECT_LT(dot(a->direction, c->direction), -0.999);
    EXPECT_NEAR(dot(c->start - a->start, a->direction), a->length, 0.05 * a->length);
    EXPECT_NEAR(geo::bearing_deg(geo::local_frame(a->start), a->direction), 28, 3);  // true heading of 01L
    EXPECT_GT(a->width, 20);
    EXPECT_FALSE(main::find_runway("KSFO", "99"));
    EXPECT_FALSE(main::find_runway("NOSUCH", "01L"));
}

namespace {
// A flat layout at EDBN, 50 m up, with one runway 09/27 of 3000 m along the east axis.
std::shared_ptr<const airports::AirportLayout> flat_layout(std::uint32_t index) {
    const airports::Airport& a = airports::db().airports[index];
    auto f = airports::layout_frame(a.lat, a.lon);
    auto l = std::make_shared<airports::AirportLayout>();
    l->airport = index;
    l->origin = f.origin;
    l->east = f.east;
    l->north = f.north;
    l->up = f.up;
    l->grid_origin = {-3000, -3000};
    l->grid_cols = l->grid_rows = 3;
    l->cell_size = 3000;
    l->heights.assign(9, 50.0f);
    l->radius = 4243;
    airports::LayoutRunway r;
    r.ident_a = "09";
    r.ident_b = "27";
    r.end_a = {-1500, 0};
    r.end_b = {1500, 0};
    r.direction = {1, 0};
    r.length = 3000;
    r.width = 45;
    r.displaced_b = 300;
    r.paved = true;
    l->runways = {r};
    return l;
}
}  // namespace

TEST(Placement, OnTheNamedRunwayOrOnItsFinalApproach) {
    Flight f("c172");
    const std::uint32_t edbn = airport("EDBN");
    auto layout = flat_layout(edbn);
    auto local = [&](const geo::LatLonH& p) { return airports::to_local(*layout, geo::ecef(p.lat, p.lon)); };

    // "27" in lower case still names end B: 25 m in from the east end, heading west, standing.
    main::apply_place_request(f.s, edbn, layout, std::string("27"), false, false);
    auto p = where(f);
    EXPECT_NEAR(local(p).x, 1475, 0.5);
    EXPECT_NEAR(local(p).y, 0, 0.5);
    EXPECT_TRUE(f.a().on_ground);
    EXPECT_NEAR(p.h, 50, 3);
    EXPECT_EQ(f.s.autopilot.heading_bug, 270);
    EXPECT_EQ(f.s.message.text, "EDBN / FNB Neubrandenburg Trollenhagen Airport · runway 27 · 3000 m × 45 m");

    // Final approach to 09 (a 3000 m runway): 7000 m out, 7400 m x tan 3 degrees over the
    // threshold's ground, gear down.
    main::apply_place_request(f.s, edbn, layout, std::string("09"), true, false);
    p = where(f);
    EXPECT_NEAR(local(p).x, -1500 - 7000, 1);
    EXPECT_NEAR(p.h, 50 + 387.8, 0.5);
    EXPECT_FALSE(f.a().on_ground);
    EXPECT_EQ(f.s.message.text, "EDBN / FNB Neubrandenburg Trollenhagen Airport · final approach runway 09 · 3.8 nm");

    // No runway named: the end for the wind (from the west, into it: 27).
    f.s.weather.wind_from = 270;
    f.s.weather.wind_speed = 5;
    main::apply_place_request(f.s, edbn, layout, std::nullopt, false, false);
    EXPECT_EQ(f.s.autopilot.heading_bug, 270);
}

TEST(Placement, Ksfo28LFromTheDatabasesRunwaysOnTheLayoutsGround) {
    // KSFO on ground sloping 1 % up to the north so that the layout's height shows.
    Flight f("c172");
    const std::uint32_t ksfo = airport("KSFO");
    const auto layout = ksfo_layout(2);
    ASSERT_GE(layout->runways.size(), 4u);
    const airports::LayoutRunway* r28 = nullptr;
    for (const auto& r : layout->runways)
        if (r.ident_b == "28L") r28 = &r;
    ASSERT_NE(r28, nullptr);
    const airports::LocalPoint u = r28->direction * -1.0f;  // 28L lands from end B toward end A
    const double heading = num::wrap_360(std::atan2(u.x, u.y) / geo::deg);
    EXPECT_NEAR(heading, 298, 2) << "28L's true course";

    main::apply_place_request(f.s, ksfo, layout, std::string("28L"), false, false);
    const auto p = where(f);
    const airports::LocalPoint at = airports::to_local(*layout, geo::ecef(p.lat, p.lon));
    // At the 28L end, on its centre line, facing along it, on the layout's ground there.
    EXPECT_NEAR(airports::len(at - (r28->end_b + u * 25.0f)), 0, 0.5);
    EXPECT_TRUE(f.a().on_ground);
    EXPECT_NEAR(p.h, airports::layout_height_at(*layout, at.x, at.y), 1.5);
    EXPECT_NEAR(f.s.autopilot.heading_bug, std::round(heading), 1);
    EXPECT_NE(f.s.message.text.find("runway 28L"), std::string::npos) << f.s.message.text;

    // --approach: on the 28L final, 7000 m before its threshold, on the 3 degree path over its ground.
    main::apply_place_request(f.s, ksfo, layout, std::string("28L"), true, false);
    const auto q = where(f);
    const airports::LocalPoint T = r28->end_b + u * r28->displaced_b;
    const airports::LocalPoint fin = airports::to_local(*layout, geo::ecef(q.lat, q.lon));
    EXPECT_NEAR(airports::dot(T - fin, u), 7000, 2);
    EXPECT_NEAR(std::abs((fin.x - T.x) * u.y - (fin.y - T.y) * u.x), 0, 2) << "on the extended centre line";
    EXPECT_NEAR(q.h, airports::layout_height_at(*layout, T.x, T.y) + (7000 + 400) * std::tan(3 * geo::deg), 1.5);
    EXPECT_FALSE(f.a().on_ground);
    EXPECT_NE(f.s.message.text.find("final approach runway 28L"), std::string::npos) << f.s.message.text;
}

TEST(Placement, GroundStartOnALoadedAirfieldStandsOnItsPavementNotOnTheTerrain) {
    // Started on the ground by position at KSFO where no terrain is known (offline, no height
    // tiles): the aircraft stands at 0 m until the airfield around it is loaded, whose ground
    // lies 20 m up; the hold then sets it down on the layout's ground.
    Flight f("c172");
    const std::uint32_t ksfo = airport("KSFO");
    const auto layout = ksfo_layout(20);
    f.s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    const airports::LocalPoint at{300, 200};
    const airports::LayoutFrame lf{layout->origin, layout->east, layout->north, layout->up};
    const auto [lat, lon] = airports::local_to_lat_lon(lf, at);
    main::spawn_on_ground_at(f.s, lat * geo::deg, lon * geo::deg, 0, 0, 0);
    f.s.holding_for_terrain = main::AppState::TerrainHold{lat * geo::deg, lon * geo::deg, f.s.wall_clock + 30};
    // The reference point's height over the ground it stands on.
    const double stance = where(f).h;
    EXPECT_NEAR(stance, 1, 1);

    // Before the airfield is ready, nothing under the point is known: the hold goes on.
    f.s.real_clock += 5;
    main::terrain_hold_frame(f.s);
    EXPECT_TRUE(f.s.holding_for_terrain.has_value());
    auto& slot = f.s.world->airfields[ksfo];
    slot.state = world::SlotState::Ready;
    slot.entry = std::make_unique<world::AirfieldEntry>();
    slot.entry->layout = layout;
    main::terrain_hold_frame(f.s);
    EXPECT_FALSE(f.s.holding_for_terrain.has_value()) << "the airfield's ground is known at once";
    const double ground = airports::layout_height_at(*layout, at.x, at.y);
    ASSERT_GT(ground, 20);
    EXPECT_NEAR(where(f).h - ground, stance, 0.2) << "standing on the pavement";
    EXPECT_FALSE(f.a().held);
}

TEST(Placement, TheGroundHoldEndsOnTheComputersClockWhenFramesAreSlow) {
    // Frames of a second each step the flight's clock by 0.05 s: the hold's 30 s are the
    // computer's, not 600 frames' worth of the flight's.
    Flight f("c172");
    f.s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    main::spawn_on_ground_at(f.s, 0.1, 0.2, 0, 0, 0);
    ASSERT_TRUE(f.s.holding_for_terrain.has_value());
    for (int i = 0; i < 29; ++i) {
        f.s.wall_clock += 0.05;
        f.s.real_seconds += 1.0;
        main::terrain_hold_frame(f.s);
    }
    EXPECT_TRUE(f.s.holding_for_terrain.has_value()) << "nothing of the ground is known yet";
    f.s.wall_clock += 0.05;
    f.s.real_seconds += 2.0;
    main::terrain_hold_frame(f.s);
    EXPECT_FALSE(f.s.holding_for_terrain.has_value());
    EXPECT_FALSE(f.a().held);
}

// An airport start offline, with no runway layout to be had: the aircraft stands on the ground
// the world has there (the bare sphere's), on a runway of the airport database, lined up.
TEST(Placement, AnOfflineAirportStartStandsOnTheDatabasesRunway) {
    test::FrameRunner r({.args = {"--offline", "--lang", "en", "--airport", "LTBF"}});
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.run_until([&] { return r.s().flying && !r.s().start_pending && !main::loading_holds(r.s()); }, 90));
    r.run_for(2);
    const airports::Airport& ltbf = airports::db().airports[airport("LTBF")];
    const plane::AircraftState& a = *r.s().flight.aircraft;
    EXPECT_TRUE(a.on_ground);
    EXPECT_LT(std::abs(test::height_above_ground_ft(r.s())), 10.0);
    const geo::LatLonH p = geo::lat_lon_h(a.position);
    EXPECT_LT(geo::great_circle_m(p.lat / geo::deg, p.lon / geo::deg, ltbf.lat, ltbf.lon), 3000);
    // Lined up on one of its runways as the database draws them.
    const double heading = plane::flight_data(a).heading;
    double off = 180;
    for (const airports::Runway& rw : ltbf.runways) {
        if (!rw.low_end || !rw.high_end) continue;
        const V3 lo = geo::ecef_deg(rw.low_end->lat, rw.low_end->lon), hi = geo::ecef_deg(rw.high_end->lat, rw.high_end->lon);
        for (double b : {geo::bearing_deg(geo::local_frame(lo), hi - lo), geo::bearing_deg(geo::local_frame(hi), lo - hi)})
            off = std::min(off, std::abs(std::remainder(heading - b, 360.0)));
    }
    EXPECT_LT(off, 1.5) << "heading " << heading;
    EXPECT_NE(r.s().message.text.find("runway"), std::string::npos) << r.s().message.text;
}

// A direct start at an airport far from the default start point: the first frame already shows
// the aircraft over the airport (the scenery and the weather are set up around it there), and
// the airport's preparation then places it on a runway of the field.
TEST(Placement, ADirectAirportStartsFirstFrameIsAtTheAirport) {
    test::FrameRunner r({.args = {"--offline", "--lang", "en", "--airport", "EDBN"}});
    ASSERT_TRUE(r.started()) << r.failure();
    const airports::Airport& edbn = airports::db().airports[airport("EDBN")];
    auto from_field_m = [&] {
        const geo::LatLonH p = geo::lat_lon_h(r.s().flight.aircraft->position);
        return geo::great_circle_m(p.lat / geo::deg, p.lon / geo::deg, edbn.lat, edbn.lon);
    };
    r.frame();
    EXPECT_LT(from_field_m(), 1000) << "the first frame shows the aircraft elsewhere";
    EXPECT_TRUE(r.s().flying);
    ASSERT_TRUE(r.run_until([&] { return !r.s().start_pending && !r.s().pending_airport_start; }, 90));
    EXPECT_TRUE(r.s().flight.aircraft->on_ground);
    EXPECT_LT(from_field_m(), 3000);
}
