// The World: creation, the terrain quadtree and its requests, the intake of results, the
// sweeps, the height queries, and letting go of workers that are stuck in a job.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <optional>
#include <unordered_set>

#include <map>

#include <functional>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/geo.h"
#include "fake_service.h"
#include "mvt_builder.h"
#include "png_builder.h"
#include "test_env.h"
#include "scenery/sources.h"
#include "world/world.h"
#include "airfield/pavement.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "airfield_layouts.h"
#include "buildings/tile.h"

using namespace vz;
using world::SlotState;

namespace {
constexpr double deg = std::numbers::pi / 180;

// A pool without workers whose results the test sends itself.
struct ManualPool {
    Channel<sources::TileResult>::Sender results;
    std::shared_ptr<sources::TileJobQueue> queue;
};
world::World manual_world(ManualPool& m, std::uint8_t max_zoom = 17) {
    sources::TilePool pool;
    auto [tx, rx] = Channel<sources::TileResult>::make();
    pool.results = std::move(rx);
    pool.queue = std::make_shared<sources::TileJobQueue>();
    pool.sources = sources::new_without_maptiles(net::new_client("/nonexistent", true), "");
    m.results = std::move(tx);
    m.queue = pool.queue;
    auto w = world::new_world(std::move(pool), max_zoom);
    w.airfields_enabled = false;
    w.buildings_enabled = false;
    return w;
}

// A flat terrain tile at one height; `water` marks every sample wet.
std::shared_ptr<sources::TerrainTile> flat_tile(TileId id, float height, bool water = false) {
    auto t = std::make_shared<sources::TerrainTile>();
    t->id = id;
    t->heights.assign(sources::terrain_samples, height);
    t->water.assign(sources::terrain_samples, water ? 1 : 0);
    t->waves.assign(sources::terrain_samples, water ? 1.0f : 0.0f);
    auto b = tiles::tile_bounds(id);
    auto c = tiles::sphere_point((b.north + b.south) / 2, (b.west + b.east) / 2, 0);
    t->origin = {c.x, c.y, c.z};
    t->radius = tiles::tile_ground_width(id.z, id.y);
    return t;
}

void make_ready(world::World& w, TileId id, std::shared_ptr<sources::TerrainTile> t) {
    auto e = std::make_unique<world::TerrainEntry>();
    e->heights = t->heights;
    e->water = t->water;
    e->waves = t->waves;
    e->origin = {t->origin[0], t->origin[1], t->origin[2]};
    e->radius = t->radius;
    w.terrain[id] = world::TerrainSlot{SlotState::Ready, std::move(e)};
}

// Planes that keep everything inside.
world::Frustum open_view() {
    world::Frustum f;
    for (auto& p : f) p = {V3{1, 0, 0}, 1e12};
    return f;
}

std::vector<sources::TileJob> queued(const ManualPool& m) {
    std::lock_guard l(m.queue->mutex);
    return m.queue->jobs;
}

V3 eye_at(double lat_deg, double lon_deg, double h) { return geo::ecef_deg(lat_deg, lon_deg, h); }
}  // namespace

TEST(World, CreationHoldsNothingAndTheFirstStepAsksForTheSixteenRoots) {
    ManualPool m;
    auto w = manual_world(m);
    EXPECT_TRUE(w.terrain.empty());
    EXPECT_TRUE(w.buildings.empty());
    EXPECT_TRUE(w.airfields.empty());
    EXPECT_EQ(w.in_flight, 0u);
    EXPECT_EQ(w.ocean_noise.size(), ocean::cascade_cells);
    EXPECT_EQ(w.wave_grid.size(), 4096u);
    EXPECT_EQ(world::terrain_height(w, 0.5, 0.5).kind, 2);

    V3 eye = eye_at(53.55, 13.26, 1000);
    world::update_streaming(w, eye, open_view());
    auto jobs = queued(m);
    ASSERT_EQ(jobs.size(), 16u);
    EXPECT_EQ(w.in_flight, 16u);
    EXPECT_TRUE(w.visible_tiles.empty());
    for (const auto& j : jobs) {
        EXPECT_EQ(j.kind, 0u);
        EXPECT_EQ(j.tile.z, 2);
        EXPECT_EQ(w.terrain.at(j.tile).state, SlotState::Pending);
        // Priority: distance to the tile's nearest point over its width.
        auto ll = tiles::lat_lon_of({eye.x, eye.y, eye.z});
        world::TerrainView view{ll.lat, ll.lon, 1000, 0};
        auto p = world::tile_nearest_point(j.tile, eye, view).point;
        float expected = static_cast<float>(std::max(length(p - eye), 1.0) / tiles::tile_ground_width(2, j.tile.y));
        EXPECT_FLOAT_EQ(j.priority, expected);
    }
}

TEST(World, LodFadeTimeFromTheEnvironment) {
    EXPECT_EQ(world::lod_fade_time(nullptr), 0.5);
    EXPECT_EQ(world::lod_fade_time("0"), 0.0);
    EXPECT_EQ(world::lod_fade_time("-3"), 0.0);
    EXPECT_EQ(world::lod_fade_time("1.25"), 1.25);
    EXPECT_EQ(world::lod_fade_time("soon"), 0.5);
}

TEST(World, IntakeTakesTenTerrainResultsAStepAndRecordsFailures) {
    ManualPool m;
    auto w = manual_world(m);
    for (std::uint32_t i = 0; i < 11; ++i) {
        TileId id{5, i, 3};
        w.terrain[id] = world::TerrainSlot{};
        ++w.in_flight;
        m.results.send(sources::TerrainResult{id, flat_tile(id, 10.0f * i)});
    }
    world::take_results(w);
    EXPECT_EQ(w.in_flight, 1u);
    EXPECT_EQ(w.terrain_uploads.size(), 10u);
    EXPECT_EQ(w.terrain.at(TileId{5, 10, 3}).state, SlotState::Pending);
    world::take_results(w);
    EXPECT_EQ(w.in_flight, 0u);
    EXPECT_EQ(w.terrain.at(TileId{5, 10, 3}).state, SlotState::Ready);
    // The hand-over list holds only the last step's tiles.
    EXPECT_EQ(w.terrain_uploads.size(), 1u);
    world::take_results(w);
    EXPECT_TRUE(w.terrain_uploads.empty());

    // A failed first build marks the slot; a failed refresh keeps the old tile.
    TileId fresh{6, 1, 1}, old{5, 0, 3};
    w.terrain[fresh] = world::TerrainSlot{};
    w.terrain.at(old).entry->refresh_pending = true;
    w.terrain.at(old).entry->imagery_generation = 7;
    w.map_tiles->imagery_generation = 9;
    w.in_flight = 2;
    m.results.send(sources::TerrainResult{fresh, std::unexpected(std::string("offline"))});
    m.results.send(sources::TerrainResult{old, std::unexpected(std::string("offline"))});
    world::take_results(w);
    EXPECT_EQ(w.terrain.at(fresh).state, SlotState::Failed);
    ASSERT_EQ(w.terrain.at(old).state, SlotState::Ready);
    EXPECT_FALSE(w.terrain.at(old).entry->refresh_pending);
    // The failed refresh is tried again after its wait; where the new imagery has no such tile,
    // the old one stays for this generation.
    EXPECT_EQ(w.terrain.at(old).entry->imagery_generation, 7u);
    EXPECT_EQ(w.terrain.at(old).entry->again.failures, 1u);
    EXPECT_EQ(w.last_failure, "offline");
    w.terrain.at(old).entry->refresh_pending = true;
    ++w.in_flight;
    sources::TerrainResult none{old, std::unexpected(std::string("missing img/5/0/3.jpg"))};
    none.absent = true;
    m.results.send(std::move(none));
    world::take_results(w);
    EXPECT_EQ(w.terrain.at(old).entry->imagery_generation, 9u);

    // Building and airfield results cost three units: four fill the budget.
    for (int i = 0; i < 5; ++i) {
        ++w.in_flight;
        m.results.send(sources::AirfieldResult{static_cast<std::uint32_t>(i), sources::AirfieldProduct{}});
    }
    world::take_results(w);
    EXPECT_EQ(w.in_flight, 1u);
    EXPECT_EQ(w.airfields.size(), 4u);
    world::take_results(w);

    // Failures cost nothing: however many came, they are all taken in one step.
    for (std::uint32_t i = 0; i < 12; ++i) {
        w.in_flight += 3;
        m.results.send(sources::AirfieldResult{10 + i, std::unexpected(std::string("none"))});
        m.results.send(sources::BuildingResult{TileId{14, i, 0}, std::unexpected(std::string("none"))});
        m.results.send(sources::TerrainResult{TileId{7, i, 0}, std::unexpected(std::string("none"))});
    }
    world::take_results(w);
    ASSERT_EQ(w.in_flight, 0u);
    EXPECT_EQ(w.airfields.at(21).state, SlotState::Failed);
    EXPECT_EQ(w.terrain.at(TileId{7, 11, 0}).state, SlotState::Failed);
    EXPECT_TRUE(w.building_failures.contains(TileId{14, 11, 0}));
}

