/*
 * Turns wind and camera movement into a moving sea: a directional wave spectrum, a 64 x 64 grid of
 * long waves, and statistics of the slope lost in coarser mips. step runs step_sea first, which
 * moves the offsets, eases the wind and swell in State and derives the spectrum; wave_field then
 * reads that spectrum and time. The noise from spectrum_noise is handed in by the caller and must
 * stay the same from frame to frame for the waves to move smoothly. Expensive parts are cached in
 * State: the modes until the sea or noise differs, the slope statistics until needs_rebuild
 * reports enough change.
 */
#include "world/ocean.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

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

// The added half keeps the result above zero (the smallest is 2^-54), so the logarithm in
// spectrum_noise stays finite.
double uniform(std::uint64_t z) { return (static_cast<double>(z >> 11) + 0.5) * 0x1p-53; }

// Energy per unit angular frequency; omega and peak must be positive. At omega = peak, q is 1 and
// the full gamma applies; away from it the boost fades to 1, faster below the peak than above.
double jonswap_1d(double omega, double peak, double alpha, double gamma) {
    double sigma = omega <= peak ? 0.07 : 0.09;
    double d = (omega - peak) / (sigma * peak);
    double q = std::exp(-0.5 * d * d);
    double r = peak / omega;
    return alpha * g * g / std::pow(omega, 5) * std::exp(-1.25 * r * r * r * r) * std::pow(gamma, q);
}

// The factor in front makes the integral over -pi to pi equal one, so spreading moves energy
// between directions without changing the total. The floor on beta avoids 0 / 0, and the cap
// bounds cosh.
double spreading(double theta, double beta) {
    double b = std::max(beta, 0.05);
    double c = std::cosh(std::min(b * std::abs(theta), 40.0));
    return b / (2.0 * std::tanh(pi * b) * c * c);
}

// Signed angle from the first vector to the second, within -pi to pi. Taking atan2 of cross and
// dot products needs neither unit vectors nor wrapping of an angle difference.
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
        // Box-Muller radius. The factor of root one half gives each component variance 1/2, so the
        // mean squared magnitude is 1.
        double r = std::sqrt(-2.0 * std::log(u1)) * 0.7071067811865476;
        double a = 2.0 * pi * u2;
        v = {static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))};
    }
    return out;
}

double jonswap(const SeaState& s, double kx, double ky, double k) {
    double omega = std::sqrt(g * k);
    // Written as a negation so that a NaN, as from a negative k, also returns 0 before the
    // divisions by k.
    if (!(omega > 0)) return 0;
    double dx = kx / k, dy = ky / k;
    // beta is highest near the wind sea's peak, where waves keep closest to the wind: w = 1 gives
    // 2.28, w = 2 about 0.96. The branches nearly meet, at about 2.44 for w = 0.95 and 1.24 for w
    // = 1.6, so changing one alone would put a step in the spectrum.
    double w = omega / s.sea_peak;
    double beta;
    if (w < 0.95) beta = 2.61 * std::pow(w, 1.3);
    else if (w < 1.6) beta = 2.28 * std::pow(w, -1.3);
    else beta = std::pow(10.0, -0.4 + 0.8393 * std::exp(-0.567 * std::log(w * w)));
    double e = jonswap_1d(omega, s.sea_peak, s.sea_alpha, s.sea_gamma) *
                   spreading(angle_against(s.wind_dir_x, s.wind_dir_y, dx, dy), beta) +
               jonswap_1d(omega, s.swell_peak, s.swell_alpha, s.swell_gamma) *
                   spreading(angle_against(s.swell_dir_x, s.swell_dir_y, dx, dy), s.swell_spread);
    // The tail factor is 1 up to k = 2 rad/m and s.tail from k = 20, with a smooth ramp between.
    // At k = 11, t is 0.5, so a tail of 1.3 gives 1.15. energy_1d carries the same ramp and must
    // change with it.
    double t = std::clamp((k - 2.0) / 18.0, 0.0, 1.0);
    double factor = 1.0 + (s.tail - 1.0) * t * t * (3.0 - 2.0 * t);
    // Deep water has omega² = g k, so g / (2 omega) is d omega / dk and converts energy per
    // frequency to energy per wavenumber. Dividing by k spreads it over the circle of directions.
    return factor * e * g / (2.0 * omega) / k;
}

