// The sources object against loopback fake services: vector tiles through the TileJSON
// endpoint, imagery from the map-tiles service with its fallback to the XYZ service, the
// feature cache, and the refusal of absurd images.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <turbojpeg.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include "fake_service.h"
#include "mvt_builder.h"
#include "png_builder.h"
#include "scenery/sources.h"
#include "scenery/tilejson.h"
#include "test_env.h"

namespace {

using namespace vz;
using vz::test::FakeResponse;
using vz::test::FakeService;
using vz::test::png;
namespace fs = std::filesystem;
namespace w = vz::test::mvtw;

// Makes a solid grey JPEG in memory. Quality 95 without chroma subsampling keeps the decoded value
// close to `grey`, so a test can compare it within a small tolerance.
std::string jpeg(int w, int h, std::uint8_t grey) {
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3, grey);
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // A null `buf` with size 0 makes TurboJPEG allocate the output itself. The bytes must
    // therefore be copied into `out` before `tjFree`, and freed with `tjFree` rather than `free`
    // or `delete`. The pitch of 0 means tightly packed rows of `w` * 3 bytes.
    tjCompress2(tj, px.data(), w, 0, h, TJPF_RGB, &buf, &size, TJSAMP_444, 95, 0);
    std::string out(reinterpret_cast<char*>(buf), size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

TEST(SceneryImages, DecodeAndRefuseAbsurdSizes) {
    auto p = sources::decode_image(png(4, 2, {10, 20, 30, 255}));
    ASSERT_TRUE(p) << p.error();
    EXPECT_EQ(p->width, 4u);
    EXPECT_EQ(p->height, 2u);
    // Pixels come out as RGBA, four bytes each, so index 4 is the red of the second pixel. A
    // decoder that left out alpha would put the green of that pixel, 20, here.
    EXPECT_EQ(p->pixels[4], 10);
    auto j = sources::decode_image(jpeg(16, 8, 200));
    ASSERT_TRUE(j) << j.error();
    EXPECT_EQ(j->width, 16u);
    EXPECT_NEAR(j->pixels[0], 200, 2);
    // JPEG carries no alpha, so the decoder has to fill in 255 for both formats to share one
    // layout.
    EXPECT_EQ(j->pixels[3], 255);
    auto huge = sources::decode_image(png(2, 2, {0, 0, 0, 0}, 100000));
    ASSERT_FALSE(huge);
    // The word in the message tells a refusal by size apart from an ordinary decoding failure.
    EXPECT_NE(huge.error().find("refused"), std::string::npos);
    EXPECT_FALSE(sources::decode_image("GIF89a...."));
    // A PNG signature and IHDR chunk take 33 bytes, so a cut at 40 leaves the declared size
    // readable and breaks off in the chunk after it. A valid header alone must not pass for an
    // image.
    EXPECT_FALSE(sources::decode_image(png(4, 4, {1, 1, 1, 1}).substr(0, 40)));
}

// Gives each test its own home directory, fake service and clock. The member order matters:
// `cache` is taken from `home`, and `client` is built on `cache`. A Sources object from `make`
// calls back into the fixture for its time, so it must not be asked for tiles after the fixture is
// gone.
struct ScenerySources : ::testing::Test {
    vz::test::TempHome home;
    FakeService svc;
    fs::path cache = home.local();
    std::shared_ptr<net::HttpClient> client = net::new_client(cache, false);
    std::shared_ptr<net::MemoryCredentialStore> store = std::make_shared<net::MemoryCredentialStore>();

    // The clock of the sources' waits after a failure.
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
    // Moves only the time that the sources see, so a test crosses a retry wait without sleeping.
    void later(int seconds) { clock += std::chrono::seconds(seconds); }

    // Builds a new Sources with new map-tiles state, while the disk cache, credentials and fake
    // service stay shared between calls. `google` sets both the key and the switch that turns the
    // service on. Passing `c` replaces the fixture's online client, which is how the offline tests
    // work.
    std::shared_ptr<sources::Sources> make(bool google = false, std::shared_ptr<net::HttpClient> c = {}) {
        maptiles::Environment env;
        env.credentials = store;
        env.base_url = svc.base_url("gm");
        auto state = maptiles::new_state(home.roaming() / "google_maps.json", google ? "KEY1" : "", google, false,
                                         {}, env);
        // This template puts the row before the column, so tile {5, 17, 11} is requested as
        // /t/5/11/17.png. Scripts for "xyz" must follow that order.
        auto s = sources::new_sources(c ? c : client, svc.base_url("xyz") + "/t/{z}/{y}/{x}.png", state);
        s->tilejson_url = svc.base_url("vt") + "/planet";
        s->clock = [this] { return clock; };
        return s;
    }
};

// A vector tile of one empty layer, as the service would send it.
std::string small_tile(const std::string& layer) { return vz::test::mvtw::tile({{layer, {}}}); }

// The endpoint document is first an empty list, then a list holding a number, then a usable one.
// Neither bad answer may be remembered for good: moving the clock by 2 s and then by 4 s is enough
// for it to be asked again, which makes the three /planet requests counted below.
TEST_F(ScenerySources, VectorTilesThroughTheEndpoint) {
    const std::string pbf = small_tile("water");
    svc.script("vt", "GET", "/planet",
               {FakeResponse{200, R"({"tiles": []})"}, FakeResponse{200, R"({"tiles": [5]})"},
                FakeResponse{200, nlohmann::json{{"tiles", {svc.base_url("vt") + "/tiles/{z}/{y}/{x}.pbf"}}}.dump()}});
    svc.script("vt", "GET", "/tiles/14/6330/2625.pbf", {FakeResponse{200, pbf}});
    auto s = make();
    TileId t{14, 2625, 6330};
    EXPECT_EQ(sources::vector_tile_bytes(*s, t).error(), "no vector tile endpoint");
    later(2);
    EXPECT_EQ(sources::vector_tile_bytes(*s, t).error(), "no vector tile endpoint");
    later(4);
    EXPECT_EQ(*sources::vector_tile_bytes(*s, t), pbf);  // filled by name, not position
    // The disk path is z/x/y whatever order the service's template uses, so the cache stays valid
    // if the endpoint changes its layout.
    EXPECT_EQ(vz::test::read_file(cache / "vec/14/2625/6330.pbf"), pbf);
    // Read back from disk: the tile's request count below stays at 1.
    EXPECT_EQ(*sources::vector_tile_bytes(*s, t), pbf);
    EXPECT_EQ(svc.count("vt", "/planet"), 3u);
    EXPECT_EQ(svc.count("vt", "/tiles/14/6330/2625.pbf"), 1u);
    // Every occurrence of a placeholder is filled, and a template without {y} is accepted.
    EXPECT_EQ(sources::fill_template("{x}{x}/{z}", t), "26252625/14");
}

// A tile answered 200 with bytes that are no vector tile is refused and never kept; one kept
// from before is dropped and fetched again once the service answers well.
TEST_F(ScenerySources, VectorTilesThatAreNotTilesAreNeverKept) {
    const std::string pbf = small_tile("water");
    svc.script("vt", "GET", "/tiles/5/7/9.pbf", {FakeResponse{200, "<html>busy</html>"}, FakeResponse{200, pbf}});
    auto s = make();
    // Setting the endpoint directly skips the TileJSON request, so this test needs no script for
    // /planet.
    s->vector_endpoint = svc.base_url("vt") + "/tiles/{z}/{x}/{y}.pbf";
    EXPECT_FALSE(sources::vector_tile_bytes(*s, {5, 7, 9}).has_value());
    EXPECT_FALSE(fs::exists(cache / "vec/5/7/9.pbf"));
    later(2);
    EXPECT_EQ(*sources::vector_tile_bytes(*s, {5, 7, 9}), pbf);
    // No step of the clock is needed here, because waits belong to a single tile and 5/7/8 has not
    // failed yet. The bad file has to count as a miss, leading to exactly one fetch that
    // overwrites it.
    home.write(cache / "vec/5/7/8.pbf", "<html>kept from a bad day</html>");
    svc.script("vt", "GET", "/tiles/5/7/8.pbf", {FakeResponse{200, pbf}});
    EXPECT_EQ(*sources::vector_tile_bytes(*s, {5, 7, 8}), pbf);
    EXPECT_EQ(svc.count("vt", "/tiles/5/7/8.pbf"), 1u);
    EXPECT_EQ(vz::test::read_file(cache / "vec/5/7/8.pbf"), pbf);
}

TEST_F(ScenerySources, VectorTilesOffline) {
    const std::string pbf = small_tile("building");
    home.write(cache / "vec/3/1/2.pbf", pbf);
    auto offline = net::new_client(cache, true);
    auto s = make(false, offline);
    // The disk cache is consulted before the endpoint, so a kept tile is served although no
    // endpoint is known.
    EXPECT_EQ(*sources::vector_tile_bytes(*s, {3, 1, 2}), pbf);
    EXPECT_EQ(sources::vector_tile_bytes(*s, {3, 1, 3}).error(), "no vector tile endpoint");
    // With an endpoint in place the same tile gets as far as the client, and the error changes to
    // the client's own. The clock has not moved, so the earlier lack of an endpoint does not hold
    // the tile back.
    s->vector_endpoint = svc.base_url("vt") + "/{z}/{x}/{y}";
    EXPECT_EQ(sources::vector_tile_bytes(*s, {3, 1, 3}).error(), "offline");
    EXPECT_EQ(svc.count("vt"), 0u);
}

TEST_F(ScenerySources, XyzImageryIsCachedUnderImg) {
    svc.script("xyz", "GET", "/t/5/11/17.png", {FakeResponse{200, png(2, 2, {9, 9, 9, 255})}});
    auto s = make();
    auto img = sources::imagery_tile(*s, {5, 17, 11});
    ASSERT_TRUE(img) << img.error();
    EXPECT_EQ(img->width, 2u);
    // The name ends in .jpg even though the service sent a PNG. The format is told from the bytes
    // when the file is read back, not from its extension.
    EXPECT_TRUE(fs::exists(cache / "img/5/17/11.jpg"));
    EXPECT_TRUE(sources::imagery_tile(*s, {5, 17, 11}));
    EXPECT_EQ(svc.count("xyz"), 1u);
    EXPECT_FALSE(sources::imagery_tile(*s, {5, 0, 0}));  // the fake has no such tile
    // A body that is no image fails and is never kept; a bad file left on disk is fetched again.
    svc.script("xyz", "GET", "/t/5/1/1.png", {FakeResponse{200, "<html>filtered</html>"}});
    EXPECT_FALSE(sources::imagery_tile(*s, {5, 1, 1}));
    EXPECT_FALSE(fs::exists(cache / "img/5/1/1.jpg"));
    home.write(cache / "img/5/2/2.jpg", "truncated");
    svc.script("xyz", "GET", "/t/5/2/2.png", {FakeResponse{200, png(2, 2, {7, 7, 7, 255})}});
    auto again = sources::imagery_tile(*s, {5, 2, 2});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->pixels[0], 7);
    EXPECT_EQ(svc.count("xyz", "/t/5/2/2.png"), 1u);
}

// A 401 on a tile drops the session, opens a new one and asks once more. The four requests are
// therefore session S1, tile refused, session S2, tile delivered.
TEST_F(ScenerySources, GoogleTileRetriesAfterARefusedSession) {
    svc.script("gm", "POST", "/v1/createSession",
               {FakeResponse{200, R"({"session":"S1","expiry":"4000000000"})"},
                FakeResponse{200, R"({"session":"S2","expiry":"4000000000"})"}});
    svc.script("gm", "GET", "/v1/2dtiles/5/17/11",
               {FakeResponse{401, "stale"}, FakeResponse{200, jpeg(8, 8, 100)}});
    auto s = make(true);
    auto img = sources::imagery_tile(*s, {5, 17, 11});
    ASSERT_TRUE(img) << img.error();
    auto reqs = svc.requests("gm");
    ASSERT_EQ(reqs.size(), 4u);
    EXPECT_EQ(reqs[1].query, "session=S1&key=KEY1");
    EXPECT_EQ(reqs[3].query, "session=S2&key=KEY1");
    // Every request counts here, sessions and the refused tile included, while the download count
    // below rises only for the tile that arrived.
    EXPECT_EQ(s->map_tiles->usage.run_requests, 4u);
    EXPECT_EQ(s->map_tiles->usage.run_imagery_downloads, 1u);
    EXPECT_TRUE(fs::exists(cache / "gimg/5/17/11.jpg"));
    // From the disk cache: no request, counted as a hit, not billed.
    ASSERT_TRUE(sources::imagery_tile(*s, {5, 17, 11}));
    EXPECT_EQ(svc.count("gm"), 4u);
    EXPECT_EQ(s->map_tiles->usage.run_imagery_hits, 1u);
    EXPECT_EQ(svc.count("xyz"), 0u);
    for (auto& f : fs::recursive_directory_iterator(cache))
        EXPECT_EQ(f.path().filename().string().find("tmp"), std::string::npos);
}

TEST_F(ScenerySources, GoogleFailuresFallBackToXyz) {
    svc.script("gm", "POST", "/v1/createSession", {FakeResponse{200, R"({"session":"S","expiry":"4000000000"})"}});
    // The single 401 must serve for the retry as well: the fake goes on giving its last scripted
    // answer, as it does for the session.
    svc.script("gm", "GET", "/v1/2dtiles/5/17/11", {FakeResponse{401, "no"}});
    svc.script("gm", "GET", "/v1/2dtiles/5/17/12", {FakeResponse{200, ""}});
    svc.script("xyz", "GET", "/t/5/11/17.png", {FakeResponse{200, png(1, 1, {1, 2, 3, 4})}});
    svc.script("xyz", "GET", "/t/5/12/17.png", {FakeResponse{200, png(1, 1, {1, 2, 3, 4})}});
    auto s = make(true);
    ASSERT_TRUE(sources::imagery_tile(*s, {5, 17, 11}));
    EXPECT_EQ(s->map_tiles->usage.run_requests, 4u);  // two sessions, two refused tiles
    EXPECT_EQ(s->map_tiles->last_error, "HTTP 401: no");
    ASSERT_TRUE(sources::imagery_tile(*s, {5, 17, 12}));  // an empty 200: counted, then XYZ
    // One more than before, not two: the session opened by the retry is still in use, so the
    // second tile costs only its own request.
    EXPECT_EQ(s->map_tiles->usage.run_requests, 5u);
    EXPECT_EQ(s->map_tiles->usage.run_failures, 2u);
    EXPECT_EQ(svc.count("xyz"), 2u);
    EXPECT_FALSE(fs::exists(cache / "gimg/5/17/12.jpg"));

    // Offline: "gimg/" is not even read.
    home.write(cache / "gimg/5/17/13.jpg", jpeg(4, 4, 1));
    // The two files differ in width, 4 against 3, so the decoded width shows which directory was
    // read.
    home.write(cache / "img/5/17/13.jpg", png(3, 3, {0, 0, 0, 255}));
    auto off = make(true, net::new_client(cache, true));
    auto img = sources::imagery_tile(*off, {5, 17, 13});
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, 3u);
    EXPECT_EQ(off->map_tiles->usage.run_imagery_hits, 0u);
}

