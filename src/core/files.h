#pragma once
// Whole-file reads and writes. Writes go to a temporary sibling that then replaces the file,
// so a crash mid-write never leaves a half-written file behind.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz::files {

// The whole file as bytes, or none when it cannot be read.
std::optional<std::string> read_all(const std::filesystem::path& path);

// Writes `data` to `tmp`, then renames `tmp` over `path`. The error text names what failed.
std::expected<void, std::string> write_replace(const std::filesystem::path& path,
                                               const std::filesystem::path& tmp,
                                               std::string_view data);

// write_replace for a file only its owner may read or write (mode 0600 from its creation on,
// so that no other user can open it even for a moment).
std::expected<void, std::string> write_replace_private(const std::filesystem::path& path,
                                                       const std::filesystem::path& tmp,
                                                       std::string_view data);

// write_replace with the temporary named by replacing the extension of `path` by `tmp_ext`
// (settings.json -> settings.json.tmp for "json.tmp").
std::expected<void, std::string> write_replace_ext(const std::filesystem::path& path,
                                                   std::string_view tmp_ext,
                                                   std::string_view data);

// A file that could not be read, moved out of the way to "<name>.bad-YYYYMMDD-HHMMSS" (UTC; a
// number after it when that name is taken) so that nothing writes over it, or copied there when
// it cannot be moved; the path it is kept under, none when it could be neither.
std::optional<std::filesystem::path> set_aside(const std::filesystem::path& path);

// The files kept aside this run and not told on the screen yet (thread-safe).
struct KeptAside {
    std::string file;  // its name ("settings.json")
    std::string kept;  // the name it is kept under
};
void tell_kept_aside(KeptAside k);
std::vector<KeptAside> take_kept_aside();

}  // namespace vz::files
