#pragma once
// The developer modes that test our own flight model from the command line: the comparison
// with a JSBSim aircraft file and the scripted check flights. Each prints its report to the
// standard output and gives the process's exit status.
#include <optional>
#include <string>
#include <string_view>

namespace vz::main {

int jsbsim_compare(std::optional<std::string> file, std::optional<std::string> key);
int fly_check(std::optional<std::string> key);

// A number as the shortest text that reads back as it, without an exponent, without a
// decimal point when it is whole ("1500", "0.25").
std::string shortest(double v);

}  // namespace vz::main
