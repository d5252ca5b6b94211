// An airport start in the worldbox region: the aircraft stands on EDBN's runway at the height
// of the layout's ground, the runway's pavement with its markings is drawn, and the windsock
// beside it is seen.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <cmath>
#include <numbers>

#include "core/files.h"
#include "airfield/pavement.h"
#include "fake_service.h"
#include "process.h"
#include "program_fixture.h"
#include "scenery/image.h"
#include "worldbox.h"
#include "airfield_layouts.h"
#include "frame_runner.h"

using namespace std::chrono_literals;
using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}, {"LP_NUM_THREADS", "2"}};

// The worldbox server on a port of its own, and the program's settings pointing at it.
struct Region {
    vz::test::TempHome home;
    vz::test::Worldbox box;
    explicit Region(const std::filesystem::path& dir) : box(dir, home.root() / "requests.log") {
        vz::test::quiet_settings(home, box.base());
    }
};

constexpr double ft = 0.3048;

// A 320x180 shot at noon in clear air of the light single, the place and the view given by
// `place`, taken as `when` says (seconds after the scenery in view has come, and the chase
// camera's placement if any); the run must end well and its log say `drawn`.
void noon_shot(Region& region, const std::vector<std::string>& place, std::string_view drawn, const char* when,
               vz::sources::RgbaImage& out) {
    auto shot = region.home.root() / "noon.png";
    std::vector<std::string> args{"--headless", "--no-mcp", "--no-menu", "--width", "320", "--height", "180",
                                  "--graphics", "low", "--weather", "clear", "--time", "12", "--aircraft", "c172"};
    args.insert(args.end(), place.begin(), place.end());
    for (const char* a : {"--no-hud", "--imagery"}) args.emplace_back(a);
    args.push_back(region.box.imagery_template());
    for (const char* a : {"--max-zoom", "14", "--shot"}) args.emplace_back(a);
    args.push_back(shot.string() + "@" + when);
    auto child = spawn(region.home.root(), args, headless_env);
    // The shot waits for the scenery in view: on a slow machine minutes.
    ASSERT_EQ(child.wait(2 * vz::test::report_deadline), 0) << child.stderr_text();
    std::string err = child.stderr_text();
    ASSERT_NE(err.find(drawn), std::string::npos) << err;
    EXPECT_TRUE(vz::test::shots_timed_from_arrival(err)) << err;
    auto bytes = vz::files::read_all(shot);
    ASSERT_TRUE(bytes);
    auto img = vz::sources::decode_image(*bytes);
    ASSERT_TRUE(img && img->width == 320 && img->height == 180) << err;
    out = std::move(*img);
}
}  // namespace

// Read on the frame runner: the placement's report and the aircraft's state need no picture.
TEST(ProgramAirport, StartOnTheRunwayStandsOnTheLayoutsGround) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--weather", "clear", "--aircraft", "c172", "--airport", "EDBN", "--runway",
                                      "27", "--max-zoom", "14"},
                             .worldbox = true,
                             .width = 160,
                             .height = 90,
                             .log_filter = "warn,verozeraz=info"});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    ASSERT_TRUE(r.wait_for([&] { return r.logged("placed on runway 27 of EDBN"); }, 120)) << r.log_text();
    ASSERT_TRUE(r.wait_for([&] { return r.logged("airfield EDBN ready: 1 runways"); }, 120)) << r.log_text();
    const std::string err = r.log_text();
    // The region's ground at the runway is about 64 m (the zoom-14 height at its midpoint).
    auto at = err.find("placed on runway 27 of EDBN at ");
    ASSERT_NE(at, std::string::npos);
    double placed = std::stod(err.substr(at + 31));
    EXPECT_NEAR(placed, 64.0, 3.0) << err;
    EXPECT_NE(err.find("heading 2"), std::string::npos) << "runway 27 heads west";

    const auto answer = r.call_tool("get_aircraft_state");
    ASSERT_TRUE(answer) << err;
    const auto s = vz::test::FrameRunner::answer_json(*answer);
    ASSERT_TRUE(s.is_object()) << err;
    // Still standing: the flight model's ground there is the layout's own.
    EXPECT_EQ(s["on_ground"], true) << s.dump();
    EXPECT_NEAR(s["position"]["ground_elevation_ft"].get<double>() * ft, placed, 0.5) << s.dump();
    EXPECT_NEAR(s["position"]["altitude_msl_ft"].get<double>() * ft, placed, 4.0) << s.dump();
    EXPECT_NEAR(s["attitude"]["heading_deg"].get<double>(), 270, 5) << s.dump();
}

