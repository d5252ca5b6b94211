/*
 * Keeps a recent radar analysis for the requested position in the shared link. Once a second
 * radar_worker copies the request and, unless a failure pause is running, calls radar_run, which
 * refreshes the index when it has aged, decides whether a new analysis is needed, builds a mosaic
 * of 3 x 3 tiles and has it analysed. publish_radar stores a scan and radar_failed handles an
 * error. RadarState, with its index, decoded tiles, last run and last failure, belongs to the
 * worker thread and is used without a lock; the link needs its mutex.
 */
#include "weather/radar_fetch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/guarded.h"
#include "core/log.h"
#include "core/stop_sleep.h"
#include "core/num.h"
#include "gui/image.h"
#include "weather/livewx.h"

namespace vz::livewx {

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr double pi = 3.14159265358979323846;
// Clamping to it keeps the tangent finite and the projected row from going negative.
constexpr double lat_limit = 1.4844;  // rad, where the square Web Mercator world ends
constexpr std::int64_t tiles_per_side = 64;
constexpr std::size_t tile_side = 256;
constexpr auto index_life = 300s;
constexpr std::int64_t failure_pause_s = 120;
constexpr std::int64_t result_life_s = 1800;
// The first age in seconds that is refused: a picture 2700 s old still passes.
constexpr std::int64_t oldest_age_s = 2701;
constexpr double rerun_km = 40.0;

std::shared_ptr<spdlog::logger> logger() { return log::get("verozeraz::livewx"); }

std::span<const std::uint8_t> bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Leaves the lowest value as it is, because a saturated column could otherwise overflow on the
// subtraction.
std::int64_t minus_one(std::int64_t v) { return v == std::numeric_limits<std::int64_t>::min() ? v : v - 1; }

}  // namespace

std::string radar_index_url(const RadarServices& s) { return s.api_host + "/public/weather-maps.json"; }

// Host and path are joined with nothing between them, so the path has to bring its own leading
// slash.
std::string radar_tile_url(std::string_view host, std::string_view path, std::uint64_t column, std::uint64_t row) {
    return fmt::format("{}{}/256/{}/{}/{}/2/0_0.png", host, path, radar_zoom, column, row);
}

std::string coverage_tile_url(std::string_view host, std::uint64_t column, std::uint64_t row) {
    return fmt::format("{}/v2/coverage/0/256/{}/{}/{}/0/0_0.png", host, radar_zoom, column, row);
}

// The key holds neither host nor picture path, so a stored coverage tile is found again when
// either changes.
std::string coverage_cache_path(std::uint64_t column, std::uint64_t row) {
    return fmt::format("radar/coverage/{}/{}/{}.png", radar_zoom, column, row);
}

// Takes the last entry of radar.past as the newest picture and requires a usable host, path and
// integer time from it. The first thing missing or refused ends the read with an error, so a
// returned index is complete.
std::expected<RadarIndex, std::string> read_radar_index(const json& index, std::string_view default_host,
                                                        SteadyTime now) {
    const json* past = nullptr;
    if (index.is_object()) {
        auto radar = index.find("radar");
        if (radar != index.end() && radar->is_object()) {
            auto p = radar->find("past");
            if (p != radar->end()) past = &*p;
        }
    }
    if (!past || !past->is_array() || past->empty()) return std::unexpected(std::string("no radar pictures"));
    const json& newest = past->back();

    RadarIndex r;
    r.fetched_at = now;
    auto host = radar::index_tile_host(index, default_host);
    if (!host) return std::unexpected(host.error());
    r.host = std::move(*host);

    auto path = newest.is_object() ? newest.find("path") : newest.end();
    if (!newest.is_object() || path == newest.end() || !path->is_string())
        return std::unexpected(std::string("no radar path"));
    r.path = path->get<std::string>();
    // Checked here because the path goes straight into every radar tile URL.
    if (!radar::plain_path(r.path)) return std::unexpected(std::string("unsafe radar path"));

    auto time = newest.find("time");
    if (time == newest.end() || !time->is_number_integer()) return std::unexpected(std::string("no radar time"));
    // Unsigned values are compared before the cast: 2^63 or more would turn into a negative time.
    // Negative integers take the other branch and are kept.
    if (time->is_number_unsigned()) {
        auto u = time->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(std::string("no radar time"));
        r.frame_time = static_cast<std::int64_t>(u);
    } else {
        r.frame_time = time->get<std::int64_t>();
    }
    return r;
}

