#pragma once
// Generated textures kept between runs. The cloud noise volume, the wave texture and the ground
// material library come out the same on every start, and a software rasteriser spends seconds
// of the start making them; a file of the cache folder holds each one. A file is used only when
// its name, key (the maker's format version and, for what the GPU makes, the adapter: another
// rasteriser may round differently), byte count and checksum all match; anything else (an older build's
// file, a cut or damaged one) is made again and written anew.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vz::render::generated {

// Where the files of one renderer live and the adapter that makes their contents.
struct Cache {
    std::optional<std::filesystem::path> dir;
    std::string adapter;
};

// The folder of the generated files: VEROZERAZ_GENERATED_DIR when it is set and not empty (the
// tests point every program they start at one folder), else the local application-data
// folder's "generated"; none when there is no such folder (then everything is made on every start).
std::optional<std::filesystem::path> folder();

// The bytes of `name` when its file in `dir` holds exactly `bytes` bytes made under `key` with
// a matching checksum; none otherwise.
std::optional<std::vector<std::uint8_t>> load(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view key, std::size_t bytes);
// The same, of whatever size the file's header gives.
std::optional<std::vector<std::uint8_t>> load(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view key);
// Removes the file of `name`, if there is one.
void forget(const std::filesystem::path& dir, std::string_view name);
// Writes the file whole (a temporary file that then replaces the old one); false when it failed.
bool store(const std::filesystem::path& dir, std::string_view name, std::string_view key,
           std::span<const std::uint8_t> data);

// The same for data that is mostly alike (the far trees' pictures are mostly empty texels): kept
// deflated, `bytes` being its size unpacked.
std::optional<std::vector<std::uint8_t>> load_packed(const std::filesystem::path& dir, std::string_view name,
                                                     std::string_view key, std::size_t bytes);
bool store_packed(const std::filesystem::path& dir, std::string_view name, std::string_view key,
                  std::span<const std::uint8_t> data);

// A 64-bit digest of bytes, for a key that must change with what the data was made from.
std::uint64_t fingerprint(std::span<const std::uint8_t> data, std::uint64_t seed = 0xcbf29ce484222325ull);

// The cached bytes, or else `make`'s, which are stored for the next start when they have the
// expected size. Without a folder `make` runs every time.
std::vector<std::uint8_t> load_or_make(const std::optional<std::filesystem::path>& dir, std::string_view name,
                                       std::string_view key, std::size_t bytes,
                                       const std::function<std::vector<std::uint8_t>()>& make);

// Has the aircraft models' occlusion bakes kept in `dir` as well (none: every model build bakes).
void keep_bakes(const std::optional<std::filesystem::path>& dir);

}  // namespace vz::render::generated
