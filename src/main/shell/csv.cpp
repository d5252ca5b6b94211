#include "main/shell/csv.h"

#include "core/num.h"

namespace vz::main {

namespace {

bool formula_start(char c) { return c == '=' || c == '+' || c == '-' || c == '@'; }

// Apostrophes followed by a formula character. Text that already starts with apostrophes
// before such a character gets one more too, so that reading back takes exactly one off.
bool needs_guard(std::string_view f) {
    std::size_t i = f.find_first_not_of('\'');
    if (i == std::string_view::npos || !formula_start(f[i])) return false;
    // "-12.5" is a number, not a formula: the numeric columns stay numbers.
    return i > 0 || !num::parse_f64(f).has_value();
}

}  // namespace

std::string csv_line(std::span<const std::string> fields) {
    std::string line;
    for (std::size_t n = 0; n < fields.size(); ++n) {
        if (n > 0) line += ';';
        std::string f = needs_guard(fields[n]) ? "'" + fields[n] : fields[n];
        if (f.find_first_of("\n\r\";") == std::string::npos) {
            line += f;
            continue;
        }
        line += '"';
        for (char c : f) {
            if (c == '"') line += "\"\"";
            else if (c == '\n' || c == '\r') line += ' ';
            else line += c;
        }
        line += '"';
    }
    line += "\r\n";
    return line;
}

std::string csv_text(std::string_view field) {
    if (!field.empty() && field.front() == '\'' && needs_guard(field.substr(1))) field.remove_prefix(1);
    return std::string(field);
}

}  // namespace vz::main
