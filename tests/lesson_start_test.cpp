// Starting and leaving a lesson in the running program: the Lessons page and the lesson's result
// say where and in what the next lesson starts and ask first, a type not built yet is built
// without holding the frame, and the pause screen restarts or leaves the lesson being flown.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "core/lang.h"
#include "frame_runner.h"
#include "lessons.h"
#include "main/app.h"
#include "main/scene/aircraft_models.h"
#include "main/frame/world_frame.h"
#include "render/generated_cache.h"

namespace {

using vz::test::FrameRunner;

bool drawn_with(const vz::main::AppState& s, std::string_view part) {
    return std::ranges::any_of(s.screens.drawn, [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

// The drawn line that holds all the parts, or none.
std::optional<std::string> line_with(const vz::main::AppState& s, std::initializer_list<std::string_view> parts) {
    for (const std::string& t : s.screens.drawn)
        if (std::ranges::all_of(parts, [&](std::string_view p) { return t.find(p) != std::string::npos; })) return t;
    return std::nullopt;
}

TEST(LessonStart, TheLessonsPageSaysWhereAndInWhatAndAsksFirstThenBuildsTheTypeAside) {
    // The Robin over Neubrandenburg; lesson 1 is flown in the Cessna from Balıkesir.
    FrameRunner r({.args = {"--no-menu", "--offline", "--aircraft", "dr400", "--lat", "53.6", "--lon", "13.3", "--alt", "1200",
                            "--lang", "en"}});
    ASSERT_TRUE(r.started()) << r.failure();
    // The Cessna's model and occlusion are made afresh, not read back: the card is seen while it
    // builds, which a kept model or bake would leave too short to be sure of a frame.
    vz::render::generated::keep_bakes(std::nullopt);
    vz::main::keep_models(std::nullopt);
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return s.flying && !vz::main::loading_holds(s); }, 60));
    const std::string robin = vz::aircraft::find_spec("dr400")->name;
    // Lesson 1's type is the retractable-gear light single, named so in every language.
    const std::string cessna = "Cessna 172RG";
    ASSERT_EQ(vz::aircraft::find_spec(vz::lessons::lesson(0).aircraft)->name, cessna);
    s.flight_panel_open = true;
    s.screens.panel_page = 1;
    r.frames(3);
    r.click("start lesson 1");
    r.frames(2);
    EXPECT_FALSE(s.lesson_run) << "the lesson started without asking";
    for (vz::Language lang : {vz::Language::English, vz::Language::French, vz::Language::Turkish}) {
        vz::set_language(lang);
        r.frames(2);
        EXPECT_TRUE(line_with(s, {"LTBF", robin, cessna})) << "no word of the airport and the two types in language "
                                                            << static_cast<int>(lang);
    }
    vz::set_language(vz::Language::English);
    r.frames(2);
    EXPECT_TRUE(line_with(s, {"Lesson 1 starts at LTBF", "this flight ends here"}));
    r.click("cancel lesson start");
    r.frames(2);
    EXPECT_FALSE(line_with(s, {"LTBF", robin, cessna}));
    EXPECT_FALSE(s.lesson_run);
    EXPECT_EQ(s.flight.spec->name, robin);

    // Asked again and confirmed: the Cessna is built aside while the Robin flies on.
    r.click("start lesson 1");
    r.frames(2);
    r.click("confirm lesson start");
    EXPECT_FALSE(s.lesson_run) << "the type was built in the frame";
    EXPECT_TRUE(s.lesson_waiting);
    EXPECT_EQ(s.flight.spec->name, robin);
    // A frame drawn while the Cessna still builds shows the card; on a loaded machine the build
    // may end within the frame, which then starts the lesson instead.
    r.frame();
    if (s.lesson_waiting) {
        EXPECT_TRUE(drawn_with(s, "Getting the " + cessna + " ready for lesson 1")) << s.message.text;
    } else {
        EXPECT_TRUE(s.lesson_run.has_value()) << "neither waiting for the type nor flying the lesson";
    }
    ASSERT_TRUE(r.wait_for([&] { return s.lesson_run.has_value(); }, 60)) << "the lesson never started";
    EXPECT_EQ(s.flight.spec->name, cessna);
    EXPECT_TRUE(s.flight.model);
    EXPECT_FALSE(s.lesson_waiting);
}

TEST(LessonStart, TheResultAsksFirstWhereTheNextLessonTakesThePupilToAnotherAirportOrType) {
    vz::set_language(vz::Language::English);
    FrameRunner r({.args = {"--offline", "--lang", "en", "--lesson", "1"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_EQ(s.flight.spec, vz::aircraft::find_spec("c172"));
    ASSERT_TRUE(r.wait_for([&] { return s.flight.model != nullptr; }, 60)) << "the Cessna was never built";
    struct Case {
        std::size_t flown;  // the lesson whose result shows (0-based)
        const char* button;
        std::size_t next;
        bool asked;
    };
    // Lessons 1 and 2 are flown in the Cessna from Balıkesir; lesson 7 in the Robin; lesson 12
    // from Izmir.
    for (Case c : {Case{0, "try again", 0, false}, Case{0, "next lesson", 1, false}, Case{5, "next lesson", 6, true},
                   Case{10, "next lesson", 11, true}, Case{11, "try again", 11, false}}) {
        SCOPED_TRACE(std::string(c.button) + " after lesson " + std::to_string(c.flown + 1));
        ASSERT_TRUE(r.run_until([&] { return s.lesson_run && s.lesson_run->started && !vz::main::loading_holds(s); }, 120));
        s.lesson_run->lesson = c.flown;
        vz::lessons::LessonResult result;
        result.lesson = c.flown;
        result.score = 80;
        result.passed = true;
        s.lesson_run->result = std::move(result);
        r.frames(2);
        r.click(c.button);
        r.frames(2);
        if (!c.asked) {
            EXPECT_EQ(s.lesson_run->lesson, c.next);
            EXPECT_FALSE(s.lesson_run->result) << "the lesson did not start";
            continue;
        }
        EXPECT_TRUE(s.lesson_run->result) << "the lesson started without asking";
        EXPECT_TRUE(line_with(s, {"Lesson " + std::to_string(c.next + 1) + " starts at"}));
        // Cancelled, the result stays; asked again and confirmed, the lesson starts.
        r.click("cancel lesson start");
        r.frames(2);
        EXPECT_TRUE(s.lesson_run->result);
        EXPECT_FALSE(s.screens.lesson_to_confirm);
        if (c.next != 11) continue;  // the Robin would be built first
        r.click(c.button);
        r.frames(2);
        r.click("confirm lesson start");
        r.frames(2);
        EXPECT_EQ(s.lesson_run->lesson, c.next);
        EXPECT_FALSE(s.lesson_run->result);
    }
}

TEST(LessonStart, ThePauseScreenRestartsAndLeavesTheLessonAndItsClockKeepsRealTime) {
    FrameRunner r({.args = {"--offline", "--lang", "en", "--lesson", "1"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return s.lesson_run && s.lesson_run->started && !vz::main::loading_holds(s); }, 120));
    // Its clock on slow frames: a frame of 2 s is 2 s of the lesson.
    const double elapsed = s.lesson_run->elapsed;
    r.frame(2.0);
    EXPECT_NEAR(s.lesson_run->elapsed - elapsed, 2.0, 1e-6);
    r.run_for(1);
    ASSERT_GT(s.lesson_run->elapsed, 3.0);

    r.tap("Escape");
    r.frames(3);
    ASSERT_TRUE(s.pause_menu_open);
    r.click("Restart lesson 1");
    r.frames(2);
    EXPECT_FALSE(s.pause_menu_open);
    // On a slow machine the type's model may still be building: the lesson then waits for it,
    // and the run under way ends at once rather than going on.
    if (s.lesson_waiting) { EXPECT_FALSE(s.lesson_run) << "the old run went on while the lesson waited"; }
    ASSERT_TRUE(r.wait_for([&] { return s.lesson_run.has_value(); }, 60));
    EXPECT_EQ(s.lesson_run->lesson, 0u);
    EXPECT_LT(s.lesson_run->elapsed, 1.0) << "the lesson went on from where it was";

    r.tap("Escape");
    r.frames(3);
    ASSERT_TRUE(s.pause_menu_open);
    r.click("Leave the lesson (fly on freely)");
    r.frames(2);
    EXPECT_FALSE(s.pause_menu_open);
    EXPECT_FALSE(s.lesson_run);
    EXPECT_TRUE(s.flying);
    // Without a lesson the pause screen offers neither.
    r.tap("Escape");
    r.frames(3);
    EXPECT_FALSE(r.items().contains("Restart lesson 1"));
    EXPECT_FALSE(r.items().contains("Leave the lesson (fly on freely)"));
}

}  // namespace
