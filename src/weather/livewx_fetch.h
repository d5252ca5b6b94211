#pragma once
// Fetching live weather: one background thread asks the aviation weather service for the
// METAR of the nearest station around the requested position, falls back to the forecast
// service, and publishes the decoded report in a record shared with the frame step.
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "weather/livewx.h"
#include "weather/radar_scan.h"

namespace vz::livewx {

using SteadyTime = std::chrono::steady_clock::time_point;

// Shared by the frame step and the live-data threads; every field under `mutex`.
struct LiveWeatherLink {
    std::mutex mutex;
    std::optional<std::pair<double, double>> request;  // latitude, longitude (degrees)
    std::optional<SteadyTime> weather_time;             // when the last good report was published
    std::optional<LiveWeather> weather;                 // a failure leaves it as it was
    std::string error;                                  // the last failure, emptied by a success
    std::optional<SteadyTime> radar_time;               // when the radar result was published
    std::shared_ptr<const radar::RadarScan> radar_result;
};

// One GET: the answer body, or the client's error text ("offline" when it is off line).
using Fetch = std::function<std::expected<std::string, std::string>(const std::string& url)>;

// The services' addresses (scheme and host); the paths are fixed.
struct Services {
    std::string metar_host = "https://aviationweather.gov";
    std::string forecast_host = "https://api.open-meteo.com";
};

// A GET parsed as JSON; a parse failure gives the reader's message with its position.
std::expected<nlohmann::json, std::string> get_text(const Fetch& fetch, const std::string& url);

std::string metar_url(const Services& s, double lat, double lon);
std::string forecast_url(const Services& s, double lat, double lon);

// Whether the worker fetches now: never tried, more than 600 s since the last attempt, or the
// request more than 30 km from the last attempt's position.
struct Attempts {
    std::optional<SteadyTime> last_time;
    std::pair<double, double> last_position{0, 0};
};
bool due(const Attempts& a, std::pair<double, double> request, SteadyTime now);

// One attempt at a position: the nearest METAR, else the forecast.
std::expected<LiveWeather, std::string> fetch_report(const Fetch& fetch, const Services& s, double lat, double lon);

// Writes the attempt's outcome into the link and the attempt record.
void publish(LiveWeatherLink& link, Attempts& a, std::expected<LiveWeather, std::string> outcome, SteadyTime now);

// The thread's loop, until the stop token asks it to end.
void weather_worker(std::stop_token stop, std::shared_ptr<LiveWeatherLink> link, Fetch fetch, Services services);

}  // namespace vz::livewx
