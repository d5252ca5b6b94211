#pragma once
// Where the hangar keeps installed aircraft and its downloads. Paths only: nothing is created.
#include <filesystem>
#include <string_view>

namespace vz::hangar {

// roaming/verozeraz/aircraft, one subfolder per installed aircraft.
std::filesystem::path aircraft_dir();
// local/verozeraz/fgaddon: the catalogue copy and the per-package files.
std::filesystem::path cache_dir();
// cache_dir/files/<dir>@<revision>
std::filesystem::path cache_file_path(std::string_view dir, std::string_view revision);

}  // namespace vz::hangar
