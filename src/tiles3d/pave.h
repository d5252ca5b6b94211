#pragma once
// Paving of the photoreal meshes: where the map has roads and airport surfaces, a smooth
// surface is fitted through the mesh (ignoring what sticks out: cars, trucks, the odd lamp
// post) and the vertices are pulled onto it, so our aircraft roll on a level runway and the
// streets are not lumpy. Bridges, the mesh's edge and what stands far above or below are left.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "scenery/features.h"
#include "scenery/tile_id.h"
#include "tiles3d/geodesy.h"

namespace vz::pave {

// The process-wide switch: on unless the command line turned it off before any tile decodes.
bool enabled();
void set_enabled(bool on);

// A byte per cell, row-major, over a local east/north plane.
struct Raster {
    std::vector<std::uint8_t> cells;
    float ox = 0, oy = 0;  // the corner of cell (0, 0)
    float c = 1;           // cell size (m)
    std::int64_t nx = 0, ny = 0;
};
using Ring = std::vector<std::array<float, 2>>;
// Fills the cells whose centres lie inside the rings (even-odd over all of them), keeping the
// larger of the old value and `value`.
void rasterize_cells(Raster& r, std::span<const Ring> rings, std::uint8_t value);

struct PaveGrid {
    std::vector<float> heights, weights;
    std::array<float, 2> origin{};
    std::int64_t nx = 0, ny = 0;
    float cell = 1;
};
// The weighted estimate at (e, n) and the sum of the bilinear weights of the cells used.
std::pair<float, float> estimate(const PaveGrid& g, float e, float n);
// Normalised Gaussian smoothing of the heights, carrying the weights along.
void smooth_grid(PaveGrid& g, float width);
// A surface fitted through (e, n, u) samples; none with fewer than 8.
using Params = std::array<float, 8>;
inline constexpr Params road_params = {1.0f, 0.8f, 0.4f, 0.4f, 2.0f, 6.0f, 4.5f, 3.5f};
inline constexpr Params airfield_params = {1.0f, 0.8f, 0.4f, 0.4f, 4.0f, 20.0f, 24.0f, 28.0f};
std::optional<PaveGrid> grid_vertices(std::span<const std::array<float, 3>> samples, const Params& p);

// The map features of a zoom-14 tile, or null where they cannot be had.
using FeatureSource = std::function<std::shared_ptr<const sources::TileFeatures>(TileId)>;

// The mesh as paving sees it: positions relative to `centre` in the sphere frame, the tile's
// frame, and the geodetic positions (whose heights move with the vertices).
struct MeshView {
    std::span<std::array<float, 3>> positions;
    std::span<tiles3d::Geodetic> geodetic;
    V3 centre, east, north, up;
};
// Moves the vertices that lie on roads and airport surfaces onto the fitted surface; returns
// how many moved.
std::size_t pave_mesh(MeshView mesh, const FeatureSource& features);

// The local (e, n) of a point (x, y) of map tile `t` with `extent` units a side.
std::array<float, 2> map_point_local(TileId t, float extent, float x, float y, V3 centre, V3 east, V3 north, V3 up);

}  // namespace vz::pave
