// The whole program flown into the ground: the crash leaves its wreck pieces and its blast
// goes off while the frames go on.
// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "frame_runner.h"

namespace {

using vz::test::FrameRunner;

// Offline, the light single flies over the sea-level land of the flat world; a second in, the
// dive hook pushes the stick fully forward.
const std::vector<std::string> dive_args = {"--no-menu", "--offline", "--lang", "en", "--aircraft", "c172",
                                            "--agl", "60", "--crash-at", "1", "--graphics", "low"};

TEST(CrashProgram, DiveIntoTheGroundLeavesAWreckAndABlast) {
    FrameRunner r({.args = dive_args, .width = 320, .height = 180, .log_filter = "warn,verozeraz=info"});
    ASSERT_TRUE(r.started()) << r.failure();
    auto logged = [&](const std::string& text) { return r.log_text().find(text) != std::string::npos; };
    ASSERT_TRUE(r.run_until([&] { return logged("crash site: "); }, 60)) << r.log_text();
    const std::string log = r.log_text();
    const std::size_t line = log.find("crash site: ");
    const std::string text = log.substr(line, log.find('\n', line) - line);
    // The small crash on land: every section a sphere, twelve chunks, one blast.
    EXPECT_NE(text.find(" 0 as boxes, 12 chunks), 1 blast(s) due, on land"), std::string::npos) << text;
    // The crater throws out its rocks and clods, 2.2 and 3 for each metre of its radius (6.5 m
    // at the least for a light single) beyond 10 and 26.
    const std::size_t thrown = log.find("crash: ", log.find("verozeraz::destruct"));
    ASSERT_NE(thrown, std::string::npos) << log;
    int rocks = 0, clods = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + thrown, "crash: %d rocks and %d clods", &rocks, &clods), 2) << log.substr(thrown, 80);
    EXPECT_GE(rocks, 24);
    EXPECT_GE(clods, 45);
    EXPECT_NEAR((rocks - 10) / 2.2, (clods - 26) / 3.0, 0.5);
    // The site runs on after the crash: its first blast goes off in the next frame.
    EXPECT_TRUE(r.run_until([&] { return logged("crash site: 1 blast(s) at "); }, 5)) << r.log_text();
}

// On land the blast and the fire feed the fire grid, which only the renderer runs: the program
// itself, on the software renderer, at the smallest screen. The dive starts at once from 20 m,
// for the crash to come within the first frames the software renderer draws slowly.
TEST(CrashProgram, TheCrashOnLandFeedsTheRenderersFireGrid) {
    vz::test::TempHome home;
    const std::map<std::string, std::string> env = {
        {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"VEROZERAZ_LOG", "warn,verozeraz=info"}};
    const std::vector<std::string> args = {"--headless", "--no-mcp", "--width", "160", "--height", "90", "--no-menu",
                                           "--offline", "--lang", "en", "--aircraft", "c172", "--agl", "20",
                                           "--crash-at", "0", "--graphics", "low"};
    auto child = vz::test::spawn(home.root(), args, env);
    EXPECT_TRUE(child.wait_for_log(vz::test::report_deadline, "fire grid: running, ")) << child.stderr_text();
}

}  // namespace
