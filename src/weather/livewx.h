#pragma once
// Live weather reports: a METAR station object or the forecast service's answer decoded
// into the weather's units.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vz::livewx {

// Winds beyond this are not weather but a broken report or command: every way in (reports,
// the copilot, the command line) holds the wind speed within 0 .. this (m/s, about 194 kt).
inline constexpr double max_wind_speed_ms = 100.0;
// A wind speed in m/s held within that range (NaN counts as calm).
double wind_within_range(double ms);

struct LiveWeather {
    std::optional<double> wind_from_deg;  // empty for a variable wind
    std::optional<double> qnh_hpa;        // 850 <= value < 1100
    std::string source;                   // station identifier, or "Open-Meteo"
    std::string raw_report;
    std::optional<float> cloud_base_m;    // 300..4000 m above sea level
    double wind_speed_ms = 0;
    double gust_factor = 0.1;
    float low_cover = 0.03f;
    float cloud_depth_m = 1800;
    float mid_cover = 0;
    float storm_amount = 0;
    float rain = 0;
    float haze = 1;
    bool showers = false;
};

struct CloudLayer {
    float cover = 0;
    float base = 0;  // m above sea level
};

// The valid layers of a METAR "clouds" array, in array order.
std::vector<CloudLayer> parse_metar_clouds(const nlohmann::json& clouds, double elevation_m);
std::expected<LiveWeather, std::string> decode_metar(const nlohmann::json& station);
std::expected<LiveWeather, std::string> decode_forecast(const nlohmann::json& answer);
float haze_from_visibility(double visibility_km, bool clear);
// The METAR visibility member in km; none for "10+", unreadable or non-finite values.
std::optional<double> metar_visibility_km(const nlohmann::json& visib);

// Chord distance in km between two latitude/longitude points (degrees).
double chord_km(double lat1, double lon1, double lat2, double lon2);
// The station object nearest the position within 60 km, or "no METAR station near".
std::expected<nlohmann::json, std::string> nearest_station(const nlohmann::json& answer, double lat, double lon);

}  // namespace vz::livewx
