#pragma once
// Flight routes: waypoints from a start to an airport, the active leg, and the guidance the
// autopilot's GPS mode, the time-rate control and the screens read each frame. Distances are
// on the 6,371,008.8 m sphere; "nm" is 1852 m.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/lang.h"
#include "core/vec3.h"

namespace vz::aircraft {
struct Spec;
}

namespace vz::route {

inline constexpr double nm = 1852.0;

struct RouteWaypoint {
    std::string ident;
    std::string name;
    std::uint8_t kind = 0;  // 1 airport, 0 any other point
    std::uint32_t airport = 0;  // index in the airport database when kind is 1
    double lat = 0, lon = 0;    // degrees
    double elevation = 0;       // m
};

struct Route {
    std::vector<RouteWaypoint> waypoints;  // the last one is the destination
    double cruise_altitude = 0;            // ft
    std::size_t active_leg = 0;            // the leg from waypoint i to i + 1
    bool finished = false;                 // arrived; never arrives twice
    bool departed = false;                 // flown in the air: only then can it arrive
};

// What the frame derives from the route each frame while one exists.
struct RouteGuidance {
    bool timing_valid = false;  // ground speed above 15 m/s
    double time_to_go = 0;      // hours
    std::string from_ident, to_ident;
    double altitude_above_destination = 0;  // ft, not below 0
    double cross_track = 0;                 // m, positive right of the leg
    double desired_track = 0;               // degrees true
    double to_next = 0;                     // nm
    double to_fly = 0;                      // nm, along the rest of the route
    double bearing = 0;                     // degrees true to the next waypoint
    double to_top_of_descent = 0;           // nm; 0 or less once the descent should have begun
    V3 aircraft, leg_start, leg_end;        // Earth-centred, m
    bool final_leg = false;                 // on the last leg with less than 30 nm to fly
};

// True bearing (0..360 degrees) from one Earth-centred point to another, in the local
// horizontal frame at the first.
double bearing_deg(V3 from, V3 to);
// The active leg's bearing at the aircraft (degrees) and the signed cross-track distance (m,
// positive right of the leg). A route without a leg gives (0, 0).
struct CrossTrack {
    double bearing_deg = 0;
    double cross_track_m = 0;
};
CrossTrack cross_track(const Route& r, V3 aircraft);

V3 waypoint_position(const RouteWaypoint& w);
double length_nm(std::span<const RouteWaypoint> waypoints);
// The first leg's course (degrees); at least two waypoints.
double leg_bearing(std::span<const RouteWaypoint> waypoints);

// The cruise altitude (ft, a multiple of 500) for a route of that length flown by that type.
double cruise_altitude(double length_nm, const aircraft::Spec& spec);
// The waypoint of an airport of the database.
RouteWaypoint airport_waypoint(std::uint32_t airport);
// Two airport waypoints, departure and arrival, with their cruise altitude.
Route direct(std::uint32_t departure, std::uint32_t arrival, const aircraft::Spec& spec);
// From a given first waypoint to an airport, with its cruise altitude.
Route to_airport(RouteWaypoint first, std::uint32_t arrival, const aircraft::Spec& spec);

// The cruise speed (kt) the type flies a route at the route's cruise altitude, and the
// allowance (hours) for the climb and the approach.
struct CruiseSpeed {
    double knots = 0;
    double allowance_h = 0;
};
CruiseSpeed cruise_speed(const Route& r, const aircraft::Spec& spec);
// Fuel (kg) for the route with its reserve.
double fuel_needed(const Route& r, const aircraft::Spec& spec);
// "{} min" below an hour, else "{} h {:02} min" (Turkish "{} dk", "{} sa {:02} dk").
std::string format_time_to_go(double hours, Language lang);
// The best landing runway end of the last airport for the inbound course and the wind, or
// none when no runway has both ends positioned.
std::optional<std::string> landing_runway_end(std::span<const RouteWaypoint> waypoints, double wind_from_deg,
                                              double wind_kt, bool jet);

// Moves the active leg forward past the waypoints the aircraft has passed.
void sequence_legs(Route& r, V3 aircraft);
// The guidance at the aircraft's Earth-centred position and velocity (a route with at least
// two waypoints).
RouteGuidance guidance(const Route& r, V3 aircraft, V3 velocity, const aircraft::Spec& spec);

}  // namespace vz::route
