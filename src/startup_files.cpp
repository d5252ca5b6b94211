#include "startup_files.h"

#include <cmath>
#include <chrono>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/num.h"
#include "core/utf8.h"
#include "main/shell/cmdline.h"
#include "main/shell/csv.h"
#include "core/paths.h"

namespace vz::startup {

namespace {

using json = nlohmann::json;

std::string_view trim(std::string_view s) { return num::trim_ascii(s); }

using json_read::member;
using json_read::parse_object;

using json_read::get_string;

std::uint64_t get_u64(const json& obj, const char* key) { return json_read::get_unsigned(obj, key).value_or(0); }
bool get_bool(const json& obj, const char* key) { return json_read::get_bool(obj, key).value_or(false); }

// Same words as the command line's --photo-detail: low 0 .. ultra 3, any case.
std::optional<std::uint8_t> quality_word(std::string_view text) { return main::parse_quality(text); }

std::vector<std::string> split_fields(std::string_view line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (c == ';' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// "nan" and "inf" read as numbers, but no score or time is one: unreadable, as the file's rule says.
double number_or_zero(std::string_view s) {
    const auto v = num::parse_f64(s);
    return v && std::isfinite(*v) ? *v : 0.0;
}

std::optional<std::string> read_roaming(std::string_view name) {
    auto dir = paths::roaming_app();
    if (!dir) return std::nullopt;
    return files::read_all(*dir / name);
}

}  // namespace

MapTilesFile parse_maptiles(std::string_view text, std::string_view current_month,
                            std::optional<std::string_view> key_override) {
    json j = parse_object(text);
    MapTilesFile m;
    m.month_requests = get_u64(j, "month_requests");
    m.month_bytes = get_u64(j, "month_bytes");
    m.month_roots = get_u64(j, "month_roots");
    m.total_requests = get_u64(j, "total_requests");
    m.total_bytes = get_u64(j, "total_bytes");
    m.total_roots = get_u64(j, "total_roots");
    m.month = get_string(j, "month").value_or("");
    if (m.month != current_month) {
        // A new month: the month's counters restart, the totals carry on.
        m.month = std::string(current_month);
        m.month_requests = m.month_bytes = m.month_roots = 0;
    }

    std::string_view over = key_override ? trim(*key_override) : std::string_view{};
    if (!over.empty()) {
        m.key = std::string(over);
    } else if (auto k = get_string(j, "key")) {
        m.key = std::string(trim(*k));
    }

    m.enabled = get_bool(j, "enabled");
    m.photoreal = get_bool(j, "photoreal");
    if (auto d = get_string(j, "photoreal_detail")) m.photoreal_detail = quality_word(*d);
    return m;
}

std::string current_month_utc() {
    auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    std::chrono::year_month_day ymd{today};
    return fmt::format("{:04}-{:02}", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()));
}

MapTilesFile read_maptiles(std::optional<std::string_view> key_override) {
    auto text = read_roaming("google_maps.json");
    return parse_maptiles(text ? std::string_view(*text) : std::string_view{}, current_month_utc(),
                          key_override);
}

LessonBest parse_lessons(std::string_view text) {
    json j = parse_object(text);
    LessonBest best{};
    const json* b = member(j, "best");
    if (b == nullptr || !b->is_object()) return best;
    for (std::size_t i = 0; i < best.size(); ++i) {
        auto it = b->find(std::to_string(i));
        if (it != b->end() && it->is_number()) best[i] = it->get<double>();
    }
    return best;
}

LessonBest read_lessons() {
    auto text = read_roaming("lessons.json");
    return parse_lessons(text ? std::string_view(*text) : std::string_view{});
}

std::vector<scores::ScoreRow> parse_scores_csv(std::string_view text, std::size_t* dropped) {
    std::vector<scores::ScoreRow> rows;
    std::size_t lines = 0, skipped = 0;
    if (dropped != nullptr) *dropped = 0;
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.starts_with(bom)) text.remove_prefix(bom.size());

    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);

        // A line that is not taken, after the first (the header), is counted as dropped. One
        // bad byte costs only its own line: the others are the pupils' flights. A line that is
        // not text is never our header, so the first counts too.
        bool first = lines++ == 0;
        if (!utf8::valid(line)) {
            ++skipped;
            continue;
        }
        auto f = split_fields(line);
        auto number = f.size() < 10 ? std::nullopt : num::parse_u64(trim(f[3]));
        if (!number || *number < 1) {  // also drops the header line
            if (!first && !trim(line).empty()) ++skipped;
            continue;
        }

        scores::ScoreRow r;
        r.student = main::csv_text(f[0]);
        r.date = main::csv_text(f[1]);
        r.time = main::csv_text(f[2]);
        r.lesson = *number - 1 > std::numeric_limits<unsigned>::max()
                       ? std::numeric_limits<unsigned>::max()
                       : static_cast<unsigned>(*number - 1);
        r.points = number_or_zero(trim(f[5]));
        r.passed = trim(f[6]) == "geçti";
        std::string minutes(trim(f[7]));
        for (char& c : minutes)
            if (c == ',') c = '.';
        r.duration_s = number_or_zero(minutes) * 60.0;
        r.points_lost = main::csv_text(f[8]);
        r.unfinished_reason = main::csv_text(f[9]);
        rows.push_back(std::move(r));
    }
    if (dropped != nullptr) *dropped = skipped;
    return rows;
}

void parse_students(std::string_view text, scores::ScoreStore& store) {
    json j = parse_object(text);
    store.current = get_string(j, "current").value_or("");
    const json* names = member(j, "names");
    if (names == nullptr || !names->is_array()) return;
    for (const json& n : *names)
        if (n.is_string()) scores::add_student(store, n.get<std::string>());
}

scores::ScoreStore read_score_store() {
    scores::ScoreStore store;
    auto dir = paths::roaming_app();
    if (!dir) return store;
    store.folder = *dir;
    // A file that is there but cannot be read whole is kept: the first save moves it aside
    // instead of writing over what the start could not take in.
    auto log = log::get("verozeraz::scores");
    std::error_code ec;
    const auto csv_path = *dir / "scores.csv";
    if (auto csv = files::read_all(csv_path)) {
        std::size_t dropped = 0;
        store.rows = parse_scores_csv(*csv, &dropped);
        if (dropped > 0) {
            log->warn("scores.csv: {} line(s) could not be read, {} row(s) kept; the file is kept aside at the next save",
                      dropped, store.rows.size());
            store.set_aside_scores = true;
            store.unread = scores::UnreadLines{dropped, store.rows.size()};
        }
    } else if (std::filesystem::exists(csv_path, ec)) {
        log->warn("scores.csv cannot be read; it is kept aside at the next save");
        store.set_aside_scores = true;
    }
    const auto students_path = *dir / "students.json";
    auto students = files::read_all(students_path);
    if (students ? !parse_object(*students).is_object() : std::filesystem::exists(students_path, ec)) {
        log->warn("students.json cannot be read; the pupils' list starts empty and the file is kept aside at the next save");
        store.set_aside_students = true;
    }
    parse_students(students ? std::string_view(*students) : std::string_view{}, store);
    return store;
}

}  // namespace vz::startup
