// The frame's exchange with the live-weather thread.
#include <cmath>

#include "core/log.h"
#include "main/app.h"
#include "net/http.h"

namespace vz::main {

namespace {

// Gives the aircraft's latitude and longitude in degrees, or nothing outside a flight; the empty
// value is also written to the link and keeps the thread from being started.
std::optional<std::pair<double, double>> request_position(const AppState& s) {
    // On the start screen the request is the point chosen on the globe; there is no globe
    // pick yet, so only a flight asks for weather.
    if (!s.flying || !s.flight.aircraft) return std::nullopt;
    double lat, lon, h;
    plane::lat_lon_height(s.flight.aircraft->position, lat, lon, h);
    // 180/pi, from radians to degrees: 0.5 becomes about 28.65.
    constexpr double rad = 57.29577951308232;
    return std::pair{lat * rad, lon * rad};
}

// The returned function holds its own share of the client, so the client lives as long as the
// worker can still call it.
livewx::Fetch fetch_with(std::shared_ptr<net::HttpClient> client) {
    return [client = std::move(client)](const std::string& url) -> std::expected<std::string, std::string> {
        auto body = net::get(*client, url);
        if (!body) return std::unexpected(body.error().message);
        return std::move(*body);
    };
}

}  // namespace

void live_weather_frame(AppState& s) {
    if (!s.weather.live_weather) return;
    auto request = request_position(s);
    std::optional<livewx::LiveWeather> report;
    std::string error;
    {
        livewx::LiveWeatherLink& link = *s.live_link;
        // The lock covers only the exchange with the worker; the report is applied after it is
        // released.
        std::lock_guard lock(link.mutex);
        link.request = request;
        // The time stamp marks a report as taken, so each is handed over once and not again every
        // frame.
        if (link.weather && link.weather_time != s.live_weather_taken) {
            report = link.weather;
            s.live_weather_taken = link.weather_time;
        }
        if (!s.weather.live_report) error = link.error;
    }
    // A std::jthread stays joinable until it is joined, even after its function has returned, so
    // later frames do not start a second one.
    if (request && !s.live_weather_thread.joinable() && s.http) {
        s.live_weather_thread = std::jthread([link = s.live_link, fetch = fetch_with(s.http),
                                              services = s.live_services](std::stop_token stop) {
            // An exception leaving a thread's function would end the whole program, so it is
            // logged here.
            try {
                livewx::weather_worker(stop, link, fetch, services);
            } catch (const std::exception& e) {
                log::get("verozeraz::livewx")->error("live weather thread: {}", e.what());
            }
        });
    }
    if (report) weather::take_live_report(s.weather, std::move(*report));
    else if (!s.weather.live_report && !error.empty()) s.weather.live_status = fmt::format("({})", error);
}

}  // namespace vz::main
