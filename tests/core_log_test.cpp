#include "core/log.h"

#include <atomic>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

namespace vz {
namespace {

// A worker that is still logging while the process exits must find its logger whole.
TEST(LogDeathTest, ExitWhileAWorkerLogsEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            log::init_with("off", "never");
            std::atomic<bool> started{false};
            std::thread([&started] {
                for (int i = 0;; ++i) {
                    log::get(i % 2 ? "vz-exit-a" : "vz-exit-b")->info("still here {}", i);
                    started = true;
                }
            }).detach();
            while (!started) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Log, FilterPicksTheLongestMatchingTarget) {
    struct Case {
        const char* filter;
        const char* target;
        spdlog::level::level_enum want;
    };
    const Case cases[] = {
        {"info", "verozeraz::net", spdlog::level::info},
        {"", "verozeraz", spdlog::level::err},
        {"warn,verozeraz::net=debug", "verozeraz::net", spdlog::level::debug},
        {"warn,verozeraz=error,verozeraz::net=trace", "verozeraz::net::http", spdlog::level::trace},
        {"warn,verozeraz=error,verozeraz::net=trace", "verozeraz::world", spdlog::level::err},
        {"verozeraz::mcp", "verozeraz::mcp", spdlog::level::trace},
        {"debug,verozeraz=bogus", "verozeraz", spdlog::level::debug},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log::level_for(c.filter, c.target), c.want) << c.filter << " / " << c.target;
}

}  // namespace
}  // namespace vz