TEST(World, DispatchStopsAtTheCapAndSkipsOutstandingRefreshes) {
    ManualPool m;
    auto w = manual_world(m);
    V3 eye = eye_at(10, 10, 500);
    w.in_flight = world::in_flight_cap(w);
    world::update_streaming(w, eye, open_view());
    EXPECT_TRUE(queued(m).empty());
    EXPECT_TRUE(w.terrain.empty());
    EXPECT_FALSE(w.requests.empty());

    // Every root ready but out of date: a refresh for each, none for the one already refreshing.
    w.in_flight = 0;
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) make_ready(w, TileId{2, x, y}, flat_tile(TileId{2, x, y}, 0));
    w.map_tiles->imagery_generation = 1;
    w.terrain.at(TileId{2, 0, 0}).entry->refresh_pending = true;
    w.max_zoom = 2;
    world::update_streaming(w, eye, open_view());
    auto jobs = queued(m);
    EXPECT_EQ(jobs.size(), 15u);
    EXPECT_EQ(w.in_flight, 15u);
    for (const auto& j : jobs) EXPECT_FALSE(j.tile == (TileId{2, 0, 0}));
    EXPECT_EQ(w.visible_tiles.size(), 16u);

    // The refreshes fail: they wait before they are asked again, but newer imagery is asked for
    // at once.
    for (const auto& j : jobs) m.results.send(sources::TerrainResult{j.tile, std::unexpected(std::string("HTTP 500"))});
    m.queue->jobs.clear();
    world::update_streaming(w, eye, open_view());
    world::update_streaming(w, eye, open_view());
    EXPECT_TRUE(queued(m).empty());
    EXPECT_EQ(w.in_flight, 0u);
    w.map_tiles->imagery_generation = 2;
    world::update_streaming(w, eye, open_view());
    EXPECT_EQ(queued(m).size(), 15u);
}

// Off line with nothing cached every job fails at once. Those answers cost the intake nothing, so
// the view is complete as soon as every wish has been in flight: each step takes all the answers
// and asks for the next wishes that fit. Under the intake's budget, building tiles costing three
// units each, it took four times as many steps, a frame each. Off line the cap on what is in
// flight holds the start's whole view: one step asks for all of it, the next takes the answers
// (on line, under its cap, the same wishes would take more rounds).
TEST(World, OfflineWithNothingCachedTheViewIsCompleteOnceEveryWishHasBeenAsked) {
    ManualPool m;
    auto w = manual_world(m);
    w.buildings_enabled = w.airfields_enabled = true;
    const V3 eye = eye_at(39.6453, 27.8833, 1500);  // near LTBF, low enough for the building ring
    std::map<std::uint32_t, int> asked;  // by job kind
    // The workers of an offline run: every job fails as soon as it is queued.
    auto answer_all = [&] {
        for (const sources::TileJob& j : queued(m)) {
            ++asked[j.kind];
            if (j.kind == 0) {
                sources::TerrainResult r{j.tile, std::unexpected(std::string("offline"))};
                r.absent = true;
                m.results.send(std::move(r));
            } else if (j.kind == 1) {
                m.results.send(sources::BuildingResult{j.tile, std::unexpected(std::string("offline"))});
            } else {
                m.results.send(sources::AirfieldResult{j.tile.x, std::unexpected(std::string("no map tiles"))});
            }
        }
        m.queue->jobs.clear();
    };
    int steps = 0;
    do {
        world::update_streaming(w, eye, open_view());
        answer_all();
        ++steps;
    } while (!world::view_complete(w) && steps < 20);
    EXPECT_TRUE(world::view_complete(w));
    // More wishes than fit in flight on line, building tiles and the airfield among them.
    EXPECT_EQ(asked[0], 16);
    EXPECT_GT(asked[1], 0);
    EXPECT_EQ(asked[2], 1);
    const int wishes = asked[0] + asked[1] + asked[2];
    EXPECT_GT(wishes, static_cast<int>(world::max_in_flight));
    ASSERT_TRUE(world::offline(w));
    EXPECT_LE(wishes, static_cast<int>(world::in_flight_cap(w)));
    EXPECT_EQ(steps, 2);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) EXPECT_TRUE(w.terrain.at(TileId{2, x, y}).absent);
}

// Failed tiles are asked again by the clock, however many frames go by: a computer without a
// graphics card draws a frame a second, and thousands of frames there are an hour without ground.
// While the service is away one tile is asked every 5 s, and its first answer frees every wait.
TEST(World, FailedRootsAreAskedAgainAfterTheirWaitAndAllAtOnceWhenTheServiceIsBack) {
    ManualPool m;
    auto w = manual_world(m);
    const auto t0 = std::chrono::steady_clock::now();
    auto clock = t0;
    w.clock = [&clock] { return clock; };
    V3 eye = eye_at(-30, 100, 2000);
    auto step_at = [&](double s) {
        clock = t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
        world::update_streaming(w, eye, open_view());
    };
    auto fail_queued = [&] {
        for (const auto& j : queued(m)) m.results.send(sources::TerrainResult{j.tile, std::unexpected(std::string("HTTP 500"))});
        m.queue->jobs.clear();
    };
    auto asked = [&] { return queued(m).size(); };
    step_at(0);
    ASSERT_EQ(asked(), 16u);
    fail_queued();
    for (int i = 0; i < 3; ++i) step_at(0);  // two intakes of ten units
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(w.terrain.at(TileId{2, x, y}).state, SlotState::Failed);
    // Thousands of frames within the first 2 s ask nothing; at 2 s all sixteen are asked again.
    for (int i = 0; i < 4000; ++i) step_at(1.99 * i / 4000);
    EXPECT_EQ(asked(), 0u);
    step_at(2.0);
    EXPECT_EQ(asked(), 16u);
    fail_queued();
    step_at(2.0);
    step_at(2.0);
    // The second failure waits 4 s; the service has been failing for 5 s at 5 s: one root is
    // asked then, whatever its wait.
    step_at(4.99);
    EXPECT_EQ(asked(), 0u);
    step_at(5.0);
    auto probe = queued(m);
    ASSERT_EQ(probe.size(), 1u);
    m.queue->jobs.clear();
    step_at(5.5);
    EXPECT_EQ(asked(), 0u) << "one probe at a time";
    // It answers: the service is back, and the fifteen others are asked at once.
    m.results.send(sources::TerrainResult{probe[0].tile, flat_tile(probe[0].tile, 0)});
    step_at(5.6);
    EXPECT_EQ(w.terrain.at(probe[0].tile).state, SlotState::Ready);
    EXPECT_EQ(asked(), 15u);
}

