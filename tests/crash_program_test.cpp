// The whole program flown into the ground: the crash leaves its wreck pieces and its blast
// goes off while the frames go on.
#include <gtest/gtest.h>

#include <cstdio>

#include "process.h"

namespace {

TEST(CrashProgram, DiveIntoTheGroundLeavesAWreckAndABlast) {
    vz::test::TempHome home;
    const std::map<std::string, std::string> env = {
        {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"VEROZERAZ_LOG", "warn,verozeraz=info"}};
    // Offline, the light single flies over the sea-level land of the flat world; a second in,
    // the dive hook pushes the stick fully forward.
    auto child = vz::test::spawn(home.root(),
                                 {"--headless", "--no-menu", "--no-mcp", "--offline", "--lang", "en", "--aircraft", "c172",
                                  "--agl", "60", "--crash-at", "1", "--width", "320", "--height", "180", "--graphics", "low"},
                                 env);
    ASSERT_TRUE(child.wait_for_log(vz::test::report_deadline, "crash site: ")) << child.stderr_text();
    const std::string err = child.stderr_text();
    const std::size_t line = err.find("crash site: ");
    const std::string text = err.substr(line, err.find('\n', line) - line);
    // The small crash on land: every section a sphere, twelve chunks, one blast.
    EXPECT_NE(text.find(" 0 as boxes, 12 chunks), 1 blast(s) due, on land"), std::string::npos) << text;
    EXPECT_NE(err.find("crash: "), std::string::npos);
    // The crater throws out its rocks and clods, 2.2 and 3 for each metre of its radius (6.5 m
    // at the least for a light single) beyond 10 and 26.
    const std::size_t thrown = err.find("crash: ", err.find("verozeraz::destruct"));
    ASSERT_NE(thrown, std::string::npos) << err;
    int rocks = 0, clods = 0;
    ASSERT_EQ(std::sscanf(err.c_str() + thrown, "crash: %d rocks and %d clods", &rocks, &clods), 2) << err.substr(thrown, 80);
    EXPECT_GE(rocks, 24);
    EXPECT_GE(clods, 45);
    EXPECT_NEAR((rocks - 10) / 2.2, (clods - 26) / 3.0, 0.5);
    // The site runs on after the crash: its first blast goes off in the next frame.
    EXPECT_TRUE(child.wait_for_log(vz::test::report_deadline, "crash site: 1 blast(s) at ")) << child.stderr_text();
    // On land the blast and the fire feed the fire grid, which the renderer runs from then on.
    EXPECT_TRUE(child.wait_for_log(vz::test::report_deadline, "fire grid: running, ")) << child.stderr_text();
}

}  // namespace
