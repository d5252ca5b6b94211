// Trees in the running program over the worldbox town: pictures taken by the program, each
// probed for what must show in it (the wood's trees standing against the sky at noon).
#include <functional>

#include <gtest/gtest.h>

#include "core/files.h"
#include "core/geo.h"
#include "process.h"
#include "program_fixture.h"
#include "scenery/image.h"
#include "worldbox.h"
#include "worldbox_tiles.h"

using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}, {"LP_NUM_THREADS", "2"}};
const vz::TileId town{14, 8795, 5294};

using Probe = std::function<bool(const std::uint8_t*)>;
}  // namespace

TEST(ProgramTrees, TheTownsWoodStandsInThePicture) {
    auto dir = vz::test::Worldbox::folder();
    auto features = vz::test::worldbox_features(town);
    if (!dir || !features) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    auto wood = vz::test::deep_in_wood(*features);
    ASSERT_TRUE(wood);
    auto w = vz::geo::lat_lon_h(vz::buildings::tile_point(town, wood->x / features->extent, wood->y / features->extent, 0));
    const double wood_lat = w.lat * 180 / 3.14159265358979, wood_lon = w.lon * 180 / 3.14159265358979;

    struct Case {
        const char* name;
        const char* time;
        double lat, lon;
        const char* agl;
        const char* heading;
        std::uint32_t rows;  // probed above this row (the sky at eye height)
        Probe probe;
        int at_least;
    };
    const Case cases[] = {
        // 70 m south of the wood's heart at 6 m, looking north: crowns stand against the sky.
        {"trees in the wood at noon", "12", wood_lat - 70 / 111195.0, wood_lon, "6", "0", 80,
         [](const std::uint8_t* p) { return p[1] > p[0] + 4 && p[1] > p[2] + 4; }, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vz::test::TempHome home;
        vz::test::Worldbox box(*dir, home.root() / "requests.log");
        ASSERT_FALSE(box.base().empty());
        vz::test::quiet_settings(home, box.base());
        auto shot = home.root() / "shot.png";
        auto child = spawn(home.root(),
                           {"--headless", "--no-mcp", "--no-menu", "--width", "320", "--height", "180", "--graphics", "low",
                            "--weather", "clear", "--time", c.time, "--aircraft", "c172", "--lat", std::to_string(c.lat),
                            "--lon", std::to_string(c.lon), "--agl", c.agl, "--heading", c.heading, "--cockpit", "--no-hud",
                            "--hold", "60", "--imagery", box.imagery_template(), "--max-zoom", "14", "--fps-log", "--shot",
                            shot.string() + "@3"},
                           headless_env);
        ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "trees drawn")) << child.stderr_text();
        ASSERT_EQ(child.wait(2 * vz::test::report_deadline), 0) << child.stderr_text();
        auto bytes = vz::files::read_all(shot);
        ASSERT_TRUE(bytes);
        auto img = vz::sources::decode_image(*bytes);
        ASSERT_TRUE(img && img->width == 320);
        int hits = 0;
        for (std::uint32_t y = 0; y < c.rows; ++y)
            for (std::uint32_t x = 0; x < 320; ++x) hits += c.probe(&img->pixels[(std::size_t{y} * 320 + x) * 4]);
        EXPECT_GE(hits, c.at_least);
    }
}
