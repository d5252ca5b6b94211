#include <gtest/gtest.h>

#include <thread>

#include "fake_service.h"
#include "main/minimap_window.h"
#include "net/http.h"
#include "png_builder.h"
#include "scenery/sources.h"
#include "test_env.h"

namespace {

using namespace vz;
using namespace std::chrono_literals;

TEST(MinimapTiles, MercatorPositionsAndTheTilesAroundThem) {
    auto paris = minimap::tile_point(48.8566, 2.3522, 10);
    EXPECT_EQ(static_cast<int>(paris.x), 518);
    EXPECT_EQ(static_cast<int>(paris.y), 352);
    auto origin = minimap::tile_point(0, 0, 1);
    EXPECT_DOUBLE_EQ(origin.x, 1.0);
    EXPECT_NEAR(origin.y, 1.0, 1e-12);

    // The tile under the point comes first; a window of 200 px radius needs the 3 x 3 block.
    auto around = minimap::tiles_around({518.5, 352.5}, 10, 200);
    ASSERT_FALSE(around.empty());
    EXPECT_EQ(around[0], (TileId{10, 518, 352}));
    EXPECT_EQ(around.size(), 9u);

    // Across the date line the columns wrap; nothing above the top row.
    auto edge = minimap::tiles_around({0.1, 0.1}, 3, 128);
    bool wrapped = false;
    for (const TileId& t : edge) {
        EXPECT_LT(t.x, 8u);
        EXPECT_LT(t.y, 8u);
        wrapped |= t.x == 7;
    }
    EXPECT_TRUE(wrapped);
}

TEST(MinimapTiles, TheWorkerFetchesOffTheFrameAndAFailedTileIsNotAskedAgain) {
    vz::test::TempHome home;
    vz::test::FakeService fake;
    std::string tile = vz::test::png(256, 256, {10, 120, 30, 255});
    fake.route("img", [&](const vz::test::FakeRequest& r) {
        if (r.path == "/5/9/9") return vz::test::FakeResponse{404, "none"};
        return vz::test::FakeResponse{200, tile, "image/png"};
    });
    auto src = sources::new_without_maptiles(net::new_client(home.local(), false), fake.base_url("img") + "/{z}/{x}/{y}");
    auto im = minimap::make_imagery(src);
    minimap::want(*im, {5, 17, 11});
    minimap::want(*im, {5, 9, 9});
    minimap::want(*im, {5, 17, 11});  // already asked
    std::vector<std::pair<TileId, sources::RgbaImage>> got;
    auto end = std::chrono::steady_clock::now() + 20s;
    while (got.size() < 2 && std::chrono::steady_clock::now() < end) {
        for (auto& f : minimap::take_fetched(*im)) got.push_back(std::move(f));
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(got.size(), 2u);
    for (auto& [t, img] : got) {
        if (t == TileId{5, 17, 11}) {
            EXPECT_EQ(img.width, 256u);
            EXPECT_EQ(img.pixels[1], 120);
        } else {
            EXPECT_EQ(img.width, 0u);  // the failure comes back empty
        }
    }
    EXPECT_EQ(fake.count("img"), 2u);
    minimap::want(*im, {5, 9, 9});
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(minimap::take_fetched(*im).empty());
    EXPECT_EQ(fake.count("img"), 2u);
}

}  // namespace
