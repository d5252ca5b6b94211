// Lessons in the running program: `--lesson` starts one, the copilot places the aircraft,
// the grader follows the flight and the finished lesson's row lands in "scores.csv".

// Before the program's headers: its vz::bind would hide the socket call bind() in there.
#include "process.h"

#include <gtest/gtest.h>

#include <set>

#include "aircraft/aircraft.h"
#include "core/lang.h"
#include "frame_runner.h"
#include "i18n.h"
#include "lessons.h"
#include "main/frame/world_frame.h"
#include "main/screens/globe.h"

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

// The words of a text, cut at blanks, punctuation and apostrophes ("d'Edremit", "İzmir'de").
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of(" ,;:()'", i);
        if (const std::size_t curly = text.find("’", i); curly < end) end = curly;
        if (end == std::string_view::npos) end = text.size();
        out.emplace_back(text.substr(i, end - i));
        i = end + (text.substr(end).starts_with("’") ? std::string_view("’").size() : 1);
    }
    return out;
}

// The words of a text that begin with a capital, a sentence's first word left out.
std::set<std::string> names_in(std::string_view text) {
    static const std::vector<std::string_view> capitals = {"İ", "Ç", "Ş", "Ö", "Ü", "Ğ", "É", "È", "À", "Â", "Î", "Ô"};
    std::set<std::string> out;
    bool sentence_start = true;
    for (std::string word : words_of(text)) {
        const bool ends_sentence = word.ends_with(".");
        while (!word.empty() && word.back() == '.') word.pop_back();
        if (word.empty()) continue;
        const bool capital = (word[0] >= 'A' && word[0] <= 'Z') ||
                             std::ranges::any_of(capitals, [&](std::string_view c) { return word.starts_with(c); });
        if (capital && !sentence_start) out.insert(word);
        sentence_start = ends_sentence;
    }
    return out;
}

// The Lessons page's introduction names only what its list holds: each name it gives (a place,
// an aircraft, a radio aid) is in a lesson's title, description or steps, is the name of a
// lesson's aircraft, or a city of the globe, in the page's own language.
TEST(LessonsProgram, TheLessonsPageIntroductionNamesOnlyTheLessonsItLists) {
    FrameRunner r({.args = {"--offline", "--lang", "en", "--lat", "39.65", "--lon", "27.88", "--alt", "1500", "--pause-menu",
                            "lessons"},
                   .width = 1280,
                   .height = 720});
    ASSERT_TRUE(r.started()) << r.failure();
    ASSERT_TRUE(r.run_until([&] { return r.s().flying && r.s().flight_panel_open && !vz::main::loading_holds(r.s()); }, 120));
    for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
        vz::set_language(lang);
        SCOPED_TRACE(static_cast<int>(lang));
        r.frames(2);
        std::set<std::string> known;
        auto learn = [&](std::string_view text) {
            for (std::string w : words_of(text)) {
                while (!w.empty() && w.back() == '.') w.pop_back();
                known.insert(w);
            }
        };
        for (const vz::lessons::LessonDef& d : vz::lessons::catalogue()) {
            learn(d.title.get());
            learn(d.description.get());
            for (const auto& step : d.steps) learn(step.instruction.get());
            if (const vz::aircraft::Spec* spec = vz::aircraft::find_spec(d.aircraft)) learn(spec->name);
        }
        for (const vz::main::WorldCity& c : vz::main::world_cities()) learn(vz::i18n::tr_string(c.name));
        const std::string_view last = lang == vz::Language::English  ? "marked out of 100."
                                      : lang == vz::Language::French ? "notée sur 100."
                                                                     : "puanlanır.";
        const auto intro = std::ranges::find_if(r.s().screens.drawn, [&](const std::string& t) {
            return t.ends_with(last) && t.size() > 200;
        });
        ASSERT_NE(intro, r.s().screens.drawn.end()) << "the introduction was not drawn";
        const std::set<std::string> named = names_in(*intro);
        EXPECT_GE(named.size(), 4u) << *intro;
        for (const std::string& n : named) EXPECT_TRUE(known.contains(n)) << n << " is in no lesson: " << *intro;
    }
    vz::set_language(vz::Language::English);
}

}  // namespace
