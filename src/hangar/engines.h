#pragma once
// The engine and thruster files that a JSBSim aircraft names, read into the few figures the
// conversion needs.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "fgmodel/fdm.h"

namespace vz::hangar {

std::expected<fgmodel::EngineFileValues, std::string> engine_file_values(std::string_view text);

// The number of the first child element named `name`, when its text is one.
std::optional<double> child_number(pugi::xml_node element, std::string_view name);

// The figures of a file's bytes in UTF-8 or Latin-1, or nothing when it does not parse.
// A figure beyond any engine's is the values' `fault`, with `file` (when given) in front.
std::optional<fgmodel::EngineFileValues> engine_values_of_bytes(std::string_view bytes, std::string_view file = {});

// Looks in the folder's Engines, then engine subfolder.
std::optional<fgmodel::EngineFileValues> engine_values_installed(const std::filesystem::path& folder,
                                                                 std::string_view base_name);
// Also tries the engine folder two levels up, as a JSBSim distribution lays it out.
std::optional<fgmodel::EngineFileValues> engine_values_from_dir(const std::filesystem::path& folder,
                                                                std::string_view base_name);

using EngineLookup = std::function<std::optional<fgmodel::EngineFileValues>(std::string_view base_name)>;
// One description per propulsion entry, whatever the lookups find.
std::vector<fgmodel::EngineDesc> engines_from_jsbsim(const std::vector<fgmodel::EngineFileRef>& entries,
                                                     const EngineLookup& lookup);
std::vector<fgmodel::EngineDesc> engines_from_jsbsim(const std::vector<fgmodel::EngineFileRef>& entries,
                                                     const std::filesystem::path& folder);

std::string jsbsim_reader_message(std::string_view reader_error);

}  // namespace vz::hangar