// A minute of failures on the test's clock, the roots' waits grown to 32 and 60 s, then the
// service answers well: from its first good answer every root that waits is asked at once. That
// holds when the failed answer of a request sent before the service came back arrives after the
// good one, and after a false dawn (one good answer, then failures again): such roots once kept
// their grown waits and came 25-29 s late.
TEST(World, OnceTheServiceAnswersWellEveryWaitingRootIsAskedAtOnce) {
    struct Outage {
        ManualPool m;
        world::World w = manual_world(m);
        std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now(), clock = t0;
        double t = 0;  // seconds since t0
        V3 eye = eye_at(-30, 100, 2000);
        Outage() { w.clock = [this] { return clock; }; }
        // One step, and what it asked.
        std::vector<sources::TileJob> step() {
            clock = t0 + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(t));
            world::update_streaming(w, eye, open_view());
            auto jobs = queued(m);
            m.queue->jobs.clear();
            t += 0.5;
            return jobs;
        }
        void answer(const sources::TileJob& j, bool good) {
            if (good) m.results.send(sources::TerrainResult{j.tile, flat_tile(j.tile, 0)});
            else m.results.send(sources::TerrainResult{j.tile, std::unexpected(std::string("garbage"))});
        }
        // Steps until `until`, every job answered as `good` says.
        void run(double until, const std::function<bool(const sources::TileJob&)>& good) {
            while (t < until)
                for (const auto& j : step()) answer(j, good(j));
        }
        std::size_t ready_roots() const {
            std::size_t n = 0;
            for (const auto& [key, slot] : w.terrain) n += key.z == 2 && slot.state == SlotState::Ready;
            return n;
        }
        // From the first good answer on, every root is Ready within a second and a half: the
        // intake takes ten results a step, and what is asked is answered well.
        void expect_all_back() {
            double first_good = -1;
            const std::size_t before = ready_roots();
            for (int i = 0; i < 40 && ready_roots() < 16; ++i) {
                const double now = t;
                for (const auto& j : step()) answer(j, true);
                if (first_good < 0 && ready_roots() > before) first_good = now;
                if (first_good >= 0) EXPECT_LE(now - first_good, 1.5) << ready_roots() << " roots back";
                if (first_good >= 0 && now - first_good > 1.5) return;
            }
            EXPECT_EQ(ready_roots(), 16u);
        }
    };
    const auto bad = [](const sources::TileJob&) { return false; };
    {
        // A root asked at 55 s is answered (garbage) only after the first good answer.
        Outage o;
        o.run(55, bad);
        std::optional<sources::TileJob> held;
        while (!held)
            for (const auto& j : o.step())
                if (!held) held = j;
                else o.answer(j, false);
        std::optional<sources::TileJob> good;
        while (!good)
            for (const auto& j : o.step()) {
                o.answer(j, o.t > 60.5);
                if (o.t > 60.5) good = j;
            }
        o.answer(*held, false);
        o.expect_all_back();
    }
    {
        // One root answered well at 50 s, then garbage again until 53 s.
        Outage o;
        o.run(50, bad);
        bool dawn = false;
        o.run(53, [&](const sources::TileJob&) { return !std::exchange(dawn, true); });
        ASSERT_TRUE(dawn);
        ASSERT_EQ(o.ready_roots(), 1u);
        o.expect_all_back();
    }
}

TEST(World, ATileTheServiceLacksIsNotAskedAgainUntilTheImageryChanges) {
    ManualPool m;
    auto w = manual_world(m);
    const auto t0 = std::chrono::steady_clock::now();
    auto clock = t0;
    w.clock = [&clock] { return clock; };
    V3 eye = eye_at(-30, 100, 2000);
    world::update_streaming(w, eye, open_view());
    // Half the roots answered "no such tile", the other half failed for real.
    for (const auto& j : queued(m)) {
        sources::TerrainResult failed{j.tile, std::unexpected(std::string("x"))};
        failed.absent = j.tile.y < 2;
        m.results.send(std::move(failed));
    }
    m.queue->jobs.clear();
    for (int i = 0; i < 3; ++i) world::update_streaming(w, eye, open_view());
    clock = t0 + std::chrono::minutes(10);
    world::update_streaming(w, eye, open_view());
    auto jobs = queued(m);
    ASSERT_EQ(jobs.size(), 8u) << "only the real failures are asked again";
    for (const auto& j : jobs) EXPECT_GE(j.tile.y, 2u);
    for (std::uint32_t x = 0; x < 4; ++x) EXPECT_TRUE(w.terrain.at(TileId{2, x, 0}).absent);

    // Other imagery may have them: they are asked again at once.
    m.queue->jobs.clear();
    w.map_tiles->imagery_generation = 1;
    world::update_streaming(w, eye, open_view());
    jobs = queued(m);
    EXPECT_EQ(std::ranges::count_if(jobs, [](const sources::TileJob& j) { return j.tile.y < 2; }), 8);
}

// A terrain tile built while its map features could not be had (the service sent bytes that are
// no vector tile) once stayed so for the run: it is built again once they can be had, after the
// wait of the failure, and the vector tile is not asked for meanwhile.
TEST(World, ATerrainTileBuiltWithoutItsMapFeaturesIsBuiltAgainOnceTheyCome) {
    vz::test::TempHome home;
    vz::test::FakeService svc;
    std::atomic<bool> good{false};
    const std::string sea = vz::test::mvtw::tile(
        {{"water", {{3, {{{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}}}, {{"class", std::string("ocean")}}}}}});
    const std::string base = svc.base_url("sc");
    svc.route("sc", [&](const vz::test::FakeRequest& r) {
        if (r.path.starts_with("/img/")) return vz::test::FakeResponse{200, vz::test::png(256, 256, {90, 100, 110, 255}), "image/png"};
        if (r.path == "/planet") return vz::test::FakeResponse{200, nlohmann::json{{"tiles", {base + "/vt/{z}/{x}/{y}"}}}.dump()};
        if (r.path.starts_with("/vt/")) return vz::test::FakeResponse{200, good ? sea : std::string(600, '\x9c')};
        return vz::test::FakeResponse{404};
    });
    auto src = sources::new_without_maptiles(net::new_client(home.local(), false), base + "/img/{z}/{x}/{y}");
    src->tilejson_url = base + "/planet";
    src->elevation_base_url = base;
    src->airports = nullptr;
    // One clock for the World and the sources' waits, read on the workers too.
    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<std::int64_t> ms{0};
    auto clock = [&] { return t0 + std::chrono::milliseconds(ms.load()); };
    src->clock = clock;
    auto w = world::new_world(sources::start_tile_workers(src, 2), 2);
    w.clock = clock;
    w.buildings_enabled = w.airfields_enabled = false;
    const V3 eye = eye_at(10, 10, 3000);
    const TileId root = tiles::tile_containing(tiles::mercator_xy(10 * deg, 10 * deg).fx, tiles::mercator_xy(10 * deg, 10 * deg).fy, 2);
    const std::string vt = fmt::format("/vt/2/{}/{}", root.x, root.y);
    auto step_until = [&](const std::function<bool()>& done) {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30); std::chrono::steady_clock::now() < end;) {
            world::update_streaming(w, eye, open_view());
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    auto entry = [&]() -> const world::TerrainEntry* {
        auto it = w.terrain.find(root);
        return it != w.terrain.end() && it->second.state == SlotState::Ready ? it->second.entry.get() : nullptr;
    };
    ASSERT_TRUE(step_until([&] { return entry() != nullptr; }));
    EXPECT_TRUE(entry()->incomplete);
    EXPECT_FALSE(entry()->has_water);
    EXPECT_EQ(svc.count("sc", vt), 1u);
    // Within the wait nothing is asked again, however many steps go by.
    ms = 1900;
    for (int i = 0; i < 200; ++i) world::update_streaming(w, eye, open_view());
    EXPECT_EQ(svc.count("sc", vt), 1u);
    good = true;
    ms = 2000;
    ASSERT_TRUE(step_until([&] { return entry() && entry()->has_water; }));
    EXPECT_FALSE(entry()->incomplete);
    EXPECT_EQ(svc.count("sc", vt), 2u);
}

