// The flight's route in the running program: its destination, its making at the start of a
// flight, the guidance of every frame and the arrival.
#include <fmt/format.h>

#include "airports/db.h"
#include "main/app.h"
#include "main/frame/world_frame.h"
#include "route.h"

namespace vz::main {

void route_to_airport(AppState& s, std::uint32_t airport, bool approach) {
    s.destination_airport = airport;
    s.approach_setup.reset();
    if (s.flight.spec == nullptr) return;
    // The start menu's route from the start point; a school's routes stay below 25,000 ft.
    route::Route r = route::to_airport(start_waypoint(s), airport, *s.flight.spec);
    r.cruise_altitude = std::min(r.cruise_altitude, 25000.0);
    if (approach) {
        ApproachSetup a;
        a.airport = airport;
        if (auto end = route::landing_runway_end(r.waypoints, s.weather.wind_from, s.weather.wind_speed / 0.514444, s.flight.spec->is_jet()))
            a.runway = *end;
        s.approach_setup = std::move(a);
    }
    s.route = std::move(r);
}

route::RouteWaypoint start_waypoint(const AppState& s) {
    route::RouteWaypoint w;
    w.ident = pick("START", "DÉPART", "BAŞLANGIÇ");
    w.name = s.start_place_name;
    w.kind = 0;
    w.lat = s.menu.start_point ? s.menu.start_point->first : s.config.lat;
    w.lon = s.menu.start_point ? s.menu.start_point->second : s.config.lon;
    return w;
}

void make_flight_route(AppState& s) {
    if (!s.destination_airport || s.flight.spec == nullptr) {
        s.route.reset();
        s.approach_setup.reset();
        return;
    }
    s.route = route::to_airport(start_waypoint(s), *s.destination_airport, *s.flight.spec);
    s.autopilot.nav_source_gps = true;
    s.autopilot.selected_altitude = s.route->cruise_altitude;
}

void route_arrival(AppState& s) {
    if (!s.route || s.route->finished || !s.route_guidance || s.crashed || !s.flight.aircraft) return;
    const plane::AircraftState& a = *s.flight.aircraft;
    // Only a flight under way from where it was placed arrives: while it is being placed the
    // guidance may still measure from where the aircraft stood before (the last destination).
    if (!a.on_ground && s.running > 0 && !loading_holds(s)) s.route->departed = true;
    if (!s.route->departed) return;
    if (!a.on_ground || s.route_guidance->to_fly >= 3.0 || length(a.velocity) >= 3.0) return;
    s.route->finished = true;
    const std::string& name = s.route->waypoints.back().name;
    s.message.set(fmt::format(fmt::runtime(pick("Arrived at {}: well flown!", "Arrivé à {} : bien volé !",
                                                 "{} varışı tamam: iyi uçuştu!")),
                              name),
                  s.real_clock, 8);
}

void route_guidance_frame(AppState& s) {
    if (!s.route || s.route->waypoints.size() < 2 || !s.flight.aircraft || s.flight.spec == nullptr) {
        s.route_guidance.reset();
        return;
    }
    const plane::AircraftState& a = *s.flight.aircraft;
    route::sequence_legs(*s.route, a.position);
    s.route_guidance = route::guidance(*s.route, a.position, a.velocity, *s.flight.spec);
}

}  // namespace vz::main