// Stays unwrapped, unlike the columns array: first column -1 gives -256, so pixel positions run on
// without a jump across the 180th meridian. The clamp keeps the multiplication from overflowing.
std::int64_t TileBlock::origin_x() const {
    constexpr std::int64_t lim = std::numeric_limits<std::int64_t>::max() / 256;
    return std::clamp<std::int64_t>(first_column, -lim, lim) * 256;
}

// Picks the 3 x 3 tiles around the one holding the position. Latitude 50, longitude 10 falls in
// column 33, row 21, which gives columns 32 to 34 and rows 20 to 22. Longitude -180 falls in
// column 0 and gives columns 63, 0 and 1.
TileBlock tile_block(double lat_deg, double lon_deg) {
    double lat_c = std::clamp(lat_deg * pi / 180.0, -lat_limit, lat_limit);
    double lon = lon_deg * pi / 180.0;
    // The saturating cast matters because the longitude is not clamped, and a plain cast of a
    // value out of range is undefined.
    auto column = num::sat_cast<std::int64_t>(std::floor((lon + pi) / (2 * pi) * tiles_per_side));
    auto row = num::sat_cast<std::int64_t>(std::floor((1 - std::asinh(std::tan(lat_c)) / pi) / 2 * tiles_per_side));
    TileBlock b;
    b.first_column = minus_one(column);
    // Rows do not wrap at the poles. The block is shifted to stay within 0 to 63 instead, so near
    // a pole the position lies in an outer row of it.
    b.first_row = std::clamp<std::int64_t>(minus_one(row), 0, tiles_per_side - 3);
    for (std::uint64_t i = 0; i < 3; ++i) {
        // Unsigned wrap-around keeps the modulo exact even for negative columns.
        b.columns[i] = (static_cast<std::uint64_t>(b.first_column) + i) % tiles_per_side;
        b.rows[i] = static_cast<std::uint64_t>(b.first_row) + i;
    }
    return b;
}

std::expected<std::vector<std::uint8_t>, std::string> coverage_mask(std::span<const std::uint8_t> png) {
    // The declared size first: nothing is decoded for a tile of the wrong size.
    auto size = gui::png_size(png);
    if (!size) return std::unexpected(size.error());
    if (size->first != int(tile_side) || size->second != int(tile_side))
        return std::unexpected(fmt::format("coverage tile is ({}, {})", size->first, size->second));
    auto image = gui::decode_png_rgba(png, int(tile_side));
    if (!image) return std::unexpected(image.error());
    if (image->rgba.size() != tile_side * tile_side * 4)
        return std::unexpected(fmt::format("coverage tile is ({}, {})", image->width, image->height));
    std::vector<std::uint8_t> mask(tile_side * tile_side);
    // The fourth byte of a pixel is its alpha: 127 gives 1 and 128 gives 0.
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = image->rgba[i * 4 + 3] <= 127 ? 1 : 0;
    return mask;
}

