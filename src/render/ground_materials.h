#pragma once
// The ground material library: two 2D-array textures (colour + height, normal + cavity) of
// tiling close-up materials, painted on the GPU at start-up, with the layer table the terrain
// shader reads as `G.det`. Photo scans downloaded later replace single layers.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "render/generated_cache.h"
#include "render/globals.h"

namespace vz::render {

inline constexpr std::uint32_t ground_layers = 13;
inline constexpr std::uint32_t ground_scan_side = 1024;  // the photo scans' size

// One photo scan for a layer: RGBA8 images of ground_scan_side squared texels, rows from the
// top, and the layer's new table row (metres per repeat, metres of relief, chroma, photo).
struct GroundScanUpload {
    std::uint32_t layer = 0;
    std::vector<std::uint8_t> albedo, normal;
    Vec4 row{};
};

struct GroundMaterials {
    std::uint32_t side = 1024;
    std::uint32_t levels = 11;
    gpu::Texture albedo, normal;  // "ground albedo", "ground normal"
    gpu::Pipeline gen, nrm, down;
    std::array<Vec4, 16> table{};
    bool painted = false;  // every layer and level holds its material
};

// The start-up table: procedural layers 0..7, blank layers 8..15.
std::array<Vec4, 16> default_layer_table();
// The number of mip levels of a square side (1024: 11).
std::uint32_t mip_levels(std::uint32_t side);
// Work groups across a level of side n for 8 x 8 groups.
inline constexpr std::uint32_t groups_for(std::uint32_t n) { return (n + 7) / 8; }

// Creates the arrays at `side` texels and generates every layer with its mip chain (without
// `paint`, only when `paint_ground_materials` is called). A matching file of the cache gives
// every level instead; a library made here is kept there.
std::expected<GroundMaterials, std::string> make_ground_materials(std::uint32_t side, const generated::Cache& cache = {},
                                                                  bool paint = true);
// Generates the layers and mip chains of a library not painted yet (nothing once it is).
std::expected<void, std::string> paint_ground_materials(GroundMaterials& m, const generated::Cache& cache = {});
// One compute pass over all layers of a level of side n with the given group-0 entries.
void dispatch_groups(const gpu::Pipeline& p, std::vector<gpu::BindEntry> entries, std::uint32_t n);
// Fills every mip level of both arrays from level 0, one pass per level.
void build_mips(GroundMaterials& m);
// Writes the scans into their layers and table rows, then rebuilds the mip chains once.
// A layer outside the table is refused; scans of another side are box-filtered to the library's.
std::expected<void, std::string> apply_ground_scans(GroundMaterials& m, std::span<const GroundScanUpload> scans);
// Box-filters a square RGBA8 image down by a power of two.
std::vector<std::uint8_t> shrink_rgba(std::span<const std::uint8_t> image, std::uint32_t side, std::uint32_t to);

}  // namespace vz::render
