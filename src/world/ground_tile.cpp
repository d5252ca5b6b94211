// The terrain job of this version: a tile's imagery, its heights from the elevation grid (the
// zoom-14 ancestor's beyond zoom 14) and its water from the map's water areas, without the
// drawing data (vertices, ground mask, night lights) that the terrain pass will need.
#include "world/ground_tile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "mvt/mvt.h"
#include "scenery/elevation.h"
#include "scenery/sources.h"

namespace vz::world {

namespace {
constexpr int side = sources::terrain_grid;
constexpr std::size_t water_side = 256;

// The water areas of the source tile part this tile covers, as a 256 x 256 raster of kinds.
std::vector<std::uint8_t> water_raster(const sources::TileFeatures& f, double off_x, double off_y, double scale) {
    std::vector<std::uint8_t> raster(water_side * water_side, 0), scratch(water_side * water_side);
    double e = f.extent;
    double k = static_cast<double>(water_side) / (scale * e);
    for (std::uint8_t kind = 1; kind <= 3; ++kind) {
        for (const auto& area : f.water) {
            if (area.kind != kind) continue;
            std::vector<mvt::Part> rings;
            rings.reserve(area.rings.size());
            for (const auto& ring : area.rings) {
                mvt::Part r;
                r.reserve(ring.size());
                for (auto p : ring)
                    r.push_back({static_cast<float>((p.x - off_x * e) * k), static_cast<float>((p.y - off_y * e) * k)});
                rings.push_back(std::move(r));
            }
            std::fill(scratch.begin(), scratch.end(), 0);
            mvt::rasterize_polygons(scratch, water_side, water_side, rings, kind);
            for (std::size_t i = 0; i < raster.size(); ++i)
                if (scratch[i] != 0) raster[i] = scratch[i];
        }
    }
    return raster;
}
}  // namespace

std::expected<std::shared_ptr<sources::TerrainTile>, std::string> build_ground_tile(sources::Sources& s, TileId id) {
    auto t = std::make_shared<sources::TerrainTile>();
    t->id = id;
    t->imagery_generation = s.map_tiles ? s.map_tiles->imagery_generation.load() : 0;

    // A tile without imagery is no tile.
    auto img = sources::imagery_tile(s, id);
    if (!img) return std::unexpected(img.error());
    if (img->width != img->height || !std::has_single_bit(img->width))
        return std::unexpected(std::string("unexpected imagery size"));
    t->imagery_size = img->width;
    t->imagery.push_back(std::move(img->pixels));

    // Beyond zoom 14 the heights and features are the zoom-14 ancestor's.
    TileId src = id;
    double scale = 1, off_x = 0, off_y = 0;
    if (id.z > tiles::building_zoom) {
        int shift = id.z - tiles::building_zoom;
        src = TileId{tiles::building_zoom, id.x >> shift, id.y >> shift};
        scale = std::ldexp(1.0, -shift);
        off_x = (id.x - (static_cast<double>(src.x) * std::ldexp(1.0, shift))) * scale;
        off_y = (id.y - (static_cast<double>(src.y) * std::ldexp(1.0, shift))) * scale;
    }
    auto grid = sources::elevation_tile(s, src);
    std::vector<std::uint8_t> water;
    if (auto f = sources::tile_features(s, src)) water = water_raster(**f, off_x, off_y, scale);

    double n = std::ldexp(1.0, id.z);
    double clat = tiles::row_latitude((id.y + 0.5) / n), clon = 2 * std::numbers::pi * (id.x + 0.5) / n - std::numbers::pi;
    auto o = tiles::sphere_point(clat, clon, 0);
    t->origin = {o.x, o.y, o.z};
    double width = tiles::tile_ground_width(id.z, id.y);

    t->heights.resize(sources::terrain_samples);
    t->water.resize(sources::terrain_samples);
    t->waves.resize(sources::terrain_samples);
    double far = 0;
    for (int r = 0; r < side; ++r) {
        double v = r / 64.0;
        double lat = tiles::row_latitude((v + id.y) / n);
        for (int c = 0; c < side; ++c) {
            double u = c / 64.0;
            double lon = 2 * std::numbers::pi * (u + id.x) / n - std::numbers::pi;
            float h = grid ? sources::sample_elevation(**grid, off_x + scale * u, off_y + scale * v) : 0.0f;
            std::size_t ti = std::min<std::size_t>(static_cast<std::size_t>(u * water_side), water_side - 1);
            std::size_t tj = std::min<std::size_t>(static_cast<std::size_t>(v * water_side), water_side - 1);
            std::uint8_t kind = water.empty() ? (grid && h < -1.0f ? 1 : 0) : water[tj * water_side + ti];
            std::size_t i = static_cast<std::size_t>(c + side * r);
            t->water[i] = kind != 0 ? 1 : 0;
            t->heights[i] = kind != 0 ? std::max(h, 0.0f) : h;
            // The long waves ride on the sea, barely on lakes, not on rivers.
            t->waves[i] = kind == 1 ? 1.0f : kind == 2 ? 0.05f : 0.0f;
            auto p = tiles::sphere_point(lat, lon, t->heights[i]);
            far = std::max(far, std::hypot(p.x - o.x, p.y - o.y, p.z - o.z));
        }
    }
    t->radius = far + std::max(0.04 * width, 4.0);
    return t;
}

}  // namespace vz::world
