/*
 * Checks how pupils' scores are written, read back, summed up and deleted. Most tests fill a store
 * over a temporary home folder, change it through the same calls the program uses, and then load
 * it again with the startup reader, so that writer and reader have to agree on the format. The
 * store carries more than rows: it remembers an armed deletion between two presses, and what the
 * reader could not understand, so that the next save can put the old file aside first. Names are
 * compared by Turkish letter rules throughout.
 */
#include "scores.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "main/shell/csv.h"
#include "startup_files.h"
#include "test_env.h"

using namespace vz::scores;
using vz::test::read_file;
using vz::test::TempHome;

namespace {

// Date, time and duration are fixed so that tests can spell out whole lines. Lessons count from 0
// here and from 1 in the file: lesson 2 is written as "3;Ders 3".
ScoreRow row(std::string student, unsigned lesson, double points, bool passed, std::string reason = {}) {
    ScoreRow r;
    r.student = std::move(student);
    r.date = "2026-03-07";
    r.time = "10:30";
    r.lesson = lesson;
    r.points = points;
    r.passed = passed;
    r.duration_s = 750;
    r.unfinished_reason = std::move(reason);
    return r;
}

// A store over the test's roaming folder, as the start makes it.
ScoreStore store_in(const TempHome& home) {
    ScoreStore s;
    // Saving goes to this folder, while the startup reader takes no path and finds the same place
    // through the temporary home.
    s.folder = home.roaming();
    return s;
}

std::vector<std::string> names_of(const std::vector<ScoreRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.student);
    return out;
}

}  // namespace

// A field that opens with =, +, - or @ would run as a formula in a spreadsheet, so an apostrophe
// goes in front unless the field is a plain number. Quoting follows: a semicolon or a quote in the
// text wraps the field and doubles its inner quotes. Each line break character becomes one blank,
// hence the two blanks in "two  lines".
TEST(ScoresCsv, LineQuotingAndFormulaGuard) {
    struct Case {
        std::string field, written;
    } cases[] = {
        {"Ayşe", "Ayşe"},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two  lines\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1+A1", "'+1+A1"},
        {"-5 speed", "'-5 speed"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"=1;2", "\"'=1;2\""},  // the apostrophe goes inside the quotes
        {"'=x", "''=x"},         // a name that already starts so still reads back the same
        {"-12.5", "-12.5"},      // numbers stay numbers
        {"'plain", "'plain"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> one{c.field};
        EXPECT_EQ(vz::main::csv_line(one), c.written + "\r\n") << c.field;
    }
    std::vector<std::string> two{"a", "b"};
    EXPECT_EQ(vz::main::csv_line(two), "a;b\r\n");

    // Every text field reads back as it was written, through the start's reader.
    for (const auto& c : cases) {
        if (c.field.find_first_of("\r\n") != std::string::npos) continue;  // line breaks become blanks
        // The same text goes into three columns, so guarding and unguarding are tested at the
        // start, middle and end of a line. The empty case still has to come back as a row.
        ScoreRow r = row(c.field, 0, 50, true, c.field);
        r.points_lost = c.field;
        auto back = vz::startup::parse_scores_csv(csv_fields(r));
        ASSERT_EQ(back.size(), 1u) << c.field;
        EXPECT_EQ(back[0].student, c.field);
        EXPECT_EQ(back[0].points_lost, c.field);
        EXPECT_EQ(back[0].unfinished_reason, c.field);
    }
}

TEST(ScoresCsv, SavedTableReadsBackAtStart) {
    TempHome home;
    ScoreStore s = store_in(home);
    // A name that is itself a formula lands in the first column, where it would open the line.
    s.current = "=cmd|' /C calc'!A0";
    s.students = {"Ali; Veli", "Ayşe", s.current};
    s.rows = {row("Ayşe", 2, 87.5, true), row("Ali; Veli", 16, 40, false, "crashed"), row(s.current, 0, 0, false)};
    s.rows[0].points_lost = "-5 hız; -3 irtifa";
    ASSERT_TRUE(save_csv(s).has_value());

    std::string csv = read_file(home.roaming() / "scores.csv");
    // The file opens with the UTF-8 byte order mark, by which spreadsheets recognise the encoding
    // of the Turkish letters.
    EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBFÖğrenci;Tarih;Saat;Ders no;"));
    // The duration is in minutes with a decimal comma, 750 s / 60 = 12,50, while the points keep a
    // decimal point. The lost points start with a minus but are no plain number, so they get the
    // apostrophe, and their semicolon brings the quotes.
    EXPECT_NE(csv.find("Ayşe;2026-03-07;10:30;3;Ders 3;87.5;geçti;12,50;\"'-5 hız; -3 irtifa\";\r\n"),
              std::string::npos);
    EXPECT_EQ(csv.find("\n="), std::string::npos);  // no line opens with a formula

    ScoreStore back = vz::startup::read_score_store();
    EXPECT_EQ(back.current, s.current);
    // Pupils come back sorted, not in the order set above, with "=" ahead of the letters. The rows
    // keep their order.
    EXPECT_EQ(back.students, (std::vector<std::string>{"=cmd|' /C calc'!A0", "Ali; Veli", "Ayşe"}));
    ASSERT_EQ(back.rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.rows[i].student, s.rows[i].student);
        EXPECT_EQ(back.rows[i].lesson, s.rows[i].lesson);
        EXPECT_DOUBLE_EQ(back.rows[i].points, s.rows[i].points);
        EXPECT_EQ(back.rows[i].passed, s.rows[i].passed);
        EXPECT_DOUBLE_EQ(back.rows[i].duration_s, 750);
        EXPECT_EQ(back.rows[i].points_lost, s.rows[i].points_lost);
        EXPECT_EQ(back.rows[i].unfinished_reason, s.rows[i].unfinished_reason);
    }

    ScoreStore nowhere;  // no folder: nothing is written, nothing fails
    nowhere.rows = s.rows;
    EXPECT_TRUE(save_csv(nowhere).has_value());
}

