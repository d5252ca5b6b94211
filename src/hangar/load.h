#pragma once
// Installed aircraft turned into aircraft types at every start.
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "aircraft/aircraft.h"
#include "hangar/set_xml.h"

namespace vz::hangar {

// Loads and registers every installed aircraft; failures go to the log.
void load_installed();
// Names of the installed folders that hold a source.json, in listing order.
std::vector<std::string> installed_folders();
std::expected<const aircraft::Spec*, std::string> load_installed_aircraft(const std::filesystem::path& folder);

// The reader over an aircraft folder on disk.
AircraftFileReader read_folder_file(const std::filesystem::path& folder);

std::string path_error(const std::filesystem::path& path, std::error_code ec);

}  // namespace vz::hangar
