// Routes: their geometry on the sphere, the legs the aircraft passes, the guidance, the texts
// and estimates of a plan, and the route in the running flight (GPS steering, top of
// descent, arrival).
#include <gtest/gtest.h>

#include <cmath>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "input_fixture.h"
#include "route.h"

using namespace vz;

namespace {

route::RouteWaypoint point(const char* ident, double lat, double lon, double elevation = 0) {
    route::RouteWaypoint w;
    w.ident = ident;
    w.name = ident;
    w.lat = lat;
    w.lon = lon;
    w.elevation = elevation;
    return w;
}

// The point at a distance (m) and initial bearing (degrees) from a position, on the sphere.
std::pair<double, double> offset(double lat, double lon, double bearing, double distance) {
    double d = distance / geo::earth_radius, t = bearing * geo::deg, p1 = lat * geo::deg, l1 = lon * geo::deg;
    double p2 = std::asin(std::sin(p1) * std::cos(d) + std::cos(p1) * std::sin(d) * std::cos(t));
    double l2 = l1 + std::atan2(std::sin(t) * std::sin(d) * std::cos(p1), std::cos(d) - std::sin(p1) * std::sin(p2));
    return {p2 / geo::deg, l2 / geo::deg};
}

route::Route make_route(std::vector<route::RouteWaypoint> w) {
    route::Route r;
    r.waypoints = std::move(w);
    return r;
}

const aircraft::Spec& spec(const char* name) { return *aircraft::find_spec(name); }

}  // namespace

TEST(Route, GeometryOnTheSphere) {
    // One degree of latitude on the 6,371,008.8 m sphere.
    std::vector<route::RouteWaypoint> north{point("A", 0, 0), point("B", 1, 0)};
    EXPECT_NEAR(route::length_nm(north), geo::earth_radius * geo::deg / 1852, 1e-9);
    EXPECT_NEAR(route::leg_bearing(north), 0, 1e-9);
    EXPECT_NEAR(route::leg_bearing(std::vector{point("A", 0, 0), point("B", 0, 1)}), 90, 1e-9);
    EXPECT_EQ(route::length_nm(std::vector{point("A", 0, 0)}), 0);

    route::Route r = make_route(north);
    double lateral = geo::earth_radius * 0.01 * geo::deg;  // 0.01° of longitude on the equator
    struct Case {
        double lat, lon, cross;
    } cases[] = {{0.5, 0.01, lateral}, {0.5, -0.01, -lateral}, {0.2, 0.0, 0.0}};
    for (const Case& c : cases) {
        route::CrossTrack ct = route::cross_track(r, geo::ecef_deg(c.lat, c.lon, 3000));
        EXPECT_NEAR(ct.cross_track_m, c.cross, 0.5) << c.lat << " " << c.lon;
        EXPECT_NEAR(ct.bearing_deg < 180 ? ct.bearing_deg : ct.bearing_deg - 360, 0, 0.01);
    }
    EXPECT_NEAR(route::bearing_deg(geo::ecef_deg(10, 10), geo::ecef_deg(10, 10.1)), 90, 0.01);
}

TEST(Route, LegsAdvanceOnlyPastTheirWaypoints) {
    struct Case {
        double lat, lon;
        std::size_t leg;
    } cases[] = {
        {0.1, 0.0, 0},     // halfway along the first leg
        {0.19, 0.0, 1},    // within a mile of the turn
        {0.15, 0.05, 0},   // off to the side, not yet abeam
        {0.25, 0.05, 1},   // gone past the turn, wide of it
        {0.2, 0.21, 1},    // past the destination: the last leg stays active
    };
    for (const Case& c : cases) {
        route::Route r = make_route({point("A", 0, 0), point("B", 0.2, 0), point("C", 0.2, 0.2)});
        route::sequence_legs(r, geo::ecef_deg(c.lat, c.lon, 1000));
        EXPECT_EQ(r.active_leg, c.leg) << c.lat << " " << c.lon;
    }
    // The active leg never moves back.
    route::Route r = make_route({point("A", 0, 0), point("B", 0.2, 0), point("C", 0.2, 0.2)});
    r.active_leg = 1;
    route::sequence_legs(r, geo::ecef_deg(0, 0));
    EXPECT_EQ(r.active_leg, 1u);
}

