#pragma once
// Building tiles on the GPU: one vertex and index buffer and a roof atlas per loaded tile, drawn
// into the G-buffer with the facade and roof shading, their level of detail chosen per tile.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <expected>
#include <unordered_map>

#include "gpu/gpu.h"
#include "scenery/tile_id.h"

namespace vz::buildings { struct BuildingTile; }

namespace vz::render {

inline constexpr std::size_t max_building_draws = 96;

struct BuildingGpu {
    gpu::Buffer vertices, indices;
    gpu::Texture atlas;
    gpu::BindGroup group;
    // Index runs: the full geometry, the middle and finest dressing, the far proxies.
    std::uint32_t base_count = 0, middle_start = 0, middle_count = 0, finest_start = 0, finest_count = 0,
                  far_start = 0, far_count = 0, far_tall_count = 0;
    // Bridge decks and piers: drawn at every level, after the buildings' full geometry.
    std::uint32_t always_start = 0, always_count = 0;
    const void* source = nullptr;  // the tile it was made from
};

// The per-tile record of the shader's `BTile`: origin minus camera, roof atlas mapping, fades.
struct BTile {
    std::array<float, 4> offset{}, ax{}, ay{}, lod{1, 1, 1, 0};
};

// The lists of one tile to draw this frame.
// Far off only the proxies of the tall buildings (12 m and more) are drawn.
enum BuildingLevels : std::uint8_t { draw_base = 1, draw_middle = 2, draw_finest = 4, draw_far = 8, draw_far_tall = 16 };

struct BuildingDraw {
    std::shared_ptr<const BuildingGpu> mesh;
    BTile u;
    std::uint8_t levels = draw_base;
};

// The lists of a tile at a distance (m, from the camera to the tile's nearest point), its
// height-class scale and the city-detail factor.
std::uint8_t building_levels(double distance, float lod_scale, float city_detail);

struct BuildingPass {
    gpu::Pipeline pipeline;
    gpu::Handle layout;  // BuildingVertex
    gpu::Buffer uniforms;
    gpu::GLuint_t atlas_sampler = 0;
    std::unordered_map<TileId, std::shared_ptr<const BuildingGpu>> uploaded;
};

std::expected<void, std::string> make_building_pass(BuildingPass& p, std::uint32_t samples, gpu::GLuint_t atlas_sampler);
std::expected<std::shared_ptr<const BuildingGpu>, std::string> make_building_gpu(const BuildingPass& p,
                                                                                 const buildings::BuildingTile& t,
                                                                                 std::int32_t max_side);
// Writes the frame's tile records and records the draws into the begun G-buffer pass.
void draw_buildings(BuildingPass& p, std::span<const BuildingDraw> draws);

}  // namespace vz::render
