// The photorealistic tiles in the running program: a loopback map-tiles service serves a small
// tile set over flat terrain, and the chase view shows the tiles where they stand, our terrain
// giving way under them even where the tile lies below it.
#include <signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include <fmt/format.h>

#include "fake_service.h"
#include "glb_builder.h"
#include "mcp_fakes.h"
#include "png_builder.h"
#include "process.h"
#include "program_fixture.h"

using namespace std::chrono_literals;
using vz::test::FakeRequest;
using vz::test::FakeResponse;

namespace {

const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}, {"LP_NUM_THREADS", "2"},
    {"GOOGLE_MAPS_API_KEY", "-"}, {"VEROZERAZ_LOG", "warn,verozeraz=info,verozeraz::tiles3d=debug"}};

constexpr double deg = std::numbers::pi / 180;
constexpr double m_per_rad = 6371008.8;
constexpr double lat0 = 47.0, lon0 = 8.0;    // the tile set's south-west tile, degrees
constexpr double half = 150;                 // each tile is 300 m square
constexpr double tile_h = 60, ground_h = 100;  // the tiles' ellipsoidal height and our terrain's

// One 256 x 256 picture of a single colour.
std::string flat_png(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> px(256 * 256 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 255;
    return vz::test::encode_png(256, 256, px);
}

// A column and row of the tile set as the place of its centre, radians.
std::pair<double, double> tile_centre(int col, int row) {
    const double lat = lat0 * deg + row * 2 * half / m_per_rad;
    return {lat, lon0 * deg + col * 2 * half / (m_per_rad * std::cos(lat0 * deg))};
}

// Three by three tiles 300 m across, all flat but the middle one of the east column, which
// has a pit 25 m deep and 150 m across in its middle: there the tile lies under our terrain.
struct TileService {
    vz::test::FakeService svc;
    std::map<std::string, std::string> glbs;
    std::string root;
    TileService() {
        nlohmann::json children = nlohmann::json::array();
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                const auto [lat, lon] = tile_centre(col, row);
                const bool pit = col == 2 && row == 1;
                auto lift = [pit](double e, double n) { return pit && std::abs(e) < 100 && std::abs(n) < 100 ? -25.0 : 0.0; };
                const std::string name = fmt::format("t{}{}.glb", col, row);
                glbs["/v1/3dtiles/tiles/" + name] = vz::test::square_tile(lat, lon, tile_h, half, 8, "Test", lift).glb;
                children.push_back({{"boundingVolume", {{"box", vz::test::square_box(lat, lon, tile_h, half)}}},
                                    {"geometricError", 10},
                                    {"content", {{"uri", "tiles/" + name}}}});
            }
        const auto [lat, lon] = tile_centre(1, 1);
        root = nlohmann::json{{"asset", {{"version", "1.0"}}},
                              {"root",
                               {{"boundingVolume", {{"box", vz::test::square_box(lat, lon, tile_h, 3 * half)}}},
                                {"geometricError", 400},
                                {"children", children}}}}
                   .dump();
        svc.route("maps", [this](const FakeRequest& r) {
            if (r.path == "/v1/3dtiles/root.json") return FakeResponse{200, root, "application/json"};
            auto it = glbs.find(r.path);
            return it == glbs.end() ? FakeResponse{404, "no such tile"} : FakeResponse{200, it->second, "model/gltf-binary"};
        });
        // Terrarium heights: (red x 256 + green + blue / 256) - 32768 m.
        const std::string flat = flat_png(128, static_cast<std::uint8_t>(ground_h), 0);
        svc.route("elevation", [flat](const FakeRequest&) { return FakeResponse{200, flat, "image/png"}; });
        const std::string green = flat_png(50, 150, 50);
        svc.route("imagery", [green](const FakeRequest&) { return FakeResponse{200, green, "image/png"}; });
    }
};

}  // namespace

