/*
 * Checks the lesson catalogue against the aircraft, airport, runway and navaid data it refers to,
 * and the grader against made-up flight samples. A grading test takes a run from lessons::begin,
 * feeds it one unchanging sample at a time through fly(), and then reads the run's counters and,
 * once there is one, its result. Lessons are picked by their index from zero, so begin(0) is
 * lesson 1. The program's language is shared state: tests that switch it do so through
 * LanguageGuard, while a result's texts are expected in Turkish whatever language is set.
 */
#include <functional>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "i18n.h"
#include "lessons.h"
#include "main/app.h"
#include "main/screens/globe.h"
#include "nav/nav.h"

namespace {

using namespace vz;
using lessons::Sample;

// Level at 3000 ft on heading 090 at 100 kt: what lesson 1 asks for.
Sample level_east() {
    Sample s;
    s.altitude_ft = 3000;
    s.agl_ft = 2660;
    s.ias_kt = 100;
    s.heading_deg = 90;
    return s;
}

// Runs the sample for `seconds` in steps of 0.5 s, or until the lesson ends.
void fly(lessons::LessonRun& run, const Sample& s, double seconds) {
    // Half a second is exact in binary, so the number of updates is too: 29 s gives 58 of them.
    // The check on the result comes before each update, so the run keeps the state it ended with.
    for (double t = 0; t < seconds && !run.result; t += 0.5) lessons::update(run, s, 0.5);
}

// Sets a language for one scope and puts the earlier one back in the destructor, which also runs
// when a failed ASSERT leaves the test early. The old byte is read in the initialiser, before the
// body changes it.
class LanguageGuard {
  public:
    explicit LanguageGuard(Language l) : before_(language_byte()) { set_language(l); }
    ~LanguageGuard() { set_language_byte(before_); }

  private:
    std::uint8_t before_;
};

TEST(LessonCatalogue, EveryLessonCanBeFlown) {
    auto all = lessons::catalogue();
    ASSERT_EQ(all.size(), lessons::lesson_count);
    const auto& db = airports::db();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const lessons::LessonDef& d = all[i];
        SCOPED_TRACE(d.title.en);
        for (const lessons::Text& t : {d.title, d.description})
            EXPECT_TRUE(!t.en.empty() && !t.fr.empty() && !t.tr.empty());
        ASSERT_FALSE(d.steps.empty());
        for (const auto& st : d.steps) EXPECT_TRUE(!st.instruction.en.empty() && !st.instruction.fr.empty() && !st.instruction.tr.empty());
        EXPECT_NE(aircraft::find_spec(d.aircraft), nullptr) << d.aircraft;
        EXPECT_TRUE(airports::find_by_code(db, d.airport)) << d.airport;
        if (!d.destination.empty()) {
            EXPECT_TRUE(airports::find_by_code(db, d.destination)) << d.destination;
        }
        // A lesson that starts in the air needs no runway, so its runway field is left unchecked.
        if (d.start != lessons::StartKind::Air) {
            EXPECT_TRUE(main::find_runway(d.airport, d.runway)) << d.runway;
        }
        if (!d.target_navaid.empty()) {
            bool found = false;
            // The kind has to match as well as the ident: a navaid of another kind with the same
            // ident does not count.
            for (const nav::Navaid& n : nav::navaids()) found |= n.ident == d.target_navaid && n.kind == nav::NavKind::Vor;
            EXPECT_TRUE(found) << d.target_navaid;
        }
    }
}

// A lesson flown back to the school's field names its town as the globe and the start menu
// do, in each language.
TEST(LessonCatalogue, ALessonBackToTheHomeFieldNamesItsTownAsTheProgramDoes) {
    const auto cities = main::world_cities();
    // The coordinates are compared for exact equality, so the globe's entry must hold the very
    // same values as the home field. A nearly equal city is not found, and the ASSERT stops the
    // test before home is dereferenced.
    const auto home = std::ranges::find_if(
        cities, [](const main::WorldCity& c) { return c.lat == main::home_lat && c.lon == main::home_lon; });
    ASSERT_NE(home, cities.end());
    std::size_t back_home = 0;
    for (const lessons::LessonDef& d : lessons::catalogue()) {
        if (d.destination != main::home_airport_code) continue;
        ++back_home;
        for (Language l : {Language::English, Language::French, Language::Turkish}) {
            // Set before the two lookups below, since both give their text in the current
            // language.
            LanguageGuard guard(l);
            EXPECT_NE(d.description.get().find(i18n::tr_string(home->name)), std::string::npos)
                << d.title.en << ": " << d.description.get();
        }
    }
    // Without this count the test would pass with nothing checked if no lesson had the home field
    // as its destination.
    EXPECT_GE(back_home, 1u) << "no lesson flies back to the home field";
}

