// The town's buildings in the running program: over the worldbox region at noon the building
// tiles are built on the scenery workers, taken in by the World and drawn with facades and roofs.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/files.h"
#include "process.h"
#include "program_fixture.h"
#include "scenery/image.h"
#include "worldbox.h"

using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}, {"LP_NUM_THREADS", "2"}};
}  // namespace

TEST(ProgramBuildings, TheTownIsDrawnWithFacadesAndRoofs) {
    auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    vz::test::TempHome home;
    vz::test::Worldbox box(*dir, home.root() / "requests.log");
    ASSERT_FALSE(box.base().empty());
    vz::test::quiet_settings(home, box.base());
    auto shot = home.root() / "town.png";
    // South of the town centre at 120 m, looking north over the roofs.
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--no-menu", "--width", "320", "--height", "180", "--graphics", "low",
                        "--weather", "clear", "--time", "12", "--aircraft", "c172", "--lat", "53.5515", "--lon", "13.2608",
                        "--alt", "140", "--heading", "0", "--cockpit", "--no-hud", "--hold", "60", "--imagery",
                        box.imagery_template(), "--max-zoom", "14", "--fps-log", "--shot", shot.string() + "@3"},
                       headless_env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "buildings drawn")) << child.stderr_text();
    // The shot waits for 60 frames, slow ones on a software renderer with the town in view.
    ASSERT_EQ(child.wait(2 * vz::test::report_deadline), 0) << child.stderr_text();
    std::string err = child.stderr_text();
    // The tiles came from the server: the town centre's vector tile among them.
    EXPECT_FALSE(box.requests()["/planet/14/8795/5294.pbf"].empty()) << err;
    auto bytes = vz::files::read_all(shot);
    ASSERT_TRUE(bytes);
    auto img = vz::sources::decode_image(*bytes);
    ASSERT_TRUE(img && img->width == 320) << err;
    // Lit facades and roofs are warm plaster, brick and tile; the map-rendered imagery of the
    // ground, the sky and the haze are grey, green or blue. Above the attribution lines: count
    // the warm pixels.
    int warm = 0, lit_walls = 0;
    for (std::uint32_t y = 0; y < 125; ++y)
        for (std::uint32_t x = 0; x < 320; ++x) {
            const std::uint8_t* p = &img->pixels[(std::size_t{y} * 320 + x) * 4];
            if (p[0] > p[1] + 15 && p[0] > p[2] + 30) ++warm;
            if (p[0] > 200 && p[0] > p[2] + 40) ++lit_walls;
        }
    EXPECT_GT(warm, 600) << "facades and roofs in view";
    EXPECT_GT(lit_walls, 100) << "sunlit walls in view";
}

TEST(ProgramBuildings, StreetsAreDrawnOverTheGroundWithTraffic) {
    auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    vz::test::TempHome home;
    vz::test::Worldbox box(*dir, home.root() / "requests.log");
    ASSERT_FALSE(box.base().empty());
    vz::test::quiet_settings(home, box.base());
    auto shot = home.root() / "streets.png";
    // Over the town centre at noon, the chase camera looking steeply down past the aircraft.
    auto child = spawn(home.root(),
                       {"--headless", "--no-mcp", "--no-menu", "--width", "320", "--height", "180", "--graphics", "low",
                        "--weather", "clear", "--time", "12", "--aircraft", "c172", "--lat", "53.5565", "--lon", "13.2605",
                        "--alt", "200", "--heading", "0", "--no-hud", "--hold", "60", "--imagery", box.imagery_template(),
                        "--max-zoom", "14", "--shot", shot.string() + "@3@0,1.25,160"},
                       headless_env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "streets drawn")) << child.stderr_text();
    ASSERT_EQ(child.wait(2 * vz::test::report_deadline), 0) << child.stderr_text();
    std::string err = child.stderr_text();
    auto bytes = vz::files::read_all(shot);
    ASSERT_TRUE(bytes);
    auto img = vz::sources::decode_image(*bytes);
    ASSERT_TRUE(img && img->width == 320) << err;
    // The map-rendered imagery paints its streets light and its blocks a lighter grey; the
    // ribbons over the streets are asphalt, a darker neutral grey under the noon haze. Count
    // it above the attribution lines (about a tenth of the picture is street here).
    int asphalt = 0;
    for (std::uint32_t y = 0; y < 150; ++y)
        for (std::uint32_t x = 0; x < 320; ++x) {
            const std::uint8_t* p = &img->pixels[(std::size_t{y} * 320 + x) * 4];
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (hi - lo <= 16 && hi >= 90 && hi <= 128) ++asphalt;
        }
    EXPECT_GT(asphalt, 2000) << "asphalt pixels in view";
}
