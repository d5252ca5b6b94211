#pragma once
// The build ID the linker gave the running program (its GNU build-ID note), as lowercase
// hex: it changes with any change of the program's code, so what the program works out and
// keeps between runs can be keyed on it.
#include <optional>
#include <string>
#include <string_view>

namespace vz::build_id {

// None when the program has no such note (linked without one, or not an ELF program).
const std::optional<std::string>& program();

// The file name the program was started by ("verozeraz", "vz_tests"), for what two programs
// keep side by side in one folder; "program" when it is not known.
std::string_view program_name();

}  // namespace vz::build_id
