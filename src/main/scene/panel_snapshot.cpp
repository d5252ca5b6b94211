// The panel snapshot: every instrument reading, radio indication, route guidance value and
// the autopilot's state, gathered once for a drawing that must not touch the simulation.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/atmosphere.h"
#include "core/lang.h"
#include "i18n.h"
#include "main/app.h"
#include "main/scene/cockpit_gauges.h"
#include "main/screens/flight_panel.h"
#include "main/frame/radios.h"
#include "weather/clock_text.h"

namespace vz::main {

namespace {

// Metres per second in a knot, and degrees in a radian.
constexpr double kt = 0.514444, deg = 57.29577951308232;

const char* lateral_text(std::uint8_t mode) {
    static constexpr const char* names[] = {"ROL", "HDG", "NAV", "LOC", "GPS"};
    // An unknown mode number reads as ROL instead of indexing past the table.
    return mode < std::size(names) ? names[mode] : "ROL";
}

// Stall speed (kt) at this mass for a lift coefficient (never below 0.3).
double stall_speed(double mass, double cl, double wing_area) {
    // Lift equals weight, solved for speed at the sea-level density of 1.225: 1100 kg, a
    // coefficient of 1.5 and 16 m2 give about 27.1 m/s, or 53 kt. The floor on the area avoids
    // dividing by zero.
    return std::sqrt(2 * 9.81 * mass / (std::max(cl, 0.3) * 1.225 * std::max(wing_area, 1e-6))) / kt;
}

}  // namespace

std::string flap_notch_label(const aircraft::Spec& spec, std::uint8_t notch) {
    // A type with named flap positions takes its label from the nose notch table, translated, and
    // gets an empty one past the table's end. The others show the detent's angle, 0 when the notch
    // has no detent.
    if (spec.flap_names) {
        if (notch >= std::size(concorde_nose_notches)) return "";
        std::string_view en = concorde_nose_notches[notch];
        return std::string(i18n::tr(en));
    }
    double angle = notch < spec.flap_detents.size() ? spec.flap_detents[notch] : 0.0;
    return fmt::format("FLAPS {:.0f}°", angle);
}

panel::AutopilotSnapshot autopilot_snapshot(const AppState& s, double indicated_altitude) {
    const autopilot::Autopilot& ap = s.autopilot;
    panel::AutopilotSnapshot o;
    const aircraft::Spec* spec = s.flight.spec;
    o.lateral = lateral_text(ap.lateral_mode);
    o.armed_lateral = ap.nav_armed ? (ap.approach ? "LOC" : "NAV") : "";
    o.vertical = ap.vertical_mode == 2 ? "GS" : ap.vertical_mode == 1 ? "ALT" : "VS";
    // An armed glide slope comes first. ALT shows as armed only while the set vertical speed leads
    // towards the selected altitude: selected 5000, indicated 3000 and +500 give a positive
    // product, -500 a negative one.
    if (ap.gs_armed) o.armed_vertical = "GS";
    else if (ap.vertical_mode == 0 && ap.engaged && (ap.selected_altitude - indicated_altitude) * ap.vs_target > 0)
        o.armed_vertical = "ALT";
    o.heading_bug = ap.heading_bug;
    o.selected_altitude = ap.selected_altitude;
    o.vs_target = ap.vs_target;
    o.held_altitude = ap.held_altitude;
    o.speed_target = ap.speed_target;
    o.engaged = ap.engaged;
    o.autothrottle = ap.autothrottle;
    o.jet = spec != nullptr && spec->is_jet();
    o.slow = ap.low_speed;
    // The spec may be null here; the aircraft then counts as one that is no jet and has an
    // autopilot.
    o.has_autopilot = spec == nullptr || !spec->is_rocket();
    o.nav_source_gps = ap.nav_source_gps;
    o.route_present = s.route.has_value();
    return o;
}

panel::PanelSnapshot panel_snapshot(const AppState& s) {
    panel::PanelSnapshot p;
    if (!s.flight.aircraft) return p;
    const plane::AircraftState& a = *s.flight.aircraft;
    // An aircraft in flight must have its spec set; it is dereferenced without a test.
    const aircraft::Spec& spec = *a.spec;
    const bool jet = spec.is_jet();
    double lat, lon, h;
    // lat and lon are in radians; they are turned into degrees only for the local clock near the
    // end.
    plane::lat_lon_height(a.position, lat, lon, h);
    const plane::FlightData fd = plane::flight_data(a);
    p.powered = a.master_switch && a.bus_volts > 18;
    const airports::Vec3 pos{a.position.x, a.position.y, a.position.z};

    if (s.radios.nav1) {
        const nav::Navaid& n = *s.radios.nav1;
        nav::NavReading r = nav::receive(n, s.radios.obs, pos);
        panel::NavSnapshot nv;
        nv.ils = n.kind == nav::NavKind::Ils;
        // Without power these two stay empty, but the deviation is still copied below, so a reader
        // must look at receiving first.
        if (p.powered) {
            nv.glide_slope = r.gs_deviation;
            nv.dme_nm = r.dme_nm;
        }
        nv.ident = n.ident;
        // An ILS shows its name here. A VOR's kilohertz become megahertz with two decimals, 113900
        // giving 113.90, and other stations keep plain kilohertz.
        nv.frequency = nv.ils ? n.name : n.kind == nav::NavKind::Vor ? fmt::format("{:.2f}", n.freq_khz / 1000.0)
                                                                      : fmt::format("{}", n.freq_khz);
        nv.course = nv.ils ? n.course_deg : s.radios.obs;
        nv.deviation = r.deviation;
        nv.receiving = r.valid && p.powered;
        // 2 stands for an ILS, which has no TO or FROM; otherwise 1 is TO and 0 covers both FROM
        // and no indication.
        nv.to_from = nv.ils ? 2 : (r.to_from.value_or(false) ? 1 : 0);
        p.nav1 = nv;
    }
    // Both the route and its computed guidance are needed; with only one of them the GPS part
    // stays empty.
    if (s.route && s.route_guidance) {
        const route::RouteGuidance& g = *s.route_guidance;
        panel::GpsSnapshot gp;
        if (g.timing_valid) gp.time_to_go = g.time_to_go;
        gp.active_ident = g.to_ident;
        gp.destination_ident = s.route->waypoints.empty() ? g.to_ident : s.route->waypoints.back().ident;
        gp.to_active_nm = g.to_next;
        gp.bearing = g.bearing;
        gp.desired_track = g.desired_track;
        // Full deflection is one nautical mile on the final leg and two before it, in metres. A
        // cross-track of 926 on the final leg gives -0.5.
        double full_scale = g.final_leg ? 1852.0 : 3704.0;
        gp.deviation = std::clamp(-g.cross_track / full_scale, -1.0, 1.0);
        gp.to_destination_nm = g.to_fly;
        gp.to_top_of_descent_nm = g.to_top_of_descent;
        p.gps = gp;
    }
    if (s.radios.adf) {
        p.adf_ident = s.radios.adf->ident;
        auto b = nav::adf_bearing(*s.radios.adf, pos, fd.heading);
        p.adf_state = b && p.powered ? 1 : 0;
        p.adf_bearing = b.value_or(0);
    }
    p.aircraft_name = spec.name;
    p.flap_label = flap_notch_label(spec, a.flap_notch);

    p.altimeter_setting = s.radios.altimeter_setting.value_or(s.weather.qnh);
    // The same needles as the 3D cockpit's.
    const double height_above_ground = altimeter_reading(s).height_above_ground_m;
    // What a cell holds depends on the type: g[3][3] is the air temperature in a jet and the
    // ammeter otherwise, and row 2 holds different engine readings. Check both branches below
    // before moving a cell.
    const CockpitGauges g = instruments(s, height_above_ground);
    p.ias = g[0][0];
    p.altitude = g[0][1];
    p.vertical_speed = g[0][2];
    // Must follow the altitude above, which it compares with the selected one.
    p.autopilot = autopilot_snapshot(s, p.altitude);
    p.heading = g[0][3];
    p.pitch = g[1][0];
    p.bank = g[1][1];
    p.turn_rate = g[1][2];
    p.slip = g[1][3];
    // A value from 1000 up carries an added 1000, which is taken off: 1270 reads as 270.
    p.compass = g[5][0] >= 1000.0f ? g[5][0] - 1000.0f : g[5][0];
    // Speed through the air: the wind and the gust are taken out of the velocity before its length
    // is measured.
    const double tas = plane::length(a.velocity - a.wind - a.gust);
    p.mach = tas / atmosphere::sound_speed(h);
    p.ground_speed = fd.ground_speed / kt;
    p.tas = tas / kt;
    p.track = fd.track;
    p.radio_altitude = height_above_ground / 0.3048;
    // A jet's total air temperature is the one its cockpit displays show.
    p.outside_temperature = jet ? g[3][3] : 15 - 6.5 * std::clamp(h, 0.0, 11000.0) / 1000;
    p.wind_from = s.weather.wind_from;
    p.wind_speed = s.weather.wind_speed / kt;

    // The airspeed arcs.
    // A type without a limit (the rocket) gets its arcs from its cruise speed.
    p.vne = (spec.flutter_eas < 1e9 ? spec.flutter_eas : spec.cruise_speed * 1.4) / kt;
    // Uses the last flap limit in the list and never exceeds vne; without limits the two are
    // equal.
    p.vfe = spec.flap_limit_speeds.empty() ? p.vne : std::min(spec.flap_limit_speeds.back() / kt, p.vne);
    p.vno = 0.79 * p.vne;
    // The reference mass already includes half the fuel and the reference payload, so both come
    // off before the actual loads go on. With half-full tanks and the reference payload the result
    // is the reference mass itself. A rocket's mass depends on its stage as well.
    double mass = spec.rocket() ? plane::rocket::stack_properties(a.fuel, a.stage, *spec.rocket()).mass
                                : spec.reference_mass + a.fuel + a.payload - spec.fuel_capacity / 2 - spec.reference_payload;
    p.vs1 = stall_speed(mass, spec.cl0 + spec.cl_a * spec.stall_alpha, spec.wing_area);
    // Flaps add their own lift but also lower the stall angle, so both terms differ from the clean
    // case above.
    p.vs0 = stall_speed(mass, spec.flap_cl + spec.cl0 + spec.cl_a * (spec.stall_alpha - spec.stall_flap), spec.wing_area);

    if (!jet) {
        p.rpm = g[2][0];
        p.manifold = g[2][1];
        p.fuel_left = g[2][2];
        p.fuel_right = g[2][3];
        // From kilograms to US gallons for one of two tanks: 144 kg / 0.72 is 200 l, or 52.8 gal,
        // so 26.4 on each side.
        p.tank_capacity = spec.fuel_capacity / 0.72 / 3.785 * 0.5;
        p.oil_temperature = g[3][0];
        p.oil_pressure = g[3][1];
        p.exhaust = g[3][2];
        p.ammeter = g[3][3];
        p.suction = g[4][0];
    }
    p.bus_voltage = a.bus_volts;
    if (jet) {
        // At least one engine, even if the spec gives zero.
        p.engine_count = std::max<std::uint64_t>(spec.jet()->engine_count, 1);
        // The engine readings of the cockpit displays, so that both show the same values.
        p.n1 = g[2][0] * 100.0;
        p.egt = g[2][1];
        p.fuel_flow = g[2][2];
    }
    p.fuel = a.fuel;
    p.throttle = a.throttle_lever;
    p.gear = a.gear;
    p.obs = s.radios.obs;
    p.local_time = weather::zone_clock_hours(s.time_of_day, lat * deg, lon * deg);
    p.glass = jet;
    p.engine_running = a.engine_running;
    // A gear rate of zero means gear that cannot move; a rocket is left out although its rate may
    // be zero too.
    p.fixed_gear = spec.gear_rate == 0 && !spec.is_rocket();
    p.parking_brake = s.parking_brake;
    p.stall_warning = a.stalled;
    return p;
}

}  // namespace vz::main
