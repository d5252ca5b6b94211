// The ground's photo scans: the wrapped blur, the textures made from the maps, the cache
// names, and one scan fetched from a loopback texture library.
#include <algorithm>
#include <numeric>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fake_service.h"
#include "net/http.h"
#include "png_builder.h"
#include "test_env.h"
#include "world/materials.h"

using namespace vz;
using materials::side;
using materials::texels;

// The radius is the sigma cut to what one row can take. At least 1 texel is used, so 0.1 still
// blurs, and at most 511, so a window of 2 x 511 + 1 = 1023 texels never covers a texel of the
// 1024 wide row twice. 30.72 gives 30, so the result is not the sigma rounded to the nearest whole
// number.
TEST(GroundScans, WrappedBlurRadiiAndWrapAround) {
    struct Case {
        double sigma;
        int radius;
    };
    // leafy_grass flattens at 0.45 / 2 x 1024 px, aerial_rocks_02 at 1.5 / 50 x 1024 (and twice that).
    for (Case c : {Case{230.4, 230}, Case{30.72, 30}, Case{61.44, 61}, Case{3, 3}, Case{0.1, 1}, Case{5000, 511}})
        EXPECT_EQ(materials::box_radius(c.sigma), c.radius) << c.sigma;

    std::vector<float> img(texels, 0.0f);
    // A single bright texel in the corner shows the blur's own shape, and half of that shape must
    // come back in at the opposite edges.
    img[0] = 1000.0f;
    materials::blur_wrapped(img, 3);
    auto at = [&](std::size_t x, std::size_t y) { return img[y * side + x]; };
    // The peak must stay above its neighbour. One box pass of radius 3 would give both the same
    // value, so this holds only if the blur is made of several passes.
    EXPECT_GT(at(0, 0), at(1, 0));
    // Column side - 1 is the left neighbour of column 0 once the row wraps, so it must match
    // column 1. A blur that clamped or faded at the border would fail here.
    EXPECT_FLOAT_EQ(at(side - 1, 0), at(1, 0));
    EXPECT_FLOAT_EQ(at(0, side - 1), at(0, 1));
    EXPECT_FLOAT_EQ(at(side - 2, side - 2), at(2, 2));
    // The blur only spreads the light and neither adds nor loses any. The start value 0.0 makes
    // the sum a double, since adding this many floats in single precision would bring its own
    // error.
    EXPECT_NEAR(std::accumulate(img.begin(), img.end(), 0.0), 1000.0, 0.05);
}

TEST(GroundScans, FlatMapsGiveTheMeanColourNoHeightAndOpenCavities) {
    materials::ScanMaps maps;
    maps.colour.assign(texels * 3, 180);
    maps.normal.assign(texels * 3, 0);
    for (std::size_t i = 0; i < texels; ++i) {
        maps.normal[i * 3] = 128;
        maps.normal[i * 3 + 1] = 255;  // leaning toward +y in the map's own convention
        maps.normal[i * 3 + 2] = 180;
    }
    // Every height is equal, so the stretch between low and high has a span of zero and needs its
    // own answer in place of a division.
    maps.displacement.assign(texels, 30000);
    const materials::GroundScan& grass = materials::ground_scans[0];
    auto r = materials::make_result(grass, maps);
    ASSERT_EQ(r.albedo.size(), texels * 4);
    ASSERT_EQ(r.normal.size(), texels * 4);
    // The layer is the scan's position in ground_scans: 0 for this one, 3 for sand_01 further
    // down.
    EXPECT_EQ(r.layer, 0u);
    EXPECT_FLOAT_EQ(r.size, 2);
    EXPECT_FLOAT_EQ(r.chroma, 0.5f);
    EXPECT_FLOAT_EQ(r.photo, 0.9f);
    for (std::size_t i : {std::size_t{0}, texels / 2 + 17, texels - 1}) {
        // Grey 180 gives 89 here, and the sand map's red of 120 gives 89 as well, so the byte
        // holds the colour relative to the map's own mean and not the colour itself.
        EXPECT_EQ(r.albedo[i * 4], 89);
        EXPECT_EQ(r.albedo[i * 4 + 2], 89);
        EXPECT_EQ(r.albedo[i * 4 + 3], 0);    // lo = hi: height 0
        EXPECT_EQ(r.normal[i * 4 + 2], 255);  // and the cavity open
        EXPECT_EQ(r.normal[i * 4 + 3], 0);
        EXPECT_LT(r.normal[i * 4 + 1], 100);  // the green axis turned round
        EXPECT_NEAR(r.normal[i * 4], 128, 1);
    }

    // A ramp of heights is stretched between its 1st and 99th percentiles.
    for (std::size_t y = 0; y < side; ++y)
        for (std::size_t x = 0; x < side; ++x) maps.displacement[y * side + x] = static_cast<std::uint16_t>(x * 64);
    // The heights run from 0 to 1023 x 64 = 65472, which still fits 16 bits. The percentiles fall
    // near columns 10 and 1013, so the outermost columns lie beyond them and are clamped to 0 and
    // 255, while column 512 gives about (512 - 10) / 1003 x 255 = 128.
    auto ramp = materials::make_result(grass, maps);
    EXPECT_EQ(ramp.albedo[3], 0);
    EXPECT_EQ(ramp.albedo[(side - 1) * 4 + 3], 255);
    EXPECT_NEAR(ramp.albedo[(side / 2) * 4 + 3], 128, 3);
    // The height is stored in the alpha of both textures, and the two copies must agree.
    EXPECT_EQ(ramp.normal[(side / 2) * 4 + 3], ramp.albedo[(side / 2) * 4 + 3]);
}

