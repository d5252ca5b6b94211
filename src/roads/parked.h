#pragma once
// Cars parked along both kerbs of the streets with a parking lane, placed once per building
// tile; every choice is a hash of the tile, the road, the kerb side and the sample, so a
// rebuilt tile parks the same cars in the same places.
#include <cstdint>
#include <span>
#include <vector>

#include "buildings/style.h"
#include "roads/network.h"

namespace vz::buildings { struct TileFrame; }

namespace vz::roads {

struct ParkedCar {
    F3 position{};   // tile-local ground point
    F3 direction{};  // the way the car faces
    F3 up{};
    F3 colour{};
    std::uint8_t model = 0;  // car model 0..5
};

inline constexpr std::size_t max_parked_cars = 2600;

// Body colours of street and parked cars (linear RGB) and their running sums of weights.
inline constexpr std::array<F3, 10> body_colours = {F3{0.8f, 0.8f, 0.78f}, {0.015f, 0.015f, 0.018f}, {0.16f, 0.17f, 0.18f},
                                                    {0.45f, 0.46f, 0.47f}, {0.02f, 0.06f, 0.22f},    {0.35f, 0.02f, 0.02f},
                                                    {0.03f, 0.1f, 0.05f},  {0.3f, 0.22f, 0.12f},     {0.55f, 0.3f, 0.02f},
                                                    {0.6f, 0.48f, 0.03f}};
inline constexpr std::array<float, 10> body_colour_sums = {0.24f, 0.43f, 0.60f, 0.73f, 0.82f, 0.90f, 0.93f, 0.96f, 0.98f, 1.0f};
// Running sums of the vehicle kind mix on major roads (classes 0 to 2) and on any other road;
// parked cars draw from the second.
inline constexpr std::array<float, 8> kind_sums_major = {0.26f, 0.40f, 0.64f, 0.74f, 0.84f, 0.87f, 0.90f, 1.0f};
inline constexpr std::array<float, 8> kind_sums_other = {0.30f, 0.50f, 0.76f, 0.84f, 0.91f, 0.95f, 0.97f, 1.0f};
// The first entry whose running sum exceeds u; entry 0 when none does.
template <std::size_t N>
std::size_t first_over(const std::array<float, N>& sums, float u) {
    for (std::size_t i = 0; i < N; ++i)
        if (sums[i] > u) return i;
    return 0;
}

// `mask` is the tile's 1024 x 1024 building mask (row = y, set under a building).
std::vector<ParkedCar> park_cars(const buildings::TileFrame& f, const RoadNetwork& n, const buildings::DistrictGrid& cells,
                                 std::span<const std::uint8_t> mask);

}  // namespace vz::roads
