/*
 * Puts a flight at an airport or at a coordinate and reports the result as JSON. The airport
 * branch only asks the host to begin preparing and returns "loading", so the caller has to poll
 * for the end. The coordinate branch finishes within the call: it checks the arguments and the
 * ground, notes the old menu and pause state, moves the aircraft, then reads the new aircraft back
 * for the answer. Error returns come before any of the host's action methods is called.
 */
#include "copilot/place.h"

#include <algorithm>
#include <cmath>

namespace vz::copilot {

using nlohmann::json;

namespace {
constexpr double deg_to_rad = 0.017453292519943295;
constexpr double default_height_m = 609.5999804928007;  // 2,000 ft
// The heights a placement flies at: far beyond them (1e308 ft) the aircraft's Earth-centred
// position overflows the flight model and the displays, which had been answered "placed".
constexpr double lowest_ft = -1500, highest_ft = 3300000;
}  // namespace

std::string airport_label(const AirportRef& a) {
    if (!a.iata.empty() && a.iata != a.ident) return fmt::format("{} / {}", a.ident, a.iata);
    return a.ident;
}

// An airport wins over coordinates when both are given; in that case the coordinates, altitude,
// heading and speed are not looked at.
std::expected<json, std::string> place_aircraft(PlaceHost& host, const PlaceArgs& args) {
    if (args.airport) {
        const std::string& code = *args.airport;
        auto found = host.find_airport(code);
        if (!found) {
            auto hits = host.search_airports(code, 5);
            if (hits.empty()) return std::unexpected(fmt::format("no airport matches {}", code));
            std::string list;
            for (std::size_t i = 0; i < hits.size() && i < 5; ++i) {
                if (i) list += ", ";
                list += airport_label(hits[i]);
            }
            return std::unexpected(fmt::format("no airport matches {}; try one of: {}", code, list));
        }
        host.prepare_airport(found->index, args.runway, args.approach.value_or(false));
        host.clear_pause();
        json o = json::object();
        o["ok"] = true;
        o["status"] = "loading";
        o["airport"] = airport_label(*found);
        o["name"] = found->name;
        o["note"] = "the airport layout is loading; poll get_aircraft_state until sim.airport_loading is false and mode is fly";
        return o;
    }
    if (!args.latitude_deg || !args.longitude_deg)
        return std::unexpected(std::string("give either airport, or both latitude_deg and longitude_deg"));

    // Refused before anything changes, as every error of the tool.
    if (args.altitude_msl_ft && !(*args.altitude_msl_ft >= lowest_ft && *args.altitude_msl_ft <= highest_ft))
        return std::unexpected(fmt::format("altitude_msl_ft must be from {} to {} ft", lowest_ft, highest_ft));
    // The comparison is negated so that NaN, which compares false with everything, is refused as
    // well.
    if (args.height_above_ground_ft && !(*args.height_above_ground_ft <= highest_ft))
        return std::unexpected(fmt::format("height_above_ground_ft must be at most {} ft (a height below 0 counts as 0)", highest_ft));

    // Out-of-range coordinates are pulled to the nearest limit, not refused: latitude 95 becomes
    // 90.
    double lat = std::clamp(*args.latitude_deg, -90.0, 90.0) * deg_to_rad;
    double lon = std::clamp(*args.longitude_deg, -180.0, 180.0) * deg_to_rad;
    GroundHeight ground = host.ground_height_at(lat, lon);
    bool on_ground = args.on_ground.value_or(false);
    // Refused before anything changes: an error leaves the state as it was.
    if (on_ground && !ground.known)
        return std::unexpected(std::string("the ground is not loaded at that spot; place at an airport or in the air instead"));

    double alt_m;
    // An altitude above sea level takes precedence over a height above ground. With only the
    // latter, ground at 100 m and a height of 500 ft give 100 + 152.4 = 252.4 m; unknown ground
    // counts as 0 m.
    if (args.altitude_msl_ft) {
        alt_m = *args.altitude_msl_ft / m_to_ft;
    } else {
        double base = ground.known ? ground.height_m : 0.0;
        alt_m = base + (args.height_above_ground_ft ? std::max(*args.height_above_ground_ft, 0.0) / m_to_ft : default_height_m);
    }
    double heading_deg;
    if (args.heading_deg) {
        // fmod keeps the sign of its input, so -450 gives -90 and the next line turns that into
        // 270.
        heading_deg = std::fmod(*args.heading_deg, 360.0);
        if (heading_deg < 0) heading_deg += 360.0;
    } else {
        heading_deg = host.current_heading_deg();
    }
    double heading = heading_deg * deg_to_rad;
    double speed_kt = args.speed_kt ? *args.speed_kt : host.cruise_speed_mps() * mps_to_kt;

    // Both flags must be read before the actions below, which set the flight running and clear the
    // pause.
    bool was_in_menu = !host.flight_running();
    bool was_paused = host.paused_by_key() || host.pause_menu_open();
    host.cancel_airport_placement();
    if (on_ground) {
        host.spawn_on_ground_at(lat, lon, ground.height_m, heading);
    } else {
        // The airspeed limits apply in knots, before conversion; a ground start ignores the speed
        // altogether.
        double speed = std::clamp(speed_kt, 30.0, 1200.0) / mps_to_kt;
        host.recreate_aircraft_at(lat, lon, alt_m, heading, speed);
    }
    host.set_flight_running();
    host.clear_pause();

    Geo g = geo_of(host.aircraft_position());
    json o = json::object();
    o["ok"] = true;
    o["status"] = "placed";
    o["was_in_menu"] = was_in_menu;
    o["was_paused"] = was_paused;
    o["on_ground"] = host.aircraft_on_ground();
    o["latitude_deg"] = num(g.lat_deg);
    o["longitude_deg"] = num(g.lon_deg);
    o["altitude_msl_ft"] = num(g.height_m * m_to_ft);
    return o;
}

}  // namespace vz::copilot
