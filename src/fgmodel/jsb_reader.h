#pragma once
// Reader of JSBSim aircraft files (<fdm_config>) and the files they include.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "fgmodel/fdm.h"

namespace vz::jsbsim {

using ModelResult = std::expected<fgmodel::FdmModel, std::string>;

// Reads the file and parses it with the aircraft's folder as the base of its includes: the
// nearest folder at or above the file's own that holds a -set.xml, else the file's own.
ModelResult load_aircraft_file(const std::filesystem::path& path);
std::filesystem::path aircraft_folder_of(const std::filesystem::path& file);
// Parses an aircraft document; includes are looked up in `base` and its "Systems" folder (then
// in `own_folder` when given), and never outside them. `source` names the document in
// messages.
ModelResult parse_fdm_config(std::string_view text, const std::filesystem::path& base,
                             std::string_view source = "the aircraft file",
                             const std::filesystem::path& own_folder = {});

}  // namespace vz::jsbsim
