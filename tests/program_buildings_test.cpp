// The town's buildings in the running program: over the worldbox region at noon the building
// tiles are built on the scenery workers, taken in by the World and drawn with facades and roofs.
#include <algorithm>
#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "worldbox_run.h"

using vz::test::WorldboxRun;

namespace {

// South of the town centre at 120 m, looking north over the roofs from the cockpit, at 01:00 or
// noon. The shots' clock starts on the arrival of the town's tiles, faded in by then, with the
// cockpit's exposure and the town's glow settled: the first frame shows what the later ones do.
std::vector<std::string> cockpit_over_town(const char* time) {
    return {"--width", "320", "--height", "180", "--time", time, "--lat", "53.5515", "--lon", "13.2608", "--alt", "140",
            "--heading", "0", "--cockpit", "--fps-log"};
}
constexpr const char* noon_shot = "0";
constexpr const char* night_shot = "0";

class ProgramBuildings : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = vz::test::Worldbox::folder();
        if (!dir_) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    }
    std::optional<std::filesystem::path> dir_;
};

}  // namespace

TEST_F(ProgramBuildings, StreetsAreDrawnOverTheGroundWithTraffic) {
    // Over the town centre at noon, the chase camera looking steeply down past the aircraft,
    // once the streets and the imagery under them have come.
    const WorldboxRun run = vz::test::run_over_worldbox(
        *dir_,
        {"--width", "320", "--height", "180", "--time", "12", "--lat", "53.5565", "--lon", "13.2605", "--alt", "200",
         "--heading", "0"},
        {"0@0,1.25,160"}, "streets drawn");
    vz::test::expect_shots_after(run, "streets drawn", 320);
    if (HasFatalFailure()) return;
    const auto& img = run.shots.at(0);
    // The map-rendered imagery paints its streets light and its blocks a lighter grey; the
    // ribbons over the streets are asphalt, a darker neutral grey under the noon haze. Count
    // it above the attribution lines (about a tenth of the picture is street here).
    int asphalt = 0;
    for (std::uint32_t y = 0; y < 150; ++y)
        for (std::uint32_t x = 0; x < 320; ++x) {
            const std::uint8_t* p = vz::test::pixel(img, x, y);
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (hi - lo <= 16 && hi >= 90 && hi <= 128) ++asphalt;
        }
    EXPECT_GT(asphalt, 2000) << "asphalt pixels in view";
}

// The same town seen from the cockpit at noon and at night, one program each. Left of the nose
// and right of the window post the town fills the view below the horizon.
namespace {
using Rgb3 = std::array<int, 3>;
struct Box {
    std::uint32_t x0, x1, y0, y1;
};
int count(const vz::sources::RgbaImage& im, Box b, bool (*pick)(Rgb3)) {
    int n = 0;
    for (std::uint32_t y = b.y0; y < b.y1; ++y)
        for (std::uint32_t x = b.x0; x < b.x1; ++x) {
            const std::uint8_t* p = vz::test::pixel(im, x, y);
            n += pick({p[0], p[1], p[2]});
        }
    return n;
}
bool warm(Rgb3 p) { return p[0] > p[1] + 15 && p[0] > p[2] + 30; }
bool dark(Rgb3 p) { return std::max({p[0], p[1], p[2]}) < 60; }
// Where the town shows: left of the nose, its near streets and blocks; right of the window
// post, blocks farther off whose lights at night are too faint to count.
struct TownProbe {
    const char* where;
    Box box;
    int night_lit, night_dark, noon_warm;
};
constexpr TownProbe town_probes[] = {
    {"left of the nose", {0, 110, 96, 124}, 120, 400, 300},
    {"right of the post", {255, 315, 96, 122}, -1, 200, 80},
};
}  // namespace

// At noon the town's tiles come from the server and are drawn with facades and roofs: lit
// plaster, brick and tile, and nothing there is dark.
TEST_F(ProgramBuildings, TheTownIsDrawnWithFacadesAndRoofsSunlitAtNoon) {
    const WorldboxRun day = vz::test::WorldboxProgram(*dir_, cockpit_over_town("12"), {noon_shot}).finish("buildings drawn");
    vz::test::expect_shots_after(day, "buildings drawn", 320);
    if (HasFatalFailure()) return;
    const auto& noon = day.shots[0];
    // The tiles came from the server: the town centre's vector tile among them.
    const auto asked = day.requests.find("/planet/14/8795/5294.pbf");
    EXPECT_TRUE(asked != day.requests.end() && !asked->second.empty()) << day.log;
    // Lit facades and roofs are warm plaster, brick and tile; the map-rendered imagery of the
    // ground, the sky and the haze are grey, green or blue. Count the warm pixels below the
    // horizon and above the attribution lines, where the town shows through the windscreen:
    // higher up the cockpit's beige frame is as warm, with or without a town.
    int lit_walls = 0;
    const int warm_pixels = count(noon, {0, 320, 96, 125}, warm);
    for (std::uint32_t y = 96; y < 125; ++y)
        for (std::uint32_t x = 0; x < 320; ++x) {
            const std::uint8_t* p = vz::test::pixel(noon, x, y);
            if (p[0] > 200 && p[0] > p[2] + 40) ++lit_walls;
        }
    EXPECT_GT(warm_pixels, 1200) << "facades and roofs in view";
    EXPECT_GT(lit_walls, 280) << "sunlit walls in view";
    for (const TownProbe& p : town_probes) {
        const int area = int((p.box.x1 - p.box.x0) * (p.box.y1 - p.box.y0));
        EXPECT_GT(count(noon, p.box, warm), p.noon_warm) << p.where << ": sunlit facades and roofs";
        EXPECT_LT(count(noon, p.box, dark), area / 20) << p.where << ": nothing dark at noon";
    }
}

// At night the town's rooms and streets are lit warm among dark walls.
TEST_F(ProgramBuildings, TheTownIsLitAtNight) {
    const WorldboxRun night_run = vz::test::WorldboxProgram(*dir_, cockpit_over_town("1"), {night_shot}).finish("buildings drawn");
    vz::test::expect_shots_after(night_run, "buildings drawn", 320);
    if (HasFatalFailure()) return;
    const auto& night = night_run.shots[0];
    // Lit rooms and street lamps read red above 80 at the night exposure (6, opened a little
    // in the cockpit); an unlit town has none.
    auto lit_warm = [](Rgb3 p) { return p[0] > 80 && p[0] > p[2] + 40; };
    for (const TownProbe& p : town_probes) {
        const int n_lit = count(night, p.box, lit_warm), n_dark = count(night, p.box, dark);
        if (p.night_lit >= 0) {
            EXPECT_GT(n_lit, p.night_lit) << p.where << ": lit rooms and streets at night";
        }
        EXPECT_GT(n_dark, p.night_dark) << p.where << ": dark walls and ground at night (" << n_lit << " lit)";
    }
}
