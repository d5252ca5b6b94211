#include "startup_files.h"

#include <regex>

#include <gtest/gtest.h>

#include "test_env.h"

using namespace vz::startup;
using vz::test::TempHome;

namespace {
constexpr const char* kMaps = R"({
  "key": "  file-key ", "enabled": true, "photoreal": true, "photoreal_detail": " Ultra",
  "month": "2024-03", "month_requests": 10, "month_bytes": 2000, "month_roots": 3,
  "total_requests": 50, "total_bytes": 90000, "total_roots": 7
})";
}

TEST(StartupFilesMaps, SameMonthKeepsCounters) {
    MapTilesFile m = parse_maptiles(kMaps, "2024-03", std::nullopt);
    EXPECT_EQ(m.key, "file-key");
    EXPECT_TRUE(m.enabled);
    EXPECT_TRUE(m.photoreal);
    EXPECT_EQ(m.photoreal_detail, 3);
    EXPECT_EQ(m.month, "2024-03");
    EXPECT_EQ(m.month_requests, 10u);
    EXPECT_EQ(m.month_bytes, 2000u);
    EXPECT_EQ(m.month_roots, 3u);
    EXPECT_EQ(m.total_requests, 50u);
    EXPECT_EQ(m.total_bytes, 90000u);
    EXPECT_EQ(m.total_roots, 7u);
}

TEST(StartupFilesMaps, NewMonthRestartsMonthCounters) {
    MapTilesFile m = parse_maptiles(kMaps, "2024-04", std::nullopt);
    EXPECT_EQ(m.month, "2024-04");
    EXPECT_EQ(m.month_requests, 0u);
    EXPECT_EQ(m.month_bytes, 0u);
    EXPECT_EQ(m.month_roots, 0u);
    EXPECT_EQ(m.total_requests, 50u);
    EXPECT_EQ(m.total_bytes, 90000u);
    EXPECT_EQ(m.total_roots, 7u);
}

TEST(StartupFilesMaps, KeyRule) {
    const std::pair<std::optional<std::string_view>, const char*> cases[] = {
        {std::nullopt, "file-key"},
        {"   ", "file-key"},
        {"", "file-key"},
        {" cli-key\t", "cli-key"},
    };
    for (auto [over, want] : cases) EXPECT_EQ(parse_maptiles(kMaps, "2024-03", over).key, want);
    EXPECT_EQ(parse_maptiles(R"({"key": 5})", "2024-03", "  ").key, "");
    EXPECT_EQ(parse_maptiles("", "2024-03", " k ").key, "k");
}

TEST(StartupFilesMaps, LenientValues) {
    MapTilesFile m = parse_maptiles(
        R"({"month_requests": -4, "total_bytes": 1.5, "total_roots": "9", "enabled": 1,
            "photoreal_detail": "extreme", "month": 202403})",
        "2024-03", std::nullopt);
    EXPECT_EQ(m.month_requests, 0u);
    EXPECT_EQ(m.total_bytes, 0u);
    EXPECT_EQ(m.total_roots, 0u);
    EXPECT_FALSE(m.enabled);
    EXPECT_FALSE(m.photoreal_detail.has_value());
    EXPECT_EQ(m.month, "2024-03");

    for (const char* detail : {"low", "MEDIUM", " High "}) {
        std::string text = std::string(R"({"photoreal_detail": ")") + detail + "\"}";
        EXPECT_TRUE(parse_maptiles(text, "2024-03", std::nullopt).photoreal_detail.has_value());
    }
    EXPECT_EQ(parse_maptiles(R"({"photoreal_detail": "medium"})", "x", std::nullopt).photoreal_detail, 1);

    MapTilesFile bad = parse_maptiles("[1]", "2030-12", std::nullopt);
    EXPECT_EQ(bad.month, "2030-12");
    EXPECT_FALSE(bad.enabled || bad.photoreal);
    EXPECT_EQ(bad.total_requests, 0u);
}

TEST(StartupFilesMaps, CurrentMonthAndFile) {
    std::string month = current_month_utc();
    EXPECT_TRUE(std::regex_match(month, std::regex("[0-9]{4}-(0[1-9]|1[0-2])"))) << month;

    TempHome home;
    EXPECT_EQ(read_maptiles(std::nullopt).month, month);
    home.write(home.roaming() / "google_maps.json",
               std::string(R"({"key": "abc", "total_roots": 4, "month_roots": 2, "month": ")") +
                   month + "\"}");
    MapTilesFile m = read_maptiles(std::nullopt);
    EXPECT_EQ(m.key, "abc");
    EXPECT_EQ(m.total_roots, 4u);
    EXPECT_EQ(m.month_roots, 2u);
}