TEST(World, TheTerrainIsSettledWhenFineEnoughOrWhenNothingFinerCanCome) {
    ManualPool m;
    auto w = manual_world(m);
    const double lat = 53.557 * deg, lon = 13.261 * deg;
    const auto xy = tiles::mercator_xy(lat, lon);
    auto at = [&](std::uint8_t z) { return tiles::tile_containing(xy.fx, xy.fy, z); };
    EXPECT_FALSE(world::terrain_settled(w, lat, lon, 16)) << "no terrain at all";
    // Without any tile: a coarsest tile that failed may come yet; one known not to come (off
    // line, not in the cache) will not.
    w.terrain[at(2)].state = SlotState::Failed;
    EXPECT_FALSE(world::terrain_settled(w, lat, lon, 16)) << "the coarsest tile failed, to be asked again";
    w.terrain[at(2)].absent = true;
    EXPECT_TRUE(world::terrain_settled(w, lat, lon, 16)) << "no tile here can come";
    w.terrain.erase(at(2));
    make_ready(w, at(14), flat_tile(at(14), 5));
    EXPECT_FALSE(world::terrain_settled(w, lat, lon, 16)) << "zoom 15 is still to be asked for";
    w.terrain[at(15)] = world::TerrainSlot{};
    EXPECT_FALSE(world::terrain_settled(w, lat, lon, 16)) << "zoom 15 is on its way";
    w.terrain[at(15)].state = SlotState::Failed;
    EXPECT_TRUE(world::terrain_settled(w, lat, lon, 16)) << "nothing finer than zoom 14 can come";
    EXPECT_TRUE(world::terrain_settled(w, lat, lon, 14));
    w.max_zoom = 14;
    w.terrain.erase(at(15));
    EXPECT_TRUE(world::terrain_settled(w, lat, lon, 16)) << "as fine as the World goes";
}

TEST(World, SweepDropsOnlyUnusedTilesOfZoomFourAndFiner) {
    ManualPool m;
    auto w = manual_world(m);
    for (std::uint32_t i = 0; i < 701; ++i) make_ready(w, TileId{12, i, 0}, flat_tile(TileId{12, i, 0}, 0));
    make_ready(w, TileId{3, 7, 7}, flat_tile(TileId{3, 7, 7}, 0));
    w.in_flight = 28;  // nothing new is asked for; every entry was last used at frame 0
    w.frame = 1199;
    world::update_streaming(w, eye_at(0, 0, 1e6), open_view());
    EXPECT_EQ(w.frame, 1200u);
    EXPECT_EQ(w.terrain.count(TileId{12, 5, 0}), 0u);
    EXPECT_EQ(w.terrain.count(TileId{3, 7, 7}), 1u);
}

// Steps two seconds apart, as a software renderer draws them: a building tile left behind goes
// after 15 s of the steps' time, long before its 900 steps; the sweep waits 2 s between runs.
TEST(World, SweepLetsGoOfBuildingTilesUnwantedForTheirTimeWhenTheStepsComeSlowly) {
    ManualPool m;
    auto w = manual_world(m);
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto clock = t0;
    w.clock = [&clock] { return clock; };
    auto entry = [&](std::uint32_t x, std::optional<std::chrono::seconds> used) {
        auto e = std::make_unique<world::BuildingEntry>();
        e->tile = std::make_shared<buildings::BuildingTile>();
        if (used) e->used_at = t0 + *used;
        w.buildings[TileId{14, x, 0}] = std::move(e);
    };
    entry(1, std::chrono::seconds(-100));  // left behind long ago
    entry(2, std::chrono::seconds(5));     // 11 s before the last step
    entry(3, std::nullopt);                // made outside a step: by its steps alone
    w.in_flight = 28;
    const V3 eye = eye_at(0, 0, 1e6);
    world::update_streaming(w, eye, open_view());
    clock = t0 + std::chrono::seconds(1);
    world::update_streaming(w, eye, open_view());
    EXPECT_EQ(w.buildings.count(TileId{14, 1, 0}), 1u) << "no sweep within 2 s of the first step";
    clock = t0 + std::chrono::seconds(16);
    world::update_streaming(w, eye, open_view());
    EXPECT_EQ(w.buildings.count(TileId{14, 1, 0}), 0u);
    EXPECT_EQ(w.buildings.count(TileId{14, 2, 0}), 1u);
    EXPECT_EQ(w.buildings.count(TileId{14, 3, 0}), 1u);
    EXPECT_EQ(w.frame, 3u);
}

// Steps two seconds apart over EDBN: the airfield under the aircraft stays loaded for a minute of
// them (checked only every 15 steps, it went 20 s after its last check and was built again).
TEST(World, TheAirfieldUnderTheAircraftStaysLoadedWhenTheStepsComeSlowly) {
    ManualPool m;
    auto w = manual_world(m);
    w.airfields_enabled = true;
    const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    auto clock = t0;
    w.clock = [&clock] { return clock; };
    const auto layout = std::make_shared<const airports::AirportLayout>(test::flat_layout());
    // The airfield under the aircraft: the nearest airport.
    const auto around = airports::within_radius(airports::db(), 53.6022, 13.3057, 35000);
    ASSERT_FALSE(around.empty());
    const std::uint32_t index = std::min_element(around.begin(), around.end(), [](auto a, auto b) { return a.second < b.second; })->first;
    auto& slot = w.airfields[index];
    slot.state = SlotState::Ready;
    slot.entry = std::make_unique<world::AirfieldEntry>();
    slot.entry->layout = layout;
    const world::AirfieldEntry* loaded = slot.entry.get();
    w.in_flight = 28;  // nothing new is asked for
    const V3 eye = eye_at(53.6022, 13.3057, 300);
    for (int step = 0; step < 30; ++step) {
        clock = t0 + std::chrono::seconds(2 * step);
        world::update_streaming(w, eye, open_view());
    }
    ASSERT_EQ(w.airfields.count(index), 1u);
    EXPECT_EQ(w.airfields.at(index).state, SlotState::Ready);
    EXPECT_EQ(w.airfields.at(index).entry.get(), loaded) << "let go and asked again";
}

TEST(World, TheQuadtreeNeverGoesBelowTheMaximumZoom) {
    ManualPool m;
    auto w = manual_world(m, 8);
    V3 eye = eye_at(53.55, 13.26, 300);
    for (int step = 0; step < 80; ++step) {
        world::update_streaming(w, eye, open_view());
        std::vector<sources::TileJob> jobs;
        {
            std::lock_guard l(m.queue->mutex);
            jobs.swap(m.queue->jobs);
        }
        for (const auto& j : jobs) {
            ASSERT_LE(j.tile.z, 8);
            m.results.send(sources::TerrainResult{j.tile, flat_tile(j.tile, 50)});
        }
    }
    // The tile under the eye is the zoom-8 one, and the ground under it is found.
    auto xy = tiles::mercator_xy(53.55 * deg, 13.26 * deg);
    EXPECT_TRUE(world::tile_at_zoom(w, xy.fx, xy.fy, 8).ready);
    EXPECT_EQ(world::finest_ready_zoom(w, 53.55 * deg, 13.26 * deg), 8);
    auto g = world::terrain_height(w, 53.55 * deg, 13.26 * deg);
    EXPECT_EQ(g.kind, 0);
    EXPECT_FLOAT_EQ(g.height, 50);
    EXPECT_FALSE(w.visible_tiles.empty());
}

