#pragma once
// The thumbnail of an imported type, made from the preview pictures its authors ship.
#include <array>
#include <filesystem>
#include <optional>

#include "hangar/convert.h"

namespace vz::hangar {

inline constexpr int thumbnail_width = 680, thumbnail_height = 392;

// Always a record; only its thumbnail may be absent. Never logs.
FgModelFiles load_preview(const std::filesystem::path& folder, const std::optional<std::array<float, 3>>& eye_point,
                          const std::filesystem::path& model);

struct CropRect {
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
};
// The largest centred rectangle of the thumbnail's proportions.
CropRect thumbnail_crop(std::uint32_t width, std::uint32_t height);

}  // namespace vz::hangar