TEST(StartupFilesLessons, BestPoints) {
    LessonBest b = parse_lessons(
        R"({"best": {"0": 80, "3": 92.5, "16": 1, "17": 50, "5": "90", "7": null}})");
    EXPECT_EQ(b[0], 80.0);
    EXPECT_EQ(b[3], 92.5);
    EXPECT_EQ(b[16], 1.0);
    EXPECT_FALSE(b[5].has_value());
    EXPECT_FALSE(b[7].has_value());
    EXPECT_FALSE(b[1].has_value());
    for (const char* text : {R"({"best": [80]})", "nope", R"({"0": 80})"}) {
        LessonBest none = parse_lessons(text);
        for (const auto& v : none) EXPECT_FALSE(v.has_value()) << text;
    }
}

namespace {
const char* kHeader =
    "Öğrenci;Tarih;Saat;Ders;Ders adı;Puan;Sonuç;Süre (dk);Kaybedilen puanlar;Bitmeme nedeni\n";
}

TEST(StartupFilesScores, RowsRead) {
    std::string csv = std::string(kHeader) +
                      "Ayşe;2024-05-01;10:30;3;Kalkış;87.5;geçti;12,5;-5 hız;\n"
                      "\"Ali; Veli\";2024-05-02;11:00; 1 ;\"Ders \"\"bir\"\"\"; 40 ;kaldı;3;\"a;b\";çarptı\n";
    auto rows = parse_scores_csv(csv);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].student, "Ayşe");
    EXPECT_EQ(rows[0].date, "2024-05-01");
    EXPECT_EQ(rows[0].time, "10:30");
    EXPECT_EQ(rows[0].lesson, 2u);
    EXPECT_EQ(rows[0].points, 87.5);
    EXPECT_TRUE(rows[0].passed);
    EXPECT_EQ(rows[0].duration_s, 750.0);
    EXPECT_EQ(rows[0].points_lost, "-5 hız");
    EXPECT_EQ(rows[0].unfinished_reason, "");

    EXPECT_EQ(rows[1].student, "Ali; Veli");
    EXPECT_EQ(rows[1].lesson, 0u);
    EXPECT_EQ(rows[1].points, 40.0);
    EXPECT_FALSE(rows[1].passed);
    EXPECT_EQ(rows[1].duration_s, 180.0);
    EXPECT_EQ(rows[1].points_lost, "a;b");
    EXPECT_EQ(rows[1].unfinished_reason, "çarptı");
}

// A number that is not finite is unreadable: 0 points, 0 s.
TEST(StartupFilesScores, NumbersThatAreNotFiniteReadAsZero) {
    auto rows = parse_scores_csv(std::string(kHeader) + "Ayşe;2024-05-01;10:30;3;Kalkış;nan;geçti;inf;;\n"
                                                         "Ali;2024-05-01;10:30;3;Kalkış;-inf;geçti;1e999;;\n");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) {
        EXPECT_EQ(r.points, 0.0);
        EXPECT_EQ(r.duration_s, 0.0);
    }
}

TEST(StartupFilesScores, BomAndWindowsLineEndsReadTheSame) {
    std::string unix_text = std::string(kHeader) + "A;d;t;2;n;10;geçti;1;;\nB;d;t;5;n;x;geçti ;y;p;r\n";
    std::string windows_text = "\xEF\xBB\xBF";
    for (char c : unix_text) {
        if (c == '\n') windows_text += "\r\n";
        else windows_text += c;
    }
    auto a = parse_scores_csv(unix_text);
    auto b = parse_scores_csv(windows_text);
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].student, b[i].student);
        EXPECT_EQ(a[i].lesson, b[i].lesson);
        EXPECT_EQ(a[i].points, b[i].points);
        EXPECT_EQ(a[i].passed, b[i].passed);
        EXPECT_EQ(a[i].duration_s, b[i].duration_s);
        EXPECT_EQ(a[i].unfinished_reason, b[i].unfinished_reason);
    }
    // Unreadable numbers read as 0; the result word is trimmed.
    EXPECT_EQ(b[1].points, 0.0);
    EXPECT_EQ(b[1].duration_s, 0.0);
    EXPECT_TRUE(b[1].passed);
    EXPECT_EQ(b[1].unfinished_reason, "r");
}