TEST(ProgramPhotoreal, TilesStandWhereTheyAreAndTheTerrainGivesWayUnderThem) {
    vz::test::TempHome home;
    TileService tiles;
    const std::string dead = "http://127.0.0.1:" + std::to_string(vz::test::free_port());
    std::filesystem::create_directories(home.roaming());
    std::ofstream(home.roaming() / "settings.json")
        << nlohmann::json{{"live_traffic", false},          {"real_weather", false},
                          {"imagery_host", dead},           {"elevation_host", tiles.svc.base_url("elevation")},
                          {"vector_tiles_url", dead + "/planet"}, {"geocoder_host", dead},
                          {"live_weather_host", dead},      {"forecast_host", dead},
                          {"radar_api_host", dead},         {"radar_tile_host", dead},
                          {"texture_host", dead},           {"map_tiles_host", tiles.svc.base_url("maps")}}
               .dump();
    // Held 150 m over the tile set's east edge, at the latitude of the pit, heading north: the
    // chase camera looks down on the aircraft from behind, the tiles to the left of the
    // picture's middle, our terrain to the right.
    const auto [lat, lon] = tile_centre(2, 1);
    const double edge = lon + half / (m_per_rad * std::cos(lat));
    const std::uint16_t port = vz::test::free_port();
    auto child = vz::test::spawn(
        home.root(),
        {"--headless", "--no-menu", "--width", "320", "--height", "180", "--graphics", "low", "--weather", "clear", "--time",
         "12", "--aircraft", "c172", "--lat", fmt::format("{:.7f}", lat / deg), "--lon", fmt::format("{:.7f}", edge / deg),
         "--alt", std::to_string(ground_h + 150), "--heading", "0", "--hold", "600", "--cam", "0,1.3,150", "--photoreal",
         "--google-key", "test-key", "--imagery", tiles.svc.base_url("imagery") + "/{z}/{y}/{x}", "--mcp-port",
         std::to_string(port)},
        headless_env);
    auto asked = [&] {
        std::string paths;
        for (const FakeRequest& r : tiles.svc.requests("maps")) paths += r.path + "?" + r.query + "\n";
        return paths;
    };
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "3D tiles drawn: ")) << asked() << child.stderr_text();
    EXPECT_GE(tiles.svc.count("maps", "/v1/3dtiles/root.json"), 1u);
    for (const FakeRequest& r : tiles.svc.requests("maps")) EXPECT_NE(r.query.find("key=test-key"), std::string::npos) << r.path;
    // Seated on our terrain: the flat tiles' height below it.
    const std::string err = child.stderr_text();
    double datum = 0;
    const std::size_t at = err.find("on a datum of ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(std::sscanf(err.c_str() + at, "on a datum of %lf", &datum), 1);
    EXPECT_NEAR(datum, ground_h - tile_h, 1.0);

    vz::test::LineClient client(port);
    ASSERT_TRUE(client.connected());
    auto orange = [](const std::uint8_t* p) { return p[0] > p[1] + 30 && p[1] > p[2]; };
    auto green = [](const std::uint8_t* p) { return p[1] > p[0] + 20 && p[1] > p[2] + 20; };
    struct Probe {
        const char* what;
        int x0, x1, y0, y1;
        bool tile;
    };
    // The pit is 150 m west of the aircraft, about 80 pixels left of the middle at 1.9 m a
    // pixel and a little below it; the flat tiles fill the left edge; the terrain the right.
    const Probe probes[] = {{"the pit", 70, 90, 100, 120, true},
                            {"the flat tiles", 8, 30, 20, 160, true},
                            {"our terrain", 250, 312, 20, 160, false}};
    std::string last;
    vz::sources::RgbaImage pic;
    // The tiles fade in over a few frames: pictures are taken until they are all in or the time is up.
    const auto until = std::chrono::steady_clock::now() + vz::test::report_deadline;
    bool all = false;
    while (!all && std::chrono::steady_clock::now() < until && !child.ended()) {
        const std::string reply = client.call_tool("take_screenshot", R"({"view":"chase","hud":false})");
        const auto saved = reply.find("saved to ");
        ASSERT_NE(saved, std::string::npos) << reply.substr(0, 300);
        pic = vz::test::read_picture(reply.substr(saved + 9, reply.find(';', saved) - saved - 9));
        ASSERT_EQ(pic.width, 320u) << reply.substr(0, 300);
        all = true;
        last.clear();
        for (const Probe& p : probes) {
            int good = 0, n = 0;
            for (int y = p.y0; y <= p.y1; y += 4)
                for (int x = p.x0; x <= p.x1; x += 4) {
                    const std::uint8_t* px = &pic.pixels[(static_cast<std::size_t>(y) * pic.width + x) * 4];
                    good += p.tile ? orange(px) : green(px);
                    ++n;
                }
            if (good < n * 9 / 10) all = false;
            last += fmt::format("{}: {} of {}; ", p.what, good, n);
        }
    }
    EXPECT_TRUE(all) << last;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
}
