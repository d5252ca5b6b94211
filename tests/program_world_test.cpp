// The program's ground: a close while every scenery worker waits on a stalled download, an
// offline start with nothing cached, the real ground of the worldbox region under a start there,
// and a start at a place found by name.
#include <signal.h>

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "frame_runner.h"
#include "mcp_fakes.h"
#include "png_builder.h"
#include "program_fixture.h"
#include "worldbox.h"

using namespace std::chrono_literals;
using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}};

const std::vector<std::string> small_flight = {"--headless", "--no-mcp", "--no-menu", "--width", "160", "--height", "90",
                                               "--weather", "clear", "--lat", "53.55", "--lon", "13.26", "--alt", "1500"};

constexpr double ft = 0.3048;
}  // namespace

using vz::test::aircraft_state;
using vz::test::quiet_settings;

TEST(ProgramWorld, ClosingDuringStalledDownloadsEndsAtOnce) {
    vz::test::TempHome home;
    quiet_settings(home);
    vz::test::FakeService fake;
    auto release = std::make_shared<std::atomic<bool>>(false);
    fake.route("*", [release](const vz::test::FakeRequest&) {
        while (!release->load()) std::this_thread::sleep_for(10ms);
        return vz::test::FakeResponse{404, "", "text/plain", {}};
    });
    auto args = small_flight;
    args.insert(args.end(), {"--imagery", fake.base_url("img") + "/{z}/{y}/{x}"});
    auto child = spawn(home.root(), args, headless_env);
    // Wait until the workers are stuck in their downloads and the start is over: a close
    // asked for in the middle of the start (its programs compiling on a loaded machine) is
    // seen once the start's step is done, which is not what this measures.
    ASSERT_TRUE(child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& err) {
        return fake.count("img") >= 4 && err.find("first frame shown") != std::string::npos;
    })) << fake.count("img") << " imagery requests; " << child.stderr_text();
    auto asked = std::chrono::steady_clock::now();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
    // The downloads never end by themselves: a close that waited for them would end only with
    // their 20 s time-out. The bound stays under it and leaves room for a frame and the close's
    // own work on a loaded two-core machine.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 15s * vz::test::time_scale());
    release->store(true);
}

TEST(ProgramWorld, OfflineWithoutCacheFliesOverTheBareSphereAndSaysWhyOnce) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--weather", "clear", "--lat", "53.55", "--lon", "13.26", "--alt", "1500",
                                      "--offline", "--fps-log"},
                             .width = 160,
                             .height = 90,
                             .log_filter = "warn,verozeraz=info"});
    ASSERT_TRUE(r.started()) << r.failure();
    const std::string told = "the ground is the bare sea-level sphere";
    ASSERT_TRUE(r.wait_for([&] { return r.logged(told); }, 120)) << r.log_text();
    // Two statistics lines later (a second and more) it has still been said only once.
    EXPECT_TRUE(r.run_until(
        [&] {
            const std::string e = r.log_text();
            auto at = e.find("fps avg (", e.find(told));
            return at != std::string::npos && e.find("fps avg (", at + 1) != std::string::npos;
        },
        10))
        << r.log_text();
    EXPECT_FALSE(r.app().quit);
    const std::string err = r.log_text();
    EXPECT_EQ(err.find(told), err.rfind(told)) << err;
    EXPECT_NE(err.find("(offline)"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(r.home().local() / "elev"));
}

TEST(ProgramWorld, AStartInTheWorldboxRegionStandsOnItsRealGround) {
    vz::test::FakeService geocoder;
    geocoder.route("geo", [](const vz::test::FakeRequest& r) {
        if (r.path == "/search" && r.query.ends_with("&q=Neubrandenburg%2C%20Germany"))
            return vz::test::FakeResponse{200, R"([{"lat": "53.5574458", "lon": "13.2602781",
                                                    "display_name": "Neubrandenburg, Mecklenburg-Vorpommern"}])"};
        return vz::test::FakeResponse{200, "[]"};
    });
    // Standing at the town centre, found by name; the region's tiles end at zoom 14.
    vz::test::FrameRunner r({.args = {"--weather", "clear", "--aircraft", "c172", "--place", "Neubrandenburg, Germany",
                                      "--agl", "0", "--max-zoom", "14"},
                             .worldbox = true,
                             .settings = {{"geocoder_host", geocoder.base_url("geo")}},
                             .width = 160,
                             .height = 90,
                             .log_filter = "warn,verozeraz=info"});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    ASSERT_TRUE(r.wait_for([&] { return r.logged("set down on the ground at"); }, 120)) << r.log_text();
    const std::string err = r.log_text();
    EXPECT_NE(err.find("start at Neubrandenburg, Mecklenburg-Vorpommern (53.5574, 13.2603)"), std::string::npos) << err;
    // Before any terrain tile, the start already stood on the zoom-11 ground (69.8 m there).
    EXPECT_NE(err.find("aircraft Cessna 172RG at 53.5574, 13.2603, 70 m"), std::string::npos) << err;
    auto state = [&] {
        const auto answer = r.call_tool("get_aircraft_state");
        return answer ? vz::test::FrameRunner::answer_json(*answer) : nlohmann::json{};
    };
    auto s = state();
    ASSERT_TRUE(s.is_object()) << err;
    // The worldbox README's decoded zoom-14 height at the town node.
    EXPECT_EQ(s["position"]["surface"], "land") << s.dump();
    EXPECT_NEAR(s["position"]["ground_elevation_ft"].get<double>() * ft, 70.046875, 2.0) << s.dump();
    EXPECT_NEAR(s["position"]["altitude_msl_ft"].get<double>() * ft, 70.05, 5.0) << s.dump();
    EXPECT_NEAR(s["position"]["latitude_deg"].get<double>(), 53.5574, 1e-3);
    EXPECT_EQ(s["on_ground"], true) << s.dump();
    // Set down on the Tollensesee (its zoom-14 tile 8791/5300 is nearly all lake): once the
    // lake's tiles have streamed in, the ground there is water. Until then the coarser tiles,
    // whose map features draw no lake, may call it land or not loaded.
    nlohmann::json lake;
    auto next = std::chrono::steady_clock::now();
    const bool water = r.wait_for(
        [&] {
            // Set down anew every 2 s while the lake's tiles stream in.
            if (std::chrono::steady_clock::now() < next) return false;
            next = std::chrono::steady_clock::now() + 2s;
            if (!r.call_tool("place_aircraft", {{"latitude_deg", 53.4815}, {"longitude_deg", 13.1726}, {"on_ground", true}}))
                return false;
            lake = state();
            return lake.is_object() && lake["position"]["surface"] == "water";
        },
        120);
    EXPECT_TRUE(water) << lake.dump();
    EXPECT_EQ(lake["position"]["surface"], "water") << lake.dump();
    EXPECT_EQ(lake["on_ground"], true) << lake.dump();
    EXPECT_NEAR(lake["position"]["latitude_deg"].get<double>(), 53.4815, 1e-3);
    auto asked = vz::test::Worldbox::requests_in(r.home().root() / "worldbox.log");
    EXPECT_TRUE(asked.contains("/elevation-tiles-prod/terrarium/11/1099/661.png"));
    EXPECT_TRUE(std::filesystem::exists(r.home().local() / "elev/14/8795/5294.png"));
}