// What an answer cost is what came over the wire: one cut at the 16 MiB limit counts every
// byte that came before the cut, for a tile, a session and the view's credit alike.
TEST_F(ScenerySources, EveryByteOfAMapTilesAnswerCutAtTheLimitCounts) {
    // The limit is 16,777,216 bytes and the body below is 1 MiB longer, 17,825,792 bytes.
    constexpr std::size_t limit = 16u << 20;
    FakeResponse huge{200, std::string(limit + (1u << 20), 'x')};
    huge.chunked = true;  // no length declared: the limit cuts it as it comes
    struct Case {
        const char* what;
        std::function<void(sources::Sources&)> ask;
    } cases[] = {
        {"tile", [&](sources::Sources& s) {
             svc.script("gm", "POST", "/v1/createSession", {FakeResponse{200, R"({"session":"S","expiry":"4000000000"})"}});
             svc.script("gm", "GET", "/v1/2dtiles/5/17/11", {huge});
             svc.script("xyz", "GET", "/t/5/11/17.png", {FakeResponse{200, png(1, 1, {1, 2, 3, 4})}});
             ASSERT_TRUE(maptiles::session(*s.map_tiles));
             ASSERT_TRUE(sources::imagery_tile(s, {5, 17, 11}));  // from the other service
         }},
        {"session", [&](sources::Sources& s) {
             svc.script("gm", "POST", "/v1/createSession", {huge});
             EXPECT_FALSE(maptiles::session(*s.map_tiles));
         }},
        {"credit", [&](sources::Sources& s) {
             svc.script("gm", "POST", "/v1/createSession", {FakeResponse{200, R"({"session":"S","expiry":"4000000000"})"}});
             svc.script("gm", "GET", "/tile/v1/viewport", {huge});
             ASSERT_TRUE(maptiles::session(*s.map_tiles));
             maptiles::spawn_attribution_thread(s.map_tiles, 1, 2, 1000);
             const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             // The credit is fetched on a background thread, so usage may be read only once the
             // running flag has dropped. The deadline of 60 s turns a thread that never ends into
             // a failed test instead of a hang.
             while (s.map_tiles->attribution_running.load() && std::chrono::steady_clock::now() < end)
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             ASSERT_FALSE(s.map_tiles->attribution_running.load());
         }},
    };
    for (const Case& c : cases) {
        auto s = make(true);
        c.ask(*s);
        const auto& u = s->map_tiles->usage;
        // The fake's small answers (a session) come on top of the cut answer's bytes.
        EXPECT_GT(u.month_bytes, limit) << c.what;
        // The upper bound, 17,826,792 bytes, leaves 1,000 for the small answers, so counting the
        // cut body twice would fail.
        EXPECT_LE(u.month_bytes, huge.body.size() + 1000) << c.what;
        EXPECT_EQ(u.month_bytes, u.run_bytes) << c.what;
    }
}