WaveOffset wave_offset_at(std::span<const WaveSample> grid, double p, double q) {
    // A grid that is too short reads as flat, undisplaced water.
    if (grid.size() < wave_grid_side * wave_grid_side) return {};
    // 0.256 is 64 / 250, samples per metre, and sample 0 lies at 0.48828125 m, half of 250 / 256.
    // So p = 0 gives x = -0.125, which blends sample 63 with weight 0.125 and sample 0 with weight
    // 0.875.
    double x = (p - 0.48828125) * 0.256, y = (q - 0.48828125) * 0.256;
    double fx0 = std::floor(x), fy0 = std::floor(y);
    // fmod keeps the sign of its argument, so negative indices need 64 added: -1 becomes 63.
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

namespace {

double smooth01(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3.0 - 2.0 * x);
}

// The one-dimensional energy in wavenumber of the wind sea and swell, with the short-wave tail.
double energy_1d(const SeaState& s, double k) {
    double w = std::sqrt(g * k);
    double e = jonswap_1d(w, s.sea_peak, s.sea_alpha, s.sea_gamma) + jonswap_1d(w, s.swell_peak, s.swell_alpha, s.swell_gamma);
    // The same conversion and tail as jonswap, but with no spreading and no division by k, because
    // the spreading integrates to one over all directions.
    return e * g / (2.0 * w) * (1.0 + (s.tail - 1.0) * smooth01((k - 2.0) / 18.0));
}

// The share of a wave's slope that mip level m of a 256-texel cascade still holds, along one axis.
double mip_response(int m, double e) {
    // The factor (2 + cos) / 3 is the mean power that linear interpolation between neighbouring
    // texels keeps; e is the wave's phase step per level-0 texel.
    if (m == 0) return (2.0 + std::cos(e)) / 3.0;
    double p = std::ldexp(1.0, m);
    double s = std::sin(e / 2.0);
    double box = 1.0;
    // The squared average of p texels tends to 1 as s goes to 0, so box keeps that limit instead
    // of dividing zero by zero. For m = 1 and e = pi / 2, box is 0.5 and the result 1/6.
    if (std::abs(s) >= 1e-9) {
        double r = std::sin(p / 2.0 * e) / (p * s);
        box = r * r;
    }
    return box * (2.0 + std::cos(p * e)) / 3.0;
}

// In-place inverse transform of 64 complex values (no scaling).
void inverse_fft64(std::complex<double>* a, std::size_t stride) {
    constexpr std::size_t n = wave_grid_side;
    // Bit-reversal order, counted by carrying from the top bit: i = 1, 2, 3 gives j = 32, 16, 48.
    // The i < j test swaps each pair once; without it the second swap would undo the first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i * stride], a[j * stride]);
    }
    // The twiddles of every stage (len 2, 4, .., 64 at offsets len / 2 - 1), worked out once.
    static const std::array<std::complex<double>, n - 1> twiddles = [] {
        std::array<std::complex<double>, n - 1> t{};
        for (std::size_t len = 2; len <= n; len <<= 1) {
            double ang = 2.0 * pi / static_cast<double>(len);
            for (std::size_t k = 0; k < len / 2; ++k)
                t[len / 2 - 1 + k] = {std::cos(ang * static_cast<double>(k)), std::sin(ang * static_cast<double>(k))};
        }
        return t;
    }();
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // Earlier stages take 1 + 2 + 4 + ... entries, so len = 8 starts at offset 3.
        const std::complex<double>* tw = twiddles.data() + (len / 2 - 1);
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> w = tw[k];
                std::complex<double> p = a[(i + k) * stride], q = a[(i + k + len / 2) * stride] * w;
                a[(i + k) * stride] = p + q;
                a[(i + k + len / 2) * stride] = p - q;
            }
    }
}

