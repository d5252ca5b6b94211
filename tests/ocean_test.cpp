// The ocean's CPU side: the fixed spectrum noise, the wave spectrum and the long-wave lookup.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "world/ocean.h"

using namespace vz;

TEST(Ocean, SpectrumNoiseIsFixedAndOfUnitPower) {
    auto a = ocean::spectrum_noise();
    ASSERT_EQ(a.size(), 196608u);
    EXPECT_EQ(a, ocean::spectrum_noise());
    // The first value from the second and third SplitMix64 states.
    auto mix = [](std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    auto u = [](std::uint64_t z) { return (static_cast<double>(z >> 11) + 0.5) * 0x1p-53; };
    double r = std::sqrt(-2 * std::log(u(mix(2 * 0x9E3779B97F4A7C15ull)))) * 0.7071067811865476;
    double t = 2 * std::numbers::pi * u(mix(3 * 0x9E3779B97F4A7C15ull));
    EXPECT_EQ(a[0], std::complex<float>(static_cast<float>(r * std::cos(t)), static_cast<float>(r * std::sin(t))));
    double power = 0;
    for (auto v : a) power += std::norm(std::complex<double>(v));
    EXPECT_NEAR(power / a.size(), 1.0, 0.01);
}

TEST(Ocean, JonswapSpreadingAndTail) {
    ocean::SeaState s;
    s.sea_peak = 0.8;
    s.sea_gamma = 3.3;
    s.swell_alpha = 0;
    EXPECT_EQ(ocean::jonswap(s, 0.1, 0, 0.1), 0.0);  // both alphas 0
    s.sea_alpha = 0.0081;
    double k = 0.64 / 9.81;  // omega = peak
    double along = ocean::jonswap(s, k, 0, k);  // running with the wind
    double against = ocean::jonswap(s, -k, 0, k);
    double b = 2.28;  // the spreading at the peak
    EXPECT_NEAR(against / along, 1 / std::pow(std::cosh(std::min(std::numbers::pi * b, 40.0)), 2), 1e-9);
    ocean::SeaState half = s;
    half.tail = 0.5;
    EXPECT_DOUBLE_EQ(ocean::jonswap(half, 30, 0, 30), 0.5 * ocean::jonswap(s, 30, 0, 30));
    EXPECT_DOUBLE_EQ(ocean::jonswap(half, 1, 0, 1), ocean::jonswap(s, 1, 0, 1));
}

TEST(Ocean, WaveLookupHitsEntriesAndWraps) {
    std::vector<ocean::WaveSample> grid(4096);
    for (std::size_t j = 0; j < 64; ++j)
        for (std::size_t i = 0; i < 64; ++i)
            grid[j * 64 + i] = {static_cast<float>(i), static_cast<float>(j), static_cast<float>(i + 100 * j)};
    auto at = [&](double i, double j) {
        return ocean::wave_offset_at(grid, 0.48828125 + 3.90625 * i, 0.48828125 + 3.90625 * j);
    };
    auto o = at(5, 7);
    EXPECT_DOUBLE_EQ(o.dx, 5);
    EXPECT_DOUBLE_EQ(o.dz, 7);
    EXPECT_DOUBLE_EQ(o.height, 705);
    EXPECT_DOUBLE_EQ(at(-1, 0).height, 63);  // one cell west of the first column is the last
    EXPECT_NEAR(at(5.5, 7).height, 705.5, 1e-9);
    EXPECT_NEAR(at(5, 7).height, ocean::wave_offset_at(grid, 0.48828125 + 3.90625 * 5 + 250, 0.48828125 + 3.90625 * 7).height, 1e-9);
}

// --- The sea state of the frame step ---

namespace {
constexpr double pi = std::numbers::pi;

ocean::SeaState windy_sea() { return ocean::spectrum_for(10.0, 1, 0, 0.8253356149096783, 0.5646424733950354, 0.1).sea; }

// The height of the long waves at grid point (x, y), summed mode by mode instead of by FFT.
double direct_height(const ocean::SeaState& s, const std::vector<std::complex<float>>& noise, double t, int x, int y) {
    const double dk = 2 * pi / 250, q = 2 * pi / 256;
    std::complex<double> sum = 0;
    for (int j = -32; j < 32; ++j)
        for (int i = -32; i < 32; ++i) {
            double kx = i * dk, ky = j * dk, k = std::hypot(kx, ky);
            if (k == 0 || k >= 2 * pi / 25) continue;
            int nx = i + 128, ny = j + 128;
            std::complex<double> np(noise[ny * 256 + nx]), nm(noise[((256 - ny) & 255) * 256 + ((256 - nx) & 255)]);
            double a = 0.017771531752633466;
            double w = std::floor(std::sqrt(9.81 * k * (1 + k * k / 136900)) / q) * q;
            std::complex<double> e = std::polar(1.0, w * t);
            std::complex<double> h = std::sqrt(ocean::jonswap(s, kx, ky, k)) * a * np * e +
                                     std::conj(std::sqrt(ocean::jonswap(s, -kx, -ky, k)) * a * nm) * std::conj(e);
            sum += h * std::polar(1.0, 2 * pi * (i * x + j * y) / 64.0);
        }
    return sum.real();
}
}  // namespace

TEST(OceanState, SpectrumFollowsWindAndLatitude) {
    struct Case {
        double wind, sin_lat, swell;
    };
    // Calm air still has a sea: the wind is floored at 0.5 m/s and the swell keeps 0.7 m; the
    // swell grows from 0.7 m in low latitudes to 1.3 m in high ones, plus 0.02 per m/s of wind.
    const Case cases[] = {{0, 0, 0.7}, {10, 0.5, 0.9}, {10, 0.9, 1.5}, {5, -0.95, 1.4}, {10, 0.7, 0.7 + 0.3 + 0.2}};
    for (const Case& c : cases) {
        auto sp = ocean::spectrum_for(c.wind, 1, 0, 0, 1, c.sin_lat);
        EXPECT_NEAR(sp.swell_height, c.swell, 1e-9) << c.wind << " " << c.sin_lat;
        double u = std::max(c.wind, 0.5);
        EXPECT_GE(sp.sea.sea_peak, 0.855 * 9.81 / u - 1e-12);
        EXPECT_GE(sp.sea.sea_alpha, 0.0081);
        EXPECT_GE(sp.sea.tail, 0.15);
        EXPECT_LE(sp.sea.tail, 1.3);
    }
    auto calm = ocean::spectrum_for(0, 1, 0, 0, 1, 0);
    EXPECT_NEAR(calm.sea.sea_peak, 8.38755 / 0.5, 1e-4);
    // A 10 m/s wind over 200 km is fully developed: the peak is set by the wind alone.
    EXPECT_NEAR(windy_sea().sea_peak, 0.838755, 1e-6);
    EXPECT_NEAR(windy_sea().sea_alpha, 0.076 * std::pow(100.0 / (200000 * 9.81), 0.22), 1e-12);
}

TEST(OceanState, SignificantHeightOfSwellAndWindSea) {
    // The swell constant is chosen so that a swell alone has the significant height asked for.
    for (double sin_lat : {0.0, 0.8, 0.95}) {
        auto sp = ocean::spectrum_for(3, 1, 0, 0, 1, sin_lat);
        ocean::SeaState swell = sp.sea;
        swell.sea_alpha = 0;
        EXPECT_NEAR(ocean::significant_height(swell), sp.swell_height, 0.02 * sp.swell_height) << sin_lat;
    }
    // A 10 m/s wind's sea stands 2 to 3 m high; a stronger wind's is fetch-limited at 200 km
    // but still higher.
    ocean::SeaState sea = windy_sea();
    sea.swell_alpha = 0;
    double hs10 = ocean::significant_height(sea);
    EXPECT_GT(hs10, 1.6);
    EXPECT_LT(hs10, 3.0);
    ocean::SeaState strong = ocean::spectrum_for(20, 1, 0, 0, 1, 0).sea;
    strong.swell_alpha = 0;
    EXPECT_GT(ocean::significant_height(strong), 1.5 * hs10);
}

TEST(OceanState, SlopeStatisticsLoseMoreAtEveryCoarserLevel) {
    auto st = ocean::slope_stats(windy_sea());
    for (std::size_t c = 0; c < 3; ++c) {
        const auto& lost = st.lost[c];
        EXPECT_GT(lost[8][0], 0) << c;
        for (std::size_t m = 0; m + 1 < 9; ++m) {
            EXPECT_LE(lost[m][0], lost[m + 1][0] * (1 + 1e-5)) << c << " " << m;
            EXPECT_LE(lost[m][1], lost[m + 1][1] * (1 + 1e-5)) << c << " " << m;
        }
        // At the full level a cascade still holds most of its slopes, at the last none.
        EXPECT_LT(lost[0][0], 0.5 * lost[8][0]) << c;
        // The wind blows east: the slopes are steeper along it than across.
        EXPECT_GT(lost[8][0], lost[8][1]) << c;
    }
    EXPECT_GT(st.residual[0], 0);
    EXPECT_GT(st.residual[1], 0);
    // Shorter waves are steeper: the short cascade holds more slope than the longest.
    EXPECT_GT(st.lost[2][8][0], st.lost[0][8][0]);
}

// The modes kept from one frame to the next give the grid a fresh call gives, also after the
// sea state changed between the calls.
TEST(OceanState, TheKeptModesFollowTheSeaState) {
    auto noise = ocean::spectrum_noise();
    ocean::WaveModes modes;
    ocean::SeaState calm = windy_sea(), rough = windy_sea();
    rough.sea_alpha *= 2.5;
    rough.wind_dir_x = 0.6;
    rough.wind_dir_y = 0.8;
    std::vector<ocean::WaveSample> kept, fresh;
    for (auto [sea, t] : {std::pair{calm, 10.0}, {calm, 10.5}, {rough, 11.0}, {calm, 11.5}}) {
        ocean::wave_field(sea, noise, t, kept, modes);
        ocean::wave_field(sea, noise, t, fresh);
        ASSERT_EQ(kept, fresh) << t;
    }
}

TEST(OceanState, WaveFieldIsTheSumOfItsModesAndRepeatsEvery256Seconds) {
    auto noise = ocean::spectrum_noise();
    ocean::SeaState s = windy_sea();
    std::vector<ocean::WaveSample> a, b;
    ocean::wave_field(s, noise, 37.25, a);
    ASSERT_EQ(a.size(), 4096u);
    double rms = 0;
    for (auto& v : a) rms += v[2] * v[2];
    rms = std::sqrt(rms / 4096);
    EXPECT_GT(rms, 0.1);
    for (auto [x, y] : {std::pair{0, 0}, {17, 5}, {63, 40}})
        EXPECT_NEAR(a[static_cast<std::size_t>(y * 64 + x)][2], direct_height(s, noise, 37.25, x, y), 1e-4 * (1 + rms))
            << x << "," << y;
    ocean::wave_field(s, noise, 37.25 + 256, b);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(a[i][c], b[i][c], 2e-3 * (1 + rms)) << i;
    ocean::wave_field(s, noise, 40, b);
    EXPECT_NE(a[100][2], b[100][2]);  // and it moves
    // Without wind sea or swell the water lies flat.
    ocean::SeaState still = s;
    still.sea_alpha = still.swell_alpha = 0;
    ocean::wave_field(still, noise, 3, b);
    for (auto& v : b) ASSERT_EQ(v, (ocean::WaveSample{0, 0, 0}));
}

TEST(OceanState, RebuildOnlyWhenTheSeaChangedEnough) {
    ocean::State st;
    EXPECT_TRUE(ocean::needs_rebuild(st, 10, 1, 0, 0, 1, 1));
    st.built = true;
    st.built_wind = 10;
    st.built_we = 1;
    st.built_sn = 1;
    st.built_swell = 1;
    struct Case {
        double wind, we, swell;
        bool rebuild;
    };
    const Case cases[] = {{10.2, 1, 1, false}, {10.4, 1, 1, true}, {9.8, 1, 1, false}, {9.6, 1, 1, true},
                          {10, 0.995, 1, false}, {10, 0.98, 1, true}, {10, 1, 1.02, false}, {10, 1, 1.04, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ocean::needs_rebuild(st, c.wind, c.we, 0, 0, 1, c.swell), c.rebuild) << c.wind << " " << c.we << " " << c.swell;
}

TEST(OceanState, FrameStepCarriesOffsetsEasesTheWindAndKeepsTime) {
    auto noise = ocean::spectrum_noise();
    std::vector<ocean::WaveSample> grid;
    ocean::State st;
    const double r = 6371009;
    ocean::StepInput in{{r, 0, 0}, 10, 270, 300.5, 0.02};  // on the equator at 0 E, wind from the west
    ocean::step(st, noise, grid, in);
    ASSERT_TRUE(st.initialized);
    EXPECT_DOUBLE_EQ(st.wind_speed, 10);  // the first frame takes the weather as it is
    EXPECT_NEAR(st.wind_e, 1, 1e-12);     // blowing toward the east
    EXPECT_NEAR(st.wave_time, 300.5 - 256, 1e-9);
    EXPECT_EQ(st.rebuilds, 1u);
    EXPECT_EQ(grid.size(), 4096u);
    EXPECT_GT(st.significant_height, 1.0);
    EXPECT_EQ(st.offset_e, 0);

    // 100 m east and 2,950 m north: both offsets take the move, the 3,000-m one wraps.
    in.camera = {r, 100, 2950};
    in.wind_speed = 20;
    in.sim_seconds += 0.02;
    ocean::step(st, noise, grid, in);
    EXPECT_NEAR(st.offset_e, 100, 0.05);
    EXPECT_NEAR(st.offset_n, 2950, 0.05);
    EXPECT_NEAR(st.wave_offset_n, 2950, 0.05);
    EXPECT_NEAR(st.wind_speed, 10 + 10 * 0.02 / 600, 1e-12);  // eased over ten minutes
    EXPECT_EQ(st.rebuilds, 1u);

    in.camera = {r, 100, 3050};
    ocean::step(st, noise, grid, in);
    EXPECT_NEAR(st.offset_n, 50, 0.05);
    EXPECT_NEAR(st.wave_offset_n, 3050, 0.05);
    // Going back west past the start: a negative remainder gains the period.
    in.camera = {r, -100, 3050};
    ocean::step(st, noise, grid, in);
    EXPECT_NEAR(st.offset_e, 2900, 0.05);
    EXPECT_NEAR(st.wave_offset_e, 65436, 0.05);

    // A jump of 5 km or more leaves the offsets alone.
    double e = st.offset_e, n = st.offset_n;
    in.camera = {r, 20000, 3050};
    ocean::step(st, noise, grid, in);
    EXPECT_EQ(st.offset_e, e);
    EXPECT_EQ(st.offset_n, n);

    // Paused, the time holds and the wind does not ease.
    double w = st.wind_speed;
    in.dt = 0;
    ocean::step(st, noise, grid, in);
    EXPECT_EQ(st.wind_speed, w);
    EXPECT_EQ(st.step, 0);
}