TEST(Route, GuidanceDistancesTimingAndTopOfDescent) {
    V3 at = geo::ecef_deg(0, 0, 35000 * 0.3048);
    geo::LocalFrame f = geo::local_frame(at);
    // A two-waypoint route has one leg: to fly is the distance to the next waypoint.
    route::Route r = make_route({point("A", 0, 0), point("B", 5, 0)});
    route::RouteGuidance g = route::guidance(r, at, f.north * 250.0 + f.up * 20.0, spec("b747"));
    EXPECT_NEAR(g.to_fly, g.to_next, 1e-9);
    EXPECT_NEAR(g.to_fly, 5 * geo::earth_radius * geo::deg / 1852, 1e-6);
    EXPECT_NEAR(g.bearing, 0, 1e-6);
    EXPECT_EQ(g.from_ident, "A");
    EXPECT_EQ(g.to_ident, "B");
    // An airliner at 35,000 ft over a sea-level destination starts down 140 NM out.
    EXPECT_NEAR(g.to_fly - g.to_top_of_descent, 140, 1e-6);
    EXPECT_TRUE(g.timing_valid);
    EXPECT_NEAR(g.time_to_go, g.to_fly * 1852 / 250 / 3600, 1e-9);  // the climb does not count
    EXPECT_FALSE(g.final_leg);

    // A light single at 3,000 ft over a field at 300 m: 300 ft a mile plus 4 miles.
    route::Route low = make_route({point("A", 0, 0), point("B", 0.3, 0, 300)});
    g = route::guidance(low, geo::ecef_deg(0, 0, 3000 * 0.3048), f.north * 10.0, spec("c172"));
    EXPECT_NEAR(g.altitude_above_destination, 3000 - 300 / 0.3048, 1e-6);
    EXPECT_NEAR(g.to_fly - g.to_top_of_descent, 4 + g.altitude_above_destination / 300, 1e-6);
    EXPECT_FALSE(g.timing_valid);
    EXPECT_TRUE(g.final_leg);
}

TEST(Route, PlanTextsAndEstimates) {
    struct Time {
        double hours;
        Language lang;
        const char* text;
    } times[] = {{0.5, Language::English, "30 min"},        {1.25, Language::French, "1 h 15 min"},
                 {1.25, Language::Turkish, "1 sa 15 dk"},   {0.99, Language::English, "59 min"},
                 {0.995, Language::English, "1 h 00 min"}, {std::nan(""), Language::Turkish, "0 dk"},
                 {0.2, Language::Turkish, "12 dk"}};
    for (const Time& t : times) EXPECT_EQ(route::format_time_to_go(t.hours, t.lang), t.text) << t.hours;

    // Cruise speeds of the jet model: the airliner at Mach 0.85 under its speed limit, the
    // supersonic airliner at Mach 2 high up.
    route::Route r = make_route({point("A", 40, 0), point("B", 45, 0)});
    r.cruise_altitude = 35000;
    EXPECT_NEAR(route::cruise_speed(r, spec("b747")).knots, 490.3, 1.0);
    r.cruise_altitude = 55000;
    EXPECT_NEAR(route::cruise_speed(r, spec("concorde")).knots, 1147.2, 1.0);
    // The light single's fuel: half an hour's reserve, the flight at its cruise speed and a
    // tenth of an hour, at 65% of the way from the least to the most fuel flow.
    const aircraft::Spec& c172 = spec("c172");
    r.cruise_altitude = 5000;
    double hours = 0.5 + route::length_nm(r.waypoints) / (c172.cruise_speed / 0.514444) + 0.1;
    double flow = c172.fuel_flow_idle + 0.65 * (c172.fuel_flow_max - c172.fuel_flow_idle);
    EXPECT_NEAR(route::fuel_needed(r, c172), hours * flow * 3600, 1e-6);
    EXPECT_GT(route::fuel_needed(r, c172), 0);
    // Routes are planned at whole 500 ft, the light types low, nothing above the class.
    for (const char* type : {"c172", "dr400", "b747", "fa18", "concorde", "starship"})
        for (double nm : {3.0, 40.0, 400.0, 3000.0}) {
            double alt = route::cruise_altitude(nm, spec(type));
            EXPECT_EQ(std::fmod(alt, 500.0), 0) << type;
            EXPECT_GE(alt, 3000) << type;
            EXPECT_LE(alt, spec(type).is_jet() ? 55000 : 9500) << type;
        }
}

