// The World streaming real scenery from the worldbox server: the disk caches it fills, the
// requests it never repeats, the ground heights it finds, and the same ground offline.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "scenery/sources.h"
#include "test_env.h"
#include "world/world.h"
#include "worldbox.h"

using namespace vz;
using namespace std::chrono_literals;

namespace {
constexpr double rad_per_deg = std::numbers::pi / 180;

struct RefPoint {
    const char* name;
    double lat, lon, height;
    const char* z14;  // the zoom-14 tile "x/y"
};
// The worldbox README's reference heights (decoded zoom-14 terrarium pixels).
const RefPoint points[] = {
    {"Neubrandenburg", 53.5574458, 13.2602781, 70.046875, "8795/5294"},
    {"Burg Stargard", 53.4956329, 13.3096742, 100.14453125, "8797/5299"},
    {"Trollenhagen", 53.6066527, 13.2899543, 61.21875, "8796/5290"},
    {"Tempelberg", 53.5881485, 13.133964, 46.74609375, "8789/5292"},
    {"EDBN runway 09/27", 53.6021628, 13.3056563, 63.96875, "8797/5291"},
};

std::shared_ptr<sources::Sources> worldbox_sources(const test::Worldbox& box, const std::filesystem::path& cache,
                                                   bool offline) {
    auto s = sources::new_without_maptiles(net::new_client(cache, offline), box.imagery_template());
    s->elevation_base_url = box.base();
    s->tilejson_url = box.tilejson();
    return s;
}

world::World worldbox_world(std::shared_ptr<sources::Sources> s) {
    auto w = world::new_world(sources::start_tile_workers(std::move(s), 4), 17);
    w.buildings_enabled = false;
    w.airfields_enabled = false;
    return w;
}

world::Frustum box_view() {
    world::Frustum f;
    for (auto& p : f) p = {V3{1, 0, 0}, 1e12};
    return f;
}

// Streams with the eye 300 m above a point until the ground there comes from a zoom-14 or
// finer tile; the sample then, or none at the deadline.
std::optional<world::GroundSample> fly_over(world::World& w, const RefPoint& p) {
    V3 eye = geo::ecef_deg(p.lat, p.lon, p.height + 300);
    auto end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end) {
        world::update_streaming(w, eye, box_view());
        auto z = world::finest_ready_zoom(w, p.lat * rad_per_deg, p.lon * rad_per_deg);
        if (z && *z >= 14) return world::terrain_height(w, p.lat * rad_per_deg, p.lon * rad_per_deg);
        std::this_thread::sleep_for(5ms);
    }
    std::size_t ready = 0, failed = 0;
    int finest = 0;
    for (const auto& [k, slot] : w.terrain) {
        if (slot.state == world::SlotState::Ready) { ++ready; finest = std::max<int>(finest, k.z); }
        if (slot.state == world::SlotState::Failed) ++failed;
    }
    ADD_FAILURE() << "ready " << ready << ", failed " << failed << ", finest " << finest << ", in flight "
                  << w.in_flight << ", last failure: " << w.last_failure;
    return std::nullopt;
}
}  // namespace

TEST(WorldWorldbox, AFlightFillsTheCachesOnceAndFindsTheReferenceHeights) {
    auto dir = test::Worldbox::folder();
    if (!dir) GTEST_SKIP() << "the worldbox data set or python3 is missing";
    test::TempHome home;
    test::Worldbox box(*dir, home.root() / "requests.log");
    ASSERT_FALSE(box.base().empty());
    auto cache = home.root() / "cache";
    {
        auto w = worldbox_world(worldbox_sources(box, cache, false));
        for (const auto& p : points) {
            auto g = fly_over(w, p);
            ASSERT_TRUE(g) << p.name;
            EXPECT_EQ(g->kind, 0) << p.name;
            EXPECT_NEAR(g->height, p.height, 2.0) << p.name;
        }
    }
    for (const auto& p : points) {
        EXPECT_TRUE(std::filesystem::exists(cache / "elev/14" / (std::string(p.z14) + ".png"))) << p.name;
        EXPECT_TRUE(std::filesystem::exists(cache / "img/14" / (std::string(p.z14) + ".jpg"))) << p.name;
        EXPECT_TRUE(std::filesystem::exists(cache / "vec/14" / (std::string(p.z14) + ".pbf"))) << p.name;
    }
    auto requests = box.requests();
    ASSERT_FALSE(requests.empty());
    // Every tile delivered once: never asked again once it came (the TileJSON document is no
    // tile: each worker may resolve it).
    // A transfer the client gave up on (its 20 s limit, on a loaded machine) is asked again;
    // workers racing for one tile, which asked for a sixth of them twice, must not.
    std::size_t repeated = 0;
    for (const auto& [path, statuses] : requests) {
        if (path == "/planet") continue;
        if (std::count(statuses.begin(), statuses.end(), 200) > 1) {
            ++repeated;
            std::cerr << path << " delivered " << statuses.size() << " times\n";
        }
    }
    EXPECT_LE(repeated, requests.size() / 50);

    // Offline over the warm cache: the same ground, and not one request more.
    auto before = requests.size();
    auto w = worldbox_world(worldbox_sources(box, cache, true));
    auto g = fly_over(w, points[0]);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->height, points[0].height, 2.0);
    EXPECT_EQ(box.requests().size(), before);
}
