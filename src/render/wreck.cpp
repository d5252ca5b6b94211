#include "render/wreck.h"

#include <vector>

#include <epoxy/gl.h>

namespace vz::render {

void zero_building_ranges(const BuildingGpu& g, std::span<const std::array<std::uint32_t, 2>> tile_ranges) {
    // The tile's ranges where the GPU's list holds them.
    std::vector<std::array<std::uint32_t, 2>> ranges;
    for (const auto& [first, count] : tile_ranges) grouped_ranges(g, first, count, ranges);
    for (const auto& [first, count] : ranges) {
        if (count == 0) continue;
        const std::vector<std::uint32_t> zeros(count, 0);
        glNamedBufferSubData(g.indices.id(), static_cast<GLintptr>(first) * 4, static_cast<GLsizeiptr>(count) * 4, zeros.data());
    }
}

}  // namespace vz::render
