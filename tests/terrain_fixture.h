#pragma once
// Terrain tiles for the renderer's tests: the 65 x 65 grid with its skirts on the sphere, one
// imagery colour, land or water everywhere.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/vec3.h"
#include "scenery/terrain_tile.h"
#include "scenery/tile_id.h"

namespace vz::test {

// Height (m) of grid vertex (row, column), rows from the north.
using GridHeight = std::function<double(int row, int col)>;

inline std::shared_ptr<sources::TerrainTile> terrain_fixture(TileId id, std::array<std::uint8_t, 3> rgb, bool water,
                                                             const GridHeight& height) {
    auto t = std::make_shared<sources::TerrainTile>();
    t->id = id;
    auto b = tiles::tile_bounds(id);
    double n = std::ldexp(1.0, id.z);
    auto centre = tiles::sphere_point((b.north + b.south) / 2, (b.west + b.east) / 2, 0);
    t->origin = {centre.x, centre.y, centre.z};
    auto vertex = [&](int r, int c, double h, float skirt) {
        double lat = tiles::row_latitude((id.y + r / 64.0) / n);
        double lon = b.west + (b.east - b.west) * c / 64.0;
        auto p = tiles::sphere_point(lat, lon, h);
        auto up = vz::normalize(V3{p.x, p.y, p.z});
        sources::TerrainVertex v;
        v.pos = {static_cast<float>(p.x - centre.x), static_cast<float>(p.y - centre.y), static_cast<float>(p.z - centre.z)};
        v.depth = water ? 20.0f : 0.0f;
        v.nrm = {static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z)};
        v.skirt = skirt;
        v.uv = {c / 64.0f, r / 64.0f};
        return v;
    };
    for (int r = 0; r <= 64; ++r)
        for (int c = 0; c <= 64; ++c) t->vertices.push_back(vertex(r, c, height(r, c), 0));
    for (int k = 0; k <= 64; ++k) t->vertices.push_back(vertex(0, k, height(0, k) - 50, 1));
    for (int k = 0; k <= 64; ++k) t->vertices.push_back(vertex(64, k, height(64, k) - 50, 1));
    for (int k = 0; k <= 64; ++k) t->vertices.push_back(vertex(k, 0, height(k, 0) - 50, 1));
    for (int k = 0; k <= 64; ++k) t->vertices.push_back(vertex(k, 64, height(k, 64) - 50, 1));
    double far = 0;
    for (const auto& v : t->vertices) far = std::max(far, std::sqrt(double{v.pos[0]} * v.pos[0] + double{v.pos[1]} * v.pos[1] + double{v.pos[2]} * v.pos[2]));
    t->radius = far;
    t->imagery_size = 8;
    std::vector<std::uint8_t> img(8 * 8 * 4);
    for (std::size_t i = 0; i < 64; ++i) {
        img[i * 4] = rgb[0];
        img[i * 4 + 1] = rgb[1];
        img[i * 4 + 2] = rgb[2];
        img[i * 4 + 3] = 255;
    }
    t->imagery = sources::build_mip_chain(img, 8, 4);
    std::vector<std::uint8_t> mask(256 * 256 * 4, 0);
    for (std::size_t i = 0; i < 256 * 256; ++i) {
        mask[i * 4] = water ? 255 : 0;
        mask[i * 4 + 1] = water ? 160 : 0;  // lake
        mask[i * 4 + 2] = sources::GC_GRASS;
    }
    t->mask = sources::build_mip_chain(mask, 256, 4);
    t->lights = sources::build_mip_chain(std::vector<std::uint8_t>(256 * 256, 0), 256, 1);
    return t;
}

// A flat tile `height` metres up.
inline std::shared_ptr<sources::TerrainTile> flat_tile(TileId id, std::array<std::uint8_t, 3> rgb, bool water = false,
                                                       double height = 0) {
    return terrain_fixture(id, rgb, water, [height](int, int) { return height; });
}

}  // namespace vz::test
