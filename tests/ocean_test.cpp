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
