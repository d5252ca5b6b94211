// Lessons in the running program: `--lesson` starts one, the tool server places the aircraft,
// the grader follows the flight and the finished lesson's row lands in "scores.csv".
#include <gtest/gtest.h>

#include "mcp_fakes.h"
#include "process.h"

namespace {

const std::map<std::string, std::string> lesson_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"VEROZERAZ_LOG", "warn,verozeraz=info"}};

std::string call(vz::test::LineClient& client, const std::string& tool, const std::string& args) {
    return client.call_tool(tool, args);
}

// The score table's rows after the header, once the file has one.
std::vector<std::string> score_lines(const std::filesystem::path& csv) {
    std::vector<std::string> out;
    std::string text = vz::test::read_file(csv);
    std::size_t at = text.find('\n');
    while (at != std::string::npos && at + 1 < text.size()) {
        std::size_t end = text.find("\r\n", at + 1);
        out.push_back(text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1));
        at = end == std::string::npos ? end : end + 1;
    }
    return out;
}

struct LessonFlight {
    std::string log;
    std::vector<std::string> rows;
    std::string best;
};

// Starts lesson `number` for the pupil "Ada", places the aircraft as `place` says and waits
// until the lesson has ended.
LessonFlight fly_lesson(int number, const std::string& place) {
    const std::string n = std::to_string(number);
    vz::test::TempHome home;
    home.write(home.roaming() / "students.json", R"({"current":"Ada","names":["Ada"]})");
    std::uint16_t port = vz::test::free_port();
    EXPECT_NE(port, 0);
    auto child = vz::test::spawn(home.root(),
                                 {"--headless", "--offline", "--lang", "en", "--lesson", n, "--width", "160", "--height",
                                  "90", "--graphics", "low", "--mcp-port", std::to_string(port)},
                                 lesson_env);
    LessonFlight out;
    if (!child.wait_for_log(vz::test::report_deadline, "lesson " + n + " under way")) {
        ADD_FAILURE() << child.stderr_text();
        return out;
    }
    vz::test::LineClient client(port);
    EXPECT_TRUE(client.connected());
    std::string placed = call(client, "place_aircraft", place);
    EXPECT_NE(placed.find("placed"), std::string::npos) << placed;
    EXPECT_TRUE(child.wait_for_log(vz::test::report_deadline, "lesson " + n + " finished")) << child.stderr_text();
    out.log = child.stderr_text();
    out.rows = score_lines(home.roaming() / "scores.csv");
    out.best = vz::test::read_file(home.roaming() / "lessons.json");
    return out;
}

TEST(LessonsProgram, ReachingTheStationPassesTheVorLessonAndIsScored) {
    // The lesson starts over the home airfield; placed over the Edremit VOR at 3500 ft, its
    // goal is met.
    auto f = fly_lesson(10, R"({"latitude_deg":39.5536,"longitude_deg":27.0083,"altitude_msl_ft":3500,)"
                            R"("heading_deg":270,"speed_kt":100})");
    EXPECT_NE(f.log.find("lesson 10 finished: 100 points, passed"), std::string::npos) << f.log;
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_TRUE(f.rows[0].starts_with("Ada;")) << f.rows[0];
    EXPECT_NE(f.rows[0].find(";10;Ders 10;100;geçti;"), std::string::npos) << f.rows[0];
    EXPECT_TRUE(f.rows[0].ends_with(";;")) << "no points lost, no unfinished reason: " << f.rows[0];
    EXPECT_NE(f.best.find("\"9\""), std::string::npos) << f.best;
}

TEST(LessonsProgram, FlyingTooLowFailsTheLessonAndIsScored) {
    auto f = fly_lesson(1, R"({"latitude_deg":39.62,"longitude_deg":27.93,"height_above_ground_ft":200,)"
                              R"("heading_deg":90,"speed_kt":100})");
    EXPECT_NE(f.log.find("not passed (Çok alçak)"), std::string::npos) << f.log;
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_NE(f.rows[0].find(";kaldı;"), std::string::npos) << f.rows[0];
    EXPECT_TRUE(f.rows[0].ends_with(";Çok alçak")) << f.rows[0];
    // An unfinished lesson leaves no best points.
    EXPECT_EQ(f.best.find("\"0\""), std::string::npos) << f.best;
}

}  // namespace
