// Buildings brought down where the photorealistic tiles stand are cut out of the photographed
// mesh too: a hand-made mesh of flat ground with a roof 14 m up over the fixture's building.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/photo_frame.h"
#include "tile_fixture.h"
#include "tiles3d/geodesy.h"
#include "tiles3d/tileset.h"
#include "world/world.h"

namespace {

using namespace vz;

// Ground 300 m across at height 0 and an 8 m roof at 14 m, centred on `centre`.
std::unique_ptr<tiles3d::LoadedPhotoMesh> ground_and_roof(V3 centre) {
    auto m = std::make_unique<tiles3d::LoadedPhotoMesh>();
    const tiles3d::TileFrame f = tiles3d::tile_frame(centre);
    m->centre = centre, m->east = f.east, m->north = f.north, m->up = f.up;
    m->local_positions = {{-150, -150, 0}, {150, -150, 0}, {-150, 150, 0}, {150, 150, 0},
                          {-4, -4, 14},    {4, -4, 14},    {-4, 4, 14},    {4, 4, 14}};
    m->triangles = {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {6, 5, 7}};
    m->grid_min = {-150, -150};
    m->grid_max = {150, 150};
    m->grid_cell = 300;
    m->grid_nx = m->grid_ny = 1;
    m->cell_starts = {0, 4};
    m->cell_triangles = {0, 1, 2, 3};
    return m;
}

struct Shown {
    test::BuildingTileFixture f;
    V3 centre;
    Shown() {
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
        n.loaded = ground_and_roof(centre);
        n.centre = centre;
        n.radius = 300;
        n.geometric_error = 10;
        s.draw_list = {0};
    }
};

}  // namespace

TEST(PhotoCut, FallenBuildingsLeaveThePhotographedMeshWithTheirPhotographedRoof) {
    Shown s;
    auto debris = main::take_down_buildings(s.f.w, s.f.key, 0);
    ASSERT_EQ(debris.size(), 2u);  // the building and the structure on its roof
    EXPECT_EQ(debris[0].top, 12.0);
    const auto n = main::cut_photoreal(s.f.w, debris);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->cuts, 2u);
    EXPECT_EQ(n->pieces, 1u);
    EXPECT_EQ(n->triangles, 2u) << "the roof's two triangles; the ground lies below the floor";
    const auto& cuts = s.f.w.photoreal->cuts;
    ASSERT_EQ(cuts.size(), 2u);
    const tiles3d::Cut& c = cuts[0];
    // The floor a little above the photographed ground; the outline grown by up to 2 m past the
    // 9.8 m footprint, square to the local frame.
    EXPECT_NEAR(length(c.floor_middle) - destruct::earth_radius, 0.35, 0.01);
    EXPECT_NEAR(dot(c.east, c.north), 0.0, 1e-9);
    ASSERT_GE(c.outline.size(), 3u);
    EXPECT_LE(c.outline.size(), 32u);
    float reach = 0;
    for (const auto& v : c.outline) reach = std::max(reach, std::hypot(v[0], v[1]));
    EXPECT_GT(reach, 4.9f * std::sqrt(2.0f));
    EXPECT_LT(reach, (4.9f + 2.0f) * std::sqrt(2.0f) + 0.1f);
    EXPECT_NEAR(c.radius, reach + 0.5f, 1e-4);
    // The photographed roof stands higher than the map said: the wreck is as tall.
    EXPECT_NEAR(debris[0].top, 14.0, 0.01);
    EXPECT_EQ(debris[1].top, 15.0) << "never below base + 3";
}

// The triangles standing in the cut go to the shattering as they are drawn, with their texture
// coordinates, the tile's photograph for their colours and its drawing handle; the wreck's
// roof pieces then carry them.
TEST(PhotoCut, TheCutHandsItsPhotographedTrianglesToTheShattering) {
    Shown s;
    tiles3d::LoadedPhotoMesh& m = *s.f.w.photoreal->nodes[0].loaded;
    for (const auto& p : m.local_positions) m.uvs.push_back({p[0] / 300 + 0.5f, p[1] / 300 + 0.5f});
    const auto handle = std::make_shared<int>(3);
    m.gpu = handle;
    auto thumb = std::make_shared<tiles3d::Thumbnail>();
    *thumb = {1, 1, {180, 90, 40, 255}};
    m.thumbnail = thumb;
    s.f.w.photoreal->datum = 1.5;  // the tiles drawn 1.5 m above their own heights
    auto debris = main::take_down_buildings(s.f.w, s.f.key, 0);
    const auto n = main::cut_photoreal(s.f.w, debris);
    ASSERT_TRUE(n);
    const destruct::PhotoCutSet& cut = n->photo;
    ASSERT_EQ(cut.meshes.size(), 1u);
    const destruct::PhotoPiece& piece = cut.meshes[0];
    EXPECT_EQ(piece.drawing, handle);
    EXPECT_EQ(piece.image.width, 1u);
    EXPECT_EQ(piece.image.rgba, thumb->rgba);
    ASSERT_EQ(piece.triangles.size(), 2u);
    for (const destruct::PhotoTriangle& t : piece.triangles)
        for (std::size_t k = 0; k < 3; ++k) {
            const V3 d = t.corners[k] - m.centre;
            EXPECT_NEAR(dot(d, m.up), 14 + 1.5, 1e-3) << "the roof as drawn, on the datum";
            EXPECT_NEAR(t.uvs[k][0], dot(d, m.east) / 300 + 0.5, 1e-4);
            EXPECT_NEAR(t.uvs[k][1], dot(d, m.north) / 300 + 0.5, 1e-4);
        }
    // The cut's frame and outlines are those the tiles were cut with.
    const auto& cuts = s.f.w.photoreal->cuts;
    ASSERT_EQ(cut.outlines.size(), cuts.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) EXPECT_EQ(cut.outlines[i], cuts[i].outline);
    EXPECT_LT(length(cut.origin - (cuts[0].floor_middle + cut.up * 1.5)), 1e-6);
    EXPECT_LT(length(cut.east - cuts[0].east), 1e-12);
    // Shattered with the cut, the roof's pieces carry the photographed roof.
    destruct::Destruction d = destruct::make_destruction(5);
    std::vector<destruct::DebrisParticle> out;
    destruct::shatter(d, debris, s.centre + m.up * 6.0, {0, 0, -20}, 1e9, out, &cut);
    ASSERT_EQ(d.collapses.size(), 1u);
    ASSERT_TRUE(d.collapses[0].skin);
    const destruct::Skin& skin = *d.collapses[0].skin;
    ASSERT_EQ(skin.chunks.size(), 1u);
    EXPECT_EQ(skin.chunks[0].drawing, handle);
    EXPECT_FALSE(skin.chunks[0].triangles.empty());
}

