/*
 * Turns cockpit texts into GLSL source. glyph_code maps a character to its code, pack_string lays
 * up to 15 codes and a length into four words, and string_table_text writes those words out as a
 * constant array, followed by index constants named by string_name. Entry 0 is the empty string,
 * so string i of the legends sits at index i + 1.
 */
#include "render/lettering.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "airframe/legends.h"

namespace vz::render {

std::uint32_t glyph_code(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
    switch (c) {
        case 'N': return 10;
        case 'E': return 11;
        case 'S': return 12;
        case 'W': return 13;
        case '.': return 14;
        case '/': return 38;
        case '-': return 39;
        case '+': return 40;
        case ':': return 41;
        case '<': return 43;
        case '>': return 44;
        case '(': return 45;
        case ')': return 46;
        case '[': return 47;
        case ']': return 48;
        case '*': return 49;
        case '\'': return 50;
        case '#': return 51;
        default: break;
    }
    // The other capitals follow the compass letters in alphabetical order from 16 (A) to 37 (Z).
    static constexpr std::string_view letters = "ABCDFGHIJKLMOPQRTUVXYZ";
    // Lower case is not folded to capitals: 'a' gives the space, while 'F', fifth in the list,
    // gives 16 + 4 = 20.
    auto at = letters.find(c);
    return at == std::string_view::npos ? space_glyph : static_cast<std::uint32_t>(16 + at);
}

std::array<std::uint32_t, 4> pack_string(std::string_view text) {
    std::array<std::uint32_t, 4> w{};
    std::size_t n = std::min(text.size(), max_string_glyphs);
    for (std::size_t k = 0; k < max_string_glyphs; ++k) {
        std::uint32_t g = k < n ? glyph_code(text[k]) : space_glyph;
        w[k / 4] |= g << (8 * (k % 4));
    }
    // Glyph 15 would fall in this byte, which the 15-glyph limit leaves free for the length. "N5"
    // packs to 0x0f0f050a in the first word and 0x020f0f0f in the last.
    w[3] |= static_cast<std::uint32_t>(n) << 24;
    return w;
}

std::span<const std::string_view> cockpit_strings() { return airframe::legend_strings(); }

std::string string_name(std::string_view text) {
    std::string n = "S_";
    for (char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        n.push_back(keep ? c : '_');
    }
    return n;
}

std::string string_table_text() {
    auto table = cockpit_strings();
    const std::size_t count = table.size() + 1;
    std::string s = fmt::format("const uvec4 STRS[{}] = uvec4[{}](\n", count, count);
    auto entry = [&](std::string_view text, bool last) {
        auto w = pack_string(text);
        s += fmt::format("    uvec4({:#x}u, {:#x}u, {:#x}u, {:#x}u){}\n", w[0], w[1], w[2], w[3], last ? "" : ",");
    };
    entry("", table.empty());
    for (std::size_t i = 0; i < table.size(); ++i) entry(table[i], i + 1 == table.size());
    s += ");\n";
    std::unordered_set<std::string> named;
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::string name = string_name(table[i]);
        // "A-B" and "A/B" both become S_A_B, and GLSL rejects a second definition. Both keep their
        // array entries, but the constant gives the index of the first.
        if (!named.insert(name).second) continue;
        s += fmt::format("const uint {} = {}u;\n", name, i + 1);
    }
    return s;
}

}  // namespace vz::render
