#pragma once
// Lenient reading of the program's JSON files: a key that is absent or of another JSON type
// counts as absent.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vz::json_read {

using json = nlohmann::json;

// Nesting deeper than this is refused: copying, comparing or printing a value recurses once
// per level, so a downloaded answer nested 60,000 deep would overflow the stack.
inline constexpr int max_depth = 128;

struct ParseError {
    std::string message;
    std::size_t byte = 0;  // where the reader stopped (from 1); 0 when it names no place
};

// The one reader of JSON that comes from outside (answers of web services, tool-server lines,
// the program's files): never throws, refuses numbers beyond the double range and nesting
// beyond `depth`. Trailing white space is allowed, anything else after the value is an error.
std::expected<json, ParseError> parse(std::string_view text, int depth = max_depth);

// The parsed object, or null when the text is not JSON or not an object (every key absent).
inline json parse_object(std::string_view text) {
    auto j = parse(text);
    if (!j || !j->is_object()) return json(nullptr);
    return std::move(*j);
}

inline const json* member(const json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

inline std::optional<bool> get_bool(const json& obj, const char* key) {
    const json* v = member(obj, key);
    if (v == nullptr || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

// Any JSON number as f64; not finite counts as absent.
inline std::optional<double> get_finite(const json& obj, const char* key) {
    const json* v = member(obj, key);
    if (v == nullptr || !v->is_number()) return std::nullopt;
    double d = v->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

inline std::optional<std::string> get_string(const json& obj, const char* key) {
    const json* v = member(obj, key);
    if (v == nullptr || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// A JSON number without sign, fraction or exponent.
inline std::optional<std::uint64_t> get_unsigned(const json& obj, const char* key) {
    const json* v = member(obj, key);
    if (v == nullptr || !v->is_number_unsigned()) return std::nullopt;
    return v->get<std::uint64_t>();
}

}  // namespace vz::json_read
