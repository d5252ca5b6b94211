#pragma once
// Decoding of downloaded tile images (JPEG or PNG, told apart by their bytes) to RGBA8.
// The header is read first and absurd sizes are refused before anything is decoded.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vz::sources {

struct RgbaImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4
};

inline constexpr std::uint32_t max_image_side = 8192;

std::expected<RgbaImage, std::string> decode_image(std::string_view bytes);

}  // namespace vz::sources
