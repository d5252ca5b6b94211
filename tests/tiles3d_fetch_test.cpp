// Fetching photoreal tiles from a loopback fake of the map-tiles service: one request through
// the fetch thread's steps (disk cache, counters, refusals), and the whole road from the root
// document to meshes in the tile set and a ground height over them. Offline, nothing is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "core/log.h"
#include "fake_service.h"
#include "glb_builder.h"
#include "net/credentials.h"
#include "net/http.h"
#include "scenery/maptiles.h"
#include "scenery/sources.h"
#include "test_env.h"
#include "tiles3d/disk_cache.h"
#include "tiles3d/geodesy.h"
#include "tiles3d/tileset.h"

namespace vz::tiles3d {
namespace {

using test::FakeResponse;
using test::FakeService;
constexpr double deg = 3.14159265358979323846 / 180;
const double lat0 = 48.85 * deg, lon0 = 2.35 * deg;

struct FetchFixture : ::testing::Test {
    test::TempHome home;
    FakeService svc;
    std::shared_ptr<maptiles::MapTilesState> state = [this] {
        maptiles::Environment env;
        env.credentials = std::make_shared<net::MemoryCredentialStore>();
        env.base_url = svc.base_url("maps");
        auto s = maptiles::new_state(std::nullopt, "test-key", false, true, {}, env);
        s->photo_cache_dir = home.root() / "g3d";
        return s;
    }();
    FetchContext context(bool offline = false) {
        return FetchContext{{}, std::make_shared<PhotoFetchQueue>(), state, nullptr, offline};
    }
    static std::string error_of(const PhotoPayload& p) {
        auto* e = std::get_if<PhotoError>(&p);
        return e ? e->message : std::string("no error");
    }
};

TEST_F(FetchFixture, ServesTheSmallestPriorityFirst) {
    std::vector<PhotoRequest> q = {{2.5f, "a"}, {0.0f, "b"}, {2.5f, "c"}, {-0.0f, "d"}};
    EXPECT_EQ(take_best(q).url, "d");
    EXPECT_EQ(take_best(q).url, "b");
    EXPECT_EQ(take_best(q).url, "a");
    EXPECT_EQ(take_best(q).url, "c");
}

TEST_F(FetchFixture, OneRequestThroughCacheAndService) {
    const std::string glb = test::square_tile(lat0, lon0, 60, 100, 2).glb;
    svc.script("maps", "GET", "/v1/3dtiles/t/a.glb", {FakeResponse{200, glb, "model/gltf-binary", {{"Cache-Control", "max-age=3600"}}}});
    svc.script("maps", "GET", "/v1/3dtiles/t/b.glb", {FakeResponse{200, glb}});
    svc.script("maps", "GET", "/v1/3dtiles/t/gone.glb", {FakeResponse{403, R"({"error": {"message": "no"}})"}});
    svc.script("maps", "GET", "/v1/3dtiles/t/empty.glb", {FakeResponse{200, ""}});
    FetchContext ctx = context();
    PhotoRequest rq{1, "/v1/3dtiles/t/a.glb?session=S", 0, 3, 0};
    auto p = fetch_one(ctx, rq);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<PhotoMesh>>(p)) << error_of(p);
    auto reqs = svc.requests("maps");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].query, "session=S&key=test-key");
    EXPECT_TRUE(std::filesystem::exists(*cache_file(*state->photo_cache_dir, rq.url)));
    // The second time it comes from the disk, whatever the session.
    rq.url = "/v1/3dtiles/t/a.glb?session=T";
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<PhotoMesh>>(fetch_one(ctx, rq)));
    EXPECT_EQ(svc.count("maps"), 1u);
    EXPECT_EQ(state->usage.run_photo_hits, 1u);
    EXPECT_EQ(state->usage.run_photo_downloads, 1u);
    // Without a max-age the mesh is used but not kept.
    rq.url = "/v1/3dtiles/t/b.glb";
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<PhotoMesh>>(fetch_one(ctx, rq)));
    EXPECT_FALSE(std::filesystem::exists(*cache_file(*state->photo_cache_dir, rq.url)));
    // A refused mesh fails alone; an empty answer fails.
    rq.url = "/v1/3dtiles/t/gone.glb";
    EXPECT_EQ(error_of(fetch_one(ctx, rq)), "HTTP 403: no");
    EXPECT_TRUE(state->photoreal_enabled.load());
    rq.url = "/v1/3dtiles/t/empty.glb";
    EXPECT_EQ(error_of(fetch_one(ctx, rq)), "HTTP 200:");
    // An answer over the size limit says so (it once read "HTTP 200:").
    svc.script("maps", "GET", "/v1/3dtiles/root.json", {FakeResponse{200, std::string(max_body + 1, ' ')}});
    EXPECT_EQ(error_of(fetch_one(ctx, PhotoRequest{0, std::string(root_path), 0, root_node, 1})), "answer larger than 16 MiB");
    // Offline, a mesh not on disk is not asked for.
    rq.url = "/v1/3dtiles/t/c.glb";
    const std::size_t before = svc.count("maps");
    EXPECT_EQ(error_of(fetch_one(context(true), rq)), "offline");
    EXPECT_EQ(svc.count("maps"), before);
}

