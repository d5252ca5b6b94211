/*
 * Polls once a second for a requested position and turns it into a published weather report.
 * weather_worker copies the request out of the link, due decides whether an attempt is owed,
 * fetch_report tries the METAR first and the forecast second, and publish stores the outcome. The
 * link is shared with other threads, so it is read and written here under its mutex; the Attempts
 * record is the worker's own and needs no lock.
 */
#include "weather/livewx_fetch.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/guarded.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/stop_sleep.h"

namespace vz::livewx {

namespace {

using json = nlohmann::json;
constexpr double deg = 3.14159265358979323846 / 180.0;
constexpr auto refresh = std::chrono::seconds(600);
// After a failure the next attempt comes a minute later: the attempt is dated 540 s back.
constexpr auto failure_backdate = std::chrono::seconds(540);

std::shared_ptr<spdlog::logger> logger() { return log::get("verozeraz::livewx"); }

// Line and column (from 1) of a byte offset into the text.
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

}  // namespace

std::expected<json, std::string> get_text(const Fetch& fetch, const std::string& url) {
    auto body = fetch(url);
    if (!body) return std::unexpected(body.error());
    auto doc = json_read::parse(*body);
    if (doc) return std::move(*doc);
    const json_read::ParseError& e = doc.error();
    if (e.byte == 0) return std::unexpected(e.message);
    auto [line, column] = line_column(*body, e.byte);
    return std::unexpected(fmt::format("{} at line {} column {}", e.message, line, column));
}

std::string metar_url(const Services& s, double lat, double lon) {
    // 60 km in degrees of latitude, about 0.541. A degree of longitude shrinks with the cosine of
    // the latitude, so the box widens to 1.081 degrees each way at 60 degrees north. The floor of
    // 0.2 stops the widening at about 2.7 degrees and keeps the division away from zero at the
    // poles.
    constexpr double half_lat = 60.0 / 111.0;
    double half_lon = half_lat / std::max(std::cos(lat * deg), 0.2);
    return fmt::format("{}/api/data/metar?bbox={:.3f},{:.3f},{:.3f},{:.3f}&format=json", s.metar_host, lat - half_lat,
                       lon - half_lon, lat + half_lat, lon + half_lon);
}

std::string forecast_url(const Services& s, double lat, double lon) {
    return fmt::format("{}/v1/forecast?latitude={:.3f}&longitude={:.3f}&current=temperature_2m,dew_point_2m,"
                       "cloud_cover_low,cloud_cover_mid,wind_speed_10m,wind_direction_10m,wind_gusts_10m,visibility,"
                       "weather_code,rain,showers,pressure_msl&wind_speed_unit=ms",
                       s.forecast_host, lat, lon);
}

bool due(const Attempts& a, std::pair<double, double> request, SteadyTime now) {
    if (!a.last_time) return true;
    // A clock that reads earlier than the last attempt counts as no time passed.
    auto passed = now > *a.last_time ? now - *a.last_time : SteadyTime::duration::zero();
    if (passed > refresh) return true;
    // A move of more than 30 km is due at once, even inside the minute after a failure.
    return chord_km(request.first, request.second, a.last_position.first, a.last_position.second) > 30.0;
}

std::expected<LiveWeather, std::string> fetch_report(const Fetch& fetch, const Services& s, double lat, double lon) {
    auto metar = guarded([&]() -> std::expected<LiveWeather, std::string> {
        auto answer = get_text(fetch, metar_url(s, lat, lon));
        if (!answer) return std::unexpected(answer.error());
        auto station = nearest_station(*answer, lat, lon);
        if (!station) return std::unexpected(station.error());
        return decode_metar(*station);
    });
    if (metar) return metar;
    // The METAR error ends here, in the log; if the forecast fails too, the caller sees only the
    // forecast's error.
    logger()->info("live weather: {}; using Open-Meteo", metar.error());
    return guarded([&]() -> std::expected<LiveWeather, std::string> {
        auto answer = get_text(fetch, forecast_url(s, lat, lon));
        if (!answer) return std::unexpected(answer.error());
        return decode_forecast(*answer);
    });
}

void publish(LiveWeatherLink& link, Attempts& a, std::expected<LiveWeather, std::string> outcome, SteadyTime now) {
    std::lock_guard lock(link.mutex);
    if (outcome) {
        link.weather_time = now;
        link.weather = std::move(*outcome);
        link.error.clear();
        a.last_time = now;
    } else {
        if (outcome.error() != "offline") logger()->warn("live weather: {}", outcome.error());
        link.error = outcome.error();
        a.last_time = now - failure_backdate;
    }
}

void weather_worker(std::stop_token stop, std::shared_ptr<LiveWeatherLink> link, Fetch fetch, Services services) {
    Attempts attempts;
    while (!stop.stop_requested()) {
        std::optional<std::pair<double, double>> request;
        {
            // The lock covers the copy alone, so a slow download never holds up the other users of
            // the link.
            std::lock_guard lock(link->mutex);
            request = link->request;
        }
        if (!request || !due(attempts, *request, std::chrono::steady_clock::now())) {
            sleep_for(stop, std::chrono::seconds(1));
            continue;
        }
        // Set before the outcome is known, so that a failure also counts for this position.
        // Otherwise a failed attempt far from the previous one would stay due and be repeated
        // every second.
        attempts.last_position = *request;
        auto outcome = fetch_report(fetch, services, request->first, request->second);
        publish(*link, attempts, std::move(outcome), std::chrono::steady_clock::now());
        sleep_for(stop, std::chrono::seconds(1));
    }
}

}  // namespace vz::livewx
