// What stands in the way where the photographed surface is the ground: the map building that a
// point under a photographed roof has run into (the surface 2.5 m or more above the terrain,
// the footprint under the point or a few steps around it), and no map trees under the photo.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "tile_fixture.h"
#include "tiles3d/geodesy.h"
#include "tiles3d/tileset.h"
#include "world/world.h"

namespace {

using namespace vz;

// A flat photographed square 300 m across at height `h`, centred on `centre`.
std::unique_ptr<tiles3d::LoadedPhotoMesh> flat_photo(V3 centre, float h) {
    auto m = std::make_unique<tiles3d::LoadedPhotoMesh>();
    const tiles3d::TileFrame f = tiles3d::tile_frame(centre);
    m->centre = centre, m->east = f.east, m->north = f.north, m->up = f.up;
    m->local_positions = {{-150, -150, h}, {150, -150, h}, {-150, 150, h}, {150, 150, h}};
    m->triangles = {{0, 1, 2}, {2, 1, 3}};
    m->grid_min = {-150, -150};
    m->grid_max = {150, 150};
    m->grid_cell = 300;
    m->grid_nx = m->grid_ny = 1;
    m->cell_starts = {0, 2};
    m->cell_triangles = {0, 1};
    return m;
}

// The fixture's three footprints (a 12 m building, a structure on its roof, a 9 m neighbour
// against its east wall) on terrain at 0, under a photographed surface 14 m up, with one tree
// 30 m west of the building.
struct PhotoTown {
    test::BuildingTileFixture f;
    V3 centre;
    PhotoTown() {
        f.w.fallback_height = 0.0;
        const auto at = f.inside(0);
        centre = geo::ecef(at.lat, at.lon, 0);
        tiles3d::PhotorealTileset& s = *f.w.photoreal;
        s.zone_radius = 9000;
        s.detail_radius = 9000;
        s.zone_centre = centre;
        s.datum = 0.0;
        s.nodes.resize(1);
        tiles3d::PhotoNode& n = s.nodes[0];
        n.state = tiles3d::NodeState::Loaded;
        n.loaded = flat_photo(centre, 14);
        n.centre = centre;
        n.radius = 300;
        n.geometric_error = 10;
        s.draw_list = {0};
        s.ground_nodes = {0};

        world::BuildingEntry& e = *f.w.buildings.at(f.key);
        e.tile->origin = e.origin;
        trees::TreePlacement& tp = e.tile->trees;
        const V3 tree = point_at(0.502f - 30 * per_metre, 0.502f, 0) - e.origin;
        trees::TreeInstance t;
        t.x = static_cast<float>(tree.x), t.y = static_cast<float>(tree.y), t.z = static_cast<float>(tree.z);
        t.size = 1;
        tp.trees = {t};
        tp.species = {0};
        tp.clusters = {{{{0, 0, 1}}, {t.x, t.y, t.z}, 5}};
    }
    buildings::BuildingFootprint& footprint(std::size_t i) { return f.w.buildings.at(f.key)->tile->footprints[i]; }
    // A point of the tile by its fractions (u east, v south).
    V3 point_at(float u, float v, double h) const {
        const double n = 16384;
        const double lat = tiles::row_latitude((v + f.key.y) / n), lon = (u + f.key.x) / n * 2 * std::numbers::pi - std::numbers::pi;
        return geo::ecef(lat, lon, h);
    }
    std::optional<world::BuildingHit> below(float u, float v, double height) const {
        const auto ll = geo::lat_lon_h(point_at(u, v, 0));
        return world::building_below(f.w, ll.lat, ll.lon, height);
    }
    // Tile fractions of a metre here (a zoom-14 tile at the equator is 2,446 m across).
    static constexpr float per_metre = 16384.0f / 40075016.7f;
};

}  // namespace

TEST(PhotoObstacles, TheBuildingUnderOrBesideAPhotographedRoof) {
    PhotoTown t;
    constexpr float m = PhotoTown::per_metre;
    // The building's middle, a point 3 m and one 4.5 m west of its west wall (at u = 0.5), and
    // one 6 m west of it.
    struct Case {
        const char* what;
        float u;
        double height;
        std::optional<std::uint64_t> index;
    };
    const Case cases[] = {
        {"inside, 2.4 m over the terrain", 0.502f, 2.4, std::nullopt},
        {"inside, 2.5 m over the terrain", 0.502f, 2.5, 0},
        {"inside, under the photographed roof", 0.502f, 14, 0},
        {"3 m off its wall", 0.5f - 3 * m, 14, 0},
        {"4.5 m off its wall", 0.5f - 4.5f * m, 14, 0},
        {"6 m off its wall", 0.5f - 6 * m, 14, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto hit = t.below(c.u, 0.502f, c.height);
        ASSERT_EQ(hit.has_value(), c.index.has_value());
        if (!hit) continue;
        EXPECT_EQ(hit->index, *c.index);
        EXPECT_EQ(hit->key, t.f.key);
        EXPECT_DOUBLE_EQ(hit->top, c.height) << "the top is the height asked at";
        EXPECT_DOUBLE_EQ(hit->base, 0);
    }
}

TEST(PhotoObstacles, NoPhotoNoFlagNoFallenBuilding) {
    constexpr float m = PhotoTown::per_metre;
    {
        PhotoTown t;
        t.f.w.photoreal->zone_radius = 0;
        EXPECT_FALSE(t.below(0.502f, 0.502f, 14)) << "without the photographed surface the footprints answer for themselves";
        EXPECT_TRUE(world::building_at(t.f.w, geo::lat_lon_h(t.point_at(0.502f, 0.502f, 0)).lat,
                                       geo::lat_lon_h(t.point_at(0.502f, 0.502f, 0)).lon));
    }
    {
        // A flagged footprint under the point is passed over for the unflagged neighbour a
        // step away, but never given itself.
        PhotoTown t;
        t.footprint(0).exempt = true;
        const auto next = t.below(0.504f - 1 * m, 0.502f, 14);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->index, 2u);
        EXPECT_FALSE(t.below(0.5005f, 0.5005f, 14)) << "the flagged building's far corner";
    }
    {
        PhotoTown t;
        t.footprint(0).standing = false;
        t.footprint(1).standing = false;
        EXPECT_FALSE(t.below(0.5005f, 0.5005f, 14)) << "a fallen building stops nothing";
    }
}

TEST(PhotoObstacles, MapTreesUnderThePhotographedSurfaceAreNotThere) {
    PhotoTown t;
    const V3 at = t.point_at(0.502f - 30 * PhotoTown::per_metre, 0.502f, 5);
    std::vector<world::TreeHit> hits;
    world::trees_within(t.f.w, at, 10, hits);
    EXPECT_TRUE(hits.empty());
    t.f.w.photoreal->zone_radius = 0;
    world::trees_within(t.f.w, at, 10, hits);
    ASSERT_EQ(hits.size(), 1u) << "the same tree where the photographed surface is not shown";
    EXPECT_EQ(hits[0].index, 0u);
}
