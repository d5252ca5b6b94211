// The program's ground picture: over the worldbox region the lower part of a low-preset shot
// is the terrain, where an offline start with nothing cached shows the bare sphere.
#include <gtest/gtest.h>

#include "fake_service.h"
#include "process.h"
#include "program_fixture.h"
#include "scenery/image.h"
#include "core/files.h"
#include "worldbox.h"

using namespace std::chrono_literals;
using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}};

// A 320 x 180 low-preset shot of a flight at 1,500 m over Neubrandenburg at noon, as soon as
// the tiles in view have come from the loopback server (offline: once none can come).
vz::sources::RgbaImage shot_over_region(const std::vector<std::string>& extra, const std::string& services_json,
                                        std::string* log) {
    vz::test::TempHome home;
    std::filesystem::create_directories(home.roaming());
    std::ofstream(home.roaming() / "settings.json") << services_json;
    auto shot = home.root() / "ground.png";
    std::vector<std::string> args = {"--headless", "--no-mcp", "--no-menu", "--width", "320", "--height", "180",
                                     "--graphics", "low", "--weather", "clear", "--time", "12", "--lat", "53.55",
                                     "--lon", "13.26", "--alt", "1500", "--heading", "90", "--no-hud", "--shot",
                                     shot.string() + "@0"};
    args.insert(args.end(), extra.begin(), extra.end());
    auto child = spawn(home.root(), args, headless_env);
    // The shot waits for the scenery in view: on a slow machine minutes.
    EXPECT_EQ(child.wait(2 * vz::test::report_deadline), 0) << child.stderr_text();
    *log = child.stderr_text();
    auto bytes = vz::files::read_all(shot);
    if (!bytes) return {};
    auto img = vz::sources::decode_image(*bytes);
    return img ? *img : vz::sources::RgbaImage{};
}
}  // namespace

TEST(ProgramTerrain, LowerHalfOfTheShotIsGroundOverTheRegion) {
    auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "no worldbox data at " << vz::test::shared_data_dir() / "worldbox";
    vz::test::TempHome logs;
    vz::test::Worldbox box(*dir, logs.root() / "requests.log");
    ASSERT_FALSE(box.base().empty());
    const std::string services = nlohmann::json{{"live_traffic", false},
                                                {"texture_host", "http://127.0.0.1:" +
                                                                     std::to_string(vz::test::free_port())},
                                                {"elevation_host", box.base()},
                                                {"vector_tiles_url", box.tilejson()}}
                                     .dump();
    std::string ground_log, bare_log;
    auto ground = shot_over_region({"--imagery", box.imagery_template()}, services, &ground_log);
    auto bare = shot_over_region({"--offline"}, services, &bare_log);
    ASSERT_EQ(ground.width, 320u) << ground_log;
    ASSERT_EQ(bare.width, 320u) << bare_log;
    EXPECT_NE(ground_log.find("terrain drawn"), std::string::npos) << ground_log;
    EXPECT_TRUE(vz::test::shots_timed_from_arrival(ground_log)) << ground_log;
    EXPECT_EQ(bare_log.find("terrain drawn"), std::string::npos) << bare_log;

    // Every probe of the lower half differs from the bare sphere's picture there.
    int ground_px = 0, n = 0;
    for (std::uint32_t y = 100; y < 180; y += 6)
        for (std::uint32_t x = 4; x < 320; x += 12) {
            std::size_t i = (std::size_t{y} * 320 + x) * 4;
            int d = 0;
            for (int c = 0; c < 3; ++c) d += std::abs(ground.pixels[i + c] - bare.pixels[i + c]);
            ground_px += d > 30;
            ++n;
        }
    // Up to the bottom edge: the ground nearest the camera is drawn too, where the finer tiles
    // beneath it cannot be had.
    EXPECT_GE(ground_px, n * 9 / 10) << ground_px << " of " << n;
}
