#pragma once
// Shared helpers of the flight-model file readers: Unicode-aware trimming and word splitting,
// the strict number rule, quoting for messages, XML element access, and the guarded file
// access that keeps an aircraft's includes inside its own folder.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace vz::fgmodel {

// What a downloaded aircraft file may make us do. Over a limit the file is refused.
namespace limits {
inline constexpr std::size_t file_bytes = 16u << 20;       // one XML file
inline constexpr std::size_t elements = 200'000;           // elements of one document
inline constexpr std::size_t includes = 64;                // included files per aircraft
inline constexpr int expr_depth = 64;                      // nesting of one function
inline constexpr std::size_t functions = 10'000;           // functions per aircraft
inline constexpr std::size_t table_numbers = 100'000;      // numbers of one table
inline constexpr std::size_t table_blocks = 64;            // tableData blocks of one table
inline constexpr std::size_t list_items = 256;             // contacts, engines, tanks, surfaces ...
inline constexpr std::size_t yasim_gears = 64;             // gear elements of a YASim file
// A size, position, mass, spring or power beyond this in the file's own units (inches, feet,
// metres, pounds, horsepower ...) is no aircraft's. Near a double's range such a figure,
// squared or multiplied by another, overflows into an infinity that no flight survives.
inline constexpr double figure = 1e10;
}  // namespace limits

// "{where} {v} is beyond any aircraft ..." when v lies outside +-limits::figure, else nothing.
std::optional<std::string> figure_fault(std::string_view where, double v);
// Whether a text may be a number beyond limits::figure: it has an exponent or more than ten
// digits. Files are checked with it first, so that their every number is not read twice.
inline bool may_exceed_figure(std::string_view text) {
    std::size_t digits = 0;
    for (char c : text) {
        if (c == 'e' || c == 'E') return true;
        digits += c >= '0' && c <= '9';
    }
    return digits > 10;
}
// "{where} {v} is beyond what a float holds ..." when v as an f32 would be infinite, else nothing.
std::optional<std::string> float_fault(std::string_view where, double v);

// The text without Unicode White_Space at either end (UTF-8).
std::string_view trim_ws(std::string_view s);
// The words of a text, split at Unicode White_Space.
std::vector<std::string_view> split_ws(std::string_view s);
// The words joined with single blanks; no blank at either end.
std::string collapse_whitespace(std::string_view s);
// ASCII upper case.
std::string upper_ascii(std::string_view s);

// A decimal number (sign, digits with an optional point, exponent) of an already trimmed
// text. Infinite and not-a-number values are refused like any other non-number: such a
// value never reaches a flight model.
std::optional<double> parse_number(std::string_view s);

// The text between double quotes, with backslashes before quotes and backslashes and
// control characters escaped.
std::string quoted(std::string_view s);

// The tag name without a namespace prefix.
std::string_view local_name(pugi::xml_node n);
// The text of an element: its first child when that child is text, else empty.
std::string_view element_text(pugi::xml_node n);
// First child element whose tag name is exactly `name`.
pugi::xml_node child_named(pugi::xml_node n, std::string_view name);
// First child element whose local name is exactly `name`.
pugi::xml_node child_local(pugi::xml_node n, std::string_view name);

// Every element below `n` (not `n` itself) in document order, without recursion.
template <class F>
void for_each_descendant(pugi::xml_node n, F&& f) {
    pugi::xml_node cur = n.first_child();
    while (cur && cur != n) {
        if (cur.type() == pugi::node_element) f(cur);
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        while (cur && cur != n && !cur.next_sibling()) cur = cur.parent();
        if (!cur || cur == n) break;
        cur = cur.next_sibling();
    }
}

// Parses XML keeping comment and whitespace nodes (the readers look at "the first child").
// The error names the fault with its line and column. Documents over the element limit are refused.
std::expected<void, std::string> parse_xml(pugi::xml_document& doc, std::string_view text);

// The whole file, refused over the size limit. The error is "path: reason".
std::expected<std::string, std::string> read_file_text(const std::filesystem::path& path);

// `name` joined to `base` when it stays inside `base`: no absolute path, no "..", and when
// the file exists, no link that leads out. The error says why the name was refused.
std::expected<std::filesystem::path, std::string> path_inside(const std::filesystem::path& base,
                                                              std::string_view name);

}  // namespace vz::fgmodel