// Fills the mosaic tile by tile, with the reflectivity and the coverage mask at the same offsets.
// The first error abandons the mosaic, but radar tiles decoded so far stay in the cache, so the
// next attempt downloads only the rest.
std::expected<radar::RadarMosaic, std::string> build_mosaic(const RadarNet& net, const RadarIndex& index,
                                                            TileCache& cache, const TileBlock& block) {
    radar::RadarMosaic m;
    m.origin_x = block.origin_x();
    m.origin_y = block.origin_y();
    const std::size_t width = m.width;
    for (std::size_t j = 0; j < 3; ++j) {
        for (std::size_t i = 0; i < 3; ++i) {
            TileKey key{block.columns[i], block.rows[j]};
            std::shared_ptr<const radar::Tile> tile;
            if (auto hit = cache.find(key); hit != cache.end()) {
                tile = hit->second;
            } else {
                auto bytes = net.get(radar_tile_url(index.host, index.path, key.column, key.row));
                if (!bytes) return std::unexpected(bytes.error());
                auto decoded = radar::decode_tile(bytes_of(*bytes));
                if (!decoded) return std::unexpected(decoded.error());
                if (decoded->size() != tile_side * tile_side)
                    return std::unexpected(fmt::format("radar tile has {} values", decoded->size()));
                tile = std::make_shared<const radar::Tile>(std::move(*decoded));
                cache.emplace(key, tile);
            }
            // The cache keeps only tiles that decode: a refused one is fetched again next time.
            std::optional<std::vector<std::uint8_t>> mask;
            auto png = net.download_cached(coverage_cache_path(key.column, key.row),
                                           coverage_tile_url(index.host, key.column, key.row),
                                           [&](std::string_view body) -> std::optional<std::string> {
                                               auto m = coverage_mask(bytes_of(body));
                                               if (!m) return m.error();
                                               // Kept from the check so that an accepted download
                                               // is not decoded a second time.
                                               mask = std::move(*m);
                                               return std::nullopt;
                                           });
            if (!png) return std::unexpected(png.error());
            // Still empty when the check did not run on the body; the returned bytes are then
            // decoded here.
            if (!mask) {
                auto m = coverage_mask(bytes_of(*png));
                if (!m) return std::unexpected(m.error());
                mask = std::move(*m);
            }
            for (std::size_t r = 0; r < tile_side; ++r) {
                // Index of the first pixel of this tile's row r in the mosaic: with a width of
                // 768, tile i = 2, j = 1 starts at 256 * 768 + 512 = 197120.
                std::size_t at = (tile_side * j + r) * width + tile_side * i;
                std::copy_n(tile->begin() + r * tile_side, tile_side, m.dbz.begin() + at);
                std::copy_n(mask->begin() + r * tile_side, tile_side, m.mask.begin() + at);
            }
        }
    }
    return m;
}

// A run is repeated only for a new picture path or a request at least 40 km from the last
// published one.
bool radar_skip(const RadarState& state, const std::string& path, std::pair<double, double> request) {
    if (!state.last_run || state.last_run->first != path) return false;
    auto [lat, lon] = state.last_run->second;
    return chord_km(request.first, request.second, lat, lon) < rerun_km;
}

// At time 10000 a frame from 7299 is too old and one from 7300 is not. A frame dated in the future
// passes.
bool radar_too_old(std::int64_t frame_time, std::int64_t unix_now) {
    // age = now - frame >= limit, written so that no subtraction can overflow.
    return frame_time <= std::max<std::int64_t>(unix_now, 0) - oldest_age_s;
}

// Whole seconds are compared, so the pause ends when 120 full seconds have gone by.
bool radar_paused(const RadarState& state, SteadyTime now) {
    if (!state.last_failure) return false;
    return std::chrono::duration_cast<std::chrono::seconds>(now - *state.last_failure).count() < failure_pause_s;
}

std::int64_t unix_seconds_now() {
    auto s = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::max<std::int64_t>(s, 0);
}