TEST(World, AParentCoversTheQuadrantsOfChildrenThatCouldNotBeBuilt) {
    // The eye 300 m over the middle of a zoom-13 tile: close enough to split it into its four
    // zoom-14 children (north-west, north-east, south-west, south-east).
    const TileId parent{13, 4398, 2647};
    const TileId children[4] = {{14, 8796, 5294}, {14, 8797, 5294}, {14, 8796, 5295}, {14, 8797, 5295}};
    auto b = tiles::tile_bounds(parent);
    double lat = (b.north + b.south) / 2, lon = (b.west + b.east) / 2;
    V3 eye = geo::ecef(lat, lon, 300);
    world::TerrainView view{lat, lon, 300, 0};
    using S = std::optional<SlotState>;
    struct Case {
        const char* what;
        std::array<S, 4> children;
        bool parent_drawn;
        std::uint8_t parent_quadrants;  // 0: drawn whole (or not at all)
        std::uint8_t children_drawn;
    };
    const S ready = SlotState::Ready, failed = SlotState::Failed, pending = SlotState::Pending;
    const Case cases[] = {
        {"all ready", {ready, ready, ready, ready}, false, 0, 0b1111},
        {"one still being built", {ready, pending, ready, ready}, true, 0, 0},
        {"one not yet asked for", {ready, std::nullopt, ready, ready}, true, 0, 0},
        {"none could be built", {failed, failed, failed, failed}, true, 0, 0},
        {"two could not be built", {failed, ready, ready, failed}, true, 0b1001, 0b0110},
    };
    for (const Case& c : cases) {
        ManualPool m;
        auto w = manual_world(m, 14);
        make_ready(w, parent, flat_tile(parent, 0));
        for (int q = 0; q < 4; ++q) {
            if (c.children[q] == ready) make_ready(w, children[q], flat_tile(children[q], 0));
            else if (c.children[q]) w.terrain[children[q]] = world::TerrainSlot{*c.children[q], nullptr};
        }
        world::refine_terrain(w, parent, eye, view, open_view());
        auto listed = [&](TileId k) { return std::find(w.visible_tiles.begin(), w.visible_tiles.end(), k) != w.visible_tiles.end(); };
        EXPECT_EQ(listed(parent), c.parent_drawn) << c.what;
        auto part = w.partial_tiles.find(parent);
        EXPECT_EQ(part == w.partial_tiles.end() ? 0 : part->second, c.parent_quadrants) << c.what;
        for (int q = 0; q < 4; ++q) EXPECT_EQ(listed(children[q]), ((c.children_drawn >> q) & 1) != 0) << c.what << " child " << q;
    }
}

TEST(World, TerrainHeightReadsTheFinestReadyTile) {
    ManualPool m;
    auto w = manual_world(m);
    double lat = 53.6021628 * deg, lon = 13.3056563 * deg;
    auto xy = tiles::mercator_xy(lat, lon);
    TileId coarse = tiles::tile_containing(xy.fx, xy.fy, 10), fine = tiles::tile_containing(xy.fx, xy.fy, 14);
    // A coarse tile that rises 1 m per sample eastward and 2 m per sample southward.
    auto t = flat_tile(coarse, 0);
    for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) t->heights[static_cast<std::size_t>(c + 65 * r)] = static_cast<float>(c + 2 * r);
    make_ready(w, coarse, t);
    double u = (xy.fx * 1024 - coarse.x) * 64, v = (xy.fy * 1024 - coarse.y) * 64;
    auto g = world::terrain_height(w, lat, lon);
    EXPECT_EQ(g.kind, 0);
    EXPECT_NEAR(g.height, u + 2 * v, 1e-3);
    // A pending finer tile changes nothing; a ready one wins.
    w.terrain[fine] = world::TerrainSlot{};
    EXPECT_NEAR(world::terrain_height(w, lat, lon).height, u + 2 * v, 1e-3);
    make_ready(w, fine, flat_tile(fine, 63.5f, true));
    g = world::terrain_height(w, lat, lon);
    EXPECT_EQ(g.kind, 1);
    EXPECT_FLOAT_EQ(g.height, 63.5f);
    // Waves only while the ocean runs.
    for (auto& e : w.wave_grid) e = {0, 0, 1.5f};
    EXPECT_FLOAT_EQ(world::terrain_height(w, lat, lon).height, 63.5f);
    w.ocean_active = true;
    EXPECT_NEAR(world::terrain_height(w, lat, lon).height, 65.0, 1e-4);
    w.ocean_active = false;

    // The southern edge of a tile is reached by interpolation only (v clamped below 64).
    auto b = tiles::tile_bounds(coarse);
    auto south = world::terrain_height(w, b.south + 1e-12, (b.west + b.east) / 2);
    EXPECT_NEAR(south.height, 32 + 2 * 63.999999 + 0.0, 0.01);

    // A crater of 10 m: 3.4 m down at its centre, the rim 0.748 m up at 1.1 radii.
    w.terrain.erase(fine);
    double clat = (b.north + b.south) / 2, clon = (b.west + b.east) / 2;
    double base = world::terrain_height(w, clat, clon).height;
    V3 centre = geo::ecef(clat, clon, base);
    w.craters.push_back({centre, 10});
    double drop = 0.34 * 10 * (1 - 0.22 * std::exp(-std::pow(1.1 / 0.24, 2)));
    EXPECT_NEAR(world::terrain_height(w, clat, clon).height, base - drop, 1e-3);
    double east = clon + 11.0 / (geo::earth_radius * std::cos(clat));  // 11 m east: the rim
    double at_rim = world::terrain_height(w, clat, east).height;
    double plain = base + (11.0 / tiles::tile_ground_width(10, coarse.y)) * 64;  // the slope's share
    EXPECT_NEAR(at_rim - plain, 0.748, 0.01);
}

// The long waves are made when a query first needs them after a step of the sea, from that
// step's sea state and time: what making them with every step gave.
TEST(World, TheLongWavesAreThoseOfTheSeasLastStep) {
    ManualPool m;
    auto w = manual_world(m);
    ocean::State eager;
    std::vector<ocean::WaveSample> expected(ocean::wave_grid_side * ocean::wave_grid_side);
    const V3 at = geo::ecef(53.6 * deg, 13.3 * deg, 0);
    std::vector<ocean::WaveSample> first;
    for (double t : {40.0, 41.5}) {
        const ocean::StepInput in{at, 12.0, 235, t, 1.5};
        ocean::step(eager, w.ocean_noise, expected, in);
        ocean::step_sea(w.ocean, in);
        w.wave_grid_stale = true;
        const auto got = world::long_waves(w);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected[i]) << "t " << t << " cell " << i;
        if (first.empty()) first.assign(got.begin(), got.end());
    }
    EXPECT_NE(first[100][2], world::long_waves(w)[100][2]) << "the waves did not move between the steps";
}

TEST(World, NoTileAnswersTheFallbackOrNothing) {
    ManualPool m;
    auto w = manual_world(m);
    EXPECT_EQ(world::terrain_height(w, 0.1, 0.2).kind, 2);
    EXPECT_EQ(world::terrain_ready_at(w, 10, 0.1, 0.2).code, 2);
    w.fallback_height = 0;
    auto g = world::terrain_height(w, 0.1, 0.2);
    EXPECT_EQ(g.kind, 0);
    EXPECT_EQ(g.height, 0);
    EXPECT_EQ(world::terrain_ready_at(w, 10, 0.1, 0.2).code, 0);
    EXPECT_TRUE(world::tile_at_zoom(w, 1.0, 0.5, 3).ready == false);
    make_ready(w, TileId{3, 7, 4}, flat_tile(TileId{3, 7, 4}, 12));
    EXPECT_TRUE(world::tile_at_zoom(w, 1.0, 0.5, 3).ready);  // fx = 1 is the last column
    auto ready = world::terrain_ready_at(w, 3, -0.3, std::numbers::pi - 0.01);
    EXPECT_EQ(ready.code, 1);
    EXPECT_FLOAT_EQ(ready.height, 12);
    EXPECT_EQ(world::terrain_ready_at(w, 4, -0.3, std::numbers::pi - 0.01).code, 0);
}