// A zero or non-finite vector leaves x and y as they were, so a bad wind direction cannot spoil
// the stored unit vectors.
void unit_or_keep(double& x, double& y, double nx, double ny) {
    double l = std::sqrt(nx * nx + ny * ny);
    if (!(l > 0) || !std::isfinite(l)) return;
    x = nx / l;
    y = ny / l;
}

double wrap(double v, double period) {
    double m = std::fmod(v, period);
    if (m < 0) m += period;
    // Adding the period to a tiny negative remainder can round up to the period itself; returning
    // 0 keeps the result below it.
    return m >= period ? 0.0 : m;
}

}  // namespace

Spectrum spectrum_for(double wind_speed, double we, double wn, double se, double sn, double sin_lat) {
    constexpr double fetch = 200000.0;
    // The floor keeps the divisions by u finite in a calm.
    double u = std::max(wind_speed, 0.5);
    Spectrum out;
    SeaState& s = out.sea;
    s.wind_dir_x = we;
    s.wind_dir_y = wn;
    s.swell_dir_x = se;
    s.swell_dir_y = sn;
    // The larger of the fetch-limited and fully developed peaks applies. At 10 m/s they are about
    // 0.80 and 0.84, so the second wins; at 20 m/s, 0.64 and 0.42, so the first does.
    s.sea_peak = std::max(22.0 * std::cbrt(g * g / (u * fetch)), 0.855 * g / u);
    s.sea_alpha = std::max(0.076 * std::pow(u * u / (fetch * g), 0.22), 0.0081);
    s.sea_gamma = 3.3;
    s.swell_peak = 0.6410306693829437;
    // Latitude adds up to 0.6 m, ramping over |sin_lat| from 0.55 to 0.85. With 10 m/s of wind the
    // swell is 0.9 m at the equator and 1.5 m at 60 degrees.
    out.swell_height = 0.7 + 0.6 * smooth01((std::abs(sin_lat) - 0.55) / 0.3) + 0.02 * wind_speed;
    // Significant height is four times the root of the energy and energy is linear in alpha, so
    // alpha goes with (height / 4)²: twice the height needs four times the alpha.
    s.swell_alpha = (out.swell_height / 4.0) * (out.swell_height / 4.0) * 0.844277543203267 / 178.84715210671726;
    s.swell_gamma = 5.0;
    s.swell_spread = 5.0;
    s.tail = std::clamp(u / 9.0 + 0.1, 0.15, 1.3);
    return out;
}

double significant_height(const SeaState& s) {
    struct Band {
        double from, width;
    };
    // Natural logarithms of wavenumber, end to end from about 0.025 to 133 rad/m. The inner edges
    // match the cascade limits, so no energy is counted twice.
    constexpr Band bands[3] = {{-3.6835838514529, 2.302585092994046},
                               {-1.3809987584588552, 1.83258146374831},
                               {0.4515827052894548, 4.4387219783504275}};
    double m0 = 0;
    for (const Band& b : bands) {
        double d = b.width / 96.0;
        for (int i = 0; i < 96; ++i) {
            // Midpoint of an even step in ln k; the step in k is therefore k * d, which is where
            // the extra k in the sum comes from.
            double k = std::exp(b.from + (i + 0.5) * d);
            m0 += energy_1d(s, k) * k * d;
        }
    }
    return 4.0 * std::sqrt(m0);
}

