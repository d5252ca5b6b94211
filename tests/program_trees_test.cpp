// Trees in the running program over the worldbox town: pictures taken by the program, each
// probed for what must show in it (the wood's trees standing against the sky at noon).
#include <functional>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "worldbox_run.h"
#include "worldbox_tiles.h"

namespace {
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
        const char* shot;    // when the picture is taken after the scenery in view, the wood's with it, has come
        std::uint32_t rows;  // probed above this row (the sky at eye height)
        Probe probe;
        int at_least;
    };
    const Case cases[] = {
        // 70 m south of the wood's heart at 6 m, looking north: crowns stand against the sky.
        {"trees in the wood at noon", "12", wood_lat - 70 / 111195.0, wood_lon, "6", "0", "0", 80,
         [](const std::uint8_t* p) { return p[1] > p[0] + 4 && p[1] > p[2] + 4; }, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vz::test::WorldboxRun run = vz::test::run_over_worldbox(
            *dir,
            {"--width", "320", "--height", "180", "--time", c.time, "--lat", std::to_string(c.lat), "--lon",
             std::to_string(c.lon), "--agl", c.agl, "--heading", c.heading, "--cockpit", "--fps-log"},
            {c.shot}, "trees drawn");
        vz::test::expect_shots_after(run, "trees drawn", 320);
        if (HasFatalFailure()) return;
        const auto& img = run.shots.at(0);
        int hits = 0;
        for (std::uint32_t y = 0; y < c.rows; ++y)
            for (std::uint32_t x = 0; x < 320; ++x) hits += c.probe(vz::test::pixel(img, x, y));
        EXPECT_GE(hits, c.at_least);
    }
}
