#pragma once
// The cockpit string table: every text the cockpit builders print, as glyph codes of the
// aircraft shader's stroke font, packed four to a word and put into the "plane" module's text
// with one named index constant per string.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vz::render {

inline constexpr std::size_t max_string_glyphs = 15;
inline constexpr std::uint32_t space_glyph = 15;

// The glyph code of a character of the stroke font; the space for one it does not have.
std::uint32_t glyph_code(char c);
// Up to 15 glyphs, glyph k in byte k mod 4 of word k / 4, unused bytes the space, the length in
// the top byte of the last word.
std::array<std::uint32_t, 4> pack_string(std::string_view text);
// The table's strings from index 1 on (index 0 is the empty string).
std::span<const std::string_view> cockpit_strings();
// The name constant of a string: "S_" and the text with every character that is not an ASCII
// letter or digit replaced by "_".
std::string string_name(std::string_view text);
// The GLSL text put at the aircraft module's insertion point: the STRS array and one
// "const uint S_name = index;" line per name (a repeated name names its first string).
std::string string_table_text();

}  // namespace vz::render
