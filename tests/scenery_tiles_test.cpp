// Tile keys and Web Mercator formulas, the tile cache, polygon filling and the worker pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <unordered_set>

#include "mvt/mvt.h"
#include "scenery/pool.h"
#include "scenery/sources.h"
#include "scenery/tile_id.h"
#include "scenery/tile_lru.h"

namespace {

using namespace vz;
using namespace vz::tiles;
constexpr double pi = std::numbers::pi;

// Latitude is clamped at ±1.4844 rad before projecting, so the pole and 1.5 rad give the same fy.
// The clamp leaves fy about 0.00004 inside either edge, which keeps the row in range: at zoom 5
// the poles land in rows 0 and 31, not in a row 32.
TEST(TileKeys, MercatorEdgesAndWrapping) {
    double top = (1 - std::asinh(std::tan(1.4844)) / pi) / 2;
    EXPECT_DOUBLE_EQ(mercator_xy(pi / 2, 0).fy, top);
    EXPECT_DOUBLE_EQ(mercator_xy(1.5, 0).fy, top);
    EXPECT_GT(top, 0.0);
    EXPECT_LT(mercator_xy(-pi / 2, 0).fy, 1.0);
    EXPECT_EQ(tile_containing(0.5, mercator_xy(pi / 2, 0).fy, 5).y, 0u);
    EXPECT_EQ(tile_containing(0.5, mercator_xy(-pi / 2, 0).fy, 5).y, 31u);
    // Longitude wraps into a half-open range: pi is the same meridian as -pi and gives 0, not 1.
    // Going 0.1 rad west past -pi comes back in from the east, at 1 - 0.1 / (2 pi), about 0.984.
    EXPECT_EQ(mercator_xy(0, pi).fx, 0.0);
    double fx = mercator_xy(0, -pi - 0.1).fx;
    EXPECT_NEAR(fx, 1.0 - 0.1 / (2 * pi), 1e-12);
    EXPECT_DOUBLE_EQ(mercator_xy(0, 0).fx, 0.5);
    EXPECT_DOUBLE_EQ(mercator_xy(0, 0).fy, 0.5);
}

TEST(TileKeys, ContainingRowsAndBounds) {
    // Zoom 3 has 8 tiles a side, so a fraction of 1.0 would scale to index 8; it is clamped to 7.
    // Fractions outside 0..1 are clamped too, not wrapped: -0.5 gives column 0 and 2.0 gives row
    // 7.
    EXPECT_EQ(tile_containing(1.0, 1.0, 3), (TileId{3, 7, 7}));
    EXPECT_EQ(tile_containing(0.0, 0.0, 3), (TileId{3, 0, 0}));
    EXPECT_EQ(tile_containing(-0.5, 2.0, 3), (TileId{3, 0, 7}));
    // Zoom 2 has 4 tiles a side: 0.51 * 4 = 2.04 gives column 2 and 0.26 * 4 = 1.04 gives row 1.
    EXPECT_EQ(tile_containing(0.51, 0.26, 2), (TileId{2, 2, 1}));
    // The outer edges answer with the exact poles, although the inverse Mercator formula would
    // stop near 1.4844 rad there. The outermost rows therefore cover the caps that the projection
    // leaves out.
    EXPECT_EQ(row_latitude(0), pi / 2);
    EXPECT_EQ(row_latitude(1), -pi / 2);
    EXPECT_DOUBLE_EQ(row_latitude(0.5), 0.0);
    Bounds b = tile_bounds(TileId{1, 1, 0});
    EXPECT_DOUBLE_EQ(b.west, 0.0);
    EXPECT_DOUBLE_EQ(b.east, pi);
    EXPECT_DOUBLE_EQ(b.south, 0.0);
    EXPECT_EQ(b.north, pi / 2);  // the top row reaches the pole guard
    // A point's tile holds the point within its bounds.
    double lat = 0.6624, lon = -2.1347;
    // Projecting and then asking for the bounds has to agree at a deep zoom, where a tile is only
    // 1/16384 of the map wide and a small error in either formula would put the point outside.
    TileId t = tile_containing(mercator_xy(lat, lon).fx, mercator_xy(lat, lon).fy, 14);
    Bounds tb = tile_bounds(t);
    EXPECT_LE(tb.south, lat);
    EXPECT_GE(tb.north, lat);
    EXPECT_LE(tb.west, lon);
    EXPECT_GE(tb.east, lon);
    MapXY local = within_tile(mercator_xy(lat, lon), t);
    EXPECT_GE(local.fx, 0.0);
    EXPECT_LT(local.fx, 1.0);
}

TEST(TileKeys, GroundWidth) {
    // The second argument is a row, not a latitude. Zoom 0 has one row, centred on the equator, so
    // its width is the full circumference. Row 0 at zoom 14 lies near 85.05 degrees, where the
    // cosine is about 0.086: some 40,030,000 / 16384 * 0.086 gives 210.8.
    EXPECT_DOUBLE_EQ(tile_ground_width(0, 0), circumference);
    double w = tile_ground_width(14, 0);
    EXPECT_NEAR(w, 210.8, 0.1);
    // Beyond the pole guards the cosine floor applies.
    EXPECT_DOUBLE_EQ(tile_ground_width(40, 0), 800604.577681437 / std::ldexp(1.0, 40));
}

TEST(TileKeys, SpherePointsRoundTripAndText) {
    auto p = sphere_point(0.7, -1.2, 1234.5);
    auto q = lat_lon_of(p);
    EXPECT_NEAR(q.lat, 0.7, 1e-12);
    EXPECT_NEAR(q.lon, -1.2, 1e-12);
    EXPECT_NEAR(q.h, 1234.5, 1e-6);
    // Latitude 0, longitude 0 lies on the positive x axis, and the height is added to the sphere's
    // radius.
    EXPECT_DOUBLE_EQ(sphere_point(0, 0, 0).x, earth_radius);
    EXPECT_EQ(tiles::to_string(TileId{2, 3, 1}), "TileId { z: 2, x: 3, y: 1 }");
    EXPECT_EQ(fmt::format("{}", TileId{14, 9000, 6000}), "TileId { z: 14, x: 9000, y: 6000 }");
    // Three of these ids hold the same numbers in another order and the fourth repeats the first.
    // Equality has to look at each field by position, and equal ids must hash alike, for the set
    // to end up with 3.
    std::unordered_set<TileId> set{{1, 2, 3}, {1, 3, 2}, {3, 2, 1}, {1, 2, 3}};
    EXPECT_EQ(set.size(), 3u);
}

using sources::lru_get;
using sources::lru_insert;
using sources::TileLru;
auto val(int v) { return std::make_shared<const int>(v); }
constexpr TileId T1{1, 0, 0}, T2{1, 1, 0}, T3{1, 0, 1};

TEST(TileLruCache, EvictsLeastRecentlyUsed) {
    TileLru<int> c(2);
    EXPECT_FALSE(lru_get(c, T1));
    EXPECT_EQ(c.tick, 1u);  // a miss in an empty cache still draws a tick
    // Misses, hits and inserts share one counter: the miss drew 1, this insert 2, T2 draws 3 and
    // the hit on T1 draws 4. When T3 needs room, T2 holds the smallest last_use and goes, although
    // T1 was inserted earlier.
    lru_insert(c, T1, val(1));
    EXPECT_EQ(c.entries.at(T1).last_use, 2u);
    lru_insert(c, T2, val(2));
    ASSERT_TRUE(lru_get(c, T1));
    lru_insert(c, T3, val(3));
    EXPECT_TRUE(c.entries.contains(T1));
    EXPECT_FALSE(c.entries.contains(T2));
    EXPECT_TRUE(c.entries.contains(T3));
}

TEST(TileLruCache, ReinsertInFullCacheEvictsFirst) {
    TileLru<int> c(2);
    lru_insert(c, T1, val(1));
    lru_insert(c, T2, val(2));
    // A full cache makes room before it looks whether the key is already there. T1, the oldest, is
    // evicted, and then T2's value is replaced, so one entry remains instead of two.
    lru_insert(c, T2, val(22));
    EXPECT_EQ(c.entries.size(), 1u);
    EXPECT_EQ(**lru_get(c, T2), 22);
}

TEST(TileLruCache, ReferencesOutliveEviction) {
    TileLru<int> c(1);
    lru_insert(c, T1, val(7));
    // This copies the shared pointer, not the entry. The value 7 stays alive through the eviction
    // of T1, and the later insert under the same key creates a separate value.
    auto held = *lru_get(c, T1);
    lru_insert(c, T2, val(8));
    lru_insert(c, T1, val(9));
    EXPECT_EQ(*held, 7);
}

using mvt::Part;
// The buffer is taken by value, so a test can draw over an earlier result without changing it. An
// empty buffer means a fresh one of w * h zeros, stored row by row.
std::vector<std::uint8_t> fill(std::size_t w, std::size_t h, std::vector<Part> rings, std::uint8_t v,
                               std::vector<std::uint8_t> buf = {}) {
    if (buf.empty()) buf.assign(w * h, 0);
    mvt::rasterize_polygons(buf, w, h, rings, v);
    return buf;
}
std::vector<std::uint8_t> grid(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

TEST(TileRaster, PixelCentresAndEvenOdd) {
    // A pixel is filled when its centre is inside: from 1 to 3 the square holds the centres 1.5
    // and 2.5, which makes two columns and two rows.
    Part sq{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    EXPECT_EQ(fill(4, 4, {sq}, 255), grid({0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 0, 0, 0}));
    // These edges run exactly through pixel centres. The left and top edges count as inside and
    // the right and bottom ones as outside, so 0.5 and 1.5 are filled and 2.5 is not. Two polygons
    // sharing an edge thus don't both claim its pixels.
    Part half{{0.5f, 0.5f}, {2.5f, 0.5f}, {2.5f, 2.5f}, {0.5f, 2.5f}};
    EXPECT_EQ(fill(3, 3, {half}, 1), grid({1, 1, 0, 1, 1, 0, 0, 0, 0}));
    // A ring of two points and a ring squashed flat enclose no area and leave the buffer as it
    // was.
    EXPECT_EQ(fill(4, 4, {Part{{0, 0}, {4, 4}}}, 9), std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(fill(4, 4, {Part{{0, 2}, {4, 2}, {2, 2}}}, 9), std::vector<std::uint8_t>(16, 0));
    // Both rings run in the same direction and the inner one still cuts a hole: even-odd filling
    // counts crossings and ignores winding.
    Part outer{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    Part inner{{1, 1}, {3, 1}, {3, 3}, {1, 3}};
    auto holed = fill(4, 4, {outer, inner}, 5);
    EXPECT_EQ(holed, grid({5, 5, 5, 5, 5, 0, 0, 5, 5, 0, 0, 5, 5, 5, 5, 5}));
    EXPECT_EQ(fill(4, 4, {inner}, 5, holed), std::vector<std::uint8_t>(16, 5));
    // Even-odd counts over all rings of one call. Column 1 lies in both squares, is crossed twice
    // and stays empty; overlapping shapes that should merge need a call each.
    Part a{{0, 0}, {2, 0}, {2, 2}, {0, 2}}, b{{1, 0}, {3, 0}, {3, 2}, {1, 2}};
    EXPECT_EQ(fill(3, 2, {a, b}, 7), grid({7, 0, 7, 7, 0, 7}));
}

TEST(TileRaster, ClipsAndRaisesOnly) {
    // Only columns 0 and 1 have centres left of x = 2. The ring reaches far outside the buffer on
    // the other sides, so spans and rows must be cut to it before writing.
    Part big{{-10, -10}, {2, -10}, {2, 100}, {-10, 100}};
    EXPECT_EQ(fill(3, 2, {big}, 4), grid({4, 4, 0, 4, 4, 0}));
    Part far{{100, 100}, {200, 100}, {200, 200}};
    EXPECT_EQ(fill(2, 2, {far}, 4), grid({0, 0, 0, 0}));
    Part all{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // A fill keeps the larger of the old and new value: 1 over 3 stays 3, while 200 over 3 becomes
    // 200. Layers can be drawn in either order with the same result.
    EXPECT_EQ(fill(1, 1, {all}, 1, {3}), grid({3}));
    EXPECT_EQ(fill(1, 1, {all}, 200, {3}), grid({200}));
    // With zero rows the buffer has no bytes at all, so the call must return without touching it.
    std::vector<std::uint8_t> none;
    mvt::rasterize_polygons(none, 4, 0, std::vector<Part>{all}, 1);
    EXPECT_EQ(fill(2, 2, {}, 4), grid({0, 0, 0, 0}));
}

using sources::TileJob;

TEST(TilePool, PriorityOrderIsTotal) {
    // Plain float comparison can't order NaN and treats -0 and +0 as equal. The key gives each of
    // these values its own place, with NaN of either sign at the outer ends, so picking the
    // smallest has one answer for any input.
    float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<float> order = {-nan, -inf, -3.0f, -0.0f, 0.0f, 1e-30f, 5.0f, inf, nan};
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        EXPECT_LT(sources::priority_key(order[i]), sources::priority_key(order[i + 1])) << i;
}

TEST(TilePool, SelectionTiesFollowListOrder) {
    // A job is priority, kind, tile, and the lowest priority goes first. Equal ones go by their
    // place in the list, which removal can change because the last job fills the gap.
    std::vector<TileJob> jobs = {{2, 0, {1, 0, 0}}, {1, 0, {1, 1, 0}}, {3, 0, {1, 2, 0}}, {1, 0, {1, 3, 0}}};
    // The first 1 is taken and the last job (x 3) moves into its place.
    EXPECT_EQ(sources::take_next_job(jobs).tile.x, 1u);
    ASSERT_EQ(jobs[1].tile.x, 3u);
    jobs.push_back({1, 0, {1, 4, 0}});
    EXPECT_EQ(sources::take_next_job(jobs).tile.x, 3u);
    EXPECT_EQ(sources::take_next_job(jobs).tile.x, 4u);
    std::vector<TileJob> n = {{std::numeric_limits<float>::quiet_NaN(), 0, {1, 0, 0}},
                              {std::numeric_limits<float>::infinity(), 0, {1, 1, 0}}};
    // A NaN priority sorts after infinity, so such a job waits behind the others and can't block
    // the queue.
    EXPECT_EQ(sources::take_next_job(n).tile.x, 1u);
}

// Holds worker threads inside a build until the test lets them go. Once opened it stays open, so a
// thread that arrives later passes straight through.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock l(m);
        // The predicate covers a release that came before the wait as well as spurious wake-ups; a
        // bare wait would miss the first and sleep on.
        cv.wait(l, [&] { return open; });
    }
    void release() {
        { std::lock_guard l(m); open = true; }
        cv.notify_all();
    }
};

std::shared_ptr<sources::Sources> bare_sources() {
    return sources::new_without_maptiles(net::new_client({}, true), "");
}

TEST(TilePool, HigherPriorityOvertakesQueuedJobs) {
    // The gate, the mutex and the list are captured by reference in the builder. They are declared
    // before the pool so that they are destroyed after it has joined its worker.
    Gate gate;
    std::mutex m;
    std::vector<std::uint32_t> ran;
    sources::TileJobRunners r;
    r.terrain = [&](sources::Sources&, TileId t) -> std::expected<std::shared_ptr<sources::TerrainTile>, std::string> {
        if (t.x == 0) gate.wait();
        std::lock_guard l(m);
        ran.push_back(t.x);
        return std::unexpected(std::string("made no terrain"));
    };
    auto pool = sources::start_tile_workers(bare_sources(), 1, r);
    sources::push_tile_job(*pool.queue, 0, 0, {5, 0, 0});
    // Wait until the worker has taken the gate job. Otherwise the job with priority -1 pushed
    // below could be picked before it, and the expected order would not hold.
    while (true) {  // the one worker is busy with the gate job
        std::lock_guard l(pool.queue->mutex);
        if (pool.queue->jobs.empty()) break;
    }
    // While the worker waits, five jobs pile up. They must run as -1, 5, 5, 7, 9, that is x = 4,
    // 2, 5, 3, 1, with the two fives in list order.
    for (auto [p, x] : {std::pair{9.0f, 1u}, {5.0f, 2u}, {7.0f, 3u}, {-1.0f, 4u}, {5.0f, 5u}})
        sources::push_tile_job(*pool.queue, p, 0, {5, x, 0});
    gate.release();
    std::vector<std::uint32_t> results;
    for (int i = 0; i < 6; ++i) {
        sources::TileResult res;
        ASSERT_EQ(pool.results.recv_for(res, std::chrono::seconds(10)), Channel<sources::TileResult>::Status::Ok);
        auto& t = std::get<sources::TerrainResult>(res);
        EXPECT_FALSE(t.outcome.has_value());
        EXPECT_EQ(t.outcome.error(), "made no terrain");
        results.push_back(t.tile.x);
    }
    // Reading the list without its mutex is fine here: the six results have arrived, so the six
    // appends are done.
    EXPECT_EQ(ran, (std::vector<std::uint32_t>{0, 4, 2, 5, 3, 1}));
    EXPECT_EQ(results, ran);
}

// Held, the workers leave the queued jobs alone; released, they run them all. A pool dropped
// while held ends at once.
TEST(TilePool, HeldWorkersTakeNoJobUntilReleased) {
    std::atomic<int> ran{0};
    sources::TileJobRunners r;
    r.terrain = [&](sources::Sources&, TileId) -> std::expected<std::shared_ptr<sources::TerrainTile>, std::string> {
        ++ran;
        return std::unexpected(std::string("made no terrain"));
    };
    auto pool = sources::start_tile_workers(bare_sources(), 2, r);
    // The hold comes before the pushes; the other way round an idle worker could take a job first.
    sources::hold_tile_jobs(*pool.queue, true);
    for (std::uint32_t x = 0; x < 3; ++x) sources::push_tile_job(*pool.queue, 0, 0, {5, x, 0});
    sources::TileResult res;
    EXPECT_EQ(pool.results.recv_for(res, std::chrono::milliseconds(200)), Channel<sources::TileResult>::Status::Timeout);
    EXPECT_EQ(ran.load(), 0);
    sources::hold_tile_jobs(*pool.queue, false);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(pool.results.recv_for(res, std::chrono::seconds(10)), Channel<sources::TileResult>::Status::Ok);
    EXPECT_EQ(ran.load(), 3);

    // The second pool shares the builder and its counter, so a count still at 3 proves that its
    // queued job was dropped and not run during shutdown.
    auto held = sources::start_tile_workers(bare_sources(), 2, r);
    sources::hold_tile_jobs(*held.queue, true);
    sources::push_tile_job(*held.queue, 0, 0, {5, 9, 0});
    held = sources::TilePool();  // joins its workers
    EXPECT_EQ(ran.load(), 3);
}

TEST(TilePool, EveryWorkerBusyWhenJobsAreQueued) {
    constexpr int workers = 4;
    std::atomic<int> running{0}, peak{0};
    Gate gate;
    sources::TileJobRunners r;
    r.building = [&](sources::Sources&, TileId) -> std::expected<std::shared_ptr<buildings::BuildingTile>, std::string> {
        int now = ++running;
        // Raises the peak to this thread's count unless another thread has already stored a higher
        // one. A failed exchange reloads p, so with now at 2 and the peak at 3 the loop ends
        // without writing.
        for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {}
        gate.wait();
        --running;
        return std::unexpected(std::string("no buildings"));
    };
    // Builds stay at the gate, so the peak reaches 4 only if four workers each hold a job at once.
    // A worker that slept through a push would leave it lower.
    auto pool = sources::start_tile_workers(bare_sources(), workers, r);
    for (int i = 0; i < 8; ++i) sources::push_tile_job(*pool.queue, float(i), 1, {14, std::uint32_t(i), 0});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peak < workers && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // This must not be an assertion that returns: the gate would stay shut and the pool's join
    // would wait for ever.
    EXPECT_EQ(peak.load(), workers);
    gate.release();
    for (int i = 0; i < 8; ++i) {
        sources::TileResult res;
        ASSERT_EQ(pool.results.recv_for(res, std::chrono::seconds(10)), Channel<sources::TileResult>::Status::Ok);
        EXPECT_TRUE(std::holds_alternative<sources::BuildingResult>(res));
    }
}

// The heavy builds take turns for the slots; one still waiting when its worker is told to stop
// gives up at once instead of building a tile nobody takes.
TEST(TilePool, HeavyBuildsTakeTurnsAndGiveUpWhenTheWorkerStops) {
    const int slots = sources::heavy_build_slots();
    ASSERT_GE(slots, 2);
    // The slots are shared between threads and pools: the test takes them all here, which leaves
    // none for the workers. Each guard sits in its own pointer, so popping one frees exactly one
    // slot.
    std::vector<std::unique_ptr<sources::HeavyBuild>> mine;
    for (int i = 0; i < slots; ++i) {
        mine.push_back(std::make_unique<sources::HeavyBuild>());
        ASSERT_TRUE(mine.back()->held()) << "slot " << i;
    }
    std::atomic<int> started{0}, got{0}, gave_up{0};
    Gate gate;
    sources::TileJobRunners r;
    r.building = [&](sources::Sources&, TileId) -> std::expected<std::shared_ptr<buildings::BuildingTile>, std::string> {
        ++started;
        // The constructor blocks until a slot is free or the worker is told to stop; held() tells
        // which of the two happened. The winner then waits at the gate with its slot, so the other
        // build can't get it.
        const sources::HeavyBuild slot;
        if (slot.held()) {
            ++got;
            gate.wait();
        } else {
            ++gave_up;
        }
        return std::unexpected(std::string("no buildings"));
    };
    auto pool = sources::start_tile_workers(bare_sources(), 2, r);
    // Declared after the pool and so destroyed before it. Without it, a failed assertion would
    // leave a build at the gate while the pool waits to join its thread.
    struct Opens {
        Gate& gate;
        ~Opens() { gate.release(); }  // before the pool joins its workers, whatever fails
    } opens{gate};
    for (std::uint32_t i = 0; i < 2; ++i) sources::push_tile_job(*pool.queue, float(i), 1, {14, i, 0});
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (started < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(started.load(), 2);
    EXPECT_EQ(got.load(), 0) << "every slot is taken";
    mine.pop_back();  // one comes free: one of the two builds takes it and keeps it
    while (got < 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(got.load(), 1);
    for (auto& w : pool.workers) w.request_stop();
    while (gave_up < 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(gave_up.load(), 1) << "the build still waiting gives up";
    EXPECT_EQ(got.load(), 1);
}

TEST(TilePool, AirfieldKindsMissingBuildersAndShutdown) {
    std::uint32_t seen = 0;
    sources::TileJobRunners r;
    r.airfield_layout = [&](sources::Sources&, std::uint32_t index)
        -> std::expected<std::shared_ptr<const airports::AirportLayout>, std::string> {
        seen = index;
        return std::unexpected(std::string("no layout"));
    };
    r.airfield_pavement = [](const airports::AirportLayout&) { return std::shared_ptr<const airfield::AirfieldMeshes>(); };
    {
        auto pool = sources::start_tile_workers(bare_sources(), 2, r);
        // For kind 7 the tile's x carries the airport index, which reaches the builder and comes
        // back as the result's airport.
        sources::push_tile_job(*pool.queue, 1, 7, {0, 4242, 0});
        sources::push_tile_job(*pool.queue, 2, 0, {3, 1, 1});
        sources::TileResult a, b;
        ASSERT_EQ(pool.results.recv_for(a, std::chrono::seconds(10)), Channel<sources::TileResult>::Status::Ok);
        ASSERT_EQ(pool.results.recv_for(b, std::chrono::seconds(10)), Channel<sources::TileResult>::Status::Ok);
        // With two workers the results may arrive in either order, so each is recognised by its
        // type.
        for (auto* res : {&a, &b}) {
            if (auto* f = std::get_if<sources::AirfieldResult>(res)) {
                EXPECT_EQ(f->airport, 4242u);
                EXPECT_EQ(f->outcome.error(), "no layout");
            } else {
                // The terrain build runs by default; offline it has no imagery.
                EXPECT_EQ(std::get<sources::TerrainResult>(*res).outcome.error(), "offline");
            }
        }
        EXPECT_EQ(seen, 4242u);
    }  // dropping the pool ends idle workers: the test would hang here otherwise

    auto idle = sources::start_tile_workers(bare_sources(), 0);
    sources::push_tile_job(*idle.queue, 0, 0, {1, 0, 0});
    sources::TileResult none;
    // With no workers nothing holds the sending end, so the channel reports a disconnect and not
    // merely an empty queue. The job stays in the list.
    EXPECT_EQ(idle.results.try_recv(none), Channel<sources::TileResult>::Status::Disconnected);
    EXPECT_EQ(idle.queue->jobs.size(), 1u);
}

}  // namespace
