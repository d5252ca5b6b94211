#pragma once
// The sea on the GPU: the wave cascades with their whitecaps, simulated every frame the ocean is
// in view, and the tiling wave-noise texture many shaders sample.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "render/globals.h"

namespace vz::render {

// The wave simulation's uniform, written whole each frame (std140, 112 bytes).
struct OceanUniform {
    std::array<Vec4, 3> casc{};  // tile size, k from, k up to, choppiness
    Vec4 sea{};                  // wind speed, peak angular frequency, alpha, gamma
    Vec4 swell{};                // peak angular frequency, alpha, gamma, directional spread
    Vec4 dir{};                  // wind toward (east, north), swell toward (east, north)
    Vec4 t{};                    // wave time, frequency quantum, short-wave tail, frame step
};
static_assert(sizeof(OceanUniform) == 112);
// The constant rows: the three cascades and the frequency quantum of the 256-s repeat.
OceanUniform ocean_uniform_base();

// --- The wave-noise texture ---

struct Wave {
    float kx = 0, ky = 0, amplitude = 0, phase = 0;
};
// The two sets of sine waves (64 and 48), drawn in that order from one random sequence.
std::array<std::vector<Wave>, 2> wave_sets();
// Level 0 of the texture: 256 x 256 RGBA8 (slopes and height of set A, height of set B).
std::vector<std::uint8_t> wave_noise_image();
// The same image, kept in `dir` between runs (made and kept when the file is missing, stale or
// damaged); without a folder it is made every time.
std::vector<std::uint8_t> wave_noise_image(const std::optional<std::filesystem::path>& dir);

// --- GPU objects ---

struct OceanGpu {
    gpu::Buffer uniform, noise, spectrum, foam[2], ctl;
    gpu::Buffer mode_h, mode_w;           // the waves' starting amplitudes and frequencies
    gpu::Texture texture;                 // 256 x 256, 7 layers, 9 levels
    std::array<gpu::View, 9> levels;      // each level, all layers
    gpu::Pipeline modes, rows, cols, foam_step, foam_ctl, mip;
    std::uint32_t foam_index = 0;         // which foam buffer holds last frame's state
    std::uint64_t steps = 0;              // frames simulated
    std::uint64_t mode_builds = 0;        // times the amplitudes were worked out
    // The uniform of the last frame simulated, and of the sea state the amplitudes are for.
    std::optional<OceanUniform> last, modes_for;
};
// Makes the buffers (the noise filled from the sea's fixed random start), the texture and the
// compute pipelines.
std::expected<OceanGpu, std::string> make_ocean();
// One frame of the sea: spectrum rows and columns, whitecaps, their controller and the mips.
// The wave amplitudes are worked out again only when the sea state changes; a paused frame
// (no step) with the same uniform as the last one simulated leaves everything as it is, which
// is what simulating it would give. False when nothing was simulated.
bool simulate_ocean(OceanGpu& o, const OceanUniform& u);
// Whether two uniforms give the same wave amplitudes (all but the time and the step).
bool same_sea_state(const OceanUniform& a, const OceanUniform& b);

// The wave-noise texture with its whole mip chain.
std::expected<gpu::Texture, std::string> make_wave_texture(std::int32_t max_side,
                                                           const std::optional<std::filesystem::path>& dir);

}  // namespace vz::render
