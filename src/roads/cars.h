#pragma once
// Street cars on a building tile's road network: where a new car starts, where it stands on its
// lane, which road it takes at a junction, and the per-frame motion of every tile's cars (car
// following, slowing before junctions, turning, reversing at dead ends, crossing tile edges).
// Every random choice is hashed from a seed, so the same seed gives the same car.
#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/vec3.h"
#include "roads/network.h"

namespace vz::cars {

using roads::F3;

struct Car {
    float own = 0;  // the car's own random value, part of the seed when it changes tile
    std::uint32_t road = 0;
    float s = 0, speed = 0, speed_factor = 1;
    F3 offset{};      // added to the drawn pose so a turn does not jump; decays to zero
    float gap = 1e9f;  // free distance to the car ahead in its lane
    std::uint8_t lane = 0, kind = 0, forward = 1;
    F3 colour{};
    float rank = 0;  // drawn while below the frame's traffic share
    // Height of the photo surface over the car's road, and the frame it was measured (-1 none):
    // where photo tiles replace the ground the car's lamps stand on them.
    float ground_offset = 0;
    std::int64_t ground_frame = -1;
};

// Body lengths of the eight kinds (metres), for the gaps between cars.
inline constexpr std::array<float, 8> kind_length = {4.7f, 4.0f, 4.7f, 5.4f, 5.2f, 4.4f, 11.5f, 7.6f};

// A hashed value in [0, 1) of a seed and a salt.
float seeded_unit(std::uint32_t seed, std::uint32_t salt);
// Cars per metre of lane times lanes, length and directions.
float road_weight(const roads::RoadRecord& r);

// Places the car on a random road (its speed factor already set); false leaves it as it was.
bool pick_spawn_road(std::span<const roads::RoadRecord> roads, Car& car, std::uint32_t seed);

struct Pose {
    F3 position{}, forward{};
};
// The car on its lane in the tile frame; an index outside the network is a programming error.
Pose car_pose(const roads::RoadNetwork& n, const Car& car, F3 up);

struct NextRoad {
    std::uint32_t road = 0;
    float s = 0;
    std::uint8_t direction = 2;  // 1 forward, 0 backward, 2 none
};
inline constexpr std::uint32_t no_road = 0xFFFFFFFFu;
NextRoad choose_next_road(std::span<const roads::RoadRecord> roads, std::span<const roads::JunctionEntry> entries,
                          std::uint32_t leaving, std::uint32_t seed);

// The cars a new tile starts with (at most 520, by the roads' weights).
std::vector<Car> spawn_cars(const roads::RoadNetwork& n, TileId key);

// One tile as the motion sees it.
struct CarTile {
    const roads::RoadNetwork* network = nullptr;
    std::vector<Car>* cars = nullptr;
    V3 centre;
    double radius = 0;
};
using CarTiles = std::unordered_map<TileId, CarTile>;

// Moves the cars of every tile within its radius + 2,600 m of the focus by dt seconds and hands
// over the cars that crossed a tile edge; `counter` is the tile frame counter it advances.
void step_cars(CarTiles& tiles, V3 focus, float dt, std::uint32_t& counter);

}  // namespace vz::cars
