#include "hangar/folders.h"

#include <fmt/format.h>

#include "core/paths.h"

namespace vz::hangar {

std::filesystem::path aircraft_dir() { return paths::roaming_base().value_or(".") / "verozeraz" / "aircraft"; }

std::filesystem::path cache_dir() { return paths::local_base().value_or(".") / "verozeraz" / "fgaddon"; }

std::filesystem::path cache_file_path(std::string_view dir, std::string_view revision) {
    return cache_dir() / "files" / fmt::format("{}@{}", dir, revision);
}

}  // namespace vz::hangar
