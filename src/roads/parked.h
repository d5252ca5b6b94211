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

// `mask` is the tile's 1024 x 1024 building mask (row = y, set under a building).
std::vector<ParkedCar> park_cars(const buildings::TileFrame& f, const RoadNetwork& n, const buildings::DistrictGrid& cells,
                                 std::span<const std::uint8_t> mask);

}  // namespace vz::roads
