#pragma once
// The pupils' list and the score table, kept in "students.json" and "scores.csv" in the
// roaming folder.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::scores {

inline constexpr unsigned lesson_count = 17;

struct ScoreRow {
    std::string student;
    std::string date;
    std::string time;
    unsigned lesson = 0;       // index from 0
    double points = 0;
    bool passed = false;
    double duration_s = 0;
    std::string points_lost;
    std::string unfinished_reason;  // empty when the lesson was flown to its end
};

// A deletion waiting for its second press: one pupil's, or every score's. Kept apart from
// the names so that no pupil's name can stand for "everyone".
struct PendingDeletion {
    enum class Kind { Student, Everything };
    Kind kind = Kind::Student;
    std::string name;  // the pupil, for Kind::Student
};

// What the start could not read of "scores.csv", for the one notice on the screen.
struct UnreadLines {
    std::size_t lines = 0;  // lines not read (they stay in the file kept aside)
    std::size_t rows = 0;   // rows read
};

struct ScoreStore {
    std::optional<std::filesystem::path> folder;  // none: nothing is saved
    std::string current;                          // empty for the guest
    std::vector<std::string> students;            // sorted, no repeats
    std::vector<ScoreRow> rows;
    std::string name_box;                         // the text being typed on the Lessons page
    std::optional<std::string> selected;          // the pupil chosen on the Scores page
    std::optional<PendingDeletion> pending_deletion;
    // The start found the file but could not read all of it: the next save first moves it
    // aside (never writes over it).
    bool set_aside_scores = false, set_aside_students = false;
    std::optional<UnreadLines> unread;  // taken by the menu for its notice
};

// Adds the name unless an equal one is there, keeping the list sorted.
void add_student(ScoreStore& store, std::string_view name);

// White space runs become one blank, the ends are trimmed, at most 40 characters.
std::string normalise_name(std::string_view name);
// Lower case with the Turkish dotted and dotless i, over the Latin and Cyrillic letters that
// pupils' names use.
char32_t lower_turkish(char32_t c);
// Equal after normalising and Turkish lower-casing (I to ı, İ to i).
bool same_name(std::string_view a, std::string_view b);

// Makes the (normalised) name the current pupil: an equal stored spelling is kept, a new name
// is added; an empty one makes the guest current. Then saves "students.json".
void select_student(ScoreStore& store, std::string_view name);

struct StudentResults {
    unsigned lessons_passed = 0;
    std::optional<double> mean_best;  // over the lessons with a finished row
    std::size_t rows = 0;
    std::string last_flight;          // the latest "date time", empty without rows
};
StudentResults student_results(const std::vector<ScoreRow>& rows, std::string_view name);

// Today's date "YYYY-MM-DD" and the time "HH:MM", at UTC+3.
struct DateTimeText {
    std::string date, time;
};
DateTimeText local_time_text();

// The line of "scores.csv" for one row, ending with "\r\n".
std::string csv_fields(const ScoreRow& row);
// The whole of "scores.csv": the byte order mark, the header line and one line per row.
std::string table_text(const std::vector<ScoreRow>& rows);
// "students.json" then "scores.csv"; nothing without a folder. A failed write keeps the old
// file and is logged.
std::expected<void, std::string> save_csv(ScoreStore& store);

// The two-press delete buttons of the Scores page. A first press arms the deletion (replacing
// any other armed one); a second deletes and saves. `*_armed` says which label to show.
bool delete_student_armed(const ScoreStore& store);
void press_delete_student(ScoreStore& store);
bool delete_all_armed(const ScoreStore& store);
void press_delete_all(ScoreStore& store);

}  // namespace vz::scores