TEST(Route, LandingRunwayFacesTheArrivalOrTheWind) {
    const auto& db = airports::db();
    auto home = airports::find_by_code(db, "LTBF");
    ASSERT_TRUE(home);
    const airports::Airport& a = db.airports[*home];
    const airports::Runway* rw = nullptr;
    for (const auto& r : a.runways)
        if (r.low_end && r.high_end) rw = &r;
    ASSERT_NE(rw, nullptr);
    double low_heading = route::bearing_deg(geo::ecef_deg(rw->low_end->lat, rw->low_end->lon),
                                            geo::ecef_deg(rw->high_end->lat, rw->high_end->lon));
    // Arriving along the low end's heading: from a point 20 NM behind it.
    auto [lat, lon] = offset(a.lat, a.lon, low_heading + 180, 20 * 1852);
    std::vector<route::RouteWaypoint> w{point("X", lat, lon), route::airport_waypoint(*home)};
    EXPECT_EQ(route::landing_runway_end(w, 0, 0, false), rw->low_ident);
    // A strong wind down the low end's heading turns the landing round.
    EXPECT_EQ(route::landing_runway_end(w, std::fmod(low_heading + 180, 360), 20, false), rw->high_ident);
    // A light wind does not.
    EXPECT_EQ(route::landing_runway_end(w, std::fmod(low_heading + 180, 360), 5, false), rw->low_ident);
    // The last waypoint must be an airport.
    std::vector<route::RouteWaypoint> open{point("X", lat, lon), point("Y", a.lat, a.lon)};
    EXPECT_FALSE(route::landing_runway_end(open, 0, 0, false));
}

TEST(RouteFrame, AutopilotGpsFliesTheLegs) {
    test::Flight f("c172", 1000.0);
    geo::LatLonH here = geo::lat_lon_h(f.a().position);
    double lat = here.lat / geo::deg, lon = here.lon / geo::deg;
    double heading = plane::flight_data(f.a()).heading;
    // Three miles ahead, then three miles off to the right.
    auto [lat1, lon1] = offset(lat, lon, heading, 3 * 1852);
    auto [lat2, lon2] = offset(lat1, lon1, heading + 90, 3 * 1852);
    f.s.route = make_route({point("START", lat, lon), point("TURN", lat1, lon1), point("END", lat2, lon2)});
    f.s.autopilot.nav_source_gps = true;
    main::route_guidance_frame(f.s);
    f.tap(SDL_SCANCODE_F5);  // autopilot on
    f.tap(SDL_SCANCODE_F9);  // hold the altitude
    f.tap(SDL_SCANCODE_F7);  // NAV: the GPS route
    ASSERT_EQ(f.s.autopilot.lateral_mode, 4) << f.s.message.text;
    double worst_on_second_leg = 0;
    for (double t = 0; t < 330; t += 0.05) {
        main::route_guidance_frame(f.s);
        f.frame(0.05);
        if (f.s.route->active_leg == 1 && t > 200)
            worst_on_second_leg = std::max(worst_on_second_leg, std::abs(f.s.route_guidance->cross_track));
    }
    ASSERT_FALSE(f.s.crashed);
    EXPECT_EQ(f.s.autopilot.lateral_mode, 4);
    EXPECT_EQ(f.s.route->active_leg, 1u);
    // Settled on the second leg, within a few wingspans of its line, and flying along it.
    EXPECT_LT(worst_on_second_leg, 150);
    EXPECT_LT(std::abs(std::remainder(plane::flight_data(f.a()).track - f.s.route_guidance->desired_track, 360.0)), 10);
}