SlopeStats slope_stats(const SeaState& s) {
    SlopeStats out;
    // One-axis responses for indices -127 to 127, stored at i + 127. The filter is separable, so a
    // wave's response is the product of two entries.
    std::array<std::array<double, 255>, 8> resp{};
    for (int m = 0; m < 8; ++m)
        for (int i = -127; i <= 127; ++i) resp[m][static_cast<std::size_t>(i + 127)] = mip_response(m, 2.0 * pi * i / 256.0);
    for (std::size_t c = 0; c < 3; ++c) {
        double dk = 2.0 * pi / cascade_side[c];
        double tot[3] = {0, 0, 0};
        double kept[8][3] = {};
        for (int j = -127; j <= 127; ++j)
            for (int k = -127; k <= 127; ++k) {
                int big = std::max(std::abs(j), std::abs(k));
                // Outer rings are sampled every 2nd, 4th or 8th cell to save work, and each sample
                // stands for f * f cells. Index (40, 8) has f = 4 and counts 16 times; (40, 6) is
                // skipped.
                int f = big < 17 ? 1 : big < 33 ? 2 : big < 65 ? 4 : 8;
                if (j % f != 0 || k % f != 0) continue;
                double kx = j * dk, ky = k * dk;
                double kk = std::sqrt(kx * kx + ky * ky);
                if (!(kk > 0) || kk < cascade_k_from[c] || kk >= cascade_k_up_to[c]) continue;
                double e = jonswap(s, kx, ky, kk) * dk * dk * f * f;
                double v[3] = {e * kx * kx, e * ky * ky, e * kx * ky};
                for (int q = 0; q < 3; ++q) tot[q] += v[q];
                for (int m = 0; m < 8; ++m) {
                    double r = resp[m][static_cast<std::size_t>(j + 127)] * resp[m][static_cast<std::size_t>(k + 127)];
                    for (int q = 0; q < 3; ++q) kept[m][q] += v[q] * r;
                }
            }
        for (int m = 0; m < 8; ++m)
            out.lost[c][static_cast<std::size_t>(m)] = {static_cast<float>(std::max(tot[0] - kept[m][0], 0.0)),
                                                        static_cast<float>(std::max(tot[1] - kept[m][1], 0.0)),
                                                        static_cast<float>(tot[2] - kept[m][2]), 0.0f};
        // Level 8 is a single texel for the whole tile and holds only the mean, so all of the
        // slope is lost.
        out.lost[c][8] = {static_cast<float>(std::max(tot[0], 0.0)), static_cast<float>(std::max(tot[1], 0.0)),
                          static_cast<float>(tot[2]), 0.0f};
    }
    // In logarithms, the range runs from finest to 1200 rad/m. finest is 127.5 steps of the 6 m
    // cascade, half a step past its last index.
    constexpr double from = 4.894233961779771, width = 2.1958428739963205, finest = 133.5176877775662;
    double d = width / 48.0, da = 2.0 * pi / 48.0;
    double r[3] = {0, 0, 0};
    for (int i = 0; i < 48; ++i) {
        double k = std::exp(from + (i + 0.5) * d);
        for (int n = 0; n < 48; ++n) {
            double a = (n + 0.5) * da;
            double kx = k * std::cos(a), ky = k * std::sin(a);
            // The cascade covers a square of wavenumbers, not a disc. A wave of 150 rad/m at 45
            // degrees has components of 106, so it is already in the cascade and is left out here.
            if (!(std::max(std::abs(kx), std::abs(ky)) > finest)) continue;
            double e = jonswap(s, kx, ky, k) * k * d * da;
            r[0] += e * kx * kx;
            r[1] += e * ky * ky;
            r[2] += e * kx * ky;
        }
    }
    out.residual = {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), 0.0f};
    return out;
}

