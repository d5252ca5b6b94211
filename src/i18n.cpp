/*
 * Finds French and Turkish wording for English texts in constant sorted tables, the main table
 * first and the panel's second, and falls back to the English on a miss. Plain texts go through
 * tr; composed messages are cut into side, item, rest and cause, translated piece by piece and
 * joined again. Nothing is cached here: the current language is read at each call. A returned view
 * points into a table or into the caller's own argument, so the argument must outlive it.
 */
#include "i18n.h"

#include <algorithm>
#include <cstdint>

#include "core/utf8.h"

namespace vz::i18n {
namespace {

std::optional<std::string_view> lookup(std::span<const tables::Entry> table, std::string_view english) {
    // Ordered by (length, bytes): called for every translated text of every frame, so no copy
    // and no hashing, just a binary search over constant data.
    auto it = std::lower_bound(table.begin(), table.end(), english,
                               [](const tables::Entry& e, std::string_view key) {
                                   // Must be the very order the tables were sorted with; any other
                                   // comparison would make the binary search miss entries that
                                   // exist.
                                   return tables::key_before(e.english, key);
                               });
    // The search gives the first entry not ordered before the key, which may be a different text
    // or the end, so equality still has to be tested.
    if (it != table.end() && it->english == english) return it->text;
    return std::nullopt;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position, so the loop below would never end.
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Continues after the inserted text, so a replacement that contains the pattern is not
        // replaced again.
        pos += to.size();
    }
}


// The Unicode White_Space set, as the command line and the locale variables may carry any of it.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        auto [cp, len] = utf8::decode(s, 0);
        if (!is_space(cp)) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        std::size_t start = s.size() - 1;
        // Steps back over UTF-8 continuation bytes to the start of the last character, four bytes
        // at most. U+00A0 is C2 A0: from A0 it moves to C2.
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 && s.size() - start < 4)
            --start;
        auto [cp, len] = utf8::decode(s, start);
        // A character that does not end exactly at the end of the text means malformed bytes, and
        // trimming stops there.
        if (start + len != s.size() || !is_space(cp)) break;
        s.remove_suffix(len);
    }
    return s;
}

constexpr std::string_view kFrenchVowels = "AEIOUYÀÂÄÉÈÊËÎÏÔÖÙÛÜaeiouyàâäéèêëîïôöùûü";

