#pragma once
// Saving the finished frame: RGBA8 rows read back with a 256-byte row pitch, made into RGB
// and written whole (temporary file, then rename) as PNG, JPEG or BMP by the extension.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace vz::render::screenshot {

// Bytes per read-back row for a width (4 bytes a pixel, padded to 256).
std::uint32_t row_pitch(std::uint32_t width);
// Tightly packed RGB from padded RGBA rows.
std::vector<std::uint8_t> unpad_to_rgb(std::span<const std::uint8_t> padded, std::uint32_t width,
                                       std::uint32_t height, std::uint32_t pitch);
// The encoded file for the path's extension (case-insensitive png, jpg, jpeg, bmp).
std::expected<std::vector<std::uint8_t>, std::string> encode(const std::filesystem::path& path,
                                                             std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                             std::uint32_t height);
// Encodes and writes through "<path>.tmp".
std::expected<void, std::string> save(const std::filesystem::path& path, std::span<const std::uint8_t> rgb,
                                      std::uint32_t width, std::uint32_t height);

}  // namespace vz::render::screenshot