void wave_field(const SeaState& s, std::span<const std::complex<float>> noise, double wave_time,
                std::vector<WaveSample>& out, WaveModes& m) {
    constexpr std::size_t n = wave_grid_side;
    if (noise.size() < cascade_cells) throw std::logic_error("wave field: the spectrum noise is too short");
    // The noise is recognised by address and length, not by content: a buffer rewritten in place
    // would keep the old modes.
    if (m.noise != noise.data() || m.noise_size != noise.size() || !(m.sea == s)) {
        // The spectrum's amplitudes per cell: two JONSWAP evaluations each, the bulk of the
        // work, and the same every frame while the sea state holds.
        m.sea = s;
        m.noise = noise.data();
        m.noise_size = noise.size();
        m.modes.clear();
        const double dk = 2.0 * pi / cascade_side[0];
        const double quantum = 2.0 * pi / repeat_period;
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < n; ++i) {
                // Index 32 is zero wavenumber; the sign flip after the transforms accounts for
                // this centring.
                double kx = (static_cast<double>(i) - 32.0) * dk, ky = (static_cast<double>(j) - 32.0) * dk;
                double k = std::sqrt(kx * kx + ky * ky);
                if (!(k > 0) || k >= cascade_k_up_to[0]) continue;
                // The same noise cells as the GPU's largest cascade: wavenumber index + 128.
                std::size_t x = i + 96, y = j + 96;
                std::complex<double> np(noise[y * 256 + x]);
                // The noise of the opposite wave vector. Pairing it, conjugated, with this one
                // makes cells k and -k complex conjugates, which is what makes the transformed
                // height real.
                std::complex<double> nm(noise[((256 - y) & 255) * 256 + ((256 - x) & 255)]);
                // The constant is dk / root 2, so the amplitude is the root of half the energy in
                // one cell.
                double ap = std::sqrt(jonswap(s, kx, ky, k)) * 0.017771531752633466;
                double am = std::sqrt(jonswap(s, -kx, -ky, k)) * 0.017771531752633466;
                // Rounding down to a multiple of the quantum makes each wave complete whole turns
                // in 256 s, so wrapping wave_time causes no jump. The longest wave, k = 0.0251,
                // goes from 0.4965 to 20 quanta, 0.4909 rad/s.
                double w = std::floor(std::sqrt(g * k * (1.0 + k * k / 136900.0)) / quantum) * quantum;
                m.modes.push_back({static_cast<std::uint32_t>(j * n + i), w, kx / k, ky / k, ap * np, std::conj(am * nm)});
            }
    }
    std::vector<std::complex<double>> h(n * n), d(n * n);
    for (const WaveModes::Mode& md : m.modes) {
        std::complex<double> e(std::cos(md.w * wave_time), std::sin(md.w * wave_time));
        std::complex<double> hh = md.ap_np * e + md.am_nm_conj * std::conj(e);
        h[md.cell] = hh;
        // Two real fields share one complex transform: the first axis's displacement comes out in
        // the real part and the second's in the imaginary part.
        d[md.cell] = std::complex<double>(0, 1) * md.kx_k * hh - md.ky_k * hh;
    }
    for (auto* grid : {&h, &d}) {
        for (std::size_t j = 0; j < n; ++j) inverse_fft64(grid->data() + j * n, 1);
        for (std::size_t i = 0; i < n; ++i) inverse_fft64(grid->data() + i, n);
    }
    out.resize(n * n);
    for (std::size_t y = 0; y < n; ++y)
        for (std::size_t x = 0; x < n; ++x) {
            // Undoes the centring of zero wavenumber at index 32, which otherwise flips the sign
            // of every other sample.
            double sign = ((x + y) & 1u) ? -1.0 : 1.0;
            std::size_t q = y * n + x;
            out[q] = {static_cast<float>(0.85 * sign * d[q].real()), static_cast<float>(0.85 * sign * d[q].imag()),
                      static_cast<float>(sign * h[q].real())};
        }
}

void wave_field(const SeaState& s, std::span<const std::complex<float>> noise, double wave_time,
                std::vector<WaveSample>& out) {
    // The modes are discarded on return, so each call pays for the whole spectrum; per-frame
    // callers should keep a WaveModes.
    WaveModes m;
    wave_field(s, noise, wave_time, out, m);
}

// About 1% at 10 m/s; the cap of 0.3 is reached near 27 m/s.
double whitecap_cover(double wind) { return std::min(3.84e-6 * std::pow(std::max(wind, 0.0), 3.41), 0.3); }

bool needs_rebuild(const State& st, double u, double we, double wn, double se, double sn, double swell) {
    if (!st.built) return true;
    // A 3% change counts, but never less than 0.03 m/s: at 10 m/s the threshold is 0.3. u must
    // carry the same 0.5 floor as the stored built_wind.
    if (std::abs(u - st.built_wind) > 0.03 * std::max(std::abs(u), 1.0)) return true;
    if (std::abs(we - st.built_we) > 0.01 || std::abs(wn - st.built_wn) > 0.01 || std::abs(se - st.built_se) > 0.01 ||
        std::abs(sn - st.built_sn) > 0.01)
        return true;
    return std::abs(swell - st.built_swell) > 0.03 * std::max(std::abs(swell), 1.0);
}

