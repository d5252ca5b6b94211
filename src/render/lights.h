#pragma once
// Light sprites over the lit scene: every airfield's lights in one instanced draw each, then
// the flown aircraft's own lamps, tested against the scene depth and added onto "hdr".
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "airfield/pavement.h"
#include "gpu/gpu.h"
#include "render/airfield.h"

namespace vz::render {

inline constexpr std::size_t max_aircraft_lights = 8192;
inline constexpr std::size_t light_stride = sizeof(airfield::Light);

// Light kinds (the colour's alpha byte).
inline constexpr std::uint8_t light_kind_papi = 1, light_kind_own = 3;

struct LightPass {
    gpu::Pipeline pipeline;
    gpu::Handle layout;     // Light, stepped per instance
    gpu::Buffer aircraft;   // "aircraft lights": max_aircraft_lights records
    gpu::Buffer tiles;      // slot 0 the camera (zero offset), slot k the k-th airfield's origin
};

std::expected<void, std::string> make_light_pass(LightPass& p, std::uint32_t samples);

// The lights of the frame onto `hdr` with `depth` for the test. Nothing is drawn (and no pass
// begun) when no airfield is listed and the aircraft has no lights; only the first
// max_aircraft_lights of the aircraft's list are drawn.
void draw_lights(LightPass& p, std::span<const AirfieldDraw> airfields, std::span<const airfield::Light> aircraft,
                 gpu::GLuint_t hdr, gpu::GLuint_t depth, std::uint32_t w, std::uint32_t h, const gpu::BindGroup& main);

}  // namespace vz::render
