#pragma once
// The hangar's developer modes: the survey of the repository's catalogue and the fit of local
// flight-model files, each printing to the standard output.
#include <optional>
#include <string>
#include <vector>

namespace vz::hangar {

// Probes every catalogue aircraft (those whose name or folder holds the filter) and prints a
// line each and a summary; 1 when the catalogue cannot be had.
int fg_survey_cli(const std::optional<std::string>& filter);
// Converts each JSBSim or YASim file as an install would and prints how it would fly.
void jsbsim_fit_cli(const std::vector<std::string>& paths);

}  // namespace vz::hangar
