// libFuzzer target for the readers of downloaded live data. The first byte chooses the reader,
// the rest is the body as the service would send it. Besides not crashing, every decoded value
// must be finite and within its range: the weather and the traffic take them as they are.
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "scenery/tilejson.h"
#include "weather/livetraffic.h"
#include "weather/livewx.h"
#include "weather/livewx_fetch.h"
#include "weather/radar_fetch.h"
#include "weather/storm_finder.h"
#include "../fuzz_entry.h"

namespace {

using namespace vz;

void require(bool ok) {
    if (!ok) std::abort();
}

void check(const livewx::LiveWeather& w) {
    require(std::isfinite(w.wind_speed_ms) && w.wind_speed_ms >= 0 && w.wind_speed_ms <= livewx::max_wind_speed_ms);
    require(!w.wind_from_deg || (*w.wind_from_deg >= 0 && *w.wind_from_deg <= 360));
    require(!w.qnh_hpa || (*w.qnh_hpa >= 850 && *w.qnh_hpa < 1100));
    require(!w.cloud_base_m || (*w.cloud_base_m >= 300 && *w.cloud_base_m <= 4000));
    require(w.gust_factor >= 0 && w.gust_factor <= 1);
    for (float v : {w.low_cover, w.mid_cover, w.storm_amount}) require(v >= 0 && v <= 1);
    require(w.rain >= 0 && w.rain <= 0.85f);
    require(w.haze >= 1 && w.haze <= 40);
}

}  // namespace

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    livewx::Fetch fetch = [&](const std::string&) -> std::expected<std::string, std::string> { return body; };
    switch (data[0] % 6) {
        case 0: {  // METAR answer: the nearest station, decoded
            auto doc = livewx::get_text(fetch, "https://metar.test/api/data/metar");
            if (!doc) break;
            auto station = livewx::nearest_station(*doc, 40, 28);
            if (!station) break;
            if (auto w = livewx::decode_metar(*station)) check(*w);
            break;
        }
        case 1: {  // forecast answer
            auto doc = livewx::get_text(fetch, "https://forecast.test/v1/forecast");
            if (!doc) break;
            if (auto w = livewx::decode_forecast(*doc)) check(*w);
            break;
        }
        case 2: {  // radar index, for the radar thread and for the storm finder
            auto doc = livewx::get_text(fetch, "https://api.test/public/weather-maps.json");
            if (doc)
                if (auto index = livewx::read_radar_index(*doc, "https://tiles.test", {})) {
                    require(index->host == "https://tiles.test");
                    require(radar::plain_path(index->path));
                }
            radar::Fetch bytes = [&](const std::string& url) -> std::expected<std::vector<std::uint8_t>, std::string> {
                if (url.find("weather-maps") == std::string::npos) {
                    require(url.starts_with("https://tiles.test/"));
                    return std::unexpected(std::string("no tile"));
                }
                return std::vector<std::uint8_t>(body.begin(), body.end());
            };
            (void)radar::find_storms(bytes, "https://api.test/public/weather-maps.json", "https://tiles.test");
            break;
        }
        case 3: {  // radar and coverage tiles
            std::span<const std::uint8_t> png(data + 1, size - 1);
            if (auto t = radar::decode_tile(png)) require(t->size() == 65536);
            if (auto m = livewx::coverage_mask(png)) require(m->size() == 65536);
            break;
        }
        case 4: {  // live traffic
            if (auto list = live::decode_answer(body))
                for (const auto& c : *list) {
                    require(std::fabs(c.lat) <= 90 && std::fabs(c.lon) <= 180);
                    for (double v : {c.altitude, c.ground_speed, c.track, c.vertical_speed, c.position_age})
                        require(std::isfinite(v));
                }
            break;
        }
        case 5: {  // the vector tile service's TileJSON document
            if (auto url = sources::tilejson_endpoint(body))
                require(url->size() > 7 && (std::tolower(static_cast<unsigned char>((*url)[0])) == 'h'));
            break;
        }
    }
    return 0;
}
