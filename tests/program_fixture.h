#pragma once
// What the tests that start the program share: settings that keep it on its fakes, and the
// aircraft's state asked of its tool server.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/files.h"
#include "mcp_fakes.h"
#include "process.h"
#include "scenery/image.h"

namespace vz::test {

// The environment of a program run for a picture: no display or sound device, two rasteriser
// threads, and none of the machine's locale (the interface speaks its default language).
inline const std::map<std::string, std::string> offscreen_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LP_NUM_THREADS", "2"}, {"LANG", "-"},
    {"LC_ALL", "-"}, {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}};

// `env` with HOME and the XDG folders in `home`, for a program run beside others, each in a home
// of its own (a TempHome points the test's own environment only at the last one made).
inline std::map<std::string, std::string> home_env(const TempHome& home, std::map<std::string, std::string> env) {
    env["HOME"] = (home.root() / "home").string();
    env["XDG_CONFIG_HOME"] = (home.root() / "config").string();
    env["XDG_DATA_HOME"] = (home.root() / "data").string();
    return env;
}

// No live traffic or weather, and every scenery service on the given address (by default a
// loopback port nobody listens on): the test's program talks to nothing but its fakes.
inline void quiet_settings(const TempHome& home, std::string scenery = "", std::string geocoder = "",
                           std::string textures = "") {
    std::string dead = "http://127.0.0.1:" + std::to_string(free_port());
    if (scenery.empty()) scenery = dead;
    if (geocoder.empty()) geocoder = dead;
    if (textures.empty()) textures = dead;
    nlohmann::json j = {{"live_traffic", false},         {"real_weather", false},
                        {"imagery_host", scenery},       {"elevation_host", scenery},
                        {"vector_tiles_url", scenery + "/planet"}, {"geocoder_host", geocoder},
                        {"live_weather_host", dead},     {"forecast_host", dead},
                        {"radar_api_host", dead},        {"radar_tile_host", dead},
                        {"texture_host", textures},      {"map_tiles_host", dead}};
    std::filesystem::create_directories(home.roaming());
    std::ofstream(home.roaming() / "settings.json") << j.dump();
}

// What the program logs once a flight when nothing more is coming for its view: the tiles in
// view in, uploaded and faded in, the airfields near it ready, the sky's glow map made.
inline constexpr const char* scenery_arrived = "scenery in view arrived";

// Whether a run of scripted shots started their clock on the scenery's arrival, not on the
// longest wait for it, and took none of them before (not even one at 0 s).
inline bool shots_timed_from_arrival(const std::string& log) {
    const auto arrived = log.find(scenery_arrived), clock = log.find("the scripted shots' clock starts");
    const auto shot = log.find("saved screenshot");
    return arrived != std::string::npos && clock != std::string::npos && arrived < clock &&
           (shot == std::string::npos || clock < shot);
}

// A picture the program wrote; empty when it is missing or does not decode.
inline sources::RgbaImage read_picture(const std::filesystem::path& p) {
    auto bytes = files::read_all(p);
    if (!bytes) return {};
    auto img = sources::decode_image(*bytes);
    return img ? *img : sources::RgbaImage{};
}

// The copilot's screenshot of the next drawn frame, read from where it says it saved it; empty
// when it did not.
inline sources::RgbaImage copilot_screenshot(LineClient& client, const std::string& args = R"({"hud":false})") {
    const std::string reply = client.call_tool("take_screenshot", args);
    const auto saved = reply.find("saved to ");
    if (saved == std::string::npos) return {};
    return read_picture(reply.substr(saved + 9, reply.find(';', saved) - saved - 9));
}

// The aircraft's state from the copilot's tool server.
inline nlohmann::json aircraft_state(LineClient& client) {
    auto r = nlohmann::json::parse(client.call_tool("get_aircraft_state", "{}"), nullptr, false);
    if (r.is_discarded() || !r.contains("result")) return {};
    return nlohmann::json::parse(r["result"]["content"][0]["text"].get<std::string>(), nullptr, false);
}

}  // namespace vz::test
