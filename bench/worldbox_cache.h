#pragma once
// Sources over the worldbox region's folders, linked in as the disk cache of an offline client
// in a fresh temporary folder of the given name.
#include <filesystem>
#include <memory>
#include <string>

#include "net/http.h"
#include "scenery/sources.h"

namespace vz::bench {

inline std::shared_ptr<sources::Sources> offline_worldbox(const std::filesystem::path& box, const std::string& folder) {
    auto cache = std::filesystem::temp_directory_path() / folder;
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    std::filesystem::create_directory_symlink(box / "vector", cache / "vec");
    std::filesystem::create_directory_symlink(box / "terrarium", cache / "elev");
    std::filesystem::create_directory_symlink(box / "imagery", cache / "img");
    return sources::new_without_maptiles(net::new_client(cache, true), "");
}

}  // namespace vz::bench