TEST(ScoresNames, NormalisedAndComparedTheTurkishWay) {
    EXPECT_EQ(normalise_name("  Ali \t  Veli\n "), "Ali Veli");
    EXPECT_EQ(normalise_name(" \t "), "");
    // At most 40 characters, counted as letters, and never ending on a blank.
    EXPECT_EQ(normalise_name(std::string(39, 'a') + " bcd"), std::string(39, 'a'));
    std::string letters;
    for (int i = 0; i < 22; ++i) letters += "ş";
    // Each "ş" takes two bytes. The limit leaves room for 20 of them after the 20 plain letters,
    // which is 40 bytes of the second part; a limit in bytes would stop at 10.
    EXPECT_EQ(normalise_name(std::string(20, 'a') + letters), std::string(20, 'a') + letters.substr(0, 40));

    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"IŞIK", "ışık", true},   {"İnci", "inci", true},    {"Ali  Veli", " ali veli", true},
        {"Isil", "isil", false},  {"ÇAĞLA", "çağla", true},  {"Ayşe", "Ayse", false},
        {"Émile", "émile", true}, {"*", "*", true},          {"Ali", "Alim", false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_name(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(ScoresNames, SelectStudentKeepsTheStoredSpellingAndSaves) {
    TempHome home;
    ScoreStore s = store_in(home);
    select_student(s, "  IŞIK   Deniz ");
    EXPECT_EQ(s.current, "IŞIK Deniz");
    // The name matches a stored pupil, so no second entry is made and the current pupil takes the
    // spelling from the list, not the one typed.
    select_student(s, "ışık deniz");
    EXPECT_EQ(s.current, "IŞIK Deniz");
    select_student(s, "Ayşe");
    EXPECT_EQ(s.students, (std::vector<std::string>{"Ayşe", "IŞIK Deniz"}));
    // A blank name deselects the current pupil and leaves the list alone.
    select_student(s, "   ");
    EXPECT_EQ(s.current, "");
    EXPECT_EQ(s.students.size(), 2u);

    auto j = nlohmann::json::parse(read_file(home.roaming() / "students.json"));
    EXPECT_EQ(j["current"], "");
    // Two plain strings in braces build a JSON array here, not a key with its value.
    EXPECT_EQ(j["names"], (nlohmann::json{"Ayşe", "IŞIK Deniz"}));
    // Choosing a pupil saves only the pupil list; the table is left to its own save.
    EXPECT_FALSE(std::filesystem::exists(home.roaming() / "scores.csv"));
}

TEST(ScoresResults, PerStudentSummary) {
    std::vector<ScoreRow> rows = {
        row("Ali", 0, 60, true),  row("ali", 0, 80, false), row("Ali", 0, 95, false, "stopped"),
        row("Ali", 3, 70, true),  row("Ayşe", 1, 100, true), row("Ali", 5, 10, false, "crashed"),
    };
    rows[3].date = "2026-03-09";
    // "ALİ" lowers to "ali" and matches both spellings. Lessons 0 and 3 count as passed. Lesson
    // 0's best mark is 80, from a flight that was finished but not passed, as the 95 was broken
    // off. Lesson 5 has only an unfinished flight and stays out of the mean, which is (80 + 70) /
    // 2 = 75.
    StudentResults r = student_results(rows, "ALİ");
    EXPECT_EQ(r.lessons_passed, 2u);
    ASSERT_TRUE(r.mean_best.has_value());
    EXPECT_DOUBLE_EQ(*r.mean_best, (80.0 + 70.0) / 2);  // unfinished rows give no mark
    // Unfinished flights still count as rows.
    EXPECT_EQ(r.rows, 5u);
    // The latest date wins, not the last row in the list: the lesson 5 row comes later but has the
    // earlier date.
    EXPECT_EQ(r.last_flight, "2026-03-09 10:30");

    StudentResults none = student_results(rows, "Can");
    EXPECT_EQ(none.rows, 0u);
    EXPECT_FALSE(none.mean_best.has_value());
    EXPECT_EQ(none.last_flight, "");
}

// The clock can't be predicted, so only the form is checked: the same YYYY-MM-DD and HH:MM that
// row() uses, with hours from 0 to 23.
TEST(ScoresResults, LocalTimeTextShape) {
    auto t = local_time_text();
    ASSERT_EQ(t.date.size(), 10u);
    EXPECT_EQ(t.date[4], '-');
    EXPECT_EQ(t.date[7], '-');
    ASSERT_EQ(t.time.size(), 5u);
    EXPECT_EQ(t.time[2], ':');
    EXPECT_LT(std::stoi(t.time.substr(0, 2)), 24);
}

TEST(ScoresDeletion, PupilNamedStarLosesOnlyTheirOwnScores) {
    TempHome home;
    ScoreStore s = store_in(home);
    // A pupil may be called "*", so a deletion armed for everyone can't be marked by that text in
    // place of a name.
    s.students = {"*", "Ali", "Ayşe"};
    s.current = "*";
    s.rows = {row("Ali", 0, 50, true), row("*", 1, 60, true), row("Ayşe", 2, 70, true), row("*", 3, 80, false)};
    s.selected = "*";

    press_delete_student(s);
    EXPECT_TRUE(delete_student_armed(s));
    EXPECT_FALSE(delete_all_armed(s));  // arming the pupil "*" is not arming "everything"
    press_delete_student(s);

    EXPECT_EQ(names_of(s.rows), (std::vector<std::string>{"Ali", "Ayşe"}));
    EXPECT_EQ(s.students, (std::vector<std::string>{"Ali", "Ayşe"}));
    // The deleted pupil was also the current one, so that choice is cleared together with the
    // selection and the pending deletion.
    EXPECT_EQ(s.current, "");
    EXPECT_FALSE(s.selected.has_value());
    EXPECT_FALSE(s.pending_deletion.has_value());
    // The second press has already saved; no separate save is needed before reading back.
    ScoreStore back = vz::startup::read_score_store();
    EXPECT_EQ(names_of(back.rows), (std::vector<std::string>{"Ali", "Ayşe"}));
    EXPECT_EQ(back.students, s.students);
}

TEST(ScoresDeletion, EachButtonNeedsTwoPressesOfItsOwn) {
    TempHome home;
    ScoreStore s = store_in(home);
    s.students = {"Ali", "Ayşe"};
    s.current = "Ayşe";
    s.rows = {row("Ali", 0, 50, true), row("ayşe", 1, 60, true)};

    // Pressing one button and then the other arms the second; nothing is deleted.
    s.selected = "Ali";
    press_delete_student(s);
    // Only one deletion can be pending. Arming this button replaces the pupil's, and pressing the
    // pupil button again replaces this one in turn, so three presses delete nothing.
    press_delete_all(s);
    EXPECT_TRUE(delete_all_armed(s));
    EXPECT_FALSE(delete_student_armed(s));
    press_delete_student(s);
    EXPECT_TRUE(delete_student_armed(s));
    EXPECT_EQ(s.rows.size(), 2u);

    // A pending deletion names the pupil it was armed for, byte for byte.
    s.selected = "Ayşe";
    // The pending deletion is still for "Ali". Changing the selection disarms the button, so the
    // next press arms it again for "Ayşe" and only the one after that deletes.
    EXPECT_FALSE(delete_student_armed(s));
    press_delete_student(s);
    press_delete_student(s);
    EXPECT_EQ(names_of(s.rows), (std::vector<std::string>{"Ali"}));  // "ayşe" is the same pupil
    EXPECT_EQ(s.current, "");

    press_delete_all(s);
    press_delete_all(s);
    EXPECT_TRUE(s.rows.empty());
    EXPECT_TRUE(s.students.empty());
    EXPECT_FALSE(s.pending_deletion.has_value());
    ScoreStore back = vz::startup::read_score_store();
    EXPECT_TRUE(back.rows.empty());
    EXPECT_TRUE(back.students.empty());
}

TEST(ScoresFiles, UnreadFilesAreKeptAsideBeforeTheFirstSave) {
    TempHome home;
    // In Latin-1 the byte E7 is "ç", but here it starts no valid UTF-8 sequence, so the file's
    // only line can't be read.
    const std::string latin1 = "Ali;2026-03-07;10:30;1;Ders 1;50;ge\xE7ti;2;;\r\n";  // not UTF-8
    const std::string garbled = "{\"names\": [\"Ali\"";
    home.write(home.roaming() / "scores.csv", latin1);
    home.write(home.roaming() / "students.json", garbled);

    // The store must come from the reader, not from store_in(): it carries the knowledge that both
    // files on disk were not understood, and the saves below act on it.
    ScoreStore s = vz::startup::read_score_store();
    EXPECT_TRUE(s.rows.empty());
    EXPECT_TRUE(s.students.empty());
    // Reading writes nothing.
    EXPECT_EQ(read_file(home.roaming() / "scores.csv"), latin1);

    // Choosing a pupil writes the pupil list, so the broken list is moved to a numbered name
    // first. The table is not touched until its own save.
    select_student(s, "Can");
    EXPECT_EQ(read_file(home.roaming() / "students-unread-1.json"), garbled);
    s.rows.push_back(row("Can", 0, 90, true));
    ASSERT_TRUE(save_csv(s).has_value());
    EXPECT_EQ(read_file(home.roaming() / "scores-unread-1.csv"), latin1);
    ASSERT_TRUE(save_csv(s).has_value());  // moved aside once, not again
    EXPECT_FALSE(std::filesystem::exists(home.roaming() / "scores-unread-2.csv"));

    ScoreStore back = vz::startup::read_score_store();
    EXPECT_EQ(names_of(back.rows), (std::vector<std::string>{"Can"}));
    EXPECT_EQ(back.students, (std::vector<std::string>{"Can"}));
}

// Three good rows and one with a byte that is not UTF-8 once read as an empty table, which the
// next save wrote over the old file's aside copy with nothing in it: the three are read, the
// store knows what it lacks, and the file with the bad line is kept whole at the first save.
TEST(ScoresFiles, OneBadByteCostsOnlyItsLine) {
    TempHome home;
    const std::string text = table_text({row("Ali", 0, 50, true), row("Ayşe", 1, 60, true)}) +
                             "Can\xFF;2026-03-07;10:30;3;Ders 3;70;geçti;12,50;;\r\n" +
                             csv_fields(row("Deniz", 3, 80, false));
    home.write(home.roaming() / "scores.csv", text);
    ScoreStore s = vz::startup::read_score_store();
    EXPECT_EQ(names_of(s.rows), (std::vector<std::string>{"Ali", "Ayşe", "Deniz"}));
    ASSERT_TRUE(s.unread);
    // lines counts what was skipped and rows what was read. The good row after the bad line is
    // among the three, so reading goes on past the damage.
    EXPECT_EQ(s.unread->lines, 1u);
    EXPECT_EQ(s.unread->rows, 3u);
    s.rows.push_back(row("Ece", 4, 90, true));
    ASSERT_TRUE(save_csv(s).has_value());
    // The copy is the old file byte for byte, bad line included, while the new table holds the
    // three rows read and the one added. Reading that table reports nothing unread.
    EXPECT_EQ(read_file(home.roaming() / "scores-unread-1.csv"), text);
    EXPECT_EQ(names_of(vz::startup::read_score_store().rows), (std::vector<std::string>{"Ali", "Ayşe", "Deniz", "Ece"}));
    EXPECT_FALSE(vz::startup::read_score_store().unread);
}

TEST(ScoresFiles, PartlyReadTableIsKeptAsideAndAFailedWriteLosesNothing) {
    TempHome home;
    // The middle line is accepted with "d" and "t" as date and time; "broken line" lacks the
    // columns of a row and is what makes the table partly read.
    const std::string text = "header\nAli;d;t;1;n;50;geçti;2;;\nbroken line\n";
    home.write(home.roaming() / "scores.csv", text);
    ScoreStore s = vz::startup::read_score_store();
    EXPECT_EQ(s.rows.size(), 1u);
    ASSERT_TRUE(save_csv(s).has_value());
    EXPECT_EQ(read_file(home.roaming() / "scores-unread-1.csv"), text);
    EXPECT_EQ(vz::startup::read_score_store().rows.size(), 1u);

    // The table cannot be written (a folder stands in its way): the error says so and the
    // store keeps its rows for the next try.
    std::filesystem::remove(home.roaming() / "scores.csv");
    // The folder has something in it, so it can't simply be replaced by a file of the same name.
    std::filesystem::create_directories(home.roaming() / "scores.csv" / "x");
    auto saved = save_csv(s);
    ASSERT_FALSE(saved.has_value());
    EXPECT_NE(saved.error().find("scores.csv"), std::string::npos);
    EXPECT_EQ(s.rows.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(home.roaming() / "scores.csv" / "x"));
}
