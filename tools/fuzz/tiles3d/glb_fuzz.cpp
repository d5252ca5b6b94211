// libFuzzer target for the photoreal tiles' GLB decoder (without map features: no paving, no
// night photo). Whatever the bytes, a tile that decodes is one the renderer and the ground
// queries can take as it is: whole triangles of real vertices, a texture with its chain down
// to 1 x 1, and a triangle grid that covers every triangle.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tiles3d/glb.h"
#include "../fuzz_entry.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    auto m = vz::tiles3d::decode_glb_tile_features(std::string_view(reinterpret_cast<const char*>(data), size), {});
    if (!m) {
        require(!m.error().empty());
        return 0;
    }
    const std::size_t n = m->vertices.size();
    require(n > 0 && n == m->local_positions.size());
    require(!m->indices.empty() && m->indices.size() % 3 == 0);
    for (std::uint32_t i : m->indices) require(i < n);
    require(!m->mips.empty() && m->mips.back().width == 1 && m->mips.back().height == 1);
    for (const auto& level : m->mips) require(level.rgba.size() == std::size_t(level.width) * level.height * 4);
    for (const auto& v : m->vertices) require(v.building < 128);
    require(m->grid_nx >= 1 && m->grid_nx <= 256 && m->grid_ny >= 1 && m->grid_ny <= 256);
    require(m->cell_starts.size() == m->grid_nx * m->grid_ny + 1);
    require(m->cell_starts.back() == m->cell_triangles.size());
    for (std::uint32_t t : m->cell_triangles) require(t < m->triangles.size());
    return 0;
}
