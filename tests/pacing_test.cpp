// Frame pacing and the panel's full-screen double request.
#include <chrono>

#include <gtest/gtest.h>

#include "frame_pacer.h"
#include "main/screens/panel_window.h"

using namespace std::chrono_literals;
namespace fp = vz::frame_pacer;

TEST(FramePacing, CapDropsEarlyRedrawsAndWaitsUntilDue) {
    fp::Pacer p;
    auto t0 = fp::Clock::now();
    EXPECT_TRUE(fp::begin_frame(p, 30, t0));  // the first frame always runs
    // A system redraw 10 ms later is dropped.
    EXPECT_FALSE(fp::begin_frame(p, 30, t0 + 10ms));
    auto due = fp::next_due(p, 30, t0 + 10ms);
    ASSERT_TRUE(due.has_value());
    EXPECT_NEAR(std::chrono::duration<double>(*due - t0).count(), 1.0 / 30.0, 1e-6);
    EXPECT_TRUE(fp::begin_frame(p, 30, *due));
}

TEST(FramePacing, NoCapNeverWaits) {
    fp::Pacer p;
    auto t0 = fp::Clock::now();
    EXPECT_TRUE(fp::begin_frame(p, 0, t0));
    EXPECT_FALSE(fp::next_due(p, 0, t0).has_value());
    EXPECT_TRUE(fp::begin_frame(p, 0, t0));
}

TEST(PanelWindow, FullScreenNeedsTwoRequestsWithin400ms) {
    std::optional<vz::main::Clock::time_point> prev;
    auto t0 = vz::main::Clock::now();
    EXPECT_FALSE(vz::main::fullscreen_request(prev, t0));
    EXPECT_TRUE(vz::main::fullscreen_request(prev, t0 + 300ms));
    // The pair is used up: the next request starts a new pair.
    EXPECT_FALSE(vz::main::fullscreen_request(prev, t0 + 400ms));
    EXPECT_FALSE(vz::main::fullscreen_request(prev, t0 + 900ms));  // 0.5 s later: too slow
}
