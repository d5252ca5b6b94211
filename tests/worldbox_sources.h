#pragma once
// Sources over the real Neubrandenburg tiles of the shared worldbox set: its terrarium,
// imagery and vector folders linked in as the disk cache of an offline client.
#include <filesystem>
#include <memory>

#include "scenery/sources.h"
#include "test_env.h"
#include "test_paths.h"

namespace vz::test {

inline std::filesystem::path worldbox_dir() { return shared_data_dir() / "worldbox"; }

// None when the set is absent (the caller skips).
inline std::shared_ptr<sources::Sources> worldbox_sources(const TempHome& home) {
    namespace fs = std::filesystem;
    fs::path box = worldbox_dir();
    if (!fs::exists(box / "terrarium") || !fs::exists(box / "vector")) return nullptr;
    fs::path cache = home.local();
    fs::create_directories(cache);
    fs::create_directory_symlink(box / "terrarium", cache / "elev");
    fs::create_directory_symlink(box / "imagery", cache / "img");
    fs::create_directory_symlink(box / "vector", cache / "vec");
    return sources::new_without_maptiles(net::new_client(cache, true), "");
}

}  // namespace vz::test
