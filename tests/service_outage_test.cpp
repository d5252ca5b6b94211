// Scenery services that fail and come back: a flight that started while every answer was an
// error has its ground again within seconds of the service answering, however many or few
// frames the computer draws meanwhile, on the test's clock and on the computer's own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "fake_service.h"
#include "frame_runner.h"
#include "png_builder.h"
#include "world/world.h"

namespace {

using namespace std::chrono_literals;
using vz::test::FakeRequest;
using vz::test::FakeResponse;

// Imagery, heights and map features on one loopback service that answers 500 while `down`, then
// imagery for every tile (no heights, no features: bare green ground).
struct Scenery {
    vz::test::FakeService fake;
    std::atomic<bool> down{true};
    Scenery() {
        const std::string base = fake.base_url("sc");
        fake.route("sc", [this, base](const FakeRequest& r) {
            if (down) return FakeResponse{500, "down", "text/plain"};
            if (r.path.starts_with("/ArcGIS/")) return FakeResponse{200, vz::test::png(256, 256, {60, 110, 50, 255}), "image/png"};
            if (r.path == "/planet") return FakeResponse{200, nlohmann::json{{"tiles", {base + "/vt/{z}/{x}/{y}"}}}.dump()};
            return FakeResponse{404, "", "text/plain"};
        });
    }
    vz::test::RunnerOptions flight(double frame_step) const {
        const std::string base = fake.base_url("sc");
        return {.args = {"--no-menu", "--weather", "clear", "--lat", "45.0", "--lon", "5.0", "--alt", "2000"},
                .settings = {{"imagery_host", base}, {"elevation_host", base}, {"vector_tiles_url", base + "/planet"}},
                .frame_step = frame_step,
                .width = 160,
                .height = 90,
                .log_filter = "warn,verozeraz=info"};
    }
};

bool terrain_drawn(vz::test::FrameRunner& r) { return r.s().world && !r.s().world->visible_tiles.empty(); }
double seconds_since(vz::test::FrameRunner& r, vz::main::Clock::time_point t) {
    return std::chrono::duration<double>(r.s().last_frame_instant - t).count();
}

const std::string told = "the ground is the bare sea-level sphere";

}  // namespace

// A computer without a graphics card draws two frames a second: the retries once counted in
// thousands of frames left it without ground for half an hour.
TEST(ServiceOutage, GroundComesBackWithinSecondsOnTheTestClock) {
    Scenery sc;
    vz::test::FrameRunner r(sc.flight(0.5));
    ASSERT_TRUE(r.started()) << r.failure();
    // The test's clock runs on while the program waits, and stands still while a job is out, so
    // that what it measures is the program's own waiting and not the workers' speed.
    auto step = [&] {
        if (r.s().world && r.s().world->in_flight > 0) {
            std::this_thread::sleep_for(2ms);
            r.frame(0.0);
        } else {
            r.frame();
        }
    };
    const auto real_end = std::chrono::steady_clock::now() + 120s;
    while (!r.logged(told) && std::chrono::steady_clock::now() < real_end) step();
    ASSERT_TRUE(r.logged(told)) << r.log_text();
    // Forty seconds of an away service (eighty frames), then it answers again.
    const auto failing_since = r.s().last_frame_instant;
    while (seconds_since(r, failing_since) < 40 && std::chrono::steady_clock::now() < real_end) step();
    EXPECT_FALSE(terrain_drawn(r));
    sc.down = false;
    const auto back = r.s().last_frame_instant;
    while (!terrain_drawn(r) && seconds_since(r, back) < 30 && std::chrono::steady_clock::now() < real_end) step();
    ASSERT_TRUE(terrain_drawn(r)) << r.log_text();
    EXPECT_LE(seconds_since(r, back), 10.0);
}

// The same on the computer's own clock, at whatever pace it draws the frames.
TEST(ServiceOutage, GroundComesBackWithinSecondsOnTheComputersClock) {
    Scenery sc;
    vz::test::FrameRunner r(sc.flight(1.0 / 60));
    ASSERT_TRUE(r.started()) << r.failure();
    r.s().frame_clock = nullptr;
    ASSERT_TRUE(r.wait_for([&] { return r.logged(told); }, 120)) << r.log_text();
    EXPECT_FALSE(r.wait_for([&] { return terrain_drawn(r); }, 3));
    sc.down = false;
    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(r.wait_for([&] { return terrain_drawn(r); }, 30)) << r.log_text();
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count(), 10.0);
}

// Off line, a tile that is not in the cache cannot come this run: once failed it is not asked
// for again (nor probed as an outage), so the view counts as arrived and the workers rest.
TEST(ServiceOutage, OffLineAFailedTileIsNotAskedForAgain) {
    vz::test::FrameRunner r({.args = {"--no-menu", "--offline", "--weather", "clear", "--lat", "45.0", "--lon", "5.0", "--alt", "2000",
                                      "--hold", "600"},
                             .frame_step = 0.5,
                             .width = 160,
                             .height = 90,
                             .log_filter = "warn,verozeraz=info"});
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.wait_for([&] { return r.logged(told) && r.s().world->in_flight == 0 && r.s().world->requests.empty(); }, 120))
        << r.log_text();
    // A minute of the test's clock: every wait of the back-off and several probes would be over.
    for (int i = 0; i < 120; ++i) {
        r.frame();
        const auto& w = *r.s().world;
        ASSERT_TRUE(w.requests.empty() && w.in_flight == 0)
            << "asked again after " << i * 0.5 << " s (" << w.requests.size() << " asked, " << w.in_flight << " out)";
    }
    EXPECT_TRUE(r.logged("scenery in view arrived"));
}