void carry_offset(double& e, double& n, double de, double dn, double period) {
    e = wrap(e + de, period);
    n = wrap(n + dn, period);
}

void step_sea(State& st, const StepInput& in) {
    // Offsets: the camera's movement along its own east and north, unless it jumped.
    V3 up = normalize(in.camera);
    V3 east = normalize(cross(V3{0, 0, 1}, up));
    // At a pole, up is parallel to the z axis and the cross product vanishes, so a fixed east is
    // used.
    if (length2(east) == 0) east = {0, 1, 0};
    V3 north = cross(up, east);
    if (st.has_camera) {
        V3 move = in.camera - st.camera;
        // A jump of 5 km or more leaves the offsets alone, yet the camera is still stored below,
        // so the next frame measures from the new place.
        if (length(move) < 5000.0) {
            double de = dot(move, east), dn = dot(move, north);
            carry_offset(st.offset_e, st.offset_n, de, dn, wrap_period);
            carry_offset(st.wave_offset_e, st.wave_offset_n, de, dn, wave_wrap_period);
        }
    }
    st.camera = in.camera;
    st.east = east;
    st.north = north;
    st.has_camera = true;

    // Sea state eased toward the weather's wind.
    double dt = std::max(in.dt, 0.0);
    st.step = dt;
    st.wave_time = wrap(in.sim_seconds, repeat_period);
    // Adding pi turns the direction the wind comes from into the one it blows toward: 270 degrees
    // gives east 1, north 0.
    double from = in.wind_from_deg * pi / 180.0 + pi;
    double de = std::sin(from), dn = std::cos(from);
    // The swell heads 0.6 rad anticlockwise of the wind; the constants are that angle's cosine and
    // sine.
    double se = 0.8253356149096783 * de - 0.5646424733950354 * dn;
    double sn = 0.5646424733950354 * de + 0.8253356149096783 * dn;
    double wind = std::isfinite(in.wind_speed) ? std::max(in.wind_speed, 0.0) : 0.0;
    if (!st.initialized) {
        st.wind_speed = wind;
        unit_or_keep(st.wind_e, st.wind_n, de, dn);
        unit_or_keep(st.swell_e, st.swell_n, se, sn);
        st.initialized = true;
    } else {
        // Speed eases over 600 s and directions over 20 s, so a 6 s step closes 1% of the speed
        // gap. The cap at 1 prevents overshoot, and dt = 0 changes nothing.
        st.wind_speed += (wind - st.wind_speed) * std::min(dt / 600.0, 1.0);
        double a = std::min(dt / 20.0, 1.0);
        unit_or_keep(st.wind_e, st.wind_n, st.wind_e + (de - st.wind_e) * a, st.wind_n + (dn - st.wind_n) * a);
        unit_or_keep(st.swell_e, st.swell_n, st.swell_e + (se - st.swell_e) * a, st.swell_n + (sn - st.swell_n) * a);
    }

    double sin_lat = length2(in.camera) > 0 ? in.camera.z / length(in.camera) : 0.0;
    st.spectrum = spectrum_for(st.wind_speed, st.wind_e, st.wind_n, st.swell_e, st.swell_n, sin_lat);
    st.significant_height = significant_height(st.spectrum.sea);
    double u = std::max(st.wind_speed, 0.5);
    if (needs_rebuild(st, u, st.wind_e, st.wind_n, st.swell_e, st.swell_n, st.spectrum.swell_height)) {
        st.slopes = slope_stats(st.spectrum.sea);
        st.built = true;
        // These must be the very values passed to needs_rebuild, or the next comparison would
        // measure a difference that is not there.
        st.built_wind = u;
        st.built_we = st.wind_e;
        st.built_wn = st.wind_n;
        st.built_se = st.swell_e;
        st.built_sn = st.swell_n;
        st.built_swell = st.spectrum.swell_height;
        st.rebuilds += 1;
    }
}

void step(State& st, std::span<const std::complex<float>> noise, std::vector<WaveSample>& wave_grid, const StepInput& in) {
    step_sea(st, in);
    wave_field(st.spectrum.sea, noise, st.wave_time, wave_grid, st.wave_modes);
}

}  // namespace vz::ocean
