// PNG pictures as 8-bit RGBA pixels, and the program's embedded window icon.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vz::gui {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// The width and height a PNG declares, read from its header alone (nothing is decoded).
std::expected<std::pair<int, int>, std::string> png_size(std::span<const std::uint8_t> png);

// Reads the header first and refuses a side above max_side before decoding anything.
std::expected<Image, std::string> decode_png_rgba(std::span<const std::uint8_t> png, int max_side = 16384);

std::expected<std::vector<std::uint8_t>, std::string> encode_png_rgba(const Image& image);

// The embedded 64 x 64 badge.
std::span<const std::uint8_t> window_icon_png();

}  // namespace vz::gui
