#pragma once
// Street ribbons on the GPU: one vertex and index buffer per loaded building tile with roads,
// drawn into the G-buffer over the terrain and blended onto its colour.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "gpu/gpu.h"
#include "scenery/tile_id.h"

namespace vz::roads { struct RoadMeshes; }

namespace vz::render {

// The street ribbons of every building tile drawn (the building list's length).
inline constexpr std::size_t max_road_draws = 512;

struct RoadGpu {
    gpu::Buffer vertices, indices;
    std::uint32_t index_count = 0;
    const void* source = nullptr;  // the meshes it was made from
};

// One tile of the frame: its buffers and its origin relative to the camera.
struct RoadDraw {
    std::shared_ptr<const RoadGpu> mesh;
    std::array<float, 4> offset{};
};

struct RoadPass {
    gpu::Pipeline pipeline;
    gpu::Pipeline lamp_top;  // "lamp top": lamp pools and road heights into the photo mask
    gpu::Handle layout;  // RoadVertex
    gpu::Buffer uniforms;
    std::unordered_map<TileId, std::shared_ptr<const RoadGpu>> uploaded;
};

std::expected<void, std::string> make_road_pass(RoadPass& p, std::uint32_t samples);
std::expected<std::shared_ptr<const RoadGpu>, std::string> make_road_gpu(const roads::RoadMeshes& m);
// The same with its buffers deferred, for the intake to make and write.
std::expected<std::shared_ptr<RoadGpu>, std::string> make_deferred_road_gpu(const roads::RoadMeshes& m);
// Writes the frame's origins and records the draws into the begun G-buffer pass (group 0 bound).
void draw_roads(RoadPass& p, std::span<const RoadDraw> draws);
// Writes the origins and records the roads from above into the begun photo-mask pass (group 0
// and the mask view's group 2 bound): blue the lamp pool, alpha the road's height, the larger
// of what is there kept.
void draw_lamp_top(RoadPass& p, std::span<const RoadDraw> draws);

}  // namespace vz::render
