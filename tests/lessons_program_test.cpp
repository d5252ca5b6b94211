// Lessons in the running program: `--lesson` starts one, the copilot places the aircraft,
// the grader follows the flight and the finished lesson's row lands in "scores.csv".

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <gtest/gtest.h>

#include "frame_runner.h"

namespace {

using vz::test::FrameRunner;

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
LessonFlight fly_lesson(int number, const nlohmann::json& place) {
    const std::string n = std::to_string(number);
    FrameRunner r({.args = {"--offline", "--lang", "en", "--lesson", n, "--graphics", "low"},
                   .width = 160,
                   .height = 90,
                   .log_filter = "warn,verozeraz=info",
                   .prepare = [](const vz::test::TempHome& h) {
                       h.write(h.roaming() / "students.json", R"({"current":"Ada","names":["Ada"]})");
                   }});
    LessonFlight out;
    if (!r.started()) {
        ADD_FAILURE() << r.failure();
        return out;
    }
    auto logged = [&](const std::string& text) { return r.log_text().find(text) != std::string::npos; };
    if (!r.run_until([&] { return logged("lesson " + n + " under way"); }, 120)) {
        ADD_FAILURE() << r.log_text();
        return out;
    }
    const auto placed = r.call_tool("place_aircraft", place);
    EXPECT_TRUE(placed && FrameRunner::answer_json(*placed).dump().find("placed") != std::string::npos)
        << (placed ? placed->dump() : "no answer");
    EXPECT_TRUE(r.run_until([&] { return logged("lesson " + n + " finished"); }, 600)) << r.log_text();
    out.log = r.log_text();
    out.rows = score_lines(r.home().roaming() / "scores.csv");
    out.best = vz::test::read_file(r.home().roaming() / "lessons.json");
    return out;
}

TEST(LessonsProgram, ReachingTheStationPassesTheVorLessonAndIsScored) {
    // The lesson starts over the home airfield; placed over the Edremit VOR at 3500 ft, its
    // goal is met.
    auto f = fly_lesson(10, {{"latitude_deg", 39.5536}, {"longitude_deg", 27.0083}, {"altitude_msl_ft", 3500},
                             {"heading_deg", 270}, {"speed_kt", 100}});
    EXPECT_NE(f.log.find("lesson 10 finished: 100 points, passed"), std::string::npos) << f.log;
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_TRUE(f.rows[0].starts_with("Ada;")) << f.rows[0];
    EXPECT_NE(f.rows[0].find(";10;Ders 10;100;geçti;"), std::string::npos) << f.rows[0];
    EXPECT_TRUE(f.rows[0].ends_with(";;")) << "no points lost, no unfinished reason: " << f.rows[0];
    EXPECT_NE(f.best.find("\"9\""), std::string::npos) << f.best;
}

TEST(LessonsProgram, FlyingTooLowFailsTheLessonAndIsScored) {
    auto f = fly_lesson(1, {{"latitude_deg", 39.62}, {"longitude_deg", 27.93}, {"height_above_ground_ft", 200},
                            {"heading_deg", 90}, {"speed_kt", 100}});
    EXPECT_NE(f.log.find("not passed (Çok alçak)"), std::string::npos) << f.log;
    ASSERT_EQ(f.rows.size(), 1u);
    EXPECT_NE(f.rows[0].find(";kaldı;"), std::string::npos) << f.rows[0];
    EXPECT_TRUE(f.rows[0].ends_with(";Çok alçak")) << f.rows[0];
    // An unfinished lesson leaves no best points.
    EXPECT_EQ(f.best.find("\"0\""), std::string::npos) << f.best;
}

}  // namespace
