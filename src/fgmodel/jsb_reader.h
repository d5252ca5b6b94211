#pragma once
// Reader of JSBSim aircraft files (<fdm_config>) and the files they include.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "fgmodel/fdm.h"

namespace vz::jsbsim {

using ModelResult = std::expected<fgmodel::FdmModel, std::string>;

// Reads the file and parses it with its folder as the base of its includes.
ModelResult load_aircraft_file(const std::filesystem::path& path);
// Parses an aircraft document; includes are looked up in `base` and its "Systems" folder,
// and never outside `base`.
ModelResult parse_fdm_config(std::string_view text, const std::filesystem::path& base);

}  // namespace vz::jsbsim
