// The waits of failed downloads and the health of their service: what frees every wait at once
// after an outage, and what must not (a service that fails every other answer).
#include <gtest/gtest.h>

#include "core/retry.h"

namespace {

using namespace vz::retry;
using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(RetryHealth, AnAnswerAfterAnOutageOrAFalseDawnFreesEveryWaitAndAFlakyServiceDoesNot) {
    const Clock::time_point t0 = Clock::now();
    Health h;
    h.succeeded(t0);
    for (int i = 1; i <= 60; ++i) h.failed(t0 + seconds(i));  // a minute away
    h.succeeded(t0 + seconds(61));
    EXPECT_EQ(h.releases, 1u);
    // It fails every other answer from a second later on: nothing more is freed.
    for (int i = 0; i < 240; ++i) {
        const Clock::time_point t = t0 + seconds(62) + milliseconds(250 * i);
        if (i % 2 == 0) h.failed(t);
        else h.succeeded(t);
    }
    EXPECT_EQ(h.releases, 1u);
    // A minute away again; the answer that frees the waits is followed by failures only, and the
    // next answer, a probe's interval later, frees them again.
    for (int i = 0; i < 60; ++i) h.failed(t0 + seconds(200 + i));
    h.succeeded(t0 + seconds(260));
    EXPECT_EQ(h.releases, 2u);
    for (int i = 261; i < 265; ++i) h.failed(t0 + seconds(i));
    h.succeeded(t0 + seconds(265));
    EXPECT_EQ(h.releases, 3u);
}

TEST(RetryBackoff, AFailureAfterTheServiceCameBackIsAskedAgainAtOnceWithItsWaitsAnew) {
    const Clock::time_point t0 = Clock::now();
    Health h;
    Backoff b;
    for (int i = 0; i < 6; ++i) b.failed(t0, h);
    EXPECT_EQ(b.retry_at, t0 + longest_wait);
    EXPECT_TRUE(b.waiting(t0 + seconds(30), h));
    // The service comes back: the wait is over at once.
    h.failed(t0);
    h.succeeded(t0 + seconds(30));
    EXPECT_FALSE(b.waiting(t0 + seconds(30), h));
    // The late answer of a request sent before that fails it: asked again at once, then after
    // the short waits.
    b.failed(t0 + seconds(31), h);
    EXPECT_FALSE(b.waiting(t0 + seconds(31), h));
    b.failed(t0 + seconds(32), h);
    EXPECT_EQ(b.retry_at, t0 + seconds(32) + wait_after(2));
    EXPECT_TRUE(b.waiting(t0 + seconds(33), h));
}

}  // namespace