TEST_F(ScenerySources, FeaturesAreCachedAndFetchErrorsAreNot) {
    w::Layer water{"water", {w::Feature{3, {{{0, 0}, {10, 0}, {10, 10}}}, {{"class", std::string("ocean")}}}}};
    std::string tile = w::tile({water});
    svc.script("vt", "GET", "/planet", {FakeResponse{200, nlohmann::json{{"tiles", {svc.base_url("vt") + "/{z}/{x}/{y}"}}}.dump()}});
    svc.script("vt", "GET", "/9/1/1", {FakeResponse{500, "down"}, FakeResponse{200, tile}});
    auto s = make();
    EXPECT_FALSE(sources::tile_features(*s, {9, 1, 1}));
    later(2);
    auto a = sources::tile_features(*s, {9, 1, 1});
    ASSERT_TRUE(a) << a.error();
    ASSERT_EQ((*a)->water.size(), 1u);
    EXPECT_EQ((*a)->water[0].kind, 1);
    // With the file gone, the second call can be answered without a request only from memory. The
    // two requests counted below are the 500 and the good answer.
    fs::remove_all(cache / "vec");
    auto b = sources::tile_features(*s, {9, 1, 1});
    ASSERT_TRUE(b);
    EXPECT_EQ(a->get(), b->get());  // the cached record itself
    EXPECT_EQ(svc.count("vt", "/9/1/1"), 2u);
}

