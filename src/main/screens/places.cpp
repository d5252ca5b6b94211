#include "main/screens/places.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "core/log.h"
#include "net/http.h"
#include "scenery/elevation.h"
#include "scenery/sources.h"

namespace vz::main {

namespace {
auto logger() { return log::get("verozeraz::sources"); }

std::optional<std::string> geocoder_get(sources::Sources& s, const std::string& url) {
    auto body = net::get(*s.client, url);
    if (!body) {
        logger()->debug("geocoder: {}", body.error().message);
        return std::nullopt;
    }
    if (body->size() > max_geocoder_bytes) {
        logger()->warn("geocoder: an answer of {} bytes refused", body->size());
        return std::nullopt;
    }
    return std::move(*body);
}
}  // namespace

std::optional<FoundPlace> search_place(sources::Sources& s, std::string_view query) {
    auto body = geocoder_get(s, search_url(s.geocoder_base_url, query, language()));
    if (!body) return std::nullopt;
    return read_search_reply(*body, query);
}

std::optional<std::string> reverse_geocode(sources::Sources& s, double lat, double lon) {
    auto body = geocoder_get(s, reverse_url(s.geocoder_base_url, lat, lon, language()));
    if (!body) return std::nullopt;
    return read_reverse_reply(*body);
}

double ground_elevation_at(sources::Sources& s, double lat, double lon) {
    constexpr double pi = std::numbers::pi;
    constexpr double n = 2048;  // tiles across at zoom 11
    double phi = std::clamp(lat * pi / 180, -1.4844, 1.4844);
    double u = std::fmod((lon * pi / 180 + pi) / (2 * pi), 1.0);
    if (u < 0) u += 1;
    double v = (1 - std::asinh(std::tan(phi)) / pi) * 0.5;
    if (!std::isfinite(u) || !std::isfinite(v)) return 0;
    auto x = static_cast<std::uint32_t>(std::clamp(std::floor(u * n), 0.0, n - 1));
    auto y = static_cast<std::uint32_t>(std::clamp(std::floor(v * n), 0.0, n - 1));
    auto grid = sources::elevation_tile(s, TileId{11, x, y});
    if (!grid) return 0;
    double h = sources::sample_elevation(**grid, u * n - x, v * n - y);
    return h > 0 ? h : 0;  // sea floor, sea level and NaN alike
}

void start_elevation_thread(std::shared_ptr<sources::Sources> s, double lat, double lon,
                            Channel<double>::Sender out) {
    out.send(s ? ground_elevation_at(*s, lat, lon) : 0.0);
}

}  // namespace vz::main
