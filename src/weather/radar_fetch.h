#pragma once
// The rain-radar thread: reads the radar service's index, joins the 3 x 3 zoom-6 tiles around
// the requested position (with the network's coverage) into one picture, has it analysed
// and publishes the scan in the link it shares with the live-weather thread.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "weather/livewx_fetch.h"
#include "weather/radar.h"
#include "weather/radar_scan.h"
#include "weather/storm_finder.h"

namespace vz::livewx {

using BodyCheck = std::function<std::optional<std::string>(std::string_view body)>;

// The network as the radar thread uses it (the shell wraps its HttpClient in these).
struct RadarNet {
    Fetch get;  // bytes by URL, or the error text ("offline" when off line)
    // Bytes through the disk cache: (cache-relative path, URL, check). A body the check refuses
    // (it gives the reason) is an error and stays out of the cache.
    std::function<std::expected<std::string, std::string>(const std::string& path, const std::string& url,
                                                          const BodyCheck& check)>
        download_cached;
};

struct RadarServices {
    std::string api_host{radar::default_radar_api_host};    // serves the index
    std::string tile_host{radar::default_radar_tile_host};  // when the index names no host
};

// The worker's cached view of the service index.
struct RadarIndex {
    SteadyTime fetched_at{};
    std::string host;
    std::string path;           // of the newest frame
    std::int64_t frame_time = 0;  // Unix seconds
};

struct TileKey {
    std::uint64_t column = 0, row = 0;
    bool operator==(const TileKey&) const = default;
};
struct TileKeyHash {
    std::size_t operator()(const TileKey& k) const noexcept { return std::hash<std::uint64_t>{}(k.column * 64 + k.row); }
};
// Decoded radar tiles of the current frame only.
using TileCache = std::unordered_map<TileKey, std::shared_ptr<const radar::Tile>, TileKeyHash>;

// Everything the worker keeps between runs.
struct RadarState {
    std::optional<RadarIndex> index;
    TileCache tiles;
    std::optional<SteadyTime> last_failure;
    // The last published run: its frame path and the position it was made for.
    std::optional<std::pair<std::string, std::pair<double, double>>> last_run;
};

inline constexpr std::uint8_t radar_zoom = 6;

std::string radar_index_url(const RadarServices& s);
std::string radar_tile_url(std::string_view host, std::string_view path, std::uint64_t column, std::uint64_t row);
std::string coverage_tile_url(std::string_view host, std::uint64_t column, std::uint64_t row);
std::string coverage_cache_path(std::uint64_t column, std::uint64_t row);

// Reads the index document; `fetched_at` is stamped with `now`.
std::expected<RadarIndex, std::string> read_radar_index(const nlohmann::json& index, std::string_view default_host,
                                                        SteadyTime now);

// The 3 x 3 tiles around a position (degrees) at zoom 6.
struct TileBlock {
    std::int64_t first_column = 0;  // unwrapped: -1 left of column 0
    std::int64_t first_row = 0;     // 0 .. 61
    std::array<std::uint64_t, 3> columns{};  // wrapped into 0 .. 63
    std::array<std::uint64_t, 3> rows{};
    std::int64_t origin_x() const;
    std::int64_t origin_y() const { return first_row * 256; }
};
TileBlock tile_block(double lat_deg, double lon_deg);

// A coverage tile as 65,536 mask bytes (1: covered, alpha of 127 or less).
std::expected<std::vector<std::uint8_t>, std::string> coverage_mask(std::span<const std::uint8_t> png);

// The picture of one run; radar tiles come from the cache when there, else are fetched and kept.
std::expected<radar::RadarMosaic, std::string> build_mosaic(const RadarNet& net, const RadarIndex& index,
                                                            TileCache& cache, const TileBlock& block);

// Whether the last published run already covers this frame and position (under 40 km away).
bool radar_skip(const RadarState& state, const std::string& path, std::pair<double, double> request);
// A frame of 2701 s or more (by the system clock in Unix seconds) is too old to show.
bool radar_too_old(std::int64_t frame_time, std::int64_t unix_now);
// Within 120 whole seconds of the last failure nothing is asked.
bool radar_paused(const RadarState& state, SteadyTime now);

// The system clock in Unix seconds (0 before 1970).
std::int64_t unix_seconds_now();

using RadarAnalysis = std::function<radar::RadarScan(const radar::RadarMosaic&, double lat_deg, double lon_deg)>;

// One run at the request: the scan to publish, nothing when the last run still stands, or the
// failure text. Network and decoding only; the link is not touched.
std::expected<std::optional<radar::RadarScan>, std::string> radar_run(RadarState& state, const RadarNet& net,
                                                                      const RadarServices& services,
                                                                      std::pair<double, double> request,
                                                                      SteadyTime now, std::int64_t unix_now,
                                                                      const RadarAnalysis& analyse = radar::echo_cells);

// Puts the scan into the link and remembers the run.
void publish_radar(LiveWeatherLink& link, RadarState& state, radar::RadarScan scan, std::pair<double, double> request,
                   SteadyTime now);

// A failed run: logged (unless "offline"), a result older than 1800 s dropped; gives the time.
SteadyTime radar_failed(LiveWeatherLink& link, const std::string& text);
SteadyTime radar_failed(LiveWeatherLink& link, const std::string& text, SteadyTime now);

// The thread's loop, until the stop token asks it to end.
void radar_worker(std::stop_token stop, std::shared_ptr<LiveWeatherLink> link, RadarNet net, RadarServices services);

}  // namespace vz::livewx