TEST(ProgramWorld, APlaceTheGeocoderDoesNotKnowLeavesTheStartPoint) {
    vz::test::FakeService geocoder;
    geocoder.route("geo", [](const vz::test::FakeRequest&) { return vz::test::FakeResponse{200, "[]"}; });
    vz::test::FrameRunner r({.args = {"--weather", "clear", "--lang", "en", "--place", "Atlantis"},
                             .settings = {{"geocoder_host", geocoder.base_url("geo")}},
                             .width = 160,
                             .height = 90,
                             .log_filter = "warn,verozeraz=info"});
    ASSERT_TRUE(r.started()) << r.failure();
    const std::string told = "Could not find \"Atlantis\"";
    EXPECT_TRUE(r.wait_for([&] { return r.log_text().find(told) != std::string::npos; }, 120)) << r.log_text();
    EXPECT_EQ(geocoder.count("geo", "/search"), 1u);
    const auto answer = r.call_tool("get_aircraft_state");
    ASSERT_TRUE(answer);
    const auto s = vz::test::FrameRunner::answer_json(*answer);
    ASSERT_TRUE(s.is_object()) << answer->dump();
    EXPECT_EQ(s["sim"]["mode"], "fly");
    EXPECT_NEAR(s["position"]["latitude_deg"].get<double>(), 39.6453, 1e-3) << s.dump();
    EXPECT_NEAR(s["position"]["longitude_deg"].get<double>(), 27.8833, 1e-3);
}

TEST(ProgramWorld, APhotoScanOfTheTextureLibraryReachesTheGroundMaterials) {
    vz::test::TempHome home;
    vz::test::FakeService lib;
    const std::string base = lib.base_url("lib");
    // One scan of the twelve is in the library; the others are not found and keep their layers.
    nlohmann::json files;
    files["Diffuse"]["1k"]["jpg"]["url"] = base + "/maps/diff_1k.png";
    files["nor_gl"]["1k"]["jpg"]["url"] = base + "/maps/nor_gl_1k.png";
    files["Displacement"]["1k"]["jpg"]["url"] = base + "/maps/disp_1k.png";
    lib.script("lib", "GET", "/files/sand_01", {{200, files.dump(), "application/json"}});
    lib.script("lib", "GET", "/maps/diff_1k.png", {{200, vz::test::png(2, 2, {190, 170, 120, 255}), "image/png"}});
    lib.script("lib", "GET", "/maps/nor_gl_1k.png", {{200, vz::test::png(2, 2, {128, 128, 255, 255}), "image/png"}});
    lib.script("lib", "GET", "/maps/disp_1k.png", {{200, vz::test::png(2, 2, {90, 90, 90, 255}), "image/png"}});
    quiet_settings(home, "", "", base);
    std::uint16_t port = vz::test::free_port();
    auto child = spawn(home.root(),
                       {"--headless", "--no-menu", "--width", "160", "--height", "90", "--graphics", "low",
                        "--weather", "clear", "--mcp-port", std::to_string(port)},
                       headless_env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "ground material layer 3 from its photo scan"))
        << child.stderr_text();
    EXPECT_EQ(lib.count("lib", "/files/sand_01"), 1u);
    // Each scan is fetched on its own thread, so on a loaded machine another scan's request
    // may still be on its way when this one has arrived.
    auto end = std::chrono::steady_clock::now() + vz::test::report_deadline;
    while (lib.count("lib", "/files/leafy_grass") == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(lib.count("lib", "/files/leafy_grass"), 1u);  // asked for, not found
    const std::string err = child.stderr_text();
    const std::string_view arrived = "from its photo scan";
    EXPECT_EQ(err.find(arrived, err.find(arrived) + arrived.size()), std::string::npos) << err;  // only that one
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(vz::test::report_deadline), 0) << child.stderr_text();
}