TEST(LessonGrading, HeldStepPassesWithFullPointsAndTurkishTexts) {
    // English is set so that the Turkish message expected below cannot come from the current
    // language.
    LanguageGuard english(Language::English);
    auto run = lessons::begin(0);
    fly(run, level_east(), 29);
    EXPECT_FALSE(run.result);  // 30 s are asked for
    fly(run, level_east(), 5);
    ASSERT_TRUE(run.result);
    EXPECT_TRUE(run.result->passed);
    EXPECT_DOUBLE_EQ(run.result->score, 100);
    EXPECT_TRUE(run.result->lost.empty());
    EXPECT_TRUE(run.result->unfinished_reason.empty());
    EXPECT_EQ(run.result->message, "Ders 100 puanla geçildi");
    EXPECT_EQ(language(), Language::English);  // put back after the result's texts
    // A finished lesson is not graded further.
    Sample crashed = level_east();
    crashed.crashed = true;
    lessons::update(run, crashed, 1);
    EXPECT_TRUE(run.result->passed);
}

TEST(LessonGrading, NoTimePassesInTheMenuOrWhilePaused) {
    auto run = lessons::begin(0);
    // The sample meets the lesson's targets, so a grader that counted calls instead of elapsed
    // time would build up a hold here.
    for (int i = 0; i < 100; ++i) lessons::update(run, level_east(), 0);
    EXPECT_EQ(run.elapsed, 0);
    EXPECT_EQ(run.step_held, 0);
    EXPECT_FALSE(run.result);
}

TEST(LessonGrading, DriftingOffAHeldTargetCostsPointsAndRestartsTheHold) {
    auto run = lessons::begin(0);
    // The targets are met first, so the climb that follows counts as leaving them.
    fly(run, level_east(), 20);
    Sample high = level_east();
    high.altitude_ft = 3400;
    fly(run, high, 10);
    EXPECT_EQ(run.step_held, 0);
    // 10 s off the altitude at 1 point a second: 100 - 10 = 90.
    EXPECT_NEAR(run.points, 90, 1e-9);
    // The first 20 s no longer count, so the full 30 s have to be flown again.
    fly(run, level_east(), 31);
    ASSERT_TRUE(run.result);
    EXPECT_TRUE(run.result->passed);
    EXPECT_NEAR(run.result->score, 90, 1e-9);
    ASSERT_EQ(run.result->lost.size(), 1u);
    EXPECT_EQ(run.result->lost[0].text, "Hedef korunamadı");
    EXPECT_EQ(lessons::lost_points_line(*run.result), "Hedef korunamadı -10");
}

