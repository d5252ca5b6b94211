#pragma once
// The autopilot's record: the selections the pilot makes (heading bug, altitudes, speeds),
// the modes and the integrators of the control law, and the reports waiting for the message
// line.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "plane/state.h"

namespace vz::autopilot {

struct AutopilotEvent {
    enum class Kind : std::uint8_t { Engaged, Disengaged, Captured, Text } kind = Kind::Text;
    std::uint8_t reason = 0;  // Disengaged: 0 button, 1 pilot, 2 attitude, 3 stall, 4 power, 5 ground, 6 minimums
    std::string_view text;    // Captured and Text
};

struct Autopilot {
    std::vector<AutopilotEvent> events;
    double heading_bug = 0;        // degrees, 0..360
    double selected_altitude = 0;  // ft
    double vs_target = 0;          // ft/min
    double held_altitude = 0;      // ft
    double speed_target = 0;       // kt indicated; 0 or less: none
    double n_trim = 0;
    double at_throttle = 0;
    double lateral_integral = 0;
    double roll_integral = 0;
    double override_time = 0;
    bool engaged = false;
    bool nav_armed = false;
    bool approach = false;
    bool gs_armed = false;
    bool nav_source_gps = false;
    bool autothrottle = false;
    bool low_speed = false;
    std::uint8_t vertical_mode = 0;  // 0 VS, 1 ALT, 2 GS
    std::uint8_t lateral_mode = 0;   // 0 wings level, 1 HDG, 2 NAV, 3 LOC, 4 GPS
    std::uint8_t last_lateral_mode = 255;
};

// A NAV 1 station as the autopilot needs it: where it is, whether it is an ILS (with its own
// course and threshold) and what the receiver gets from it this step.
struct NavStation {
    bool ils = false;
    plane::V3 position;         // Earth-centred, m (the VOR, or the localizer antenna)
    double course_deg = 0;      // an ILS's own course; a VOR follows the OBS
    plane::V3 threshold;        // ILS: the runway threshold on the ground, Earth-centred
    bool received = true;       // the lateral signal is received
    std::optional<double> gs_deviation;  // glide-slope needle (dots); none: no glide-slope signal
};

// The active leg of a GPS flight plan: its desired track and the cross-track distance
// (positive right of the leg).
struct GpsLeg {
    double desired_track_deg = 0;
    double cross_track_m = 0;
};

// What the buttons and the control law read besides the autopilot and the aircraft.
struct AutopilotInputs {
    std::optional<GpsLeg> gps_leg;           // none: no flight plan with an active leg
    double indicated_altitude_ft = 0;
    double height_above_ground_m = 0;
    std::optional<NavStation> nav1;          // none: nothing tuned on NAV 1
    double obs_deg = 0;
    double heading_offset_deg = 0;           // heading indicator minus true heading
    bool powered = false;                    // bus above 18 V with the battery master on
};
using LawInputs = AutopilotInputs;

// Bus above 18 V and the battery master on.
bool powered(const plane::AircraftState& a);

// --- Buttons (refusals are pushed as Text events) ---
// Returns whether the autopilot is engaged afterwards.
bool engage(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in);
void toggle(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in);
void heading_button(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in);
void nav_button(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in);
void approach_button(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in);
void altitude_hold(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in);
void vertical_speed_mode(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in);
void toggle_autothrottle(Autopilot& ap, const plane::AircraftState& a);
// Flips the NAV source; returns whether NAV now follows the GPS.
bool toggle_nav_source(Autopilot& ap, const plane::AircraftState& a, const AutopilotInputs& in);

// --- Speed limits (knots indicated) ---
double max_speed_kt(const plane::AircraftState& a);
double min_speed_kt(const plane::AircraftState& a);

// --- Navigation geometry ---
// Distance (m) of the aircraft from the course line through the station, positive right of it.
double course_deviation(const NavStation& st, double course_deg, plane::V3 aircraft_position);
// Height (m) of the aircraft above the 3 degree path down to the ILS threshold.
double glideslope_deviation(const NavStation& st, plane::V3 aircraft_position);
// The bank limit (degrees) at a true airspeed (m/s): a rate-3 turn, kept within 10..25.
double bank_limit_deg(double true_airspeed);

// --- Control law ---
// One fixed step of 1/180 s: checks, captures, modes and inner loops. Returns the controls of
// the step (the pilot's unchanged when not engaged or when it lets go this step). Moves the
// aircraft's trim_alpha.
plane::ControlInputs control_law(Autopilot& ap, plane::AircraftState& a, const plane::ControlInputs& pilot,
                                 const LawInputs& in);

}  // namespace vz::autopilot