TEST(RouteFrame, TopOfDescentAndTheDestinationEndFastTime) {
    test::Flight f("c172", 1500.0);
    f.tap(SDL_SCANCODE_F5);
    ASSERT_TRUE(f.s.autopilot.engaged);
    f.s.route = make_route({point("A", 0, 0), point("B", 1, 0)});
    f.s.route_guidance = route::RouteGuidance{};
    f.s.route_guidance->to_fly = 100;
    f.s.route_guidance->to_top_of_descent = 5;
    f.s.time_rate = 4;
    main::simulated_step(f.s);
    EXPECT_EQ(f.s.time_rate, 4);
    f.s.route_guidance->to_top_of_descent = -0.1;
    main::simulated_step(f.s);
    EXPECT_EQ(f.s.time_rate, 1);
    EXPECT_EQ(f.s.message.text, "Time back to normal: top of descent: start down");
    // Past the top of descent fast time is allowed again, until 40 NM out.
    f.s.time_rate = 4;
    main::simulated_step(f.s);
    EXPECT_EQ(f.s.time_rate, 4);
    f.s.route_guidance->to_fly = 39;
    main::simulated_step(f.s);
    EXPECT_EQ(f.s.time_rate, 1);
    EXPECT_EQ(f.s.message.text, "Time back to normal: close to the destination (40 NM)");
}

// Only a route flown in the air arrives: a flight placed on the ground near its destination (or
// measured from where the aircraft stood before it was placed) has not arrived.
TEST(RouteFrame, ArrivalIsDeclaredOnceStoppedAtTheDestinationAfterFlying) {
    const auto& db = airports::db();
    auto home = airports::find_by_code(db, "LTBF");
    ASSERT_TRUE(home);
    const airports::Airport& a = db.airports[*home];
    struct Case {
        double miles_out;
        double speed;
        bool departed;
        bool arrives;
    } cases[] = {{1.0, 0.0, true, true}, {4.0, 0.0, true, false}, {1.0, 5.0, true, false}, {1.0, 0.0, false, false}};
    for (const Case& c : cases) {
        test::Flight f("c172", std::nullopt);
        ASSERT_TRUE(f.a().on_ground);
        geo::LatLonH here = geo::lat_lon_h(f.a().position);
        // The destination lies the case's miles from the standing aircraft.
        auto [lat, lon] = offset(here.lat / geo::deg, here.lon / geo::deg, 45, c.miles_out * 1852);
        route::RouteWaypoint dest = route::airport_waypoint(*home);
        dest.lat = lat;
        dest.lon = lon;
        f.s.route = make_route({point("START", 0, 0), dest});
        f.s.route->departed = c.departed;
        f.a().velocity = geo::local_frame(f.a().position).north * c.speed;
        f.s.message = {};
        main::route_guidance_frame(f.s);
        main::route_arrival(f.s);
        EXPECT_EQ(f.s.route->finished, c.arrives) << c.miles_out;
        EXPECT_EQ(f.s.message.text, c.arrives ? "Arrived at " + a.name + ": well flown!" : "") << c.miles_out;
        // Never twice.
        f.s.message = {};
        main::route_arrival(f.s);
        EXPECT_EQ(f.s.message.text, "");
    }
}

TEST(RouteFrame, FlightStartMakesTheRouteToTheDestination) {
    test::Flight f("c172", 1000.0);
    f.s.flying = false;
    auto home = airports::find_by_code(airports::db(), "LTBF");
    ASSERT_TRUE(home);
    main::route_to_airport(f.s, *home);
    ASSERT_TRUE(f.s.route);
    EXPECT_LE(f.s.route->cruise_altitude, 25000);
    main::start_flight(f.s);
    ASSERT_TRUE(f.s.flying);
    ASSERT_TRUE(f.s.route);
    ASSERT_EQ(f.s.route->waypoints.size(), 2u);
    EXPECT_EQ(f.s.route->waypoints[0].ident, "START");
    EXPECT_EQ(f.s.route->waypoints[1].ident, "LTBF");
    EXPECT_TRUE(f.s.autopilot.nav_source_gps);
    EXPECT_EQ(f.s.autopilot.selected_altitude, f.s.route->cruise_altitude);
    // Without a destination a flight has no route.
    test::Flight g("c172", 1000.0);
    g.s.flying = false;
    g.s.route = f.s.route;
    main::start_flight(g.s);
    EXPECT_FALSE(g.s.route);
}