TEST(World, NearestPointUnwrapsTheLongitudeAcrossTheAntimeridian) {
    world::TerrainView view{0.2, std::numbers::pi - 0.001, 1000, 0};  // just west of 180°
    TileId east_of_line{4, 0, 7};  // the first column starts at -180°
    auto b = tiles::tile_bounds(east_of_line);
    V3 eye = geo::ecef(view.lat, view.lon, 1000);
    auto np = world::tile_nearest_point(east_of_line, eye, view);
    // The nearest point is on the tile's western edge, beside the eye, not half a world away.
    EXPECT_LT(length(np.point - geo::ecef(view.lat, b.west, 0)), 1.0);
    EXPECT_LT(length(np.point - geo::ecef(view.lat, view.lon, 0)), 10000.0);
    EXPECT_FALSE(np.culled);
    // A tile on the other side of the Earth is below the horizon.
    EXPECT_TRUE(world::tile_nearest_point(TileId{4, 8, 7}, eye, view).culled);
}

TEST(World, ReleasingThePoolDoesNotWaitForAStuckJob) {
    struct Gate {
        std::mutex m;
        std::condition_variable cv;
        bool open = false;
        std::atomic<bool> entered{false}, left{false};
    };
    auto gate = std::make_shared<Gate>();
    sources::TileJobRunners runners;
    runners.terrain = [gate](sources::Sources&, TileId) -> std::expected<std::shared_ptr<sources::TerrainTile>, std::string> {
        gate->entered = true;
        std::unique_lock l(gate->m);
        gate->cv.wait(l, [&] { return gate->open; });
        gate->left = true;
        return std::unexpected(std::string("stalled"));
    };
    auto src = sources::new_without_maptiles(net::new_client("/nonexistent", true), "");
    auto w = world::new_world(sources::start_tile_workers(src, 2, runners), 17);
    world::update_streaming(w, eye_at(1, 1, 100), open_view());
    while (!gate->entered) std::this_thread::yield();
    world::release_pool(w);
    EXPECT_TRUE(w.pool.workers.empty());
    EXPECT_FALSE(gate->left);  // still in its job: nobody waited for it
    {
        std::lock_guard l(gate->m);
        gate->open = true;
    }
    gate->cv.notify_all();
    while (!gate->left) std::this_thread::yield();
}

TEST(World, PavementIsTheAirfieldsPavedRunwaysTaxiwaysAndAreasCloseAboveTheirGround) {
    auto layout = test::flat_layout();
    layout.runways.push_back(test::layout_runway({-1000, 0}, {1000, 0}));
    auto grass = test::layout_runway({-400, 600}, {400, 600});
    grass.paved = false;
    layout.runways.push_back(grass);
    airports::TaxiwayLine twy;
    twy.points = {{0, 30}, {0, 300}};
    twy.width = 20;
    layout.taxiways.push_back(twy);
    airports::PavedArea apron;
    apron.rings = {{{200, 200}, {400, 200}, {400, 400}, {200, 400}}};
    layout.paved_areas.push_back(apron);
    auto at = [&](float x, float y, double above) { return layout.origin + layout.east * x + layout.north * y + layout.up * above; };
    world::World w = world::new_world(sources::TilePool{}, 17);
    EXPECT_FALSE(world::on_pavement(w, at(0, 0, 0.5))) << "no airfield loaded";
    auto& slot = w.airfields[3];
    slot.state = world::SlotState::Ready;
    slot.entry = std::make_unique<world::AirfieldEntry>();
    slot.entry->layout = std::make_shared<const airports::AirportLayout>(layout);
    struct Case {
        const char* what;
        float x, y;
        double above;
        bool paved;
    };
    const Case cases[] = {
        {"on the runway's centreline", 0, 0, 0.3, true},
        {"on its edge", 900, 22, 0.3, true},
        {"on the grass beside it", 900, 40, 0.3, false},
        {"a wheel 1.5 m over the runway", 0, 0, 1.5, true},
        {"an aircraft 3 m over the runway", 0, 0, 3.0, false},
        {"on the grass runway", 0, 600, 0.3, false},
        {"on the taxiway", 5, 150, 0.3, true},
        {"on the apron", 300, 300, 0.3, true},
        {"in the fields far off", 2500, 2500, 0.3, false},
    };
    for (const Case& c : cases) EXPECT_EQ(world::on_pavement(w, at(c.x, c.y, c.above)), c.paved) << c.what;
}

namespace {
// What the intake hands the GPU, in order.
struct RecordedUploads final : world::TileUploads {
    struct Write {
        TileId key;
        world::TileBuffer buffer;
        std::uint64_t offset, size, total;
        std::size_t step;
        std::uint64_t held;  // bytes of the watched tile's lists before this one, still held
    };
    std::vector<std::pair<TileId, std::size_t>> created;  // key, step
    std::vector<Write> writes;
    std::size_t step = 0;
    const buildings::BuildingTile* watched = nullptr;
    void create(TileId key, const buildings::BuildingTile&, std::shared_ptr<const void>) override {
        created.emplace_back(key, step);
    }
    void write(TileId key, world::TileBuffer b, std::uint64_t offset, std::uint64_t total,
               std::span<const std::uint8_t> data, std::shared_ptr<const void>) override {
        std::uint64_t held = 0;
        for (std::uint8_t e = 0; watched && e < static_cast<std::uint8_t>(b); ++e)
            held += world::tile_buffer_bytes(*watched, static_cast<world::TileBuffer>(e)).size();
        writes.push_back({key, b, offset, data.size(), total, step, held});
    }
    std::uint64_t bytes_in(std::size_t s) const {
        std::uint64_t n = 0;
        for (const Write& w : writes) n += w.step == s ? w.size : 0;
        return n;
    }
    // What a step cost the GPU: its writes, and the making of the buffers begun in it.
    std::uint64_t cost_of(std::size_t s) const {
        std::uint64_t n = 0;
        for (const Write& w : writes) n += w.step != s ? 0 : w.offset == 0 ? w.total : w.size;
        return n;
    }
};

// A building tile of about `mib` MiB of building vertices, with streets, trees and a small
// roof atlas (four 1 KiB levels).
std::shared_ptr<buildings::BuildingTile> big_tile(TileId key, double mib, bool streets = true, bool trees = true) {
    auto t = std::make_shared<buildings::BuildingTile>();
    t->key = key;
    t->vertices.resize(static_cast<std::size_t>(mib * 1048576 / sizeof(buildings::BuildingVertex)));
    t->indices.assign(3001, 0);  // 12,004 bytes: not a multiple of the slices
    if (streets) {
        t->roads.vertices.resize(1000);
        t->roads.indices.assign(3000, 0);
    }
    if (trees) t->trees.trees.resize(500);
    t->atlas.assign(4, std::vector<std::uint8_t>(1024, 110));
    return t;
}

// Four tiles of 10 MiB side by side, finishing together: their results sent, their keys in flight.
std::vector<TileId> send_four_large_tiles(ManualPool& m, world::World& w) {
    std::vector<TileId> keys;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const TileId key{14, 8790 + i, 5294};
        keys.push_back(key);
        w.buildings[key] = nullptr;
        ++w.in_flight;
        m.results.send(sources::BuildingResult{key, big_tile(key, 10)});
    }
    return keys;
}
}  // namespace

