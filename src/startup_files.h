#pragma once
// Readers of the files that other parts of the program write and the start reads back once:
// "google_maps.json", "lessons.json", "scores.csv" and "students.json". None reports an error:
// a missing or malformed file gives the defaults.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scores.h"

namespace vz::startup {

// The photorealistic map-tiles state as read from "google_maps.json".
struct MapTilesFile {
    std::string key;           // trimmed; the command-line or environment key wins when not empty
    bool enabled = false;
    bool photoreal = false;
    std::optional<std::uint8_t> photoreal_detail;  // 0 low .. 3 ultra, when the file names one
    std::string month;         // "YYYY-MM" of the current month after the rollover
    std::uint64_t month_requests = 0, month_bytes = 0, month_roots = 0;
    std::uint64_t total_requests = 0, total_bytes = 0, total_roots = 0;
};

// `current_month` is "YYYY-MM" (UTC); `key_override` is the command line's or environment's key.
MapTilesFile parse_maptiles(std::string_view text, std::string_view current_month,
                            std::optional<std::string_view> key_override);
// The current month of the computer's clock, UTC, as "YYYY-MM".
std::string current_month_utc();
MapTilesFile read_maptiles(std::optional<std::string_view> key_override);

using LessonBest = std::array<std::optional<double>, 17>;
LessonBest parse_lessons(std::string_view text);
LessonBest read_lessons();

// `dropped`, when given, counts the lines after the header that were not taken, and every line
// that is not UTF-8 (the others are read all the same).
std::vector<scores::ScoreRow> parse_scores_csv(std::string_view text, std::size_t* dropped = nullptr);
// Fills current pupil and pupil list from a "students.json" text.
void parse_students(std::string_view text, scores::ScoreStore& store);
// The store from "scores.csv" and "students.json" in the roaming folder (empty without it).
scores::ScoreStore read_score_store();

}  // namespace vz::startup
