#pragma once
// The directory of a downloaded package zip and the unpacking of its members, with the limits
// that keep a hostile archive from writing outside its folder or filling the disk.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vz::hangar {

struct ZipMember {
    std::string name;
    std::uint16_t method = 0;  // 0 stored, 8 deflate
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t local_offset = 0;
    bool folder = false;  // the name ends with / or backslash
    bool link = false;    // a symbolic link made on a Unix system
};

namespace zip_limits {
inline constexpr std::size_t members = 100'000;
inline constexpr std::uint64_t member_bytes = 256ull << 20;    // one unpacked member
inline constexpr std::uint64_t aircraft_bytes = 1ull << 30;    // every member unpacked, together
inline constexpr std::uint64_t ratio = 200;                    // unpacked / packed of one member
inline constexpr std::uint64_t ratio_floor = 1ull << 20;       // below this size any ratio passes
inline constexpr std::uint64_t whole_search = 64ull << 20;     // archives searched whole for a zip64 record
}  // namespace zip_limits

// The end of the archive (at least its last 22 bytes, at most all of it) starting at offset
// `tail_offset` of a file of `file_size` bytes; gives where the directory lies.
struct ZipDirectoryPlace {
    std::uint64_t offset = 0, size = 0;
    std::uint64_t entries = 0;
};
std::expected<ZipDirectoryPlace, std::string> find_zip_directory(std::span<const std::uint8_t> tail,
                                                                 std::uint64_t tail_offset, std::uint64_t file_size);
// The members of a central directory, in its order. Refuses more members than the limit,
// names given twice and sizes that cannot be real.
std::expected<std::vector<ZipMember>, std::string> read_zip_directory(std::span<const std::uint8_t> directory,
                                                                      std::uint64_t entries);
// Both steps over a whole archive in memory.
std::expected<std::vector<ZipMember>, std::string> read_zip(std::span<const std::uint8_t> archive);

// The bytes of an archive by place, from memory or from a file on disk (a package is unpacked
// from its download file, never held whole in memory).
struct ArchiveBytes {
    std::uint64_t size = 0;
    // `length` bytes from `offset`, fewer at the end of the archive; an error names what failed.
    std::function<std::expected<std::vector<std::uint8_t>, std::string>(std::uint64_t offset, std::uint64_t length)> read;
};
ArchiveBytes archive_in_memory(std::span<const std::uint8_t> archive);
std::expected<ArchiveBytes, std::string> archive_file(const std::filesystem::path& path);
std::expected<std::vector<ZipMember>, std::string> read_zip(const ArchiveBytes& archive);
std::expected<std::vector<std::uint8_t>, std::string> read_member(const ArchiveBytes& archive, const ZipMember& m);

// A relative path of plain components, or none for an absolute name, a drive, "..", NUL or a
// component that is no valid file name.
std::optional<std::string> zip_safe_path(std::string_view name);

// Where the member's data starts, from its local header in the archive.
std::expected<std::uint64_t, std::string> member_data_offset(std::span<const std::uint8_t> local_header_and_more,
                                                             const ZipMember& m);
// The member's bytes, checked against its stored size and CRC-32; `data` starts at its data.
std::expected<std::vector<std::uint8_t>, std::string> unpack_member(std::span<const std::uint8_t> data,
                                                                    const ZipMember& m);
// Both steps for a member of an archive held in memory.
std::expected<std::vector<std::uint8_t>, std::string> read_member(std::span<const std::uint8_t> archive,
                                                                  const ZipMember& m);

}  // namespace vz::hangar
