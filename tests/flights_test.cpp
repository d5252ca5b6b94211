// Whole flights through the program's own start and frame step, as a pupil flies them: no
// window and no GPU, the scenery from the worldbox region (or none, offline), the pilot's keys
// through the event handler and the copilot's calls through the tool pump.
#include <gtest/gtest.h>

#include "frame_runner.h"
#include "main/world_frame.h"
#include "plane/plane.h"

namespace {

using vz::test::FrameRunner;
using vz::test::RunnerOptions;

// The flight is on and the start's loading has finished: the simulation runs.
bool flying_free(vz::main::AppState& s) {
    return s.flying && s.flight.aircraft && !vz::main::loading_holds(s) && !s.start_pending && !s.airport_loading &&
           !s.pending_airport_start;
}

TEST(Flights, ARunwayStartRollsAtFullThrottle) {
    FrameRunner r({.args = {"--airport", "EDBN", "--hold-controls", "0,0,0,1"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 120)) << "the start never let the flight run";
    ASSERT_TRUE(r.s().flight.aircraft->on_ground);
    r.run_for(15);
    EXPECT_FALSE(r.s().flight.aircraft->held);
    EXPECT_GT(vz::plane::flight_data(*r.s().flight.aircraft).ground_speed * 1.94384, 30)
        << "the aircraft did not roll at full throttle";
}

}  // namespace
