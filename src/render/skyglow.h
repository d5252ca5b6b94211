#pragma once
// The light that towns send up into the air: the night-light raster sampled around a point into
// a 256 x 256 grid of 1.2 km cells and blurred at four radii, which stand for the light reaching
// 0.4, 1.5, 4.5 and 15 km above the ground. Built on a thread of its own; the shaders read it
// as the "city glow" texture.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/channel.h"
#include "core/vec3.h"
#include "render/globals.h"
#include "core/geo.h"

namespace vz::skyglow {

inline constexpr int side = 256;                 // cells across
inline constexpr double cell = 1200.0;           // m
inline constexpr double half_side = 153600.0;    // m, half of the map's side
inline constexpr double ground_radius = geo::earth_radius;
inline constexpr double new_map_distance = 25000.0;  // m the camera's ground point may move
inline constexpr std::array<double, 4> sigmas = {0.7, 1.0, 3.0, 10.0};
inline constexpr std::size_t map_halves = std::size_t{side} * side * 4;  // transport: binary16 x 4 per cell

using Map = std::vector<std::uint16_t>;  // map_halves values, row 0 the northernmost
using MapChannel = Channel<Map>;

// The light at a global raster sample (column, row) of `samples_per_degree`.
using RasterLight = std::function<float(std::int64_t column, std::int64_t row)>;

// IEEE binary16 of a float, rounded to nearest even.
std::uint16_t to_half(float v);
float from_half(std::uint16_t h);

// A 256 x 256 grid blurred with a separable Gaussian of `sigma` cells; taps outside the grid
// add nothing (the weights are not renormalised), so the map darkens toward its edges.
std::vector<float> blur(std::span<const float> grid, double sigma);
// The mean raster light of each cell around (lat, lon) in degrees.
std::vector<float> cell_means(double lat_deg, double lon_deg, double samples_per_degree, const RasterLight& light);
// The four blurs of the cell means, interleaved per cell as half floats.
Map make_map(std::span<const float> means);
// Thread body: the map around (lat, lon) from the carried raster, sent once.
void glow_thread(double lat_deg, double lon_deg, MapChannel::Sender out);

// --- The frame step's side: a map kept near the camera, and the town light's level ---

struct State {
    bool valid = false;   // a map has arrived
    V3 centre{};          // the ground point the current map is centred on
    V3 pending{};         // the ground point of the job under way
    MapChannel::Receiver receiver;  // empty when no job runs
    float level = 0;      // eased level handed to the renderer
    std::optional<Map> arrived;     // a map to hand to the renderer once
};

// Starts a builder for a ground point and gives the receiving end of its channel.
using Start = std::function<MapChannel::Receiver(V3 ground)>;

// The level moves toward min(tiles / 45, 1) while a flight runs (0 otherwise) by the share
// min(0.5 x frame time, 1).
float ease_level(float level, std::size_t tiles, bool flying, double frame_seconds);
// While a flight runs: collects a finished map, and starts a job when none runs and there is
// no map yet or the camera's ground point is more than 25 km from the map's.
void job(State& s, V3 camera, bool flying, const Start& start);
// The glow map's frame in the globals while a map exists (zero otherwise), and the level in misc.y.
void apply_globals(render::Globals& g, const State& s, V3 camera, double ground_height);

}  // namespace vz::skyglow