TEST(StartupFilesScores, LinesSkipped) {
    const char* cases[] = {
        "A;d;t;0;n;10;geçti;1;;",       // lesson 0
        "A;d;t;-1;n;10;geçti;1;;",      // signed
        "A;d;t;two;n;10;geçti;1;;",     // text
        "A;d;t;2.0;n;10;geçti;1;;",     // fraction
        "A;d;t;2;n;10;geçti;1;",        // nine fields
        "\"A;d;t;2;n;10;geçti;1;;",     // the quote swallows every separator
        "",
    };
    for (const char* line : cases) EXPECT_TRUE(parse_scores_csv(line).empty()) << line;
    EXPECT_EQ(parse_scores_csv("A;d;t;+4;n;10;geçti;1;;;extra").at(0).lesson, 3u);
}

// One bad byte costs its own line only: the others are read, and every line not taken is
// counted, the first too when it is not text (it is then no header of ours).
TEST(StartupFilesScores, ALineThatIsNotUtf8IsSkippedAndCounted) {
    const struct {
        std::string text;
        std::vector<std::string> students;
        std::size_t dropped;
    } cases[] = {
        {std::string(kHeader) + "A;d;t;2;n;10;geçti;1;;\nB\xFF;d;t;2;n;10;geçti;1;;\nC;d;t;3;n;10;geçti;1;;\n"
             "D;d;t;4;n;10;ge\xE7ti;1;;\r\n",
         {"A", "C"}, 2},
        {"A\xFF;d;t;2;n;10;geçti;1;;\nB;d;t;2;n;10;geçti;1;;", {"B"}, 1},
        {"\xEF\xBB\xBF" + std::string(kHeader) + "A;d;t;2;n;10;geçti;1;;\n\xC3\n\nshort\n", {"A"}, 2},
    };
    for (const auto& c : cases) {
        std::size_t dropped = 99;
        auto rows = parse_scores_csv(c.text, &dropped);
        std::vector<std::string> students;
        for (const auto& r : rows) students.push_back(r.student);
        EXPECT_EQ(students, c.students) << c.text;
        EXPECT_EQ(dropped, c.dropped) << c.text;
    }
}

TEST(StartupFilesStudents, SortedWithoutRepeats) {
    vz::scores::ScoreStore store;
    parse_students(R"({"current": "Zeynep", "names": ["Zeynep", "Ali", 4, "Mehmet", "Ali", null, "Can"]})",
                   store);
    EXPECT_EQ(store.current, "Zeynep");
    EXPECT_EQ(store.students, (std::vector<std::string>{"Ali", "Can", "Mehmet", "Zeynep"}));

    vz::scores::ScoreStore other;
    parse_students(R"({"current": 3, "names": "Ali"})", other);
    EXPECT_EQ(other.current, "");
    EXPECT_TRUE(other.students.empty());

    vz::scores::add_student(other, "b");
    vz::scores::add_student(other, "B");
    vz::scores::add_student(other, "a");
    vz::scores::add_student(other, "b");
    EXPECT_EQ(other.students, (std::vector<std::string>{"B", "a", "b"}));
}

TEST(StartupFilesStore, ReadFromRoamingFolder) {
    TempHome home;
    vz::scores::ScoreStore empty = read_score_store();
    EXPECT_EQ(empty.folder, home.roaming());
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_TRUE(empty.students.empty());

    home.write(home.roaming() / "scores.csv", std::string(kHeader) + "Can;d;t;1;n;5;geçti;2;;\n");
    home.write(home.roaming() / "students.json", R"({"current": "Can", "names": ["Can", "Ada"]})");
    home.write(home.roaming() / "lessons.json", R"({"best": {"2": 77}})");
    vz::scores::ScoreStore s = read_score_store();
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].student, "Can");
    EXPECT_EQ(s.current, "Can");
    EXPECT_EQ(s.students, (std::vector<std::string>{"Ada", "Can"}));
    EXPECT_EQ(read_lessons()[2], 77.0);

    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    vz::scores::ScoreStore none = read_score_store();
    EXPECT_FALSE(none.folder.has_value());
    EXPECT_TRUE(none.rows.empty());
    EXPECT_TRUE(none.students.empty());
    EXPECT_EQ(none.current, "");
}