// A service that answers bytes that are no vector tile: every user of the tile (the terrain
// tiles below it, its building tile, the airfield checks around) shares one fetch and its
// failure, and the tile is asked again 2 s later, then 4 s, until it comes.
TEST_F(ScenerySources, AVectorTileThatFailsIsOneFetchForEveryCallerUntilItsWaitIsOver) {
    svc.script("vt", "GET", "/planet", {FakeResponse{200, nlohmann::json{{"tiles", {svc.base_url("vt") + "/{z}/{x}/{y}"}}}.dump()}});
    // Each byte has its top bit set, which in protobuf means that the number continues, so not
    // even the first field key ends and the parse must fail.
    const std::string noise(700, '\x9c');
    svc.script("vt", "GET", "/14/3/4", {FakeResponse{200, noise}, FakeResponse{200, noise}, FakeResponse{200, small_tile("water")}});
    auto s = make();
    // Eight threads ask five times each and the failures are added up, so 40 means that every
    // caller failed and 0 that none did. All threads are joined before returning, because `clock`
    // is a plain field that `later` must not change while they read it.
    auto ask_from_threads = [&] {
        std::vector<std::thread> callers;
        std::atomic<int> failed{0};
        for (int i = 0; i < 8; ++i)
            callers.emplace_back([&] {
                for (int k = 0; k < 5; ++k) failed += sources::tile_features(*s, {14, 3, 4}) ? 0 : 1;
            });
        for (auto& c : callers) c.join();
        return failed.load();
    };
    EXPECT_EQ(ask_from_threads(), 40);
    EXPECT_EQ(svc.count("vt", "/14/3/4"), 1u);
    later(1);
    EXPECT_EQ(ask_from_threads(), 40);
    EXPECT_EQ(svc.count("vt", "/14/3/4"), 1u);
    later(1);
    EXPECT_EQ(ask_from_threads(), 40);
    EXPECT_EQ(svc.count("vt", "/14/3/4"), 2u);
    // The second failure came at 2 s and its wait is 4 s, so the tile is due at 6 s. This step
    // reaches only 5 s and must cause no request; the next one reaches 6 s.
    later(3);
    EXPECT_FALSE(sources::tile_features(*s, {14, 3, 4}));
    EXPECT_EQ(svc.count("vt", "/14/3/4"), 2u);
    later(1);
    EXPECT_EQ(ask_from_threads(), 0);
    EXPECT_EQ(svc.count("vt", "/14/3/4"), 3u);
    // A failing tile does not cast doubt on the endpoint, which is asked for only once.
    EXPECT_EQ(svc.count("vt", "/planet"), 1u);
}

}  // namespace

// The first entry of "tiles" is used, and only if it is a web address. The other bodies must give
// an error rather than an exception or a crash: 1e400 does not fit a double, and the nested body
// holds arrays 60,000 deep.
TEST(SourcesTileJson, EndpointOrWhyNone) {
    struct Case {
        std::string body;
        std::optional<std::string> endpoint;
    };
    const Case cases[] = {
        {R"({"tiles": ["https://t.test/{z}/{x}/{y}.pbf", "x"]})", "https://t.test/{z}/{x}/{y}.pbf"},
        {R"({"tiles": ["file:///etc/passwd"]})", std::nullopt},
        {R"({"tiles": []})", std::nullopt},
        {R"({"tiles": [1e400]})", std::nullopt},
        {R"({"x": )" + std::string(60000, '[') + std::string(60000, ']') + "}", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = vz::sources::tilejson_endpoint(c.body);
        if (c.endpoint) {
            ASSERT_TRUE(r) << r.error();
            EXPECT_EQ(*r, *c.endpoint);
        } else {
            // Only the first 40 characters are printed, since the nested body is over 120,000
            // long.
            EXPECT_FALSE(r) << c.body.substr(0, 40);
        }
    }
}