// A tile larger than a step's budget goes over in slices of at most 8 MiB, buffer after
// buffer, and is taken in only once its last slice is written; meanwhile its key holds no
// entry, so the ring neither asks for it again nor draws it.
TEST(WorldUploads, ALargeTileGoesOverInSlicesAndIsTakenInWithItsLast) {
    ManualPool m;
    auto w = manual_world(m);
    RecordedUploads gpu;
    const TileId key{14, 8795, 5294};
    const auto tile = big_tile(key, 30);
    w.buildings[key] = nullptr;
    w.in_flight = 1;
    m.results.send(sources::BuildingResult{key, tile});
    std::size_t steps = 0;
    for (; steps < 10 && !w.buildings.at(key); ++steps) {
        gpu.step = steps;
        world::take_results(w, &gpu);
        if (!w.buildings.at(key)) {
            EXPECT_TRUE(world::uploading(w, key));
        }
    }
    ASSERT_TRUE(w.buildings.at(key)) << "taken in";
    EXPECT_FALSE(world::uploading(w, key));
    EXPECT_EQ(steps, 2u) << "30 MiB over two steps";
    ASSERT_EQ(gpu.created.size(), 1u);
    EXPECT_EQ(gpu.created[0].second, 0u) << "its records and atlas made as it came in";
    // Every buffer written whole, in order, each slice on from the last.
    using B = world::TileBuffer;
    std::uint64_t expect_offset = 0;
    std::optional<B> current;
    std::vector<B> order;
    for (const auto& wr : gpu.writes) {
        EXPECT_EQ(wr.key, key);
        EXPECT_LE(wr.size, world::upload_slice);
        if (wr.buffer != current) {
            if (current) {
                EXPECT_EQ(expect_offset, world::tile_buffer_bytes(*tile, *current).size());
            }
            current = wr.buffer;
            order.push_back(wr.buffer);
            expect_offset = 0;
        }
        EXPECT_EQ(wr.offset, expect_offset);
        EXPECT_EQ(wr.total, world::tile_buffer_bytes(*tile, wr.buffer).size());
        expect_offset += wr.size;
        const bool last = wr.offset + wr.size == world::tile_buffer_bytes(*tile, wr.buffer).size();
        if (!last) {
            EXPECT_EQ(wr.size % 4, 0u) << "slices but the last of a buffer are whole words";
        }
    }
    EXPECT_EQ(order, (std::vector<B>{B::Vertices, B::Indices, B::RoadVertices, B::RoadIndices, B::Trees}));
    // The first step: the vertices' buffer, made at its first slice, costs its whole 30 MiB,
    // more than a step's budget; as the step's first it is made all the same, with one slice.
    EXPECT_EQ(gpu.bytes_in(0), world::upload_slice);
    EXPECT_EQ(gpu.cost_of(0), tile->vertices.size() * sizeof(buildings::BuildingVertex));
    EXPECT_LE(gpu.cost_of(1), world::upload_budget);
}

// Once a list's last slice is written the GPU holds it, and the program's World lets go of its
// own copy (on a software GPU it was held twice) before the next list is written: the mesh's
// vertices and indices, the roof atlas and the street mesh, the tile still known to have
// geometry; what the queries and the traffic read stays. A World told to keep them (a caller
// that lends it tiles) keeps them, and without a GPU there is nothing to let go.
TEST(WorldUploads, ATileTakenInThroughTheGpuLetsGoOfItsVerticesAndAtlas) {
    struct Case {
        const char* what;
        bool release, gpu, released;
    };
    const Case cases[] = {{"the program's World", true, true, true},
                          {"a World told to keep them", false, true, false},
                          {"no GPU", true, false, false}};
    for (const Case& c : cases) {
        ManualPool m;
        auto w = manual_world(m);
        w.release_uploaded_copies = c.release;
        RecordedUploads gpu;
        const TileId key{14, 8795, 5294};
        auto tile = big_tile(key, 30);
        tile->footprints.resize(3);
        tile->roads.network.roads.resize(2);
        const std::size_t vertices = tile->vertices.size(), indices = tile->indices.size();
        const std::size_t trees = tile->trees.trees.size(), roads = tile->roads.indices.size();
        const std::size_t streets = tile->roads.network.roads.size();
        gpu.watched = tile.get();
        w.buildings[key] = nullptr;
        w.in_flight = 1;
        m.results.send(sources::BuildingResult{key, std::move(tile)});
        world::take_results(w, c.gpu ? &gpu : nullptr);
        // More than a step's budget: still being written, its vertices held for that, its
        // atlas (made whole on the GPU with the empty buffers) let go of already.
        ASSERT_FALSE(w.buildings.at(key)) << c.what;
        ASSERT_EQ(w.uploads.size(), 1u) << c.what;
        EXPECT_EQ(w.uploads.front().tile->vertices.size(), vertices) << c.what;
        EXPECT_EQ(w.uploads.front().tile->atlas.empty(), c.released) << c.what;
        for (int step = 0; step < 10 && !w.buildings.at(key); ++step) world::take_results(w, c.gpu ? &gpu : nullptr);
        ASSERT_TRUE(w.buildings.at(key)) << c.what;
        if (c.gpu) {
            ASSERT_EQ(gpu.writes.back().buffer, world::TileBuffer::Trees) << c.what;
            for (const auto& wr : gpu.writes)
                if (c.released) {
                    EXPECT_EQ(wr.held, 0u) << c.what << ": buffer " << int(wr.buffer) << " written with the lists before it held";
                }
            EXPECT_EQ(gpu.writes.back().held > 0, !c.released) << c.what;
        }
        const world::BuildingEntry& e = *w.buildings.at(key);
        EXPECT_TRUE(e.has_geometry) << c.what;
        EXPECT_EQ(e.tile->vertices.empty(), c.released) << c.what;
        EXPECT_EQ(e.tile->vertices.capacity() == 0, c.released) << c.what << ": the memory itself goes";
        EXPECT_EQ(e.tile->atlas.empty(), c.released) << c.what;
        if (!c.released) {
            EXPECT_EQ(e.tile->vertices.size(), vertices) << c.what;
        }
        EXPECT_EQ(e.tile->indices.size(), c.released ? 0 : indices) << c.what;
        EXPECT_EQ(e.tile->indices.capacity() == 0, c.released) << c.what;
        EXPECT_EQ(e.tile->footprints.size(), 3u) << c.what;
        EXPECT_EQ(e.tile->trees.trees.size(), trees) << c.what;
        EXPECT_EQ(e.tile->roads.vertices.capacity() == 0, c.released) << c.what;
        EXPECT_EQ(e.tile->roads.indices.capacity() == 0, c.released) << c.what;
        if (!c.released) {
            EXPECT_EQ(e.tile->roads.indices.size(), roads) << c.what;
        }
        EXPECT_EQ(e.tile->roads.network.roads.size(), streets) << c.what << ": the cars drive on it";
    }
}

namespace {
// A GPU side that copies the bytes later: the slices it was handed for a tile are copied once
// the test says so, and until then the tile's lists must stay as they are.
struct LaterUploads final : world::TileUploads {
    struct Held {
        TileId key;
        std::span<const std::uint8_t> data;
        std::vector<std::uint8_t> bytes;  // what the span held when it was handed over
        std::shared_ptr<const void> owner;
    };
    std::vector<Held> held;
    std::unordered_set<TileId> busy;
    void create(TileId, const buildings::BuildingTile&, std::shared_ptr<const void>) override {}
    void write(TileId key, world::TileBuffer, std::uint64_t, std::uint64_t, std::span<const std::uint8_t> data,
               std::shared_ptr<const void> owner) override {
        busy.insert(key);
        held.push_back({key, data, {data.begin(), data.end()}, std::move(owner)});
    }
    bool copying(TileId key) override { return busy.contains(key); }
    // The copies of `key` done: each span still held what it held when handed over.
    bool land(TileId key) {
        bool same = true;
        for (Held& h : held)
            if (h.key == key && h.owner) {
                same = same && std::equal(h.data.begin(), h.data.end(), h.bytes.begin(), h.bytes.end());
                h.owner.reset();
            }
        busy.erase(key);
        return same;
    }
};
}  // namespace

