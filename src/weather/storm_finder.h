#pragma once
// The command line's storm finder: the strongest rain-radar echoes of the moment on the
// zoom-2 world tiles, with the options that fly there.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "weather/radar.h"

namespace vz::radar {

// The rain-radar service's default hosts (settings may replace them).
inline constexpr std::string_view default_radar_api_host = "https://api.rainviewer.com";
inline constexpr std::string_view default_radar_tile_host = "https://tilecache.rainviewer.com";

// The tile host an index names: only the configured one is fetched from (an index that names
// another is refused), and the configured one when it names none.
std::expected<std::string, std::string> index_tile_host(const nlohmann::json& index, std::string_view configured);
// A frame path the tile addresses can carry: "/" first, then letters, digits and "/._~-"
// only, nothing that climbs (".."), so it cannot change the host or add a query.
bool plain_path(std::string_view path);

struct Echo {
    double lat = 0;
    float dbz = 0;
    double lon = 0;
};

// Echoes of at least 45 dBZ of the zoom-2 tile (x, y), at their pixel centres.
void collect_echoes(const Tile& tile, int x, int y, std::vector<Echo>& out);
// Great-circle distance on a sphere of diameter 12742 km.
double haversine_km(double lat1, double lon1, double lat2, double lon2);
// Strongest first, at most 12, each more than 300 km from every stronger one kept.
std::vector<Echo> strongest_echoes(std::vector<Echo> echoes);
// The finder's standard output for the echoes kept.
std::string storm_report(const std::vector<Echo>& kept);

using Fetch = std::function<std::expected<std::vector<std::uint8_t>, std::string>(const std::string& url)>;
struct FinderOutcome {
    std::string out;  // standard output, every line "\n"-ended
    int status = 0;   // 0 when the radar answered, 1 on a failure
};
// Runs the finder with `fetch` as the network: the index document at `index_url`, then the
// 16 zoom-2 tiles.
FinderOutcome find_storms(const Fetch& fetch, const std::string& index_url, std::string_view default_tile_host);

}  // namespace vz::radar
