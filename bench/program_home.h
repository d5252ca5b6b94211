#pragma once
// What the benches that run the program itself share: a quiet home's settings and the window
// size VZ_BENCH_SIZE asks for.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "../tests/process.h"

namespace vz::bench {

// The settings of a quiet home: no live services, the scenery from `scenery` (none when empty).
inline void write_quiet_settings(const std::filesystem::path& roaming, const std::string& scenery) {
    const std::string dead = "http://127.0.0.1:" + std::to_string(test::free_port());
    const std::string s = scenery.empty() ? dead : scenery;
    nlohmann::json j = {{"live_traffic", false},       {"real_weather", false},     {"imagery_host", s},
                        {"elevation_host", s},         {"vector_tiles_url", s + "/planet"},
                        {"geocoder_host", dead},       {"live_weather_host", dead}, {"forecast_host", dead},
                        {"radar_api_host", dead},      {"radar_tile_host", dead},   {"texture_host", dead},
                        {"map_tiles_host", dead}};
    std::filesystem::create_directories(roaming);
    std::ofstream(roaming / "settings.json") << j.dump();
}

// The window's width and height as the program's arguments: VZ_BENCH_SIZE=WIDTHxHEIGHT, else
// 320 x 180; none when the variable is set to something else.
inline std::optional<std::pair<std::string, std::string>> bench_size() {
    const char* v = std::getenv("VZ_BENCH_SIZE");
    if (!v || !*v) return std::pair<std::string, std::string>{"320", "180"};
    const std::string text = v;
    const auto x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == text.size()) return std::nullopt;
    return std::pair{text.substr(0, x), text.substr(x + 1)};
}

}  // namespace vz::bench