// Slices copied later: a tile whose slices are all handed over waits, its lists held as they
// were, while the tile after it gets the step's budget; tiles are taken in in order, each once
// its own copies are done, and only then let go of what the GPU holds.
TEST(WorldUploads, ATileIsTakenInInOrderOnceItsCopiesAreDone) {
    ManualPool m;
    auto w = manual_world(m);
    w.release_uploaded_copies = true;
    LaterUploads gpu;
    const TileId a{14, 8795, 5294}, b{14, 8796, 5294};
    for (TileId key : {a, b}) {
        w.buildings[key] = nullptr;
        ++w.in_flight;
        m.results.send(sources::BuildingResult{key, big_tile(key, key == a ? 6 : 10)});
    }
    world::take_results(w, &gpu);
    // a (6 MiB and a little) is handed over whole in the first step, b's vertices begun.
    ASSERT_EQ(w.uploads.size(), 2u);
    EXPECT_FALSE(w.buildings.at(a)) << "taken in before its copies were done";
    EXPECT_FALSE(w.uploads[0].tile->vertices.empty()) << "its vertices let go of while being copied";
    EXPECT_TRUE(gpu.copying(b));
    for (int step = 0; step < 3; ++step) world::take_results(w, &gpu);
    EXPECT_FALSE(w.buildings.at(a));
    EXPECT_FALSE(w.buildings.at(b)) << "b taken in before a";
    ASSERT_EQ(w.uploads.size(), 2u);
    EXPECT_EQ(w.uploads[1].stage, world::tile_buffers) << "b's slices all handed over while a waited";
    EXPECT_TRUE(gpu.land(b)) << "b's bytes changed while being copied";
    world::take_results(w, &gpu);
    EXPECT_FALSE(w.buildings.at(b)) << "b taken in before a";
    EXPECT_TRUE(gpu.land(a)) << "a's bytes changed while being copied";
    world::take_results(w, &gpu);
    ASSERT_TRUE(w.buildings.at(a));
    ASSERT_TRUE(w.buildings.at(b));
    EXPECT_TRUE(w.uploads.empty());
    EXPECT_EQ(w.buildings.at(a)->tile->vertices.capacity(), 0u) << "the GPU's copy is held twice";
    EXPECT_EQ(w.buildings.at(b)->tile->vertices.capacity(), 0u) << "the GPU's copy is held twice";
}

// Several large tiles finishing together: their records come in at once, and each buffer is
// made at its first slice, which costs about as much as filling it; a buffer with no room left
// for that waits for the next step, so no step costs the GPU more than the budget.
TEST(WorldUploads, LargeTilesFinishingTogetherAreMadeOverSeveralSteps) {
    ManualPool m;
    auto w = manual_world(m);
    RecordedUploads gpu;
    const std::vector<TileId> keys = send_four_large_tiles(m, w);
    for (std::size_t step = 0; step < 10; ++step) {
        gpu.step = step;
        world::take_results(w, &gpu);
    }
    ASSERT_EQ(gpu.created.size(), 4u);
    std::map<std::size_t, int> made;  // vertex buffers begun, by step
    for (const auto& wr : gpu.writes)
        if (wr.buffer == world::TileBuffer::Vertices && wr.offset == 0) ++made[wr.step];
    EXPECT_EQ(made[0], 2) << "10 + 10 MiB and their slices fit the budget, the third waits";
    EXPECT_EQ(made[1], 2);
    for (std::size_t step = 0; step < 10; ++step) EXPECT_LE(gpu.cost_of(step), world::upload_budget) << step;
    for (const TileId key : keys) EXPECT_TRUE(w.buildings.at(key)) << "taken in";
}

// A step's bytes follow the time since the step before: the copies run on the main thread, and
// a quick frame has room for a share of them only; frames a quarter of a second apart or
// slower, and the first step, get the whole budget.
TEST(WorldUploads, AStepHandsOverTheBytesItsFrameTimeAllows) {
    struct Case {
        double seconds;
        std::uint64_t bytes;
    };
    const Case cases[] = {{0.0, world::upload_budget},
                          {std::nan(""), world::upload_budget},
                          {1.0 / 120, world::upload_least_budget},
                          {1.0 / 30, static_cast<std::uint64_t>(world::upload_rate / 30)},
                          {0.1, static_cast<std::uint64_t>(world::upload_rate / 10)},
                          {0.25, world::upload_budget},
                          {2.0, world::upload_budget}};
    for (const Case& c : cases) EXPECT_EQ(world::step_upload_budget(c.seconds), c.bytes) << c.seconds;
    EXPECT_LT(world::step_upload_budget(1.0 / 30), world::upload_budget / 4);

    // Four tiles of 10 MiB finishing together, taken in at 30 frames a second: no step writes
    // more than its share and the least room a write is given, and they all come in the steps
    // that share allows.
    ManualPool m;
    auto w = manual_world(m);
    RecordedUploads gpu;
    const std::vector<TileId> keys = send_four_large_tiles(m, w);
    const std::uint64_t share = world::step_upload_budget(1.0 / 30);
    auto all_in = [&] { return std::all_of(keys.begin(), keys.end(), [&](TileId k) { return w.buildings.at(k) != nullptr; }); };
    std::size_t steps = 0;
    for (; steps < 100 && !all_in(); ++steps) {
        gpu.step = steps;
        world::take_results(w, &gpu, share);
        EXPECT_LE(gpu.bytes_in(steps), share + world::upload_least_room) << steps;
    }
    ASSERT_TRUE(all_in());
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < steps; ++k) total += gpu.bytes_in(k);
    EXPECT_LE(steps, total / (share / 2) + 1) << "each step used at least half its share";
}

// The results' own bytes (terrain textures, roof atlases, airfield meshes) count against the
// budget, but the building uploads always keep its upper 12 MiB; a tile without streets or
// trees has only its two building buffers written.
TEST(WorldUploads, ResultsShareTheBudgetAndUploadsKeepTheirFloor) {
    ManualPool m;
    auto w = manual_world(m);
    RecordedUploads gpu;
    const TileId key{14, 100, 100};
    w.buildings[key] = nullptr;
    w.in_flight = 1;
    m.results.send(sources::BuildingResult{key, big_tile(key, 60, false, false)});
    world::take_results(w, &gpu);
    // Its 60 MiB of vertices, made at their first slice, spend the first step.
    ASSERT_EQ(gpu.bytes_in(0), world::upload_slice);
    // Now terrain of 20 MiB arrives: the uploads still get 12 MiB in that step.
    for (std::uint32_t i = 0; i < 2; ++i) {
        TileId id{9, i, 7};
        auto t = flat_tile(id, 0);
        t->vertices.resize(10 * 1048576 / 40);
        w.terrain[id] = world::TerrainSlot{};
        ++w.in_flight;
        m.results.send(sources::TerrainResult{id, t});
    }
    gpu.step = 1;
    world::take_results(w, &gpu);
    EXPECT_EQ(w.terrain.at(TileId{9, 1, 7}).state, SlotState::Ready);
    EXPECT_EQ(gpu.bytes_in(1), world::upload_budget - world::upload_floor);
    // An airfield mesh of 24 MiB ends the intake for its step: the next result waits.
    airfield::AirfieldMeshes mesh;
    mesh.vertices.resize(world::upload_budget / 56 + 1);
    ++w.in_flight;
    m.results.send(sources::AirfieldResult{3, sources::AirfieldProduct{nullptr, std::make_shared<const airfield::AirfieldMeshes>(mesh)}});
    const TileId late{9, 5, 7};
    w.terrain[late] = world::TerrainSlot{};
    ++w.in_flight;
    m.results.send(sources::TerrainResult{late, flat_tile(late, 0)});
    gpu.step = 2;
    world::take_results(w, &gpu);
    EXPECT_EQ(w.airfields.at(3).state, SlotState::Ready);
    EXPECT_EQ(w.terrain.at(late).state, SlotState::Pending);
    EXPECT_EQ(gpu.bytes_in(2), world::upload_budget - world::upload_floor);
    for (std::size_t s = 3; s < 6 && !w.buildings.at(key); ++s) {
        gpu.step = s;
        world::take_results(w, &gpu);
    }
    ASSERT_TRUE(w.buildings.at(key));
    for (const auto& wr : gpu.writes)
        EXPECT_TRUE(wr.buffer == world::TileBuffer::Vertices || wr.buffer == world::TileBuffer::Indices);
}

// A World without workers (as the tools and benches make it) streams over an airport without
// asking anybody for its airfield.
TEST(World, WithoutWorkersNoAirfieldIsAsked) {
    world::World w = world::new_world(sources::TilePool{}, 17);
    const V3 eye = eye_at(53.6022, 13.3057, 300);  // over EDBN
    for (int f = 0; f < 20; ++f) world::update_streaming(w, eye, open_view());
    EXPECT_TRUE(w.airfields.empty());
    EXPECT_EQ(w.in_flight, 0u);
}
