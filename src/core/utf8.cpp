#include "core/utf8.h"

namespace vz::utf8 {

std::size_t sequence(std::string_view s, std::size_t i, std::size_t& bad) {
    auto b0 = static_cast<unsigned char>(s[i]);
    bad = 1;
    if (b0 < 0x80) return 1;
    // The allowed range of the second byte shuts out overlongs (E0, F0), surrogates (ED) and
    // values past U+10FFFF (F4); C0, C1 and F5..FF never start a sequence.
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 1;
    else if (b0 == 0xE0) { need = 2; lo = 0xA0; }
    else if (b0 == 0xED) { need = 2; hi = 0x9F; }
    else if (b0 >= 0xE1 && b0 <= 0xEF) need = 2;
    else if (b0 == 0xF0) { need = 3; lo = 0x90; }
    else if (b0 >= 0xF1 && b0 <= 0xF3) need = 3;
    else if (b0 == 0xF4) { need = 3; hi = 0x8F; }
    else return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) { bad = k; return 0; }
        auto b = static_cast<unsigned char>(s[i + k]);
        if (b < lo || b > hi) { bad = k; return 0; }
        lo = 0x80;
        hi = 0xBF;
    }
    return need + 1;
}

bool valid(std::string_view s) {
    std::size_t i = 0, bad = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) { ++i; continue; }  // ASCII runs fast
        std::size_t n = sequence(s, i, bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string lossy(std::string_view s) {
    if (valid(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    std::size_t i = 0, bad = 0;
    while (i < s.size()) {
        std::size_t n = sequence(s, i, bad);
        if (n) { out.append(s.substr(i, n)); i += n; }
        else { out.append("\xEF\xBF\xBD"); i += bad; }
    }
    return out;
}

std::string_view prefix(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k) i += decode(s, i).len;
    return s.substr(0, i);
}

Decoded decode(std::string_view s, std::size_t i) {
    std::size_t bad = 0, n = sequence(s, i, bad);
    if (n == 0) return {U'\uFFFD', bad};
    auto b0 = static_cast<unsigned char>(s[i]);
    if (n == 1) return {b0, 1};
    char32_t cp = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return {cp, n};
}

void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace vz::utf8
