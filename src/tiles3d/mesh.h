#pragma once
// A decoded photoreal tile: one vertex and index list, one texture with its mip chain, the
// tile's local frame on the sphere and a uniform triangle grid for the ground queries.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/vec3.h"

namespace vz::tiles3d {

// 24 bytes, the layout of the photo tiles' vertex buffer.
struct PhotoVertex {
    std::array<float, 3> position{};  // sphere frame, relative to the tile centre
    std::array<float, 2> uv{};
    std::array<std::int8_t, 3> normal{};
    std::uint8_t building = 0;  // below 128: the shader reads it with the normal as one snorm vector
};
static_assert(sizeof(PhotoVertex) == 24);

struct MipLevel {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// An obstruction light on the roof of a tall building: `position` is in the sphere frame minus
// the tile's centre; all lights of one building share its `key`.
struct RoofLight {
    std::uint64_t key = 0;
    std::array<float, 3> position{};
};

struct PhotoMesh {
    std::vector<PhotoVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<MipLevel> mips;
    std::vector<std::array<float, 3>> local_positions;  // east, north, up from `centre`
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<std::uint32_t> cell_starts;
    std::vector<std::uint32_t> cell_triangles;
    V3 centre, east, north, up;
    std::array<float, 2> grid_min{}, grid_max{};
    std::uint64_t grid_nx = 1, grid_ny = 1;
    float grid_cell = 0.5f;
    std::vector<std::string> attributions;
    std::vector<std::array<double, 3>> ground_samples;  // latitude, longitude (rad), ellipsoidal height
    std::array<float, 4> sun_hint{};
    std::vector<RoofLight> roof_lights;  // obstruction lights on the roofs of tall buildings
};

}  // namespace vz::tiles3d
