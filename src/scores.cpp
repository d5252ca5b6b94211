#include "scores.h"

#include <algorithm>
#include <array>
#include <chrono>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/files.h"
#include "core/log.h"
#include "core/utf8.h"
#include "main/shell/csv.h"

namespace vz::scores {

namespace {

constexpr std::size_t max_name_chars = 40;

auto logger() { return log::get("verozeraz::scores"); }

bool is_space(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0; }

}  // namespace

char32_t lower_turkish(char32_t c) {
    if (c == U'I') return U'ı';
    if (c == U'İ') return U'i';
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

namespace {

std::string fold(std::string_view name) {
    std::string n = normalise_name(name), out;
    for (std::size_t i = 0; i < n.size();) {
        auto d = utf8::decode(n, i);
        utf8::append(out, lower_turkish(d.cp));
        i += d.len;
    }
    return out;
}

// "scores.csv" -> "scores-unread-1.csv", the first number not taken.
std::expected<void, std::string> move_aside(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    for (int n = 1; n < 1000; ++n) {
        auto aside = path.parent_path() /
                     fmt::format("{}-unread-{}{}", path.stem().string(), n, path.extension().string());
        if (std::filesystem::exists(aside, ec)) continue;
        std::filesystem::rename(path, aside, ec);
        if (ec) return std::unexpected(fmt::format("cannot move it aside: {}", ec.message()));
        logger()->warn("{} could not be read at the start and is kept as {}", path.filename().string(),
                       aside.filename().string());
        return {};
    }
    return std::unexpected("cannot move it aside: too many kept copies");
}

std::expected<void, std::string> write_file(const std::filesystem::path& folder, std::string_view name,
                                            std::string_view ext, std::string_view data, bool& set_aside) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(fmt::format("{}: cannot make the folder {}: {}", name, folder.string(), ec.message()));
    if (set_aside) {
        if (auto moved = move_aside(folder / name); !moved) return std::unexpected(fmt::format("{}: {}", name, moved.error()));
        set_aside = false;
    }
    auto written = files::write_replace_ext(folder / name, fmt::format("{}.tmp", ext), data);
    if (!written) return std::unexpected(fmt::format("{}: {}", name, written.error()));
    return {};
}

std::expected<void, std::string> save_students(ScoreStore& store) {
    if (!store.folder) return {};
    nlohmann::json j{{"current", store.current}, {"names", store.students}};
    auto saved = write_file(*store.folder, "students.json", "json",
                            j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace), store.set_aside_students);
    if (!saved) logger()->warn("the pupils' list was not saved (the old file stays): {}", saved.error());
    return saved;
}

constexpr std::array<const char*, 10> header = {
    "Öğrenci", "Tarih", "Saat", "Ders no", "Ders", "Puan", "Sonuç", "Süre (dk)", "Puan kaybettiren",
    "Yarım kalma nedeni"};

}  // namespace

void add_student(ScoreStore& store, std::string_view name) {
    auto& list = store.students;
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const std::string& a, std::string_view b) { return a < b; });
    if (it != list.end() && *it == name) return;
    list.insert(it, std::string(name));
}

