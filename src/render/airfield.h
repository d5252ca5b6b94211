#pragma once
// Airfield pavement on the GPU: one vertex and index buffer per loaded airfield, drawn into the
// G-buffer over the terrain and blended onto its colour.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/gpu.h"

namespace vz::airfield { struct AirfieldMeshes; }

namespace vz::render {

inline constexpr std::size_t max_airfield_draws = 8;

// Consecutive triangles of one kind of surface (runway, taxiway, apron, paint: the vertices'
// kind, 3 for any above); kind 4 where the kind cannot be read, drawn by the program of all kinds.
struct PavementRun {
    std::uint32_t kind = 0, first = 0, count = 0;
};
inline constexpr std::uint32_t pavement_kinds = 4;
// The runs of a pavement mesh in its own order, each triangle's kind read at its last vertex
// (the one the fragments' flat kind comes from).
std::vector<PavementRun> pavement_runs(const airfield::AirfieldMeshes& m);

struct AirfieldGpu {
    gpu::Buffer vertices, indices;
    std::uint32_t index_count = 0;
    std::vector<PavementRun> runs;
    gpu::Buffer lights;  // the layout's Light records, the light sprites' instances
    std::uint32_t light_count = 0;
    const void* source = nullptr;  // the meshes it was made from
};

// One airfield of the frame: its buffers and its anchor relative to the camera.
struct AirfieldDraw {
    std::shared_ptr<const AirfieldGpu> mesh;
    std::array<float, 4> offset{};
};

struct AirfieldPass {
    gpu::Pipeline pipeline;  // every kind of surface
    std::array<gpu::Pipeline, pavement_kinds> kinds;  // one kind each
    gpu::Pipeline depth;  // the pavement's unpulled depth, drawn before its colour
    gpu::Handle layout;  // PavementVertex
    gpu::Buffer uniforms;
    std::unordered_map<std::uint32_t, std::shared_ptr<const AirfieldGpu>> uploaded;  // by airport index
};

std::expected<void, std::string> make_airfield_pass(AirfieldPass& p, std::uint32_t samples);
// The buffers of an airfield's pavement (empty meshes get small placeholders).
std::shared_ptr<const AirfieldGpu> make_airfield_gpu(const airfield::AirfieldMeshes& m);
// Writes the frame's anchors and records the draws into the begun G-buffer pass (group 0 bound).
void draw_airfields(AirfieldPass& p, std::span<const AirfieldDraw> draws);

}  // namespace vz::render
