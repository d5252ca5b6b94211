#include "route.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "core/geo.h"
#include "core/atmosphere.h"

namespace vz::route {
namespace {

// The angle (radians) between two directions from the Earth's centre.
double angle_between(V3 a, V3 b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

bool supersonic_airliner(const aircraft::Spec& spec) {
    return spec.flutter_mach > 1.5 && spec.fuel_capacity > 50000;
}

double round_to(double v, double step) { return std::round(v / step) * step; }

// The leg of the route that is active, clamped to the last one; none without a leg.
std::optional<std::pair<V3, V3>> active_leg(const Route& r) {
    if (r.waypoints.size() < 2) return std::nullopt;
    std::size_t i = std::min(r.active_leg, r.waypoints.size() - 2);
    return std::pair{waypoint_position(r.waypoints[i]), waypoint_position(r.waypoints[i + 1])};
}

}  // namespace

double bearing_deg(V3 from, V3 to) { return geo::bearing_deg(geo::local_frame(from), to - from); }

V3 waypoint_position(const RouteWaypoint& w) { return geo::ecef_deg(w.lat, w.lon, w.elevation); }

CrossTrack cross_track(const Route& r, V3 aircraft) {
    auto leg = active_leg(r);
    if (!leg) return {};
    V3 a = normalize(leg->first), b = normalize(leg->second), p = normalize(aircraft);
    V3 n = cross(a, b);
    if (length2(n) < 1e-24) {
        // A leg of no length: fly straight at its point.
        return {bearing_deg(aircraft, leg->second), 0.0};
    }
    n = normalize(n);
    // The great circle's own direction at the aircraft is the leg's track there; the
    // aircraft's side of the circle's plane is its side of the leg.
    V3 along = cross(n, p);
    double side = std::asin(std::clamp(dot(p, n), -1.0, 1.0));
    double track = length2(along) < 1e-24 ? bearing_deg(leg->first, leg->second)
                                          : geo::bearing_deg(geo::local_frame(aircraft), along);
    return {track, -side * geo::earth_radius};
}

double length_nm(std::span<const RouteWaypoint> w) {
    double sum = 0;
    for (std::size_t i = 1; i < w.size(); ++i)
        sum += angle_between(waypoint_position(w[i - 1]), waypoint_position(w[i])) * geo::earth_radius / nm;
    return sum;
}

double leg_bearing(std::span<const RouteWaypoint> w) {
    if (w.size() < 2) return 0;
    return bearing_deg(geo::ecef_deg(w[0].lat, w[0].lon), geo::ecef_deg(w[1].lat, w[1].lon));
}

double cruise_altitude(double length, const aircraft::Spec& spec) {
    // Short hops stay low; the ceiling is the class's usual cruise.
    double alt;
    if (!spec.is_jet()) {
        alt = std::clamp(2000.0 + 100.0 * length, 3000.0, 9500.0);
    } else if (supersonic_airliner(spec)) {
        alt = length >= 400 ? 55000.0 : std::clamp(10000.0 + 100.0 * length, 10000.0, 41000.0);
    } else if (spec.flutter_mach > 1.2) {
        alt = std::clamp(10000.0 + 100.0 * length, 10000.0, 35000.0);
    } else {
        alt = std::clamp(10000.0 + 100.0 * length, 10000.0, 39000.0);
    }
    return round_to(alt, 500.0);
}

RouteWaypoint airport_waypoint(std::uint32_t index) {
    const airports::Airport& a = airports::db().airports.at(index);
    return {a.ident, a.name, 1, index, a.lat, a.lon, a.elevation_m};
}

Route to_airport(RouteWaypoint first, std::uint32_t arrival, const aircraft::Spec& spec) {
    Route r;
    r.waypoints = {std::move(first), airport_waypoint(arrival)};
    r.cruise_altitude = cruise_altitude(length_nm(r.waypoints), spec);
    return r;
}

Route direct(std::uint32_t departure, std::uint32_t arrival, const aircraft::Spec& spec) {
    return to_airport(airport_waypoint(departure), arrival, spec);
}

CruiseSpeed cruise_speed(const Route& r, const aircraft::Spec& spec) {
    if (!spec.is_jet()) return {spec.cruise_speed / 0.514444, 0.1};
    double h = r.cruise_altitude * 0.3048;
    double rho = atmosphere::density(h);
    double c = atmosphere::sound_speed(h) / 0.514444;
    double m = spec.flutter_mach, mach, limit;
    if (supersonic_airliner(spec)) {
        mach = r.cruise_altitude > 40000 ? 2.0 : 0.95;
        limit = 400;
    } else if (m > 1.2) {
        mach = 0.9;
        limit = 350;
    } else {
        mach = std::min(m - 0.07, 0.86);
        limit = 290;
    }
    return {std::min(c * mach, limit / std::sqrt(rho / 1.225)), 0.25};
}

double fuel_needed(const Route& r, const aircraft::Spec& spec) {
    bool jet = spec.is_jet();
    double reserve = !jet ? 0.5 : (spec.flutter_mach > 1.2 && !supersonic_airliner(spec)) ? 0.33 : 0.75;
    CruiseSpeed v = cruise_speed(r, spec);
    double flow = spec.fuel_flow_idle + (spec.fuel_flow_max - spec.fuel_flow_idle) * (jet ? 0.35 : 0.65);
    // A type without a cruise speed (the rocket) would need no time at all: take 1 kt.
    double hours = reserve + length_nm(r.waypoints) / std::max(v.knots, 1.0) + v.allowance_h;
    return hours * flow * 3600.0;
}

std::string format_time_to_go(double hours, Language lang) {
    double m = std::round(hours * 60.0);
    long minutes = std::isfinite(m) && m > 0 ? static_cast<long>(std::min(m, 1e9)) : 0;
    bool tr = lang == Language::Turkish;
    if (minutes < 60) return fmt::format(fmt::runtime(tr ? "{} dk" : "{} min"), minutes);
    return fmt::format(fmt::runtime(tr ? "{} sa {:02} dk" : "{} h {:02} min"), minutes / 60, minutes % 60);
}

std::optional<std::string> landing_runway_end(std::span<const RouteWaypoint> w, double wind_from_deg, double wind_kt,
                                              bool jet) {
    if (w.size() < 2 || w.back().kind != 1) return std::nullopt;
    const auto& all = airports::db().airports;
    if (w.back().airport >= all.size()) return std::nullopt;
    const airports::Airport& a = all[w.back().airport];
    V3 last = geo::ecef_deg(w.back().lat, w.back().lon), before = geo::ecef_deg(w[w.size() - 2].lat, w[w.size() - 2].lon);
    double inbound = std::fmod(bearing_deg(last, before) + 180.0, 360.0);
    std::optional<std::string> best;
    double best_score = -1e300;
    auto consider = [&](const std::string& ident, double heading, float length) {
        double score = std::cos((heading - inbound) * geo::deg);
        if (wind_kt > 5) score += 3 * std::cos((heading - wind_from_deg) * geo::deg);
        if (jet && length < 2000) score -= 10;
        if (score > best_score) {
            best_score = score;
            best = ident;
        }
    };
    for (const airports::Runway& rw : a.runways) {
        if (!rw.low_end || !rw.high_end) continue;
        V3 lo = geo::ecef_deg(rw.low_end->lat, rw.low_end->lon), hi = geo::ecef_deg(rw.high_end->lat, rw.high_end->lon);
        consider(rw.low_ident, bearing_deg(lo, hi), rw.length_m);
        consider(rw.high_ident, bearing_deg(hi, lo), rw.length_m);
    }
    return best;
}

void sequence_legs(Route& r, V3 aircraft) {
    std::size_t n = r.waypoints.size();
    if (n < 2) return;
    r.active_leg = std::min(r.active_leg, n - 2);
    V3 p = normalize(aircraft);
    while (r.active_leg < n - 2) {
        V3 a = normalize(waypoint_position(r.waypoints[r.active_leg]));
        V3 b = normalize(waypoint_position(r.waypoints[r.active_leg + 1]));
        double leg = angle_between(a, b);
        bool passed = angle_between(p, b) * geo::earth_radius < nm;
        if (!passed) {
            // How far along the leg the aircraft is, seen from the Earth's centre: its
            // direction projected into the leg's plane, measured from A towards B.
            V3 n_leg = cross(a, b);
            if (length2(n_leg) < 1e-24) {
                passed = true;
            } else {
                n_leg = normalize(n_leg);
                V3 in_plane = p - n_leg * dot(p, n_leg);
                double along = std::atan2(dot(cross(a, in_plane), n_leg), dot(a, in_plane));
                passed = along > leg;
            }
        }
        if (!passed) break;
        r.active_leg += 1;
    }
}

RouteGuidance guidance(const Route& r, V3 aircraft, V3 velocity, const aircraft::Spec& spec) {
    RouteGuidance g;
    std::size_t n = r.waypoints.size();
    if (n < 2) return g;
    std::size_t i = std::min(r.active_leg, n - 2);
    const RouteWaypoint &from = r.waypoints[i], &to = r.waypoints[i + 1];
    CrossTrack ct = cross_track(r, aircraft);
    g.desired_track = ct.bearing_deg;
    g.cross_track = ct.cross_track_m;
    g.from_ident = from.ident;
    g.to_ident = to.ident;
    g.aircraft = aircraft;
    g.leg_start = waypoint_position(from);
    g.leg_end = waypoint_position(to);
    g.to_next = angle_between(aircraft, g.leg_end) * geo::earth_radius / nm;
    g.to_fly = g.to_next + length_nm(std::span(r.waypoints).subspan(i + 1));
    V3 up = normalize(aircraft);
    double ground_speed = length(velocity - up * dot(velocity, up));
    g.timing_valid = ground_speed > 15;
    g.time_to_go = g.to_fly * nm / ground_speed / 3600.0;
    double altitude_ft = (length(aircraft) - geo::earth_radius) / 0.3048;
    g.altitude_above_destination = std::max(0.0, altitude_ft - r.waypoints.back().elevation / 0.3048);
    double per_nm = 300, extra = 4;
    if (spec.is_jet()) {
        per_nm = 280;
        extra = 15;
        if (supersonic_airliner(spec) && altitude_ft > 40000) {
            per_nm = 180;
            extra = 30;
        }
    }
    g.to_top_of_descent = g.to_fly - (extra + g.altitude_above_destination / per_nm);
    g.bearing = bearing_deg(aircraft, g.leg_end);
    g.final_leg = i == n - 2 && g.to_fly < 30;
    return g;
}

}  // namespace vz::route