TEST(GroundScans, CacheFileNamesOfMaps) {
    struct Case {
        const char* url;
        const char* name;
    };
    // Only the text after the last slash counts, so no folder from the URL reaches the disk.
    // Unwanted characters are dropped, not decoded: %20 leaves 20. If nothing is left, or the name
    // starts with a dot, the map's own name with .jpg is used.
    const Case cases[] = {
        {"https://dl.example/tex/leafy_grass_diff_1k.jpg", "leafy_grass_diff_1k.jpg"},
        {"https://dl.example/a\\b/x y%20z.jpg", "xy20z.jpg"},
        {"https://dl.example/tex/", "Diffuse.jpg"},
        {"https://dl.example/tex/%%%", "Diffuse.jpg"},
        {"https://dl.example/tex/..", "Diffuse.jpg"},
        {"https://dl.example/tex/.hidden", "Diffuse.jpg"},
        {"https://dl.example/tex/../../etc", "etc"},
    };
    for (const Case& c : cases) EXPECT_EQ(materials::map_file_name(c.url, "Diffuse"), c.name) << c.url;
}

namespace {
// A library answering one asset's file list and 2 x 2 maps (resized to 1024 on arrival).
nlohmann::json files_of(const std::string& base, bool with_displacement) {
    nlohmann::json j;
    j["Diffuse"]["1k"]["jpg"]["url"] = base + "/maps/diff_1k.png";
    j["nor_gl"]["1k"]["jpg"]["url"] = base + "/maps/nor_gl_1k.png";
    // This URL ends in a slash and so has no file name, which makes the cache fall back to
    // Displacement.jpg.
    if (with_displacement) j["Displacement"]["1k"]["jpg"]["url"] = base + "/maps/";
    else j["Displacement"]["2k"]["jpg"]["url"] = base + "/maps/disp_2k.png";
    return j;
}
}  // namespace

