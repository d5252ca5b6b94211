/*
 * Looks up the last past radar picture in an online index, fetches its 16 world tiles and reports
 * the strongest, well separated echoes as text. Host and path from the index are checked before a
 * tile address is built from them. A failed download, parse, check or tile decode ends the run
 * with a message and code 1, so a report always rests on the full set of tiles.
 */
#include "weather/storm_finder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/num.h"

namespace vz::radar {

namespace {
constexpr double pi = 3.14159265358979323846;
}

// The result is the configured host even when the index names the same one, so the index can only
// agree or cause an error. A missing or non-text entry counts as agreement; letter case and
// trailing slashes are ignored.
std::expected<std::string, std::string> index_tile_host(const nlohmann::json& index, std::string_view configured) {
    auto host = index.is_object() ? index.find("host") : index.end();
    // The object test is repeated first because the lookup result is only dereferenced for a real
    // object.
    if (!index.is_object() || host == index.end() || !host->is_string()) return std::string(configured);
    std::string_view named = host->get_ref<const std::string&>(), want = configured;
    while (named.ends_with('/')) named.remove_suffix(1);
    while (want.ends_with('/')) want.remove_suffix(1);
    if (num::lower_ascii(named) != num::lower_ascii(want))
        return std::unexpected(fmt::format("the radar index names another tile host ({})", named.substr(0, 60)));
    return std::string(configured);
}

// Demands a leading slash, no double dot or double slash, and a short list of characters, which
// leaves out the percent sign, the question mark and the at sign.
bool plain_path(std::string_view path) {
    if (!path.starts_with('/') || path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos)
        return false;
    return std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
               c == '_' || c == '~' || c == '-';
    });
}

void collect_echoes(const Tile& tile, int x, int y, std::vector<Echo>& out) {
    // A tile with fewer than 256 x 256 values adds no echoes.
    if (tile.size() < 65536) return;
    for (int row = 0; row < 256; ++row)
        for (int col = 0; col < 256; ++col) {
            float v = tile[static_cast<std::size_t>(row) * 256 + static_cast<std::size_t>(col)];
            // Pixels that are not a number fail this test too.
            if (!(v >= 45.0f)) continue;
            double X = 256.0 * x + col, Y = 256.0 * y + row;
            // Inverse Web Mercator at the pixel's middle; 1024 is four tiles of 256 pixels. Row 0
            // of tile row 2 gives about -0.18 degrees.
            double lat = std::atan(std::sinh(pi * (1 - 2 * (Y + 0.5) / 1024.0))) * 180.0 / pi;
            double lon = (X + 0.5) / 1024.0 * 360.0 - 180.0;
            out.push_back({lat, v, lon});
        }
}

double haversine_km(double lat1, double lon1, double lat2, double lon2) {
    constexpr double k = pi / 180.0;
    double dlat = (lat2 - lat1) * k, dlon = (lon2 - lon1) * k;
    double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
               std::cos(lat1 * k) * std::cos(lat2 * k) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // 12742 km is the Earth's mean diameter; the cap keeps rounding from pushing the arcsine out
    // of range.
    return 12742.0 * std::asin(std::min(1.0, std::sqrt(a)));
}

std::vector<Echo> strongest_echoes(std::vector<Echo> echoes) {
    // Maps float bits to integers in the same order, which gives the sort a consistent order even
    // for values that are not numbers.
    auto key = [](float v) {
        auto b = std::bit_cast<std::int32_t>(v);
        return b < 0 ? b ^ std::numeric_limits<std::int32_t>::max() : b;
    };
    // Stable, so equal echoes keep their tile order.
    std::stable_sort(echoes.begin(), echoes.end(), [&](const Echo& a, const Echo& b) { return key(a.dbz) > key(b.dbz); });
    std::vector<Echo> kept;
    for (const Echo& e : echoes) {
        if (kept.size() >= 12) break;
        // True for an empty list, so the strongest echo is kept; later ones must lie over 300 km
        // from each kept one.
        bool far = std::all_of(kept.begin(), kept.end(),
                               [&](const Echo& k) { return haversine_km(e.lat, e.lon, k.lat, k.lon) > 300.0; });
        if (far) kept.push_back(e);
    }
    return kept;
}

std::string storm_report(const std::vector<Echo>& kept) {
    if (kept.empty()) return "no strong storms on radar right now\n";
    std::string out = "strongest radar echoes now (fly there with --lat --lon --live-weather):\n";
    for (const Echo& e : kept) out += fmt::format("  --lat {:.2f} --lon {:.2f}   {:.0f} dBZ\n", e.lat, e.lon, e.dbz);
    return out;
}

FinderOutcome find_storms(const Fetch& fetch, const std::string& index_url, std::string_view default_tile_host) {
    auto fail = [](const std::string& why) { return FinderOutcome{fmt::format("weather radar: {}\n", why), 1}; };
    auto body = fetch(index_url);
    if (!body) return fail(body.error());
    auto parsed = json_read::parse(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    if (!parsed) return fail(parsed.error().message);
    const nlohmann::json& doc = *parsed;
    auto tile_host = index_tile_host(doc, default_tile_host);
    if (!tile_host) return fail(tile_host.error());
    const std::string& host = *tile_host;
    const nlohmann::json* past = nullptr;
    if (doc.is_object() && doc.contains("radar") && doc["radar"].is_object() && doc["radar"].contains("past"))
        past = &doc["radar"]["past"];
    // The checks run left to right, so back() is reached only on a non-empty array.
    if (!past || !past->is_array() || past->empty() || !past->back().is_object() || !past->back().contains("path") ||
        !past->back()["path"].is_string())
        return fail("no radar pictures");
    std::string path = past->back()["path"].get<std::string>();
    if (!plain_path(path)) return fail("unsafe radar path");
    std::vector<Echo> echoes;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            auto png = fetch(fmt::format("{}{}/256/2/{}/{}/2/0_0.png", host, path, x, y));
            if (!png) return fail(png.error());
            auto tile = decode_tile(*png);
            if (!tile) return fail(tile.error());
            collect_echoes(*tile, x, y, echoes);
        }
    return {storm_report(strongest_echoes(std::move(echoes))), 0};
}

}  // namespace vz::radar
