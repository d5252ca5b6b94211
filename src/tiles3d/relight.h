#pragma once
// The photographs of the photoreal tiles carry the light of the day they were taken. We light
// the meshes with our own sun, so the photographed shadows are lifted out of the colour here
// and kept in alpha (255 sunlit, 0 in shadow): the photo shader uses them where our sun stands
// near the photographer's and our own shadows elsewhere. The lit walls also tell which way the
// photographed sun came from.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/vec3.h"

namespace vz::relight {

// On unless QUORL_NO_RELIGHT exists (any value, the empty one too); read once.
bool enabled();

const std::array<float, 256>& srgb_to_linear_table();
const std::array<std::uint8_t, 4096>& linear_to_srgb_table();

// RGBA8 in place; nothing when relighting is off.
void relight_texture(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& rgba);
// The same, ignoring the switch (the tests and the switch's own callers).
void relight_pixels(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t>& rgba);

// Toward the side whose walls were lit more than average (x, y, z, sphere frame), and the
// total wall area in w; all 0 with fewer than 50 walls.
std::array<float, 4> sun_hint(std::span<const std::array<float, 3>> positions, std::span<const std::array<float, 2>> uvs,
                              std::span<const std::uint32_t> indices, V3 up, std::uint32_t width, std::uint32_t height,
                              std::span<const std::uint8_t> rgba);

}  // namespace vz::relight
