#include "world/ocean.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vz::ocean {

namespace {
constexpr double g = 9.81;
constexpr double pi = std::numbers::pi;

std::uint64_t splitmix_next(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double uniform(std::uint64_t z) { return (static_cast<double>(z >> 11) + 0.5) * 0x1p-53; }

double jonswap_1d(double omega, double peak, double alpha, double gamma) {
    double sigma = omega <= peak ? 0.07 : 0.09;
    double d = (omega - peak) / (sigma * peak);
    double q = std::exp(-0.5 * d * d);
    double r = peak / omega;
    return alpha * g * g / std::pow(omega, 5) * std::exp(-1.25 * r * r * r * r) * std::pow(gamma, q);
}

double spreading(double theta, double beta) {
    double b = std::max(beta, 0.05);
    double c = std::cosh(std::min(b * std::abs(theta), 40.0));
    return b / (2.0 * std::tanh(pi * b) * c * c);
}

double angle_against(double dx, double dy, double wx, double wy) {
    return std::atan2(dx * wy - dy * wx, dx * wx + dy * wy);
}
}  // namespace

std::vector<std::complex<float>> spectrum_noise() {
    std::vector<std::complex<float>> out(noise_count);
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (auto& v : out) {
        double u1 = uniform(splitmix_next(state));
        double u2 = uniform(splitmix_next(state));
        double r = std::sqrt(-2.0 * std::log(u1)) * 0.7071067811865476;
        double a = 2.0 * pi * u2;
        v = {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))};
    }
    return out;
}

double jonswap(const SeaState& s, double kx, double ky, double k) {
    double omega = std::sqrt(g * k);
    if (!(omega > 0)) return 0;
    double dx = kx / k, dy = ky / k;
    double w = omega / s.sea_peak;
    double beta;
    if (w < 0.95) beta = 2.61 * std::pow(w, 1.3);
    else if (w < 1.6) beta = 2.28 * std::pow(w, -1.3);
    else beta = std::pow(10.0, -0.4 + 0.8393 * std::exp(-0.567 * std::log(w * w)));
    double e = jonswap_1d(omega, s.sea_peak, s.sea_alpha, s.sea_gamma) *
                   spreading(angle_against(s.wind_dir_x, s.wind_dir_y, dx, dy), beta) +
               jonswap_1d(omega, s.swell_peak, s.swell_alpha, s.swell_gamma) *
                   spreading(angle_against(s.swell_dir_x, s.swell_dir_y, dx, dy), s.swell_spread);
    double t = std::clamp((k - 2.0) / 18.0, 0.0, 1.0);
    double factor = 1.0 + (s.tail - 1.0) * t * t * (3.0 - 2.0 * t);
    return factor * e * g / (2.0 * omega) / k;
}

WaveOffset wave_offset_at(std::span<const WaveSample> grid, double p, double q) {
    if (grid.size() < wave_grid_side * wave_grid_side) return {};
    double x = (p - 0.48828125) * 0.256, y = (q - 0.48828125) * 0.256;
    double fx0 = std::floor(x), fy0 = std::floor(y);
    auto wrap = [](double v) {
        double m = std::fmod(v, 64.0);
        if (m < 0) m += 64.0;
        return static_cast<std::size_t>(m) & 63u;
    };
    std::size_t i0 = wrap(fx0), j0 = wrap(fy0), i1 = wrap(fx0 + 1), j1 = wrap(fy0 + 1);
    double fx = x - fx0, fy = y - fy0;
    auto e = [&](std::size_t i, std::size_t j, int c) { return static_cast<double>(grid[j * 64 + i][c]); };
    double v[3];
    for (int c = 0; c < 3; ++c)
        v[c] = (1 - fy) * (e(i0, j0, c) * (1 - fx) + e(i1, j0, c) * fx) + fy * (e(i0, j1, c) * (1 - fx) + e(i1, j1, c) * fx);
    return {v[0], v[1], v[2]};
}

}  // namespace vz::ocean