bool starts_with_french_vowel(std::string_view name) {
    for (std::size_t i = 0; i < kFrenchVowels.size();) {
        // Compares whole characters: "À" (C3 80) and "Ç" (C3 87) share their first byte, so a test
        // on single bytes would take "Ç" for a vowel.
        std::size_t len = utf8::decode(kFrenchVowels, i).len;
        if (name.starts_with(kFrenchVowels.substr(i, len))) return true;
        i += len;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> lookup_fr(std::string_view english) {
    if (auto found = lookup(tables::french(), english)) return found;
    return lookup(tables::panel_french(), english);
}

std::optional<std::string_view> lookup_tr(std::string_view english) {
    if (auto found = lookup(tables::turkish(), english)) return found;
    return lookup(tables::panel_turkish(), english);
}

std::string_view tr(std::string_view english) {
    std::optional<std::string_view> found;
    switch (language()) {
        case Language::French: found = lookup_fr(english); break;
        case Language::Turkish: found = lookup_tr(english); break;
        default: break;
    }
    return found.value_or(english);
}

std::string tr_string(std::string_view english) { return std::string(tr(english)); }

std::string_view tr_keyed(std::string_view key, std::string_view english) {
    std::string_view found = tr(key);
    // On a miss tr returns its own argument, so an equal pointer means no translation. In English,
    // "engine|off" with "off" gives "off", not the key.
    return found.data() == key.data() ? english : found;
}

std::string tr_message(std::string_view text) {
    const Language lang = language();
    if (lang != Language::French && lang != Language::Turkish) return std::string(text);
    const bool french = lang == Language::French;

    // "ITEM REST (CAUSE)": the cause is the last parenthesised part.
    std::string_view message = text;
    std::optional<std::string_view> cause;
    if (text.ends_with(")")) {
        std::string_view body = text.substr(0, text.size() - 1);
        if (auto open = body.rfind(" ("); open != std::string_view::npos) {
            message = body.substr(0, open);
            cause = body.substr(open + 2);
        }
    }

    // The space belongs to each prefix, so a word that merely begins with L or R, such as
    // "RUDDER", keeps its first letter.
    enum class Side { None, Left, Right } side = Side::None;
    if (message.starts_with("LEFT ")) {
        side = Side::Left;
        message.remove_prefix(5);
    } else if (message.starts_with("RIGHT ")) {
        side = Side::Right;
        message.remove_prefix(6);
    } else if (message.starts_with("L ")) {
        side = Side::Left;
        message.remove_prefix(2);
    } else if (message.starts_with("R ")) {
        side = Side::Right;
        message.remove_prefix(2);
    }

    const tables::MessageItem* item = nullptr;
    // The longest matching item wins, whatever the table's order: with "FLAP" and "FLAP MOTOR" as
    // items, "FLAP MOTOR FAIL" takes the second and leaves " FAIL" as the rest.
    for (const auto& candidate : tables::message_items()) {
        if (message.starts_with(candidate.english) &&
            (item == nullptr || candidate.english.size() >= item->english.size()))
            item = &candidate;
    }
    // Without a known item the whole text is returned, with its side and cause still in place.
    if (item == nullptr) return std::string(text);

    std::string rest(message.substr(item->english.size()));
    replace_all(rest, "OIL LEAK", french ? "FUITE D'HUILE" : "YAĞ KAÇAĞI");

    std::string out;
    if (french) {
        out = item->french;
        std::string_view word = side == Side::Left    ? " GAUCHE"
                                : side == Side::Right ? (item->feminine ? " DROITE" : " DROIT")
                                                      : "";
        // The space before the mark is replaced with it, so an item "AILE {s}" gives "AILE
        // GAUCHE", or "AILE" with no space left over. In Turkish the side comes first and carries
        // its space behind it.
        replace_all(out, " {s}", word);
    } else {
        out = item->turkish;
        replace_all(out, "{s}", side == Side::Left ? "SOL " : side == Side::Right ? "SAĞ " : "");
    }
    out += rest;

    if (cause) {
        // A cause that is not in the table stays in English.
        std::string_view word = *cause;
        for (const auto& c : tables::message_causes()) {
            if (c.english == *cause) {
                word = french ? c.french : c.turkish;
                break;
            }
        }
        out += " (";
        out += word;
        out += ")";
    }
    return out;
}

std::string fr_de_place(std::string_view name) {
    std::string out;
    if (name.starts_with("Le ")) {
        out = "du ";
        out += name.substr(3);
    } else if (name.starts_with("Les ")) {
        out = "des ";
        out += name.substr(4);
    } else if (name.starts_with("La ")) {
        out = "de la ";
        out += name.substr(3);
    } else if (starts_with_french_vowel(name)) {
        out = "d'";
        out += name;
    } else {
        out = "de ";
        out += name;
    }
    return out;
}

std::optional<Language> parse_language(std::string_view text) {
    std::string_view t = trim(text);
    // Also guards the reads of t[0] and t[1] below.
    if (t.size() < 2) return std::nullopt;  // empty or a single byte
    // A single multi-byte character can't begin with two ASCII letters either, so the byte test
    // above and the prefix test below cover "one character gives none".
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const char a = lower(t[0]), b = lower(t[1]);
    // Only the first two letters count, so a locale value such as "fr_CA.UTF-8" gives French.
    if (a == 'e' && b == 'n') return Language::English;
    if (a == 'f' && b == 'r') return Language::French;
    if (a == 't' && b == 'r') return Language::Turkish;
    return std::nullopt;
}

}  // namespace vz::i18n
