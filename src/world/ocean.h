#pragma once
// The CPU side of the wind-driven sea: the fixed random start of every wave, the directional
// wave spectrum, and the lookup of the long waves' surface that height queries over water use.
#include <array>
#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace vz::ocean {

inline constexpr std::size_t cascade_cells = 256 * 256;
inline constexpr std::size_t noise_count = 3 * cascade_cells;
inline constexpr std::size_t wave_grid_side = 64;

struct SeaState {
    double wind_dir_x = 1, wind_dir_y = 0;
    double swell_dir_x = 1, swell_dir_y = 0;
    double sea_peak = 1, sea_alpha = 0, sea_gamma = 3.3;
    double swell_peak = 0.5, swell_alpha = 0, swell_gamma = 5;
    double swell_spread = 5;
    double tail = 1;
};

// One entry of the 64 x 64 long-wave grid: displacement along the two horizontal axes, height.
using WaveSample = std::array<float, 3>;

// 196,608 unit complex Gaussians (three cascades of 256 x 256), the same on every call.
std::vector<std::complex<float>> spectrum_noise();
// The wave energy per unit kx and ky (m^4) of the wave vector (kx, ky), |k| = k > 0.
double jonswap(const SeaState& s, double kx, double ky, double k);

struct WaveOffset {
    double dx = 0, dz = 0, height = 0;
};
// The long waves' surface at (p, q) metres of the ocean frame; the grid tiles every 250 m.
WaveOffset wave_offset_at(std::span<const WaveSample> grid, double p, double q);

}  // namespace vz::ocean
