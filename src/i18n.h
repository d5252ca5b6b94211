#pragma once
// Translation lookup: the English text is the key; French and Turkish come from constant
// tables, and a text without an entry is shown as it is.
#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/lang.h"

namespace vz::i18n {

// The text in the current language (the argument itself when there is no entry).
std::string_view tr(std::string_view english);
std::string tr_string(std::string_view english);
// A word whose translation depends on where it stands ("off" of the engine, "Off" of a radio
// button) is held in the tables under a key of its own, "where|word"; without a translation
// the English word is shown.
std::string_view tr_keyed(std::string_view key, std::string_view english);

// The table's text, or none.
std::optional<std::string_view> lookup_fr(std::string_view english);
std::optional<std::string_view> lookup_tr(std::string_view english);

// Composed damage and flight-event messages: side prefix, item, cause in parentheses.
std::string tr_message(std::string_view message);

// The French "de" before a place name ("du Caire", "d'Istanbul", "de Honolulu").
std::string fr_de_place(std::string_view name);

// "en..." English, "fr..." French, "tr..." Turkish (trimmed, case-insensitive, at least two
// characters); anything else none.
std::optional<Language> parse_language(std::string_view text);

// The constant tables behind the functions above (defined in i18n_tables.cpp).
namespace tables {

struct Entry {
    std::string_view english;
    std::string_view text;
};

// Order of the lookup tables: by length first, then by bytes, so that a miss is usually
// decided on the length alone.
constexpr bool key_before(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// A table's entries in that order, sorted when the program is compiled.
template <std::size_t N>
constexpr std::array<Entry, N> sorted(std::array<Entry, N> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return key_before(a.english, b.english); });
    return entries;
}

// Sorted by key_before; keys are unique.
std::span<const Entry> french();
std::span<const Entry> turkish();
// The in-flight panel's entries (i18n_panel_tables.cpp), looked up after the tables above;
// sorted the same way, with no key of their own language's main table.
std::span<const Entry> panel_french();
std::span<const Entry> panel_turkish();

// One item of a composed damage or flight-event message. "{s}" marks where the side goes.
struct MessageItem {
    std::string_view english;  // matched as a prefix
    std::string_view french;
    bool feminine;             // French: " DROITE" rather than " DROIT"
    std::string_view turkish;
};

struct MessageCause {
    std::string_view english;
    std::string_view french;
    std::string_view turkish;
};

std::span<const MessageItem> message_items();
std::span<const MessageCause> message_causes();

}  // namespace tables

}  // namespace vz::i18n
