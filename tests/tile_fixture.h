#pragma once
// A small World holding one zoom-14 building tile for the tests of buildings brought down.
#include <cmath>
#include <memory>
#include <numbers>

#include "buildings/tile.h"
#include "core/geo.h"
#include "world/world.h"

namespace vz::test {

// A zoom-14 building tile near (0, 0): a 12 m building with a structure on its roof, and a
// 9 m neighbour sharing its east wall.
struct BuildingTileFixture {
    world::World w = world::new_world(sources::TilePool{}, 17);
    TileId key{14, 8192, 8191};
    BuildingTileFixture() {
        auto e = std::make_unique<world::BuildingEntry>();
        auto t = std::make_shared<buildings::BuildingTile>();
        t->key = key;
        t->indices.assign(300, 7u);
        const double n = 16384;
        const double lon0 = key.x / n * 2 * std::numbers::pi - std::numbers::pi;
        e->origin = tiles::sphere_point(tiles::row_latitude(key.y / n), lon0, 0);
        // 0.004 of a tile is about 10 m here.
        auto foot = [&](float x0, float y0, float side, float base, float top, std::uint32_t first) {
            buildings::BuildingFootprint f;
            f.outline = {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
            f.bbox = {x0, y0, x0 + side, y0 + side};
            f.base = base, f.top = top, f.ground = 0;
            f.area = 100;
            f.ranges[0] = {first, 40};
            f.ranges[3] = {first + 40, 10};
            const V3 c = centre_of(f) - e->origin;
            f.centre = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z)};
            t->footprints.push_back(f);
        };
        foot(0.5f, 0.5f, 0.004f, 0, 12, 0);
        foot(0.501f, 0.501f, 0.002f, 12, 15, 60);
        foot(0.504f, 0.5f, 0.004f, 0, 9, 120);
        e->tile = t;
        e->has_geometry = true;
        w.buildings[key] = std::move(e);
    }
    const buildings::BuildingTile& tile() const { return *w.buildings.at(key)->tile; }
    // The middle of a footprint's box on the ground.
    geo::LatLonH inside(std::size_t i) const { return middle(tile().footprints[i]); }

private:
    geo::LatLonH middle(const buildings::BuildingFootprint& f) const {
        const double n = 16384;
        const double fx = ((f.bbox[0] + f.bbox[2]) / 2 + key.x) / n, fy = ((f.bbox[1] + f.bbox[3]) / 2 + key.y) / n;
        return {tiles::row_latitude(fy), fx * 2 * std::numbers::pi - std::numbers::pi, 0};
    }
    V3 centre_of(const buildings::BuildingFootprint& f) const {
        const geo::LatLonH m = middle(f);
        return tiles::sphere_point(m.lat, m.lon, 0);
    }
};

}  // namespace vz::test
