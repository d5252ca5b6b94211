// The program's ground: a close while every scenery worker waits on a stalled download, and an
// offline start with nothing cached.
#include <signal.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "fake_service.h"
#include "process.h"

using namespace std::chrono_literals;
using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}, {"QUORL_NO_PAD", "1"}};

const std::vector<std::string> small_flight = {"--headless", "--no-mcp", "--no-menu", "--width", "160", "--height", "90",
                                               "--weather", "clear", "--lat", "53.55", "--lon", "13.26", "--alt", "1500"};

// No live traffic: the test's program talks to nothing but its fake.
void quiet_settings(const vz::test::TempHome& home) {
    std::filesystem::create_directories(home.roaming());
    std::ofstream(home.roaming() / "settings.json") << R"({"live_traffic": false})";
}
}  // namespace

TEST(ProgramWorld, ClosingDuringStalledDownloadsEndsAtOnce) {
    vz::test::TempHome home;
    quiet_settings(home);
    vz::test::FakeService fake;
    auto release = std::make_shared<std::atomic<bool>>(false);
    fake.route("*", [release](const vz::test::FakeRequest&) {
        while (!release->load()) std::this_thread::sleep_for(10ms);
        return vz::test::FakeResponse{404, "", "text/plain", {}};
    });
    auto args = small_flight;
    args.insert(args.end(), {"--imagery", fake.base_url("img") + "/{z}/{y}/{x}"});
    auto child = spawn(home.root(), args, headless_env);
    // Wait until the workers are stuck in their downloads.
    auto end = std::chrono::steady_clock::now() + vz::test::report_deadline;
    while (fake.count("img") < 4 && !child.ended() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_GE(fake.count("img"), 4u) << child.stderr_text();
    auto asked = std::chrono::steady_clock::now();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(10s), 0) << child.stderr_text();
    // The downloads never end by themselves: anything near the save-and-exit time is "at
    // once"; the bound leaves room for a frame on a loaded machine.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 8s);
    release->store(true);
}

TEST(ProgramWorld, OfflineWithoutCacheFliesOverTheBareSphereAndSaysWhyOnce) {
    vz::test::TempHome home;
    quiet_settings(home);
    auto args = small_flight;
    args.insert(args.end(), {"--offline", "--fps-log"});
    auto child = spawn(home.root(), args, headless_env);
    const std::string told = "the ground is the bare sea-level sphere";
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, told)) << child.stderr_text();
    // Two statistics lines later (a second and more) it has still been said only once.
    bool later = child.wait_for_stderr(vz::test::report_deadline, [&](const std::string& e) {
        auto at = e.find("fps avg (", e.find(told));
        return at != std::string::npos && e.find("fps avg (", at + 1) != std::string::npos;
    });
    EXPECT_TRUE(later) << child.stderr_text();
    EXPECT_FALSE(child.ended());
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(10s), 0);
    std::string err = child.stderr_text();
    EXPECT_EQ(err.find(told), err.rfind(told)) << err;
    EXPECT_NE(err.find("(offline)"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(home.local() / "elev"));
}
