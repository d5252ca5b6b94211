#pragma once
// The CPU side of the wind-driven sea: the fixed random start of every wave, the directional
// wave spectrum, and the lookup of the long waves' surface that height queries over water use.
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/vec3.h"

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
    bool operator==(const SeaState&) const = default;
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

// --- The sea state the frame step keeps current ---

inline constexpr double gravity = 9.81;
// The three cascades: tile sides (m) and the wavenumber band each one holds (rad/m), so that
// no wavelength is counted twice.
inline constexpr double cascade_side[3] = {250.0, 250.0 / 6.0, 6.0};
inline constexpr double cascade_k_from[3] = {0.0, 0.25132741228718347, 1.5707963267948966};
inline constexpr double cascade_k_up_to[3] = {0.25132741228718347, 1.5707963267948966, 1e9};
// Every ocean coordinate wraps here: a whole number of tiles of every cascade.
inline constexpr double wrap_period = 3000.0;
// The wave-texture coordinates wrap here (a whole number of the texture's 256-m tiles).
inline constexpr double wave_wrap_period = 65536.0;
// The sea repeats exactly after this many seconds (frequencies are multiples of 2 pi / 256).
inline constexpr double repeat_period = 256.0;
inline constexpr std::size_t mip_levels = 9;

using Slope = std::array<float, 4>;  // covariance east-east, north-north, east-north, 0

struct SlopeStats {
    std::array<std::array<Slope, mip_levels>, 3> lost{};  // per cascade, per mip level
    Slope residual{};                                     // ripples finer than every cascade
};

// The wind sea and swell for an eased wind speed (m/s) and wind and swell directions, at the
// sine of the camera's latitude; `swell_height` is the swell's significant height (m).
struct Spectrum {
    SeaState sea;
    double swell_height = 0;
};
Spectrum spectrum_for(double wind_speed, double we, double wn, double se, double sn, double sin_lat);
// Significant wave height (m) of the wind sea and swell, integrated over the wavenumber.
double significant_height(const SeaState& s);
// The slope covariance each cascade loses at each mip level, and the residual ripples.
SlopeStats slope_stats(const SeaState& s);
// The long waves' modes of one sea state: each cell's amplitudes times its noise and its
// angular frequency, which only the time turns from frame to frame.
struct WaveModes {
    SeaState sea;
    const std::complex<float>* noise = nullptr;
    std::size_t noise_size = 0;
    struct Mode {
        std::uint32_t cell;
        double w, kx_k, ky_k;
        std::complex<double> ap_np, am_nm_conj;
    };
    std::vector<Mode> modes;
};
// The largest cascade's long waves at `wave_time`: 64 x 64 (east, north, height), row by row.
// `modes` keeps the sea state's modes between calls (made again when the sea or the noise differ).
void wave_field(const SeaState& s, std::span<const std::complex<float>> noise, double wave_time,
                std::vector<WaveSample>& out, WaveModes& modes);
void wave_field(const SeaState& s, std::span<const std::complex<float>> noise, double wave_time,
                std::vector<WaveSample>& out);
// The whitecap share of the sea surface for a 10-m wind (m/s).
double whitecap_cover(double wind_speed);

// What the frame step keeps from frame to frame.
struct State {
    bool initialized = false;
    double wind_speed = 0;                 // eased, m/s
    double wind_e = 1, wind_n = 0;         // eased unit vector the wind blows toward
    double swell_e = 1, swell_n = 0;       // eased unit vector of the swell
    Spectrum spectrum;
    double step = 0;                       // s
    double wave_time = 0;                  // sim seconds modulo the repeat period
    V3 camera, east{1, 0, 0}, north{0, 1, 0};
    bool has_camera = false;
    double offset_e = 0, offset_n = 0;             // wrapped at wrap_period
    double wave_offset_e = 0, wave_offset_n = 0;   // wrapped at wave_wrap_period
    double significant_height = 0;
    SlopeStats slopes;
    // The sea state of the last slope rebuild.
    bool built = false;
    double built_wind = 0, built_we = 0, built_wn = 0, built_se = 0, built_sn = 0, built_swell = 0;
    std::uint64_t rebuilds = 0;
    WaveModes wave_modes;  // of the last frame's sea state
};

struct StepInput {
    V3 camera;                // Earth-centred, m
    double wind_speed = 0;    // m/s
    double wind_from_deg = 0; // degrees true
    double sim_seconds = 0;
    double dt = 0;            // s, 0 while paused
};
// One frame: offsets carried with the camera, the sea state eased toward the wind, the
// spectrum and wave height, and the slope statistics when the sea changed enough.
void step_sea(State& st, const StepInput& in);
// The same and the long waves at this frame's time (`wave_field` of the stepped state).
void step(State& st, std::span<const std::complex<float>> noise, std::vector<WaveSample>& wave_grid,
          const StepInput& in);
// Whether the slope statistics are out of date for this sea state.
bool needs_rebuild(const State& st, double wind, double we, double wn, double se, double sn, double swell);
// Adds a camera movement of (de, dn) metres to an offset pair wrapped at `period`.
void carry_offset(double& e, double& n, double de, double dn, double period);

}  // namespace vz::ocean
