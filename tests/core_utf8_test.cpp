#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace {

using namespace std::string_view_literals;
namespace utf8 = vz::utf8;

TEST(Utf8, Validity) {
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"İstanbul Çağ €𝄞", true},
        {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true},  // edges
        {"nul\0inside"sv, true},
        {"\xC0\xAF", false},              // overlong '/'
        {"\xC1\xBF", false},              // overlong
        {"\xE0\x9F\xBF", false},          // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", false},      // overlong four-byte form
        {"\xED\xA0\x80", false},          // high surrogate
        {"\xED\xBF\xBF", false},          // low surrogate
        {"\xF4\x90\x80\x80", false},      // beyond U+10FFFF
        {"\xF5\x80\x80\x80", false},      // no such lead byte
        {"ab\xE2\x82", false},            // cut sequence
        {"\x80", false},                  // lone continuation byte
        {"\xC3\x28", false},              // lead without its continuation
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(utf8::valid(text), ok) << testing::PrintToString(std::string(text));
}

// The model reader's table covers the single bad bytes; these are the subparts longer than one.
TEST(Utf8, LossyReplacesEachMaximalInvalidSubpart) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"x\xF0\x90\x80y", "x\uFFFDy"},         // a cut four-byte sequence is one subpart
        {"\xF3\x80\xC3\xA9", "\uFFFD\u00E9"},  // the cut ends where a new sequence starts
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8::lossy(in), out) << testing::PrintToString(std::string(in));
}

TEST(Utf8, DecodeGivesCodePointsAndMovesOnPastBadBytes) {
    std::string_view s = "A\u00E9\u20AC\U0001D11E\xC0\xA0\xF0\x90";
    const std::pair<char32_t, std::size_t> expected[] = {
        {U'A', 1}, {U'\u00E9', 2}, {U'\u20AC', 3}, {U'\U0001D11E', 4}, {U'\uFFFD', 1}, {U'\uFFFD', 1}, {U'\uFFFD', 2}};
    std::size_t i = 0;
    for (const auto& [cp, len] : expected) {
        ASSERT_LT(i, s.size());
        utf8::Decoded d = utf8::decode(s, i);
        EXPECT_EQ(d.cp, cp) << "at " << i;
        EXPECT_EQ(d.len, len) << "at " << i;
        i += d.len;
    }
    EXPECT_EQ(i, s.size());
}

}  // namespace
