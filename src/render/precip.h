#pragma once
// Weather close up: the rain veil, the lightning channels and the rain streaks (hail among
// them in a storm's core), drawn over the scene and the clouds, behind the aircraft's glass.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "gpu/gpu.h"

namespace vz::render {

// One straight stretch of a lightning channel, camera-relative: a.xyz one end, a.w its width
// (m); b.xyz the other end, b.w its brightness (0 .. 1 and above).
struct BoltSegment {
    std::array<float, 4> a{}, b{};
};
static_assert(sizeof(BoltSegment) == 32);

inline constexpr std::size_t max_bolt_segments = 4096;
inline constexpr std::uint32_t rain_drops_full = 131072;
// The drops of the two nearest boxes (8 and 20 m): what a software or low-end renderer draws.
inline constexpr std::uint32_t rain_drops_near = 32768;

// The drop instances a frame issues for the rain at the camera: none below 0.002, else the
// full set, or at the low preset only the near boxes (the veil stands for the rest).
std::uint32_t rain_drop_count(float rain, bool low_preset);

struct PrecipPass {
    gpu::Pipeline rain, veil, bolt;
    gpu::Handle no_vertices, bolt_layout;
    gpu::Buffer lightning;  // max_bolt_segments records
};

std::expected<void, std::string> make_precip_pass(PrecipPass& p, std::uint32_t samples);

// The frame's rain and lightning onto `hdr`. `cloud` is the cloud apply group of this frame's
// history (scene depth, cloud transmittance, cloud distance). Nothing runs without rain drops
// and segments; only the first max_bolt_segments segments are drawn.
void draw_precip(PrecipPass& p, std::uint32_t rain_drops, std::span<const BoltSegment> segments, gpu::GLuint_t hdr,
                 gpu::GLuint_t depth, std::uint32_t w, std::uint32_t h, const gpu::BindGroup& main,
                 const gpu::BindGroup& cloud);

}  // namespace vz::render
