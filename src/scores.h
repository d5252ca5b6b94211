#pragma once
// The pupils' list and the score table.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::scores {

struct ScoreRow {
    std::string student;
    std::string date;
    std::string time;
    unsigned lesson = 0;       // index from 0
    double points = 0;
    bool passed = false;
    double duration_s = 0;
    std::string points_lost;
    std::string unfinished_reason;
};

struct ScoreStore {
    std::optional<std::filesystem::path> folder;
    std::string current;
    std::vector<std::string> students;  // sorted, no repeats
    std::vector<ScoreRow> rows;
};

// Adds the name unless an equal one is there, keeping the list sorted.
void add_student(ScoreStore& store, std::string_view name);

}  // namespace vz::scores
