// The loading overlay after a flight start: when it finishes, what its bar shows, and that the
// bar never goes back.
#include <gtest/gtest.h>

#include <algorithm>

#include "main/app.h"
#include "main/frame/world_frame.h"

namespace {

using vz::main::LoadingOverlay;
using vz::main::step_loading_overlay;

// Runs frames of 1/60 s from the start while `backlog(t)` jobs wait and the ground is `ready`;
// the time at which the load finished, none within `until`.
template <class Backlog>
std::optional<double> finish_time(LoadingOverlay& o, Backlog backlog, bool ready, double until,
                                  double* highest_before = nullptr) {
    for (int i = 0; i * (1.0 / 60) <= until; ++i) {
        double t = i * (1.0 / 60);
        double before = o.progress;
        EXPECT_TRUE(step_loading_overlay(o, t, backlog(t), ready));
        EXPECT_GE(o.progress, before) << t;
        if (o.finished) return *o.finished;
        if (highest_before) *highest_before = o.progress;
    }
    return std::nullopt;
}

TEST(LoadingOverlay, CachedGroundFinishesAfterTheSettlingTime) {
    LoadingOverlay o;
    auto at = finish_time(o, [](double) { return 0u; }, true, 30);
    ASSERT_TRUE(at);
    EXPECT_GE(*at, 1.2 - 1e-9);
    EXPECT_LT(*at, 1.25);  // settling from the first frame: 1.2 s after the start is the earliest end
    EXPECT_EQ(o.progress, 1.0);
    // It stays 0.6 s after finishing, then goes.
    EXPECT_TRUE(step_loading_overlay(o, *at + 0.5, 0, true));
    EXPECT_FALSE(step_loading_overlay(o, *at + 0.7, 0, true));
}

TEST(LoadingOverlay, ABacklogHoldsItUntilItHasStayedSmall) {
    LoadingOverlay o;
    // 40 jobs, falling to 0 by 5 s; the load ends 0.6 s after the backlog fell under 4.
    auto at = finish_time(o, [](double t) { return static_cast<std::uint64_t>(std::max(0.0, 40 - 8 * t)); }, true, 30);
    ASSERT_TRUE(at);
    EXPECT_NEAR(*at, 4.5 + 0.6, 0.05);
}

TEST(LoadingOverlay, WithoutGroundTheBarStopsAt90PercentUntil25Seconds) {
    LoadingOverlay o;
    double highest = 0;
    auto at = finish_time(o, [](double) { return 0u; }, false, 30, &highest);
    ASSERT_TRUE(at);
    EXPECT_NEAR(*at, 25.0, 0.05);
    EXPECT_LE(highest, 0.9);
    EXPECT_GT(highest, 0.07);  // the time share of the estimate moves it all the same
}

TEST(LoadingOverlay, NewJobsNeverMoveTheBarBack) {
    LoadingOverlay o;
    // The backlog halves, then jumps far above its first size.
    auto at = finish_time(o, [](double t) { return t < 3 ? 20u : t < 6 ? 10u : 200u; }, true, 8);
    EXPECT_FALSE(at);
    EXPECT_GT(o.progress, 0.46);  // the half-done estimate of the middle seconds is kept
    EXPECT_EQ(o.largest_backlog, 200u);
}

}  // namespace

#include <chrono>

#include "core/lang.h"
#include "main/screens/flight_screen.h"

namespace {

// Frames of 2.5 s each, as on a slow computer: the flight's clock moves 0.05 s a frame, but the
// load's deadline runs on the computer's, so the card goes after about 25 s, not 20 minutes;
// meanwhile it says what it waits for.
TEST(LoadingOverlay, SlowFramesDoNotStretchTheDeadline) {
    vz::set_language(vz::Language::English);
    vz::main::AppState s;
    vz::main::begin_loading(s);
    std::string said;
    int frames = 0;
    for (; frames < 1000 && vz::main::loading_holds(s); ++frames) {
        said = vz::main::start_card_status(*s.loading);
        vz::main::advance_frame_time(s, s.last_frame_instant + std::chrono::milliseconds(2500));
        vz::main::start_requests_frame(s);
    }
    EXPECT_LE(frames * 2.5, 30.0) << "the load held for " << frames << " frames";
    EXPECT_LT(s.wall_clock, 2.0);
    EXPECT_EQ(said, "Loading the scenery: waiting for the ground's height…");
}

}  // namespace
