#pragma once
// The screens of the lessons, the pupils and the club: the flight panel's Lessons and Scores
// pages with the pupil chooser, the score tables and their exports, the lesson result window,
// and the club sign-in page that the settings window and the Scores page share.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lessons.h"
#include "scores.h"

namespace vz::main {

struct AppState;

// --- Scores ---
// One pupil's marks in one lesson: the best finished points, the attempts, and whether any passed.
struct LessonMarks {
    std::optional<double> best;
    unsigned attempts = 0;
    bool passed = false;
};
LessonMarks lesson_marks(const std::vector<scores::ScoreRow>& rows, std::string_view student, unsigned lesson);
// "{}. {}": the lesson's number from 1 and its title in the current language.
std::string lesson_name(std::size_t index);
// The students table file (one line a pupil, their best in every lesson) and the file of every
// flight (the score table as "scores.csv" has it), each with its byte order mark.
std::string students_table_file(const scores::ScoreStore& store);
// Writes one of the two exports into `folder` under today's name; gives the file written.
std::expected<std::filesystem::path, std::string> export_scores(const scores::ScoreStore& store, bool every_flight,
                                                                const std::optional<std::filesystem::path>& folder);

// The Lessons and Scores pages' pieces (inside the flight panel's scroll area).
void scores_export(AppState& s);
void students_table(AppState& s);
void student_lessons_grid(AppState& s, const std::string& student);
void lesson_start_cell(AppState& s, std::size_t lesson);
// Over the flight panel, once a lesson's Start was pressed: where and in what the lesson starts,
// and the pupil's yes or no.
void lesson_start_question(AppState& s);
void current_student_row(AppState& s);
void student_entry_row(AppState& s);
void student_name_buttons(AppState& s);

// --- The lesson result window ---
// "−{:.0}" with the minus sign.
std::string lost_points_text(double points);
// The contents of the result window, near the centre of the screen while a finished lesson's
// result waits.
void lesson_result(AppState& s, const std::string& header, const lessons::LessonResult& result);

// --- The club ---
// A user name as the local part of the club's e-mail addresses: Turkish lower case, the Turkish
// letters without their marks, only a-z, 0-9, "-", "." and "_" kept.
std::string fold_user_name(std::string_view user_name);
// The address a sign-in sends: the trimmed name when it holds "@", else the folded name at the
// club's domain.
std::string club_email(std::string_view user_name, std::string_view domain);
// "This session: 1:02:05 · 2 result(s) waiting to be sent · last sent 12 s ago".
std::string session_line(double seconds, std::uint32_t waiting, std::optional<std::chrono::system_clock::time_point> last,
                         std::chrono::system_clock::time_point now);
// The sign-in page (the settings window's club section and the Scores page).
void club_sign_in_page(AppState& s);
// The club's line under the start menu's start-location sections.
void club_status_row(AppState& s);
// The club section's header summary: the signed-in name, else "Not signed in".
std::string club_summary(AppState& s);
bool club_signed_in(AppState& s);
// The note style of the club page: a wrapped muted label at 11.5 points.
void muted_note(std::string_view text);

}  // namespace vz::main
