#pragma once
// The tools' argument records and their decoder. Arguments come as a JSON object (members by
// name), as an array (members in declaration order, one element for each), or not at all (the
// tool server passes {}); the error texts are those an AI client sees after "invalid arguments: ".
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mcp/tools.h"

namespace vz::copilot {

struct NavigationArgs {
    std::optional<double> radius_nm;
    std::optional<std::uint64_t> limit;
};
struct TrafficArgs {
    std::optional<double> radius_nm;
    std::optional<std::uint64_t> limit;
};
struct AirportArgs {
    std::optional<std::string> code;
};
struct AircraftConfigArgs {
    std::optional<double> throttle;
    std::optional<std::int32_t> flaps_notch, flaps_delta;
    std::optional<bool> gear_down, speedbrake, parking_brake;
    std::optional<double> mixture, trim_deg;
};
struct EngineArgs {
    std::string action;
};
struct RadiosArgs {
    std::optional<std::string> nav1, adf;
    std::optional<double> obs_deg;
    std::optional<nlohmann::json> altimeter_hpa;  // a number or "qnh", read by the tool
};
struct EnvironmentArgs {
    std::optional<bool> weather_live;
    std::optional<double> clouds, cloud_base_ft, cloud_depth_ft, storms, alto, visibility_km, wind_speed_kt,
        wind_from_deg, gusts, time_utc_hours, day_of_year, time_rate;
    std::optional<bool> real_time;
};
struct PlaceArgs {
    std::optional<std::string> airport, runway;
    std::optional<bool> approach;
    std::optional<double> latitude_deg, longitude_deg, altitude_msl_ft, height_above_ground_ft, heading_deg, speed_kt;
    std::optional<bool> on_ground;
};
struct ScreenshotArgs {
    std::optional<std::string> view;
    std::optional<bool> hud;
};

// The members of a record in declaration order, each checked against its type: a value, or
// nothing when absent or null. The error is the decoder's message.
using DecodedFields = std::vector<std::optional<nlohmann::json>>;
std::expected<DecodedFields, std::string> decode_fields(const nlohmann::json& value, const mcp::ToolInfo& tool);

std::expected<NavigationArgs, std::string> decode_navigation(const nlohmann::json& v);
std::expected<TrafficArgs, std::string> decode_traffic(const nlohmann::json& v);
std::expected<AirportArgs, std::string> decode_airport(const nlohmann::json& v);
std::expected<AircraftConfigArgs, std::string> decode_aircraft_config(const nlohmann::json& v);
std::expected<EngineArgs, std::string> decode_engine(const nlohmann::json& v);
std::expected<RadiosArgs, std::string> decode_radios(const nlohmann::json& v);
std::expected<EnvironmentArgs, std::string> decode_environment(const nlohmann::json& v);
std::expected<PlaceArgs, std::string> decode_place(const nlohmann::json& v);
std::expected<ScreenshotArgs, std::string> decode_screenshot(const nlohmann::json& v);

}  // namespace vz::copilot
