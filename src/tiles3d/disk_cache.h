#pragma once
// The mesh tiles kept on disk under "g3d": one file per mesh path (FNV-1a of the path, so a
// mesh keeps its file from one session to the next), an expiry stamp ahead of the body.
// Tileset documents are never kept. Every failure here is silent: the cache is best-effort.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vz::tiles3d {

inline constexpr std::uint64_t disk_cache_limit = 3221225472ull;  // 3 GiB

std::uint64_t cache_key(std::string_view url);
// The cache file of a mesh URL below the cache folder; none for any other request.
std::optional<std::filesystem::path> cache_file(const std::filesystem::path& folder, std::string_view url);
// A valid file's body (an invalid one is deleted); none when there is no valid file.
std::optional<std::string> read_cached(const std::filesystem::path& file, std::uint64_t now);
void store_cached(const std::filesystem::path& file, std::uint64_t expiry, std::string_view body);
// One pass over the folder: stale, broken and stray files go, then the earliest-expiring
// files until at most `limit` bytes remain.
void trim_disk_cache(const std::filesystem::path& folder, std::uint64_t now, std::uint64_t limit = disk_cache_limit);
// The start-up's pass, on a detached thread, with the system clock.
void start_trim_thread(std::filesystem::path folder);

}  // namespace vz::tiles3d
