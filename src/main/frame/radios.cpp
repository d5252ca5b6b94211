// The navigation radios: tuning NAV 1, and the station as the autopilot follows it.
#include <cmath>

#include "airports/lookup.h"
#include "core/num.h"
#include "main/app.h"
#include "main/frame/radios.h"

namespace vz::main {

// Latitude, longitude and elevation become Earth-centred vectors, from which bearings are taken.
// Tuning stores station and course in the shared radio state, and the autopilot's station is
// rebuilt from that state on each call.
plane::V3 station_position(const nav::Navaid& n) {
    auto p = airports::ecef(n.lat, n.lon, n.elevation_m);
    return {p[0], p[1], p[2]};
}

double bearing_to(const plane::V3& from, const plane::V3& to) {
    plane::V3 d = to - from;
    return airports::bearing_deg(airports::local_frame({from.x, from.y, from.z}), {d.x, d.y, d.z});
}

void tune_nav1(AppState& s, const nav::Navaid& station, const plane::V3& aircraft_position) {
    // An ILS brings its own course; any other kind gets the whole-degree bearing from the
    // aircraft, wrapped after rounding because 359.6 rounds up to 360.
    double course = station.kind == nav::NavKind::Ils ? station.course_deg
                                                      : num::wrap_360(std::round(bearing_to(aircraft_position, station_position(station))));
    s.radios.nav1 = station;
    s.radios.obs = course;
    s.radios.nav1_changed = true;
    s.nav_display_on = true;
}

std::optional<autopilot::NavStation> autopilot_station(const AppState& s) {
    if (!s.radios.nav1 || !s.flight.aircraft) return std::nullopt;
    const nav::Navaid& n = *s.radios.nav1;
    const plane::V3& p = s.flight.aircraft->position;
    nav::NavReading r = nav::receive(n, s.radios.obs, {p.x, p.y, p.z});
    autopilot::NavStation st;
    st.ils = n.kind == nav::NavKind::Ils;
    st.position = station_position(n);
    st.course_deg = n.course_deg;
    if (st.ils) {
        // Only latitude and longitude change in the copy, so the threshold keeps the station's
        // elevation.
        nav::Navaid t = n;
        t.lat = n.threshold_lat;
        t.lon = n.threshold_lon;
        st.threshold = station_position(t);
    }
    // An unreceived station is still returned, with this flag false.
    st.received = r.valid;
    st.gs_deviation = r.gs_deviation;
    return st;
}

}  // namespace vz::main