std::string normalise_name(std::string_view name) {
    std::string text = utf8::lossy(name), out;
    std::size_t chars = 0;
    bool blank = false;
    for (std::size_t i = 0; i < text.size() && chars < max_name_chars;) {
        auto d = utf8::decode(text, i);
        i += d.len;
        if (is_space(d.cp)) {
            blank = !out.empty();
            continue;
        }
        if (blank) {
            if (chars + 2 > max_name_chars) break;  // a blank never ends the name
            out += ' ';
            blank = false;
            ++chars;
        }
        utf8::append(out, d.cp);
        ++chars;
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) { return fold(a) == fold(b); }

void select_student(ScoreStore& store, std::string_view name) {
    std::string n = normalise_name(name);
    auto stored = std::find_if(store.students.begin(), store.students.end(),
                               [&](const std::string& s) { return same_name(s, n); });
    if (n.empty()) {
        store.current.clear();
    } else if (stored != store.students.end()) {
        store.current = *stored;
    } else {
        add_student(store, n);
        store.current = n;
    }
    (void)save_students(store);
}

StudentResults student_results(const std::vector<ScoreRow>& rows, std::string_view name) {
    StudentResults r;
    std::array<bool, lesson_count> passed{};
    std::array<std::optional<double>, lesson_count> best{};
    for (const ScoreRow& row : rows) {
        if (!same_name(row.student, name)) continue;
        ++r.rows;
        r.last_flight = std::max(r.last_flight, row.date + " " + row.time);
        if (row.lesson >= lesson_count) continue;
        if (row.passed) passed[row.lesson] = true;
        if (row.unfinished_reason.empty())
            best[row.lesson] = std::max(best[row.lesson].value_or(row.points), row.points);
    }
    double sum = 0;
    unsigned with_best = 0;
    for (unsigned i = 0; i < lesson_count; ++i) {
        r.lessons_passed += passed[i] ? 1 : 0;
        if (best[i]) {
            sum += *best[i];
            ++with_best;
        }
    }
    if (with_best > 0) r.mean_best = sum / with_best;
    return r;
}

DateTimeText local_time_text() {
    using namespace std::chrono;
    auto now = floor<minutes>(system_clock::now() + hours(3));
    auto day = floor<days>(now);
    year_month_day ymd{day};
    hh_mm_ss hms{now - day};
    return {fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                        static_cast<unsigned>(ymd.day())),
            fmt::format("{:02}:{:02}", hms.hours().count(), hms.minutes().count())};
}

std::string csv_fields(const ScoreRow& row) {
    // Minutes with a decimal comma, as a Turkish spreadsheet reads them.
    std::string minutes = fmt::format("{:.2f}", row.duration_s / 60.0);
    std::replace(minutes.begin(), minutes.end(), '.', ',');
    const std::array<std::string, 10> fields = {
        row.student, row.date, row.time, std::to_string(row.lesson + 1), fmt::format("Ders {}", row.lesson + 1),
        fmt::format("{}", row.points), row.passed ? "geçti" : "kaldı", minutes, row.points_lost,
        row.unfinished_reason};
    return main::csv_line(fields);
}

std::string table_text(const std::vector<ScoreRow>& rows) {
    const std::vector<std::string> head(header.begin(), header.end());
    std::string text = "\xEF\xBB\xBF" + main::csv_line(head);
    for (const ScoreRow& row : rows) text += csv_fields(row);
    return text;
}

std::expected<void, std::string> save_csv(ScoreStore& store) {
    if (!store.folder) return {};
    if (auto s = save_students(store); !s) return s;
    auto saved = write_file(*store.folder, "scores.csv", "csv", table_text(store.rows), store.set_aside_scores);
    if (!saved) logger()->warn("the score table was not saved (the old file stays): {}", saved.error());
    return saved;
}

bool delete_student_armed(const ScoreStore& store) {
    const auto& p = store.pending_deletion;
    return store.selected && p && p->kind == PendingDeletion::Kind::Student && p->name == *store.selected;
}

void press_delete_student(ScoreStore& store) {
    if (!store.selected) return;
    if (!delete_student_armed(store)) {
        store.pending_deletion = PendingDeletion{PendingDeletion::Kind::Student, *store.selected};
        return;
    }
    const std::string name = *store.selected;
    std::erase_if(store.rows, [&](const ScoreRow& r) { return same_name(r.student, name); });
    std::erase_if(store.students, [&](const std::string& s) { return same_name(s, name); });
    if (same_name(store.current, name)) store.current.clear();
    (void)save_csv(store);
    store.selected.reset();
    store.pending_deletion.reset();
}

bool delete_all_armed(const ScoreStore& store) {
    return store.pending_deletion && store.pending_deletion->kind == PendingDeletion::Kind::Everything;
}

void press_delete_all(ScoreStore& store) {
    if (!delete_all_armed(store)) {
        store.pending_deletion = PendingDeletion{PendingDeletion::Kind::Everything, {}};
        return;
    }
    store.rows.clear();
    store.students.clear();
    store.current.clear();
    (void)save_csv(store);
    store.selected.reset();
    store.pending_deletion.reset();
}

}  // namespace vz::scores
