#pragma once
// The autopilot's record: the selections the pilot makes (heading bug, altitudes, speeds),
// the modes and the integrators of the control law, and the reports waiting for the message
// line.
#include <cstdint>
#include <string_view>
#include <vector>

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

}  // namespace vz::autopilot
