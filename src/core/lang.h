#pragma once
// The user-interface language: one process-wide byte, 0 English, 1 French, 2 Turkish;
// any other value reads as English.
#include <atomic>
#include <cstdint>
#include <string_view>

namespace vz {

enum class Language : std::uint8_t { English = 0, French = 1, Turkish = 2 };

namespace detail {
inline std::atomic<std::uint8_t> g_language{2};
}

inline std::uint8_t language_byte() { return detail::g_language.load(std::memory_order_relaxed); }
inline Language language() {
    std::uint8_t b = language_byte();
    return b == 1 ? Language::French : b == 2 ? Language::Turkish : Language::English;
}
inline void set_language(Language l) {
    detail::g_language.store(static_cast<std::uint8_t>(l), std::memory_order_relaxed);
}
inline void set_language_byte(std::uint8_t b) { detail::g_language.store(b, std::memory_order_relaxed); }

// One of three texts chosen by the current language.
template <class T>
inline const T& pick(const T& en, const T& fr, const T& tr) {
    switch (language()) {
        case Language::French: return fr;
        case Language::Turkish: return tr;
        default: return en;
    }
}
inline std::string_view pick(std::string_view en, std::string_view fr, std::string_view tr) {
    return pick<std::string_view>(en, fr, tr);
}

// The code written in files and on the command line.
inline std::string_view language_code(Language l) {
    switch (l) {
        case Language::French: return "fr";
        case Language::Turkish: return "tr";
        default: return "en";
    }
}

}  // namespace vz
