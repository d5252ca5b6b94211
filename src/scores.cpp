#include "scores.h"

#include <algorithm>

namespace vz::scores {

void add_student(ScoreStore& store, std::string_view name) {
    auto& list = store.students;
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const std::string& a, std::string_view b) { return a < b; });
    if (it != list.end() && *it == name) return;
    list.insert(it, std::string(name));
}

}  // namespace vz::scores
