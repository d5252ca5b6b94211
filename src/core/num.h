#pragma once
// Number reading and conversion with the rules the program's files and options use.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vz::num {

// A decimal floating-point number in the usual syntax (sign, digits, point, exponent,
// "inf", "nan"); the whole text must be the number, no surrounding spaces.
inline std::optional<double> parse_f64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool neg = false;
    if (s.front() == '+' || s.front() == '-') {
        neg = s.front() == '-';
        s.remove_prefix(1);
        if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    }
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // Too large rounds to infinity, too small to zero, as a float parser should.
        bool big = false;
        for (char c : s) {
            if (c == 'e' || c == 'E') break;
            if (c >= '1' && c <= '9') { big = true; break; }
            if (c == '.') continue;
        }
        std::size_t e = s.find_first_of("eE");
        if (e != std::string_view::npos && e + 1 < s.size() && s[e + 1] == '-') big = false;
        v = big ? std::numeric_limits<double>::infinity() : 0.0;
        p = s.data() + s.size();
    } else if (ec != std::errc{}) {
        return std::nullopt;
    }
    if (p != s.data() + s.size()) return std::nullopt;
    return neg ? -v : v;
}

// An unsigned decimal integer: an optional leading "+", then digits only, no overflow.
inline std::optional<std::uint64_t> parse_u64(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Float to integer with saturation at the type's range; NaN gives 0.
template <class I>
inline I sat_cast(double v) {
    static_assert(std::is_integral_v<I>);
    if (std::isnan(v)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (v <= lo) return std::numeric_limits<I>::min();
    if (v >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// ASCII lower case; other bytes unchanged.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// The text without ASCII white space at either end.
inline std::string_view trim_ascii(std::string_view s) {
    constexpr std::string_view ws = " \t\n\r\f\v";
    std::size_t a = s.find_first_not_of(ws);
    if (a == std::string_view::npos) return {};
    std::size_t b = s.find_last_not_of(ws);
    return s.substr(a, b - a + 1);
}

// An angle in degrees brought into [0, 360).
inline double wrap_360(double deg) {
    double d = std::fmod(deg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

}  // namespace vz::num
