#pragma once
// The read-only record every instrument drawing is made from: gauge needles, radio
// indications, route guidance and the autopilot, in the units the displays show (knots, feet,
// feet per minute, US gallons, degrees). Nothing in it points back into the running state.
#include <cstdint>
#include <optional>
#include <string>

namespace vz::panel {

struct NavSnapshot {
    std::optional<double> glide_slope;  // -1..1, positive: fly up
    std::optional<double> dme_nm;
    std::string ident;
    std::string frequency;              // "113.90" for a VOR, "350" for an NDB, the name of an ILS
    double course = 0;                  // the localizer's for an ILS, else the OBS
    double deviation = 0;               // -1..1, positive: fly right
    bool receiving = false;
    bool ils = false;
    std::uint8_t to_from = 0;           // 0 FROM, 1 TO, 2 an ILS
};

struct GpsSnapshot {
    std::optional<double> time_to_go;   // hours, above 15 m/s ground speed only
    std::string active_ident, destination_ident;
    double to_active_nm = 0;
    double bearing = 0;                 // to the active waypoint, degrees true
    double desired_track = 0;
    double deviation = 0;               // -1..1 of full scale (1 NM near the end, else 2 NM)
    double to_destination_nm = 0;
    double to_top_of_descent_nm = 0;    // 0 or less: none
};

struct AutopilotSnapshot {
    std::string lateral, armed_lateral, vertical, armed_vertical;
    double heading_bug = 0, selected_altitude = 0, vs_target = 0, held_altitude = 0, speed_target = 0;
    bool engaged = false, autothrottle = false, jet = false, slow = false, has_autopilot = true;
    bool nav_source_gps = false, route_present = false;
};

struct PanelSnapshot {
    std::optional<NavSnapshot> nav1;
    std::optional<GpsSnapshot> gps;
    std::string adf_ident;
    std::int64_t adf_state = -1;  // -1 not tuned, 0 no bearing, 1 receiving
    double adf_bearing = 0;       // relative to the nose, 0..360
    std::string aircraft_name;
    std::string flap_label;
    AutopilotSnapshot autopilot;
    double ias = 0, altitude = 0, vertical_speed = 0, heading = 0, pitch = 0, bank = 0;
    double turn_rate = 0, slip = 0, compass = 0, altimeter_setting = 1013.25;
    double mach = 0, ground_speed = 0, tas = 0, track = 0, radio_altitude = 0, outside_temperature = 0;
    double wind_from = 0, wind_speed = 0;
    double vs0 = 0, vs1 = 0, vfe = 0, vno = 0, vne = 0;
    double rpm = 0, manifold = 0, fuel_left = 0, fuel_right = 0, tank_capacity = 0, oil_temperature = 0;
    double oil_pressure = 0, exhaust = 0, ammeter = 0, suction = 0;
    double bus_voltage = 0;
    double n1 = 0, egt = 0, fuel_flow = 0;
    double fuel = 0;
    std::uint64_t engine_count = 1;
    double throttle = 0, gear = 0, obs = 0, local_time = 0;
    bool glass = false, powered = false, engine_running = false, fixed_gear = false, parking_brake = false;
    bool stall_warning = false;
};

}  // namespace vz::panel
