#pragma once
// The fire grid on the GPU: its fields, buffers, kernels and drawing, the frame's sequence of
// uploads and dispatches, and the readback of its totals through three buffers that the CPU
// never waits for.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fluid/frame.h"
#include "gpu/gpu.h"

namespace vz::fluid {

// One readback slot: the buffer and a state shared with its completion (0 free, 1 map
// requested, 2 mapped and ready).
struct FireReadback {
    gpu::Buffer buffer;
    std::shared_ptr<std::uint8_t> state = std::make_shared<std::uint8_t>(0);
    gpu::Fence done;
};

struct FireGrid {
    std::optional<std::size_t> pending_readback;
    std::array<FireReadback, 3> readbacks;
    std::optional<FireStats> stats;
    gpu::Texture scal_a, scal_b, scal_c, obstacles, trees;
    gpu::Texture vel_a, vel_b, curl, light, dummy_s, dummy_w;
    gpu::Texture pressure, rhs, flags, expansion;  // one float (flags: bits) per cell
    gpu::Buffer u, sources, bins, stats_buffer;
    gpu::Handle sampler;
    gpu::Pipeline clear, advect, react, divergence, pressure_red, pressure_black, project, curl_pass, light_pass, coarse;
    gpu::BindGroup g_clear, g_advect, g_react, g_project, g_curl, g_light;
    gpu::Pipeline march, upsample;
    gpu::GLuint_t coarse_acc = 0;  // the smoke volume's accumulators (not owned)
    bool live = false;
    bool fields_made = false;  // the textures and buffers above, made for the first live frame
};

struct FireDrawTargets {
    gpu::Texture half, half_z, dummy_2d, dummy_z;
    gpu::GLuint_t depth = 0;  // the scene's depth (not owned)
    std::uint32_t width = 1, height = 1;  // of the half targets
};

// The half-resolution size of a render size: ceil(side / 2), at least 1.
std::uint32_t half_side(std::uint32_t side);

// The shader modules' texts: "fluid sim" (header and kernels) and "fluid draw" (the shared
// library, the header, the drawing).
std::string header_text();
std::string sim_text();
std::string draw_text();

// The grid's pipelines; its fields and buffers come with its first live frame. `coarse_acc` is
// the smoke volume's accumulation buffer the grid adds its smoke to.
std::expected<FireGrid, std::string> create(gpu::GLuint_t coarse_acc);
FireDrawTargets create_draw_targets(gpu::GLuint_t depth, std::uint32_t width, std::uint32_t height);

// Start of the frame: totals of the readbacks that completed.
void harvest(FireGrid& g);
// The simulation work of the frame: without a frame the grid is not live and nothing runs.
void simulate(FireGrid& g, const std::optional<FireFrame>& frame);
// The grid's smoke added to the smoke volume's accumulators (while live).
void add_coarse(FireGrid& g);
// The fire drawn over `hdr` (render size w x h) while live.
void draw(FireGrid& g, const FireDrawTargets& t, gpu::GLuint_t hdr, std::uint32_t w, std::uint32_t h,
          const gpu::BindGroup& globals);
// After the frame's commands: the pending readback's map is requested.
void request_map(FireGrid& g);

// The fields as they are now, for tests: rgba per cell of one of "scal a", "vel a", "light";
// empty before the first live frame.
enum class Field : std::uint8_t { scalars, velocity, light };
std::vector<float> read_field(const FireGrid& g, Field f);

}  // namespace vz::fluid
