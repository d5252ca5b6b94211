#pragma once
// The program's main function and its start-up sequence.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang.h"
#include "settings.h"

namespace vz::main {

// The developer-mode word that decides, if any (the first in the fixed order found anywhere
// in the arguments, the program name included).
std::optional<std::string_view> developer_mode(const std::vector<std::string>& args);

// The language: --lang, then the settings, then LC_ALL, LC_MESSAGES, LANG, LANGUAGE, then
// Turkish. `getenv` gives a variable's value or null.
Language choose_language(std::optional<Language> lang, const settings::Settings& saved,
                         const char* (*getenv)(const char*));

int main(int argc, char** argv);

// --find-storms: the strongest rain-radar echoes of the moment; the exit status. Offline
// (--offline) nothing is downloaded.
int run_storm_finder(bool offline);

}  // namespace vz::main