TEST(PhotoCut, NoCutWhereThePhotoMeshIsNotShown) {
    struct Case {
        const char* what;
        void (*change)(tiles3d::PhotorealTileset&);
    };
    const Case cases[] = {
        {"zone closed", [](tiles3d::PhotorealTileset& s) { s.zone_radius = 0; }},
        {"not seated", [](tiles3d::PhotorealTileset& s) { s.datum.reset(); }},
        {"nothing drawn", [](tiles3d::PhotorealTileset& s) { s.draw_list.clear(); }},
        {"at the zone's edge", [](tiles3d::PhotorealTileset& s) { s.zone_radius = 700; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown s;
        c.change(*s.f.w.photoreal);
        auto debris = main::take_down_buildings(s.f.w, s.f.key, 0);
        ASSERT_EQ(debris.size(), 2u) << "the buildings fall all the same";
        EXPECT_FALSE(main::cut_photoreal(s.f.w, debris));
        EXPECT_TRUE(s.f.w.photoreal->cuts.empty());
        EXPECT_EQ(debris[0].top, 12.0);
    }
}

// The tall structures' warning lights join the frame's sprites: one structure's from the tile of
// the list in use whose lights reach highest (the first on a tie), red and flashing in step with
// the structures whose keys share their top byte; none outside the zone, while it opens, or on a
// building cut out of the tiles.
TEST(PhotoRoofLights, TheHighestReachingTileLightsEachStructure) {
    Shown s;
    tiles3d::PhotorealTileset& set = *s.f.w.photoreal;
    set.active = true;
    const V3 up = set.nodes[0].loaded->up, east = set.nodes[0].loaded->east;
    auto f3 = [](V3 v) { return std::array<float, 3>{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; };
    const std::uint64_t tower = 0x07ull << 56 | 7, mast = 0x07ull << 56 | 9, far = 0x3bull << 56 | 11;
    set.nodes[0].loaded->roof_lights = {{tower, f3(up * 14.6)}};
    // A coarser tile in use beside it shows the same building a little higher, a mast, and a
    // structure 5 km off, beyond the zone's lights.
    set.nodes.resize(2);
    tiles3d::PhotoNode& coarse = set.nodes[1];
    coarse.state = tiles3d::NodeState::Loaded;
    coarse.loaded = ground_and_roof(s.centre);
    coarse.loaded->roof_lights = {{tower, f3(up * 15.0)}, {mast, f3(east * 100 + up * 50.6)}, {far, f3(east * 8800 + up * 40)}};
    coarse.geometric_error = 40;
    set.draw_list = {0, 1};
    const V3 camera = s.centre + up * 1000;
    auto lights = [&] {
        std::vector<airfield::Light> out;
        main::push_roof_lights(set, camera, 0, out);
        return out;
    };
    auto height = [&](const airfield::Light& l) { return l.pos[0] * up.x + l.pos[1] * up.y + l.pos[2] * up.z + 1000; };
    std::vector<airfield::Light> out = lights();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(height(out[0]), 15.0, 0.01) << "the shared building's light from the tile that reaches higher";
    EXPECT_NEAR(height(out[1]), 50.6, 0.01);
    for (const airfield::Light& l : out) {
        EXPECT_EQ(l.colk, (std::array<std::uint8_t, 4>{255, 28, 20, 0}));
        EXPECT_EQ(l.inten, 60.0f);
        EXPECT_EQ(l.fx, (std::array<std::uint8_t, 4>{18, 0x07, 110, 0})) << "a 1.8 s blink, in step by the key's top byte";
    }
    // Reaching equally high, the first tile in the list lights it: the fine tile's two lights on
    // the building, or the coarse tile's one.
    set.nodes[0].loaded->roof_lights = {{tower, f3(up * 15.0)}, {tower, f3(up * 9.0)}};
    EXPECT_EQ(lights().size(), 3u);
    set.draw_list = {1, 0};
    EXPECT_EQ(lights().size(), 2u);
    // The zone still opening shows none.
    set.zone_radius = 0;
    EXPECT_TRUE(lights().empty());
    set.zone_radius = 9000;
    // The building under the shared light comes down: its light goes with it.
    auto debris = main::take_down_buildings(s.f.w, s.f.key, 0);
    ASSERT_TRUE(main::cut_photoreal(s.f.w, debris));
    out = lights();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(height(out[0]), 50.6, 0.01);
}
