#pragma once
// The coarse smoke volume round the effects anchor: while there is smoke, the gas particles and
// the fire grid's smoke are gathered into a 40 x 40 x 48 grid, smoothed and lit toward the sun,
// the sky and the burning gas; every lit surface then reads the grid ("smoke light") so that a
// plume shades what lies under and behind it.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "gpu/gpu.h"

namespace vz::render {

struct ParticlePass;

inline constexpr std::uint32_t smoke_nx = 40, smoke_ny = 40, smoke_nz = 48;
inline constexpr std::uint32_t smoke_cells = smoke_nx * smoke_ny * smoke_nz;
inline constexpr float smoke_fix = 4096.0f;  // the accumulators' fixed-point scale

struct SmokePass {
    gpu::Buffer acc;               // "smoke splat": two u32 a cell (density, emitter)
    gpu::Buffer blur_a, blur_b;    // two f32 a cell after the x and the y pass
    gpu::Texture density, light;   // "smoke density", "smoke light"
    gpu::Pipeline splat, blur_x, blur_y, blur_z, lit;
    gpu::Handle sampler;
};

std::expected<void, std::string> make_smoke_pass(SmokePass& s);
// Clears the accumulators; the fire grid may add to them before `build_smoke`.
void clear_smoke(SmokePass& s);
// Splats the particle ring (with the uniform of this frame already written), smooths and
// lights the grid; `prep` is the frame globals whose smoke light is the placeholder.
void build_smoke(SmokePass& s, const ParticlePass& particles, const gpu::BindGroup& prep);

}  // namespace vz::render

namespace vz::render {

struct Renderer;

// The volume as it is on the GPU now, four floats a cell in cell order (tests): the smoothed
// density (extinction per metre, emitter density) and the lighting (optical depth toward the
// sun, fire light, optical depth upward, density).
struct SmokeImages {
    std::vector<float> density, light;
};
SmokeImages read_smoke(Renderer& r);
// The volume built again from the ring and the last frame's particle uniform (for measuring).
void rebuild_smoke(Renderer& r);

}  // namespace vz::render