// Has three outcomes: an error, an empty optional when the last published scan still serves, or a
// new scan. It leaves last_run alone; publish_radar sets that, so a run that fails is tried again
// after the pause.
std::expected<std::optional<radar::RadarScan>, std::string> radar_run(RadarState& state, const RadarNet& net,
                                                                      const RadarServices& services,
                                                                      std::pair<double, double> request,
                                                                      SteadyTime now, std::int64_t unix_now,
                                                                      const RadarAnalysis& analyse) {
    if (!state.index || now - state.index->fetched_at > index_life) {
        auto doc = get_text(net.get, radar_index_url(services));
        if (!doc) return std::unexpected(doc.error());
        auto index = read_radar_index(*doc, services.tile_host, now);
        if (!index) return std::unexpected(index.error());
        // Tile keys hold only column and row, so tiles of the previous picture would pass for the
        // new one if they stayed.
        if (!state.index || state.index->path != index->path) state.tiles.clear();
        state.index = std::move(*index);
    }
    const RadarIndex& index = *state.index;
    // Comes before the age test: a picture already analysed for this place may grow old without
    // counting as a failure.
    if (radar_skip(state, index.path, request)) return std::optional<radar::RadarScan>{};
    if (radar_too_old(index.frame_time, unix_now)) return std::unexpected(std::string("the radar picture is old"));

    auto mosaic = build_mosaic(net, index, state.tiles, tile_block(request.first, request.second));
    if (!mosaic) return std::unexpected(mosaic.error());
    radar::RadarScan scan = analyse(*mosaic, request.first, request.second);
    // The scan's time is unsigned, so a negative frame time becomes 0 instead of wrapping to a
    // huge one.
    scan.frame_time = static_cast<std::uint64_t>(std::max<std::int64_t>(index.frame_time, 0));
    return std::optional<radar::RadarScan>(std::move(scan));
}

void publish_radar(LiveWeatherLink& link, RadarState& state, radar::RadarScan scan, std::pair<double, double> request,
                   SteadyTime now) {
    // Built before the lock is taken, to keep the allocation out of the locked section.
    auto shared = std::make_shared<const radar::RadarScan>(std::move(scan));
    {
        std::lock_guard lock(link.mutex);
        link.radar_result = std::move(shared);
        link.radar_time = now;
    }
    // Recorded together with the path of the index in use, which is what radar_skip compares on
    // the next pass.
    state.last_run = std::pair{state.index ? state.index->path : std::string(), request};
}

// A failure leaves the last result in place until it is more than 1800 s old, then removes result
// and time together. Returns the given time for the caller to store as the start of the pause.
SteadyTime radar_failed(LiveWeatherLink& link, const std::string& text, SteadyTime now) {
    if (text != "offline") logger()->warn("weather radar: {}", text);
    std::lock_guard lock(link.mutex);
    if (link.radar_result && link.radar_time &&
        std::chrono::duration_cast<std::chrono::seconds>(now - *link.radar_time).count() > result_life_s) {
        link.radar_result.reset();
        link.radar_time.reset();
    }
    return now;
}

SteadyTime radar_failed(LiveWeatherLink& link, const std::string& text) {
    return radar_failed(link, text, std::chrono::steady_clock::now());
}

void radar_worker(std::stop_token stop, std::shared_ptr<LiveWeatherLink> link, RadarNet net, RadarServices services) {
    RadarState state;
    while (!stop.stop_requested()) {
        sleep_for(stop, std::chrono::seconds(1));
        // The stop may have been asked for during the sleep, and a run can involve many downloads.
        if (stop.stop_requested()) break;
        std::optional<std::pair<double, double>> request;
        {
            std::lock_guard lock(link->mutex);
            request = link->request;
        }
        if (!request) continue;
        // The pause holds for any request, so moving far away does not shorten it. last_failure is
        // not cleared by a success; it simply runs out.
        if (radar_paused(state, std::chrono::steady_clock::now())) continue;
        auto outcome = guarded([&] {
            return radar_run(state, net, services, *request, std::chrono::steady_clock::now(), unix_seconds_now());
        });
        if (!outcome) {
            state.last_failure = radar_failed(*link, outcome.error());
        } else if (*outcome) {
            // Reads the clock again, because downloads and analysis take time and the result's age
            // counts from its publication.
            publish_radar(*link, state, std::move(**outcome), *request, std::chrono::steady_clock::now());
        }
    }
}

}  // namespace vz::livewx
