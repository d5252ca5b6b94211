#pragma once
// The pictures an imported aircraft brings for its own model: square RGBA8 layers, rows top
// first, which the renderer uploads as one texture array in place of the paint pictures.
#include <cstdint>
#include <vector>

namespace vz::airframe {

struct TextureSet {
    std::uint32_t size = 4;                        // side of every layer, pixels
    std::vector<std::vector<std::uint8_t>> layers;  // size * size * 4 bytes each
};

}  // namespace vz::airframe