// Only a tile that decodes is kept on disk; one kept from before that no longer decodes is
// dropped, and the next request asks the service again.
TEST_F(FetchFixture, OnlyTilesThatDecodeStayOnDisk) {
    const std::string glb = test::square_tile(lat0, lon0, 60, 100, 2).glb;
    const std::vector<std::pair<std::string, std::string>> keep{{"Cache-Control", "max-age=3600"}};
    svc.script("maps", "GET", "/v1/3dtiles/t/bad.glb", {FakeResponse{200, "glTF but not really", "model/gltf-binary", keep}});
    svc.script("maps", "GET", "/v1/3dtiles/t/old.glb", {FakeResponse{200, glb, "model/gltf-binary", keep}});
    FetchContext ctx = context();
    PhotoRequest bad{1, "/v1/3dtiles/t/bad.glb", 0, 3, 0};
    EXPECT_EQ(error_of(fetch_one(ctx, bad)), "glb without json");
    EXPECT_FALSE(std::filesystem::exists(*cache_file(*state->photo_cache_dir, bad.url)));

    PhotoRequest old{1, "/v1/3dtiles/t/old.glb", 0, 4, 0};
    const auto file = *cache_file(*state->photo_cache_dir, old.url);
    store_cached(file, 4'000'000'000ull, "glTF from an older, broken run");
    EXPECT_EQ(error_of(fetch_one(ctx, old)), "short chunk");
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(svc.count("maps", "/v1/3dtiles/t/old.glb"), 0u);
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<PhotoMesh>>(fetch_one(ctx, old)));
    EXPECT_EQ(svc.count("maps", "/v1/3dtiles/t/old.glb"), 1u);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(FetchFixture, RefusedRootSwitchesTheTilesOff) {
    svc.script("maps", "GET", "/v1/3dtiles/root.json", {FakeResponse{403, "denied"}});
    FetchContext ctx = context();
    PhotoRequest rq{0, std::string(root_path) + "?x=1", 0, root_node, 1};
    EXPECT_EQ(error_of(fetch_one(ctx, rq)), "HTTP 403: denied");
    EXPECT_FALSE(state->photoreal_enabled.load());
    EXPECT_EQ(state->usage.run_roots, 1u);
    EXPECT_EQ(error_of(fetch_one(ctx, rq)), "google 3d tiles off");
    EXPECT_EQ(svc.count("maps"), 1u);
}

// Updates the set as the frame step does until `done` holds, at most ten seconds.
template <class Done>
bool run_until(PhotorealTileset& s, const UpdateInput& in, Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        update(s, in);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

UpdateInput flying_over(double ground) {
    UpdateInput in;
    in.camera = sphere_of_geodetic({lat0, lon0, 400});
    in.focus = in.camera;
    for (auto& p : in.planes) p = {V3{0, 0, 0}, 1.0};
    in.pixel_scale = 600;
    in.activity = 1;
    in.dt = 1;
    in.terrain = [ground](double, double) { return TerrainReady{1, ground}; };
    return in;
}

TEST_F(FetchFixture, RootDocumentToMeshesAndGroundHeight) {
    const double east = 300 / (6371008.8 * std::cos(lat0));
    nlohmann::json root = {
        {"asset", {{"version", "1.0"}}},
        {"root",
         {{"boundingVolume", {{"box", test::square_box(lat0, lon0, 60, 2000)}}},
          {"geometricError", 500},
          {"children",
           {{{"boundingVolume", {{"box", test::square_box(lat0, lon0 - east, 60, 300)}}},
             {"geometricError", 20},
             {"content", {{"uri", "tiles/w.glb"}}}},
            {{"boundingVolume", {{"box", test::square_box(lat0, lon0 + east, 60, 300)}}},
             {"geometricError", 20},
             {"content", {{"uri", "/v1/3dtiles/tiles/e.glb?v=1"}}}}}}}},
    };
    svc.script("maps", "GET", "/v1/3dtiles/root.json", {FakeResponse{200, root.dump(), "application/json"}});
    svc.script("maps", "GET", "/v1/3dtiles/tiles/w.glb", {FakeResponse{200, test::square_tile(lat0, lon0 - east, 60, 300, 8, "West").glb}});
    svc.script("maps", "GET", "/v1/3dtiles/tiles/e.glb", {FakeResponse{200, test::square_tile(lat0, lon0 + east, 60, 300, 8, "East; West").glb}});
    auto set = new_tileset(state, nullptr, 0.5, true);
    const UpdateInput in = flying_over(100);
    ASSERT_TRUE(run_until(*set, in, [&] {
        return set->nodes.size() == 3 && set->nodes[1].state == NodeState::Loaded && set->nodes[2].state == NodeState::Loaded;
    })) << "tiles: " << set->nodes.size();
    EXPECT_EQ(svc.count("maps", "/v1/3dtiles/root.json"), 1u);
    EXPECT_EQ(svc.count("maps", "/v1/3dtiles/tiles/w.glb"), 1u);
    // Every ground sample found the terrain 40 m above the tiles' ellipsoidal heights; two tiles
    // give fewer samples than an estimate needs, so the zone is still closed.
    ASSERT_FALSE(set->datum_samples.empty());
    for (const DatumSample& d : set->datum_samples) EXPECT_NEAR(d.offset, 40, 0.01);
    EXPECT_EQ(set->zone_radius, 0);
    EXPECT_EQ(ground_height(*set, lat0, lon0 - east, false, 0), std::nullopt);
    // Seated at that datum, the zone opens and the tiles are drawn and stood on.
    set->datum = 40;
    update(*set, in);
    update(*set, in);
    EXPECT_GT(set->zone_radius, 0);
    EXPECT_EQ(set->drawn_count, 2u);
    EXPECT_EQ(set->attribution, "West; East");
    auto h = ground_height(*set, lat0, lon0 - east, false, 0);
    ASSERT_TRUE(h.has_value());
    EXPECT_NEAR(*h, 100, 0.05);
    EXPECT_NEAR(ground_height(*set, lat0 + 100 / 6371008.8, lon0 + east, false, 0).value_or(0), 100, 0.05);
    // Switched off, the tree is dropped and nothing more is fetched.
    maptiles::set_photoreal_enabled(*state, false);
    update(*set, in);
    EXPECT_TRUE(set->nodes.empty());
    EXPECT_FALSE(set->active);
}

// Tiles that arrive before our terrain under them is ready are measured once it is: a set
// whose tiles have all come would otherwise never find its datum.
TEST_F(FetchFixture, TilesLoadedBeforeTheTerrainGiveTheirSamplesOnceItIsReady) {
    nlohmann::json root = {
        {"asset", {{"version", "1.0"}}},
        {"root",
         {{"boundingVolume", {{"box", test::square_box(lat0, lon0, 60, 2000)}}},
          {"geometricError", 500},
          {"children",
           {{{"boundingVolume", {{"box", test::square_box(lat0, lon0, 60, 300)}}},
             {"geometricError", 20},
             {"content", {{"uri", "tiles/c.glb"}}}}}}}},
    };
    svc.script("maps", "GET", "/v1/3dtiles/root.json", {FakeResponse{200, root.dump(), "application/json"}});
    svc.script("maps", "GET", "/v1/3dtiles/tiles/c.glb", {FakeResponse{200, test::square_tile(lat0, lon0, 60, 300, 8).glb}});
    auto set = new_tileset(state, nullptr, 0.5, true);
    UpdateInput in = flying_over(100);
    bool terrain = false;
    in.terrain = [&terrain](double, double) { return TerrainReady{static_cast<std::uint8_t>(terrain ? 1 : 0), 100}; };
    ASSERT_TRUE(run_until(*set, in, [&] { return set->nodes.size() == 2 && set->nodes[1].state == NodeState::Loaded; }));
    update(*set, in);
    EXPECT_TRUE(set->datum_samples.empty());
    terrain = true;
    update(*set, in);
    ASSERT_FALSE(set->datum_samples.empty());
    for (const DatumSample& d : set->datum_samples) EXPECT_NEAR(d.offset, 40, 0.01);
    // Measured once: later frames add nothing more of the same tile.
    const std::size_t n = set->datum_samples.size();
    update(*set, in);
    EXPECT_EQ(set->datum_samples.size(), n);
}

// Whether something the set asked for has not been answered yet: queued or running in the
// fetch threads, or sent back and not yet taken in by an update.
bool awaiting(const PhotorealTileset& s) {
    {
        std::lock_guard l(s.fetch_queue->mutex);
        if (!s.fetch_queue->pending.empty() || s.fetch_queue->active > 0) return true;
    }
    if (s.root_fetched_at && !s.tree_ready && !s.root_waiting && !s.root_refused) return true;
    return std::any_of(s.nodes.begin(), s.nodes.end(), [](const PhotoNode& n) { return n.state == NodeState::Queued; });
}

// Two minutes of the set's clock, a frame each half second. The clock stands still while
// anything asked is unanswered, so that what counts is the set's own asking, not the threads'
// speed.
void fly_two_minutes(PhotorealTileset& s, const UpdateInput& in, std::chrono::steady_clock::time_point& clock) {
    for (int i = 0; i < 240; ++i) {
        clock += std::chrono::milliseconds(500);
        update(s, in);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (awaiting(s)) {
            ASSERT_LT(std::chrono::steady_clock::now(), until) << "a fetch was not answered";
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            update(s, in);
        }
    }
}

// The lines the tile set logs while `run` runs.
template <class Run>
std::string tiles_log(Run run) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%v");
    auto logger = log::get("verozeraz::tiles3d");
    logger->sinks().push_back(sink);
    run();
    logger->sinks().pop_back();
    return out.str();
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Off line, nothing is asked, and the root that cannot come is said once, not every 5 s.
TEST_F(FetchFixture, OfflineAsksNothingAndSaysSoOnce) {
    auto client = net::new_client(home.root() / "cache", true);
    auto sources = sources::new_sources(client, "", state);
    auto set = new_tileset(state, sources, 0.5, true);
    auto clock = std::chrono::steady_clock::now();
    set->time_source = [&clock] { return clock; };
    const UpdateInput in = flying_over(100);
    const std::string said = tiles_log([&] { fly_two_minutes(*set, in, clock); });
    EXPECT_EQ(occurrences(said, "3D tiles root: offline"), 1u) << said;
    EXPECT_EQ(svc.count("maps"), 0u);
    EXPECT_TRUE(set->nodes.empty());
    EXPECT_EQ(set->loading_count, 0u) << "nothing more can come: the view is not held for it";
}

// A mesh the decoder refuses and a root over the size limit were downloaded again every 5-10 s
// (hundreds of megabytes in minutes), and the bytes of the cut answer were not counted: each is
// asked for once in the run, and every byte that came counts in the month's bytes.
TEST_F(FetchFixture, ContentRefusedIsAskedForOnceAndEveryByteCounts) {
    nlohmann::json root = {
        {"asset", {{"version", "1.0"}}},
        {"root",
         {{"boundingVolume", {{"box", test::square_box(lat0, lon0, 60, 2000)}}},
          {"geometricError", 500},
          {"children",
           {{{"boundingVolume", {{"box", test::square_box(lat0, lon0, 60, 300)}}},
             {"geometricError", 20},
             {"content", {{"uri", "tiles/bad.glb"}}}}}}}},
    };
    const std::string garbage = "glTF but not really";
    svc.script("maps", "GET", "/v1/3dtiles/root.json", {FakeResponse{200, root.dump(), "application/json"}});
    svc.script("maps", "GET", "/v1/3dtiles/tiles/bad.glb", {FakeResponse{200, garbage, "model/gltf-binary"}});
    {
        auto set = new_tileset(state, nullptr, 0.5, true);
        auto clock = std::chrono::steady_clock::now();
        set->time_source = [&clock] { return clock; };
        const UpdateInput in = flying_over(100);
        fly_two_minutes(*set, in, clock);
        ASSERT_EQ(set->nodes.size(), 2u);
        EXPECT_EQ(set->nodes[1].state, NodeState::Failed);
        EXPECT_EQ(svc.count("maps", "/v1/3dtiles/tiles/bad.glb"), 1u);
        EXPECT_EQ(svc.count("maps", "/v1/3dtiles/root.json"), 1u);
        EXPECT_EQ(state->usage.month_bytes, root.dump().size() + garbage.size());
        EXPECT_EQ(state->usage.month_requests, 2u);
    }
    // A root answer that runs past the limit, its length not declared: cut as it comes.
    FakeResponse huge{200, std::string(max_body + (1u << 20), ' '), "application/json"};
    huge.chunked = true;
    svc.script("maps", "GET", "/v1/3dtiles/root.json", {huge});
    svc.clear_log();
    const std::uint64_t bytes_before = state->usage.month_bytes;
    auto set = new_tileset(state, nullptr, 0.5, true);
    auto clock = std::chrono::steady_clock::now();
    set->time_source = [&clock] { return clock; };
    const UpdateInput in = flying_over(100);
    const std::string said = tiles_log([&] { fly_two_minutes(*set, in, clock); });
    EXPECT_EQ(svc.count("maps", "/v1/3dtiles/root.json"), 1u);
    EXPECT_EQ(occurrences(said, "3D tiles root: answer larger than 16 MiB"), 1u) << said;
    EXPECT_GT(state->usage.month_bytes - bytes_before, max_body) << "the bytes that came before the cut";
    EXPECT_LE(state->usage.month_bytes - bytes_before, huge.body.size());
    EXPECT_EQ(set->loading_count, 0u);
}

}  // namespace
}  // namespace vz::tiles3d