// A direct airport start on a window: the airport's map and heights are read once the first
// frame is on the screen (the layout's build took a core from that frame's drawing on two
// cores), and the aircraft is placed from them after it. The request log's times and the
// program's are the same clock's; "first frame shown" is logged before the reading begins.
TEST(ProgramAirport, ADirectStartReadsTheAirportsMapOnceItsFirstFrameIsShown) {
    auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    Region region(*dir);
    ASSERT_FALSE(region.box.base().empty());
    std::vector<std::string> args{"--headless", "--no-mcp", "--mute", "--no-menu", "--width", "320", "--height", "180",
                                  "--graphics", "low", "--weather", "clear", "--time", "12", "--aircraft", "c172",
                                  "--airport", "EDBN", "--runway", "27", "--imagery", region.box.imagery_template(),
                                  "--max-zoom", "14"};
    auto env = headless_env;
    env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
    env["VEROZERAZ_LOG_STYLE"] = "never";
    auto child = spawn(region.home.root(), args, env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "placed on runway 27 of EDBN")) << child.stderr_text();
    const std::string err = child.stderr_text();
    // "2027-01-01T18:35:24.764Z info  verozeraz: first frame shown ..."
    const auto shown = err.find(" verozeraz: first frame shown ");
    ASSERT_NE(shown, std::string::npos) << err;
    const auto line = err.rfind('\n', shown);
    const std::string shown_at = err.substr(line == std::string::npos ? 0 : line + 1, 23);
    ASSERT_EQ(shown_at.size(), 23u) << err;
    // The server's times: "2027-01-01T18:35:24.801+00:00 127.0.0.1 GET /planet/14/8801/5330.pbf 200 ...".
    std::ifstream log(region.home.root() / "requests.log");
    int layout_requests = 0;
    std::string early;
    for (std::string request; std::getline(log, request);) {
        std::istringstream f(request);
        std::string time, client, method, path;
        f >> time >> client >> method >> path;
        if (path.starts_with("/planet/14/") || path.starts_with("/elevation-tiles-prod/terrarium/14/")) {
            ++layout_requests;
            if (time.substr(0, 23) < shown_at) early += request + "\n";  // same millisecond: no order to read
        }
    }
    EXPECT_GT(layout_requests, 0) << "the layout's tiles were read";
    EXPECT_TRUE(early.empty()) << "read before the first frame shown at " << shown_at << ":\n" << early << err;
}

TEST(ProgramAirport, RunwayPavementAndMarkingsAreDrawn) {
    auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    Region region(*dir);
    ASSERT_FALSE(region.box.base().empty());
    // Looking steeply down past the aircraft at the start of runway 27 at noon: the threshold
    // stripes run up the picture from behind it. The region's imagery has no white paint of its
    // own, and at 9.5 m a pixel it draws no runway there at all.
    vz::sources::RgbaImage picture;
    ASSERT_NO_FATAL_FAILURE(
        noon_shot(region, {"--airport", "EDBN", "--runway", "27"}, "airfield pavement drawn", "0@0,1.2,60", picture));
    const auto* img = &picture;
    // Across the rows over and under the aircraft (whose lit shape is itself a bright run or
    // three), above the map credits: the stripes, bright runs over the concrete between them,
    // each against the pixels around it.
    int most_runs = 0;
    for (std::uint32_t y = 30; y < 120; y += 2) {
        if (y >= 80 && y < 100) continue;
        std::vector<int> luma(320);
        for (std::uint32_t x = 0; x < 320; ++x) {
            const std::uint8_t* p = &img->pixels[(std::size_t{y} * 320 + x) * 4];
            luma[x] = (p[0] + p[1] + p[2]) / 3;
        }
        int runs = 0, length = 0;
        for (std::size_t x = 8; x + 8 < luma.size(); ++x) {
            std::array<int, 17> around;
            std::copy(luma.begin() + static_cast<std::ptrdiff_t>(x) - 8, luma.begin() + static_cast<std::ptrdiff_t>(x) + 9,
                      around.begin());
            std::nth_element(around.begin(), around.begin() + 8, around.end());
            length = luma[x] > around[8] + 8 ? length + 1 : 0;
            runs += length == 3;
        }
        most_runs = std::max(most_runs, runs);
    }
    EXPECT_GE(most_runs, 4) << "threshold stripes across the runway";
}

TEST(ProgramAirport, WindsockStandsBesideTheRunway) {
    auto dir = vz::test::Worldbox::folder();
    auto layout = vz::test::worldbox_layout("EDBN");
    if (!dir || !layout) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    // The region's map has no apron and no gate, so EDBN has no stands and parks no traffic;
    // its first windsock, placed as the program places it, is the object looked for.
    const auto field = vz::airfield::build_pavement(*layout);
    ASSERT_FALSE(field.windsocks.empty());
    const auto& w = field.windsocks[0];
    const auto mast = vz::airports::to_local(*layout, layout->anchor + vz::V3{w[0], w[1], w[2]});
    // From the cockpit, standing 12 m south of the mast and facing north, the sock hangs
    // 2.5 to 6 m up in the middle of the picture, where sky would otherwise be.
    constexpr float away = 12;
    const vz::airports::LocalPoint eye{mast.x, mast.y - away};
    auto [lat, lon] = vz::airports::local_to_lat_lon({layout->origin, layout->east, layout->north, layout->up}, eye);

    Region region(*dir);
    ASSERT_FALSE(region.box.base().empty());
    vz::sources::RgbaImage picture;
    ASSERT_NO_FATAL_FAILURE(noon_shot(region,
                                      {"--lat", fmt::format("{:.8f}", lat), "--lon", fmt::format("{:.8f}", lon), "--agl", "0",
                                       "--heading", "0", "--hold", "60", "--cockpit"},
                                      "airfield objects drawn", "0", picture));
    const auto* img = &picture;
    // Orange: red well above green and blue, and bright. The sunlit sock's stripes are (about
    // 250, 200, 133); sky and grass are not, nor the cabin's tan trim in the shade, which has the
    // sock's hue at the day's exposure but stays darker (about 211, 168, 136).
    auto orange = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &img->pixels[(static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 4];
                n += p[0] > 235 && p[0] > p[1] + 40 && p[0] > p[2] + 60;
            }
        return n;
    };
    // Seen through the light single's windscreen, whose frame and tinted glass take a few pixels.
    EXPECT_GE(orange(130, 190, 10, 85), 8) << "the windsock in the middle of the picture";
    EXPECT_EQ(orange(0, 60, 10, 85) + orange(260, 320, 10, 85), 0) << "nothing orange at the sides";
}