TEST(GroundScans, OneScanFromTheLibraryThroughTheCache) {
    test::TempHome home;
    test::FakeService lib;
    const std::string base = lib.base_url("lib");
    lib.script("lib", "GET", "/files/sand_01", {{200, files_of(base, true).dump(), "application/json"}});
    lib.script("lib", "GET", "/files/asphalt_02", {{200, files_of(base, false).dump(), "application/json"}});
    lib.script("lib", "GET", "/maps/diff_1k.png", {{200, test::png(2, 2, {120, 100, 80, 255}), "image/png"}});
    lib.script("lib", "GET", "/maps/nor_gl_1k.png", {{200, test::png(2, 2, {128, 128, 255, 255}), "image/png"}});
    lib.script("lib", "GET", "/maps/", {{200, test::png(2, 2, {90, 90, 90, 255}), "image/png"}});
    auto client = net::new_client(home.root() / "cache", false);

    auto run = [&](const materials::GroundScan& scan) {
        auto [tx, rx] = materials::ScanChannel::make();
        // The fetch runs on the test's own thread, so it is over when the channel is read. An
        // empty result therefore means failure, not that the scan is still on its way.
        materials::fetch_thread(std::move(tx), client, base, scan);
        return rx.try_recv();
    };
    const auto& sand = materials::ground_scans[3];
    ASSERT_EQ(sand.asset, "sand_01");
    auto got = run(sand);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->layer, 3u);
    EXPECT_FLOAT_EQ(got->range, 0.03f);
    EXPECT_EQ(got->albedo.size(), texels * 4);
    EXPECT_EQ(got->albedo[4 * 500], 89);  // a flat colour keeps only its mean
    EXPECT_TRUE(std::filesystem::exists(home.root() / "cache/ph/sand_01/files.json"));
    EXPECT_TRUE(std::filesystem::exists(home.root() / "cache/ph/sand_01/diff_1k.png"));
    EXPECT_TRUE(std::filesystem::exists(home.root() / "cache/ph/sand_01/Displacement.jpg"));
    // Again from the cache alone.
    std::size_t asked = lib.count("lib");
    EXPECT_TRUE(run(sand));
    // The count covers every path of the library, so the second run may not even ask whether its
    // cached files are still current.
    EXPECT_EQ(lib.count("lib"), asked);

    // Without a 1k displacement map the scan fails and nothing is sent.
    EXPECT_FALSE(run(materials::ground_scans[4]));
    auto list = files_of(base, false);
    // A failed fetch_thread only leaves its channel empty, so the reason is read from the single
    // map's fetch.
    auto err = materials::fetch_texture(list, *client, "asphalt_02", "Displacement");
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error(), "no 1k Displacement");
}

TEST(GroundScans, ABodyThatDoesNotDecodeIsNotCachedAndIsAskedForAgain) {
    test::TempHome home;
    test::FakeService lib;
    const std::string base = lib.base_url("lib");
    // The brackets balance, so a check of the syntax alone would not refuse this body.
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    lib.script("lib", "GET", "/files/sand_01",
               {{200, deep, "application/json"}, {200, files_of(base, true).dump(), "application/json"}});
    lib.script("lib", "GET", "/maps/diff_1k.png",
               {{200, "<html>quota exceeded</html>", "text/html"}, {200, test::png(2, 2, {120, 100, 80, 255}), "image/png"}});
    lib.script("lib", "GET", "/maps/nor_gl_1k.png", {{200, test::png(2, 2, {128, 128, 255, 255}), "image/png"}});
    lib.script("lib", "GET", "/maps/", {{200, test::png(2, 2, {90, 90, 90, 255}), "image/png"}});
    auto client = net::new_client(home.root() / "cache", false);
    auto run = [&] {
        auto [tx, rx] = materials::ScanChannel::make();
        materials::fetch_thread(std::move(tx), client, base, materials::ground_scans[3]);
        return rx.try_recv();
    };
    // Each run gets one step further: the list fails, then the colour map, then all of it loads.
    // Both bad bodies come with status 200, so a file may be stored only after its content has
    // been read successfully.
    const auto dir = home.root() / "cache/ph/sand_01";
    EXPECT_FALSE(run());  // a file list nested past the reader's depth
    EXPECT_FALSE(std::filesystem::exists(dir / "files.json"));
    EXPECT_FALSE(run());  // the list now reads, the colour map is a page of text
    EXPECT_TRUE(std::filesystem::exists(dir / "files.json"));
    EXPECT_FALSE(std::filesystem::exists(dir / "diff_1k.png"));
    auto got = run();  // the refused map was asked for again, not read back from the cache
    ASSERT_TRUE(got);
    EXPECT_EQ(got->layer, 3u);
    EXPECT_TRUE(std::filesystem::exists(dir / "diff_1k.png"));
}

TEST(GroundScans, NoServiceOrOfflineWithoutCacheStartsNothing) {
    test::TempHome home;
    auto rx = materials::start_ground_scans(net::new_client(home.root() / "cache", true), "http://127.0.0.1:9");
    materials::GroundScanResult r;
    // Disconnected means that no sender is left, so a caller that polls can stop waiting. A worker
    // still busy would hold its sender and give a different status.
    EXPECT_EQ(rx.try_recv(r), materials::ScanChannel::Status::Disconnected);
    auto none = materials::start_ground_scans(net::new_client(home.root() / "cache", false), "");
    EXPECT_EQ(none.try_recv(r), materials::ScanChannel::Status::Disconnected);
}