// Each case flies one fault and compares the points booked under it in run.lost, which is indexed
// by the Fault value and can be read before the lesson has a result.
TEST(LessonGrading, FaultsCostTheirPointsUpToTheirCap) {
    struct Case {
        const char* name;
        std::size_t lesson;
        std::function<void(lessons::LessonRun&)> flight;
        lessons::Fault fault;
        double lost;
    };
    auto banked = [](double bank, double seconds) {
        // Captured by value: the returned function is called after banked() has returned, when
        // references to its parameters would dangle.
        return [=](lessons::LessonRun& run) {
            Sample s = level_east();
            s.bank_deg = bank;
            fly(run, s, seconds);
        };
    };
    // The bank cases cost 1 point a second for either sign of bank: 4 s at -50 lose 4, while 200 s
    // at 60 stop at the cap of 20. Flying too slowly costs 2 a second, so 3 s lose 6. A hard
    // touchdown costs 15 once.
    const Case cases[] = {
        {"bank past the limit for 4 s", 0, banked(-50, 4), lessons::Fault::Bank, 4},
        {"bank past the limit for long", 0, banked(60, 200), lessons::Fault::Bank, 20},
        {"bank within the limit", 0, banked(40, 20), lessons::Fault::Bank, 0},
        {"below the stall margin", 5,
         [](lessons::LessonRun& run) {
             Sample s = level_east();
             s.ias_kt = 45;
             fly(run, s, 3);
         },
         lessons::Fault::Slow, 6},
        {"hard touchdown", 8,
         [](lessons::LessonRun& run) {
             Sample s = level_east();
             s.vertical_fpm = -900;
             fly(run, s, 1);
             s.on_ground = true;
             // The rate is already zero in the first sample on the ground, so the 15 points can
             // only come from the -900 of the last sample in the air.
             s.vertical_fpm = 0;
             fly(run, s, 1);
         },
         lessons::Fault::HardLanding, 15},
        {"gentle touchdown", 8,
         [](lessons::LessonRun& run) {
             Sample s = level_east();
             s.vertical_fpm = -300;
             fly(run, s, 1);
             s.on_ground = true;
             fly(run, s, 1);
         },
         lessons::Fault::HardLanding, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = lessons::begin(c.lesson);
        c.flight(run);
        EXPECT_NEAR(run.lost[static_cast<std::size_t>(c.fault)], c.lost, 1e-9);
    }
}

TEST(LessonGrading, LessonsThatEndUnfinished) {
    struct Case {
        const char* name;
        Sample sample;
        double seconds;
        const char* reason;
    };
    Sample crashed = level_east();
    crashed.crashed = true;
    Sample low = level_east();
    // Only the height above ground changes; the altitude stays at 3000 ft, so the height alone
    // must end the lesson.
    low.agl_ft = 300;
    Sample lost = level_east();
    lost.heading_deg = 200;  // never on the heading asked for
    const Case cases[] = {
        {"crash", crashed, 1, "Uçak kaza yaptı"},
        {"too low", low, 1, "Çok alçak"},
        {"out of time", lost, 700, "1. adım zamanında yapılmadı"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With French set, Turkish reasons show that the result's texts ignore the current
        // language, and the last check that it is put back.
        LanguageGuard french(Language::French);
        auto run = lessons::begin(0);
        fly(run, c.sample, c.seconds);
        ASSERT_TRUE(run.result);
        EXPECT_FALSE(run.result->passed);
        EXPECT_EQ(run.result->unfinished_reason, c.reason);
        EXPECT_EQ(run.result->message, c.reason);
        EXPECT_EQ(language(), Language::French);
    }
}

TEST(LessonGrading, StepsFollowInOrderToALanding) {
    // The circuit: climb out, then land and stop at the airfield.
    auto run = lessons::begin(7);
    Sample s = level_east();
    s.on_ground = true;
    s.agl_ft = 0;
    s.ias_kt = 0;
    s.target_nm = 0.1;
    fly(run, s, 5);
    EXPECT_EQ(run.step, 0u);  // standing still does not finish the circuit
    s.on_ground = false;
    s.agl_ft = 1100;
    s.ias_kt = 80;
    s.target_nm = 3;
    fly(run, s, 1);
    EXPECT_EQ(run.step, 1u);
    s.on_ground = true;
    s.agl_ft = 0;
    // The airspeed is still 80 from the climb, so coming to a stop is judged by the ground speed.
    s.ground_speed_kt = 3;
    fly(run, s, 1);
    EXPECT_FALSE(run.result);  // stopped, but away from the airfield
    s.target_nm = 0.5;
    fly(run, s, 1);
    ASSERT_TRUE(run.result);
    EXPECT_TRUE(run.result->passed);
    // The flights before the last add up to 5 + 1 + 1 = 7 s, and at least one more half-second
    // update is needed to finish.
    EXPECT_GT(run.result->duration_s, 7);
}

// Flies the lesson to its end with 100 - 20 - 11 = 69 points, one short of the pass mark. The
// result is then a fail with an empty unfinished reason, unlike a lesson that was broken off.
TEST(LessonGrading, PassMarkNeedsSeventyPoints) {
    auto run = lessons::begin(3);  // turns: bank limit 40
    Sample s = level_east();
    s.bank_deg = 60;
    fly(run, s, 25);  // 20 points for the bank, capped
    s.bank_deg = 0;
    s.altitude_ft = 3000;
    s.heading_deg = 270;
    // A flight of 0.5 s is exactly one update, so the turn and the first sample of the roll-out
    // are graded one at a time.
    fly(run, s, 0.5);  // the turn is done
    fly(run, s, 0.5);  // and the roll-out's targets are met once
    s.altitude_ft = 3500;  // off the held altitude: 1 point a second, at most 30
    fly(run, s, 11);
    s.altitude_ft = 3000;
    // The 11 s off altitude restarted the hold, so it is flown here in one piece. Back on target,
    // no more points are lost.
    fly(run, s, 21);
    ASSERT_TRUE(run.result);
    EXPECT_NEAR(run.result->score, 69, 1e-9);
    EXPECT_FALSE(run.result->passed);
    EXPECT_TRUE(run.result->unfinished_reason.empty());
}

}  // namespace
