// The town's buildings in the running program: over the worldbox region at noon the building
// tiles are built on the scenery workers, taken in by the World and drawn with facades and roofs.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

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

// The same town seen from the cockpit at night and at noon, both programs started together.
// Left of the nose and right of the window post the town fills the view below the horizon: at
// night its rooms and streets are lit warm among dark walls and the sky over it glows, at noon
// the facades and roofs are lit plaster, brick and tile and nothing there is dark.
TEST(ProgramBuildings, TheTownIsLitAtNightAndSunlitAtNoon) {
    auto dir = vz::test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    struct Run {
        const char* time;
        vz::test::TempHome home;
        std::unique_ptr<vz::test::Worldbox> box;
        std::optional<vz::test::Child> child;
        vz::sources::RgbaImage shot;
        std::string log;
    };
    Run runs[2];
    runs[0].time = "1";
    runs[1].time = "12";
    for (Run& r : runs) {
        r.box = std::make_unique<vz::test::Worldbox>(*dir, r.home.root() / "requests.log");
        ASSERT_FALSE(r.box->base().empty());
        vz::test::quiet_settings(r.home, r.box->base());
        // Each program its own home folders, though both homes are set up before either starts.
        const auto env = vz::test::home_env(r.home, headless_env);
        r.child.emplace(spawn(r.home.root(),
                        {"--headless", "--no-mcp", "--no-menu", "--width", "320", "--height", "180", "--graphics", "low",
                         "--weather", "clear", "--time", r.time, "--aircraft", "c172", "--lat", "53.5515", "--lon",
                         "13.2608", "--alt", "140", "--heading", "0", "--cockpit", "--no-hud", "--hold", "60",
                         "--imagery", r.box->imagery_template(), "--max-zoom", "14", "--shot",
                         (r.home.root() / "town.png").string() + "@3"},
                        env));
    }
    for (Run& r : runs) {
        EXPECT_TRUE(r.child->wait_for_log(vz::test::report_deadline, "buildings drawn")) << r.child->stderr_text();
        EXPECT_EQ(r.child->wait(2 * vz::test::report_deadline), 0) << r.child->stderr_text();
        r.log = r.child->stderr_text();
        r.shot = vz::test::read_picture(r.home.root() / "town.png");
        ASSERT_EQ(r.shot.width, 320u) << r.log;
    }
    const auto& night = runs[0].shot;
    const auto& noon = runs[1].shot;
    auto px = [](const vz::sources::RgbaImage& im, std::uint32_t x, std::uint32_t y) {
        const std::uint8_t* p = &im.pixels[(std::size_t{y} * im.width + x) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    struct Box {
        std::uint32_t x0, x1, y0, y1;
    };
    auto count = [&](const vz::sources::RgbaImage& im, Box b, auto&& pick) {
        int n = 0;
        for (std::uint32_t y = b.y0; y < b.y1; ++y)
            for (std::uint32_t x = b.x0; x < b.x1; ++x) n += pick(px(im, x, y));
        return n;
    };
    auto lit_warm = [](std::array<int, 3> p) { return p[0] > 110 && p[0] > p[2] + 40; };
    auto warm = [](std::array<int, 3> p) { return p[0] > p[1] + 15 && p[0] > p[2] + 30; };
    auto dark = [](std::array<int, 3> p) { return std::max({p[0], p[1], p[2]}) < 60; };
    // Where the town shows: left of the nose, its near streets and blocks; right of the window
    // post, blocks farther off whose lights at night are too faint to count.
    const struct {
        const char* where;
        Box box;
        int night_lit, night_dark, noon_warm;
    } probes[] = {
        {"left of the nose", {0, 110, 96, 124}, 250, 400, 300},
        {"right of the post", {255, 315, 96, 122}, -1, 200, 80},
    };
    for (const auto& p : probes) {
        const int area = int((p.box.x1 - p.box.x0) * (p.box.y1 - p.box.y0));
        const int n_lit = count(night, p.box, lit_warm), n_dark = count(night, p.box, dark);
        const int d_warm = count(noon, p.box, warm), d_dark = count(noon, p.box, dark);
        if (p.night_lit >= 0) {
            EXPECT_GT(n_lit, p.night_lit) << p.where << ": lit rooms and streets at night";
        }
        EXPECT_GT(n_dark, p.night_dark) << p.where << ": dark walls and ground at night (" << n_lit << " lit)";
        EXPECT_GT(d_warm, p.noon_warm) << p.where << ": sunlit facades and roofs";
        EXPECT_LT(d_dark, area / 20) << p.where << ": nothing dark at noon";
    }
    // The town's glow in the night sky: lighter and redder just over the roofs than higher up.
    auto mean_red = [&](const vz::sources::RgbaImage& im, std::uint32_t y0, std::uint32_t y1) {
        double s = 0;
        for (std::uint32_t y = y0; y < y1; ++y)
            for (std::uint32_t x = 140; x < 250; ++x) s += px(im, x, y)[0];
        return s / (110.0 * (y1 - y0));
    };
    EXPECT_GT(mean_red(night, 84, 92), mean_red(night, 62, 72) + 6) << "the city glow over the town";
}
