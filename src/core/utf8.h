#pragma once
// Strict UTF-8 (RFC 3629): overlong forms, surrogates and values past U+10FFFF are refused.
// Every reader of outside text checks or repairs it here, so all of them agree on what is text.
#include <cstddef>
#include <string>
#include <string_view>

namespace vz::utf8 {

// Length of the well-formed sequence starting at s[i], or 0 with `bad` set to the length of
// the maximal invalid subpart there (at least 1), which is what one U+FFFD replaces.
std::size_t sequence(std::string_view s, std::size_t i, std::size_t& bad);

bool valid(std::string_view s);

// The text with every maximal invalid subpart replaced by U+FFFD.
std::string lossy(std::string_view s);

// The code point starting at s[i] and its length; an invalid subpart gives U+FFFD with the
// subpart's length, so that a scan always moves on.
struct Decoded {
    char32_t cp;
    std::size_t len;
};
Decoded decode(std::string_view s, std::size_t i);

// The first n code points of s (all of it when it has fewer).
std::string_view prefix(std::string_view s, std::size_t n);

// Appends the UTF-8 bytes of a code point.
void append(std::string& out, char32_t cp);

}  // namespace vz::utf8