TEST(RouteFrame, TheGpsFliesARouteToAnAirportAndTheArrivalIsDeclared) {
    auto home = airports::find_by_code(airports::db(), "LTBF");
    ASSERT_TRUE(home);
    const airports::Airport& field = airports::db().airports[*home];
    // Six miles south of the field and three west: first east to a turn point, then north.
    auto [turn_lat, turn_lon] = offset(field.lat, field.lon, 180, 6 * 1852);
    auto [start_lat, start_lon] = offset(turn_lat, turn_lon, 270, 3 * 1852);
    test::Flight f("c172", 1000.0);
    main::StartConfig c;
    c.aircraft = "c172";
    c.lat = start_lat, c.lon = start_lon, c.heading = 90;
    c.alt = 450.0;  // the flat world's ground is at sea level
    main::start_aircraft(f.s, c);
    f.s.menu.start_point = std::pair{start_lat, start_lon};
    f.s.flying = false;
    main::route_to_airport(f.s, *home);
    f.s.flying = true;
    ASSERT_TRUE(f.s.route);
    ASSERT_EQ(f.s.route->waypoints.size(), 2u);
    f.s.route->waypoints.insert(f.s.route->waypoints.begin() + 1, point("TURN", turn_lat, turn_lon));
    f.s.autopilot.nav_source_gps = true;
    main::route_guidance_frame(f.s);
    f.tap(SDL_SCANCODE_F5);  // autopilot on
    f.tap(SDL_SCANCODE_F9);  // hold the altitude
    f.tap(SDL_SCANCODE_F7);  // NAV: the GPS route
    ASSERT_EQ(f.s.autopilot.lateral_mode, 4) << f.s.message.text;

    bool descending = false, landed = false;
    double worst_off_track = 0, touchdown_miles = 0, second_leg_from = -1;
    for (double t = 0; t < 900 && !f.s.route->finished && !f.s.crashed; t += 0.05) {
        // The frame's order: the arrival, the controls, the route's guidance, the flight.
        main::route_arrival(f.s);
        main::route_guidance_frame(f.s);
        const route::RouteGuidance& g = *f.s.route_guidance;
        if (f.s.route->active_leg == 1 && g.to_next < 5.5 && !descending) {
            // Down at 500 fpm on reduced power, the GPS still steering.
            descending = true;
            f.s.autopilot.vertical_mode = 0;
            f.s.autopilot.vs_target = -500;
            f.a().throttle_lever = 0.3;
            if (!f.a().gear_down_cmd) f.tap(SDL_SCANCODE_L);  // gear down
            EXPECT_TRUE(f.a().gear_down_cmd);
        }
        if (f.s.route->active_leg == 1 && second_leg_from < 0) second_leg_from = t;
        // Settled on the second leg 100 s after the turn, down to the touchdown.
        if (second_leg_from >= 0 && t > second_leg_from + 100 && !f.a().on_ground)
            worst_off_track = std::max(worst_off_track, std::abs(g.cross_track));
        if (f.a().on_ground && !landed) {
            // On the wheels: autopilot off, power off, brakes on.
            landed = true;
            touchdown_miles = g.to_fly;
            f.tap(SDL_SCANCODE_F5);
            f.a().throttle_lever = 0;
            f.s.parking_brake = true;
        }
        f.frame(0.05);
    }
    ASSERT_FALSE(f.s.crashed) << f.a().crash_cause;
    ASSERT_TRUE(landed) << "leg " << f.s.route->active_leg << ", " << f.s.route_guidance->to_fly << " nm to fly, "
                        << plane::length(f.a().position) - geo::earth_radius << " m, finished " << f.s.route->finished;
    EXPECT_EQ(f.s.route->active_leg, 1u) << "the turn point was passed";
    EXPECT_LT(worst_off_track, 200) << "the second leg was flown along its line";
    EXPECT_LT(touchdown_miles, 3.0);
    EXPECT_TRUE(f.s.route->finished);
    EXPECT_EQ(f.s.message.text, "Arrived at " + field.name + ": well flown!");
}
