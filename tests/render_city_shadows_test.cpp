// The city in offscreen frames: a building and a tree shade the ground on the side away from
// the sun, undergrowth is drawn within its own distance and shrinks away beyond it, and a
// building between the two hand-over distances is drawn partly by its full geometry and partly
// by its far version, by one alone outside them. Also the frame step's choice of building lists
// and of the plants near the camera.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/mesh.h"
#include "buildings/tile.h"
#include "gl_fixture.h"
#include "main/frame/world_frame.h"
#include "mvt/mvt.h"
#include "render/buildings.h"
#include "render/render.h"
#include "render/shadows.h"
#include "render/trees.h"
#include "render/view.h"
#include "scenery/features.h"
#include "test_paths.h"
#include "trees/placement.h"
#include "world/world.h"
#include "building_uploads.h"

namespace {

using namespace vz;
using namespace vz::buildings;
using render::DVec3;

TEST(CityLevels, BuildingListsFollowTheTilesSpanOfDistances) {
    using namespace render;
    struct Case {
        double nearest, farthest;
        float scale, detail;
        std::uint8_t levels;
    };
    const Case cases[] = {
        // Close and small: the full geometry and all its dressing, no far versions.
        {100, 700, 1, 1, draw_base | draw_middle | draw_finest},
        // Across the hand-over: both, and the buildings dissolve one by one.
        {900, 1400, 1, 1, draw_base | draw_middle | draw_far},
        {100, 2400, 1, 1, draw_base | draw_middle | draw_finest | draw_far},
        // Past the end of the full geometry's dissolve: the far versions alone.
        {1600, 2300, 1, 1, draw_far},
        // A tile of towers keeps its full geometry and dressing three times as far.
        {1600, 2300, 3, 1, draw_base | draw_middle | draw_finest | draw_far},
        // The city-detail factor scales every distance.
        {900, 1400, 1, 0.5f, draw_far},
        // Far off only the tall far versions.
        {2600, 5000, 1, 1, draw_far_tall},
    };
    for (const Case& c : cases)
        EXPECT_EQ(building_levels(c.nearest, c.farthest, c.scale, c.detail), c.levels) << c.nearest << " to " << c.farthest;
    EXPECT_EQ(building_cascades(100), 7);
    EXPECT_EQ(building_cascades(1000), 6);
    EXPECT_EQ(building_cascades(5000), 4);
    EXPECT_EQ(building_cascades(13000), 0);
}

// One ground cluster at the tile origin with plants east of it; the camera 2 m above the origin.
TEST(CityPlants, NearPlantsKeepTheirKindsDistancesAndMissCraters) {
    trees::TreePlacement tp;
    auto plant = [&](float east, std::uint8_t model) {
        trees::UndergrowthInstance u;
        u.dx = static_cast<std::int16_t>(east * 100);
        u.model = model;
        u.turn = 40;
        u.size = 80;
        u.r = 90;
        tp.undergrowth.push_back(u);
    };
    plant(80, 13 * 4);      // low scrub at 80 m: beyond its 75 m
    plant(80, 10 * 4 + 1);  // another kind at 80 m: within its 125 m
    plant(80, 10 * 4 + 1);
    plant(90, 11 * 4);      // a bush at 90 m: within its 95 m
    plant(130, 10 * 4);     // beyond every kind's distance
    plant(10, 12 * 4);      // close by
    tp.ground_clusters.push_back({0, 0, 0, static_cast<std::uint32_t>(tp.undergrowth.size()), {0, 0, 0}, 130});
    const V3 camera{0, 0, 2};
    const V3 offset{0, 0, -2};  // the tile origin relative to the camera

    render::TreeDraw d;
    main::near_plants(tp, offset, camera, {}, 100, d);
    ASSERT_EQ(d.plants.size(), 4u);
    std::vector<std::uint32_t> models;
    for (const auto& r : d.plant_solid) models.push_back(r.model);
    // Sorted by distance band, then model: one solid and one card run each.
    EXPECT_EQ(models, (std::vector<std::uint32_t>{render::tree_model(48, 0), render::tree_model(41, 0), render::tree_model(44, 0)}));
    ASSERT_EQ(d.plant_cards.size(), 3u);
    EXPECT_EQ(d.plant_cards[1].model, render::tree_model(41, 5));
    EXPECT_EQ(d.plant_cards[1].count, 2u);
    EXPECT_EQ(d.plant_cards[1].first, d.plant_solid[1].first);
    for (const auto& p : d.plants) {
        EXPECT_LT(p.tint[3], 250) << "undergrowth is told its drawing distance";
        EXPECT_FLOAT_EQ(p.size, 0.8f);
        EXPECT_GT(p.width, 0.84f);
        EXPECT_LT(p.width, 1.21f);
    }
    EXPECT_EQ(d.plants[0].tint[3], 125);
    EXPECT_EQ(d.plants[3].tint[3], 95);

    // A crater at 80 m east takes the plants around it; the room caps the list.
    render::TreeDraw c;
    const world::Crater crater{camera + V3{80, 0, -2}, 6};
    main::near_plants(tp, offset, camera, std::span(&crater, 1), 100, c);
    EXPECT_EQ(c.plants.size(), 2u);
    render::TreeDraw capped;
    main::near_plants(tp, offset, camera, {}, 1, capped);
    EXPECT_EQ(capped.plants.size(), 1u);
}

class RenderCity : public test::RendererSuite {
public:
    // The tile's local axes at its centre (Earth-centred unit vectors).
    struct Axes {
        DVec3 up, east, north;
    };
    static Axes axes(const TileFrame& f) {
        const double l = length(f.origin);
        Axes a;
        a.up = {f.origin.x / l, f.origin.y / l, f.origin.z / l};
        const double ex = -a.up[1], ey = a.up[0], el = std::hypot(ex, ey);
        a.east = {ex / el, ey / el, 0};
        a.north = {a.up[1] * a.east[2] - a.up[2] * a.east[1], a.up[2] * a.east[0] - a.up[0] * a.east[2],
                   a.up[0] * a.east[1] - a.up[1] * a.east[0]};
        return a;
    }
    static BuildingTile tile_of(const TileFrame& f, const BuildingMesh& m, TileId key) {
        BuildingTile t;
        t.vertices = m.vertices;
        t.middle_start = t.base_building_end = static_cast<std::uint32_t>(m.lists[0].size());
        t.finest_start = t.middle_start + static_cast<std::uint32_t>(m.lists[1].size());
        t.far_start = t.finest_start + static_cast<std::uint32_t>(m.lists[2].size());
        for (const auto& l : m.lists) t.indices.insert(t.indices.end(), l.begin(), l.end());
        t.far_tall_end = static_cast<std::uint32_t>(t.indices.size());
        t.origin = f.origin;
        t.key = key;
        t.atlas_size = 4;
        t.atlas = {std::vector<std::uint8_t>(4 * 4 * 4, 160)};
        return t;
    }
    static render::BuildingDraw draw_of(const BuildingTile& t, const render::CameraView& cam, std::uint8_t levels,
                                        std::uint8_t cascades) {
        render::BuildingDraw b;
        const V3 o = t.origin - V3{cam.position[0], cam.position[1], cam.position[2]};
        b.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        b.levels = levels;
        b.cascades = cascades;
        b.mesh = render::building_mesh(*renderer, t.key);
        return b;
    }
    // A frame with the sun's cascades centred on `centre` (shadows on unless told), at the
    // globals' detail unless given.
    static std::vector<std::uint8_t> shot(render::FrameInputs in, const render::CameraView& cam, const DVec3& sun,
                                          const DVec3& centre, bool shadows = true,
                                          std::optional<render::Vec4> detail = std::nullopt) {
        render::Globals g = globals_seen_from(cam);
        g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        g.time[2] = 1;
        if (detail) g.detail = *detail;
        render::ShadowInputs si;
        si.sun = sun;
        si.camera = cam.position;
        si.centre = centre;
        si.plane_centre = centre;
        si.plane_radius = 1;
        si.side = renderer->shadow_map_size;
        si.on = shadows;
        auto f = render::shadow_frame(si);
        in.globals = g;
        in.cascades = f.slots;
        render::apply_shadow_globals(in.globals, f);
        in.has_geometry = true;
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    }
    static double luma(const std::vector<std::uint8_t>& img, std::size_t i) {
        return 0.2126 * img[i] + 0.7152 * img[i + 1] + 0.0722 * img[i + 2];
    }
    // Ground pixels (where `bare`, the frame without the caster, and `unshaded` agree) that
    // `shaded` draws darker, left and right of the screen's middle.
    static std::array<int, 2> darkened(const std::vector<std::uint8_t>& bare, const std::vector<std::uint8_t>& unshaded,
                                       const std::vector<std::uint8_t>& shaded) {
        std::array<int, 2> n{0, 0};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
                if (std::abs(luma(bare, i) - luma(unshaded, i)) > 3 || luma(unshaded, i) < 20) continue;
                if (luma(shaded, i) < 0.8 * luma(unshaded, i)) n[x < kW / 2 ? 0 : 1] += 1;
            }
        return n;
    }
};

// A pale ground plate with the caster at its middle, seen from 45 m south and 30 m up; the
// sun from the east, 45 degrees high. West is to the left of the screen.
struct CityScene {
    TileFrame f = make_frame({14, 8795, 5294}, 4096, nullptr, {});
    BuildingTile plate;
    render::CameraView cam;
    DVec3 sun, centre;
    // A tree draw of the frame's tile, placed from the camera.
    render::TreeDraw tree_draw() const {
        render::TreeDraw d;
        const V3 o = f.origin - V3{cam.position[0], cam.position[1], cam.position[2]};
        d.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        return d;
    }
};

CityScene city_scene(RenderCity*) {
    CityScene s;
    const auto ax = RenderCity::axes(s.f);
    for (int i = 0; i < 3; ++i) s.sun[i] = std::sqrt(0.5) * (ax.up[i] + ax.east[i]);
    s.centre = {s.f.origin.x, s.f.origin.y, s.f.origin.z};
    BuildingMesh m;
    std::array<Corner, 4> c;
    const float corners[4][2] = {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
    for (int i = 0; i < 4; ++i) c[i] = {local_to_tile(s.f, corners[i][0], corners[i][1], 0.05f), {corners[i][0], corners[i][1]}};
    add_polygon(m, MeshList::Base, c, pack_rgba(170, 170, 165, class_flat_roof), 3 << 8, up_at(s.f, 0, 0, 0));
    s.plate = RenderCity::tile_of(s.f, m, {14, 8795, 5294});
    s.cam = render::camera_at(s.f.lat_deg - 45.0 / 111195.0, s.f.lon_deg, 30, 0, -32);
    return s;
}

// The scene with the plate alone on the GPU.
CityScene plate_scene(render::Renderer& r) {
    CityScene s = city_scene(nullptr);
    const std::pair<TileId, const BuildingTile*> current[] = {{s.plate.key, &s.plate}};
    render::resize(r);
    vz::test::take_in_building_tiles(r, current);
    return s;
}

// A tile of one broadleaf tree 14 m tall at its origin, the plate's middle.
std::shared_ptr<const render::TreeTileGpu> one_tree_tile() {
    trees::TreePlacement tp;
    trees::TreeInstance t;
    t.size = 14;
    tp.trees.push_back(t);
    tp.species.push_back(0);
    return render::make_tree_tile(tp);
}

}  // namespace

TEST_F(RenderCity, ABuildingShadesTheGroundAwayFromTheSun) {
    ASSERT_TRUE(render::set_shadow_map_size(*renderer, 2048) || renderer->shadow_map_size == 2048);
    CityScene s = city_scene(this);
    BuildingMesh m;
    add_box_tagged(m, s.f, MeshList::Base, 0, 0, 4, 0, 0, 4, 0, 14, pack_rgba(150, 150, 150, class_fitting), 0);
    const BuildingTile box = tile_of(s.f, m, {14, 8795, 5295});
    const std::pair<TileId, const BuildingTile*> current[] = {{s.plate.key, &s.plate}, {box.key, &box}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);

    auto frame = [&](bool with_box, std::uint8_t cascades) {
        render::FrameInputs in;
        in.buildings.push_back(draw_of(s.plate, s.cam, render::draw_base, 0));
        if (with_box) in.buildings.push_back(draw_of(box, s.cam, render::draw_base, cascades));
        return shot(std::move(in), s.cam, s.sun, s.centre);
    };
    const auto bare = frame(false, 0), unshaded = frame(true, 0), shaded = frame(true, 7);
    const auto [west, east] = darkened(bare, unshaded, shaded);
    EXPECT_GT(west, 400) << "the box shades the ground west of it";
    EXPECT_LT(east, west / 10) << "and not on its sunny side";

    // Out of view it still casts: the same frame with the box listed only as a caster.
    render::FrameInputs in;
    in.buildings.push_back(draw_of(s.plate, s.cam, render::draw_base, 0));
    in.buildings.push_back(draw_of(box, s.cam, render::draw_base, 7));
    in.buildings.back().in_view = false;
    const auto hidden = shot(std::move(in), s.cam, s.sun, s.centre);
    const auto [w2, e2] = darkened(bare, unshaded, hidden);
    EXPECT_GT(w2, west / 2) << "a tile out of view casts into the view";
    EXPECT_LT(e2, w2 / 10 + 1);
}

TEST_F(RenderCity, ATreeShadesTheGroundAwayFromTheSun) {
    ASSERT_TRUE(render::set_shadow_map_size(*renderer, 2048) || renderer->shadow_map_size == 2048);
    CityScene s = plate_scene(*renderer);
    const auto gpu = one_tree_tile();

    // The plate, with the tree drawn or not, and the tree's shadow run for the cascades of
    // `cascades` at `level` (none when 0).
    auto frame = [&](bool with_tree, std::uint8_t cascades, std::uint32_t level = 0) {
        render::FrameInputs in;
        in.buildings.push_back(draw_of(s.plate, s.cam, render::draw_base, 0));
        render::TreeDraw d = s.tree_draw();
        d.tile = gpu;
        if (with_tree) d.solid.push_back({render::tree_model(0, 0), 0, 1});
        if (cascades != 0) d.shadow.push_back({render::tree_model(0, level), 0, 1, cascades});
        in.trees.push_back(std::move(d));
        return shot(std::move(in), s.cam, s.sun, s.centre);
    };
    const auto bare = frame(false, 0), unshaded = frame(true, 0), shaded = frame(true, 1);
    const auto [west, east] = darkened(bare, unshaded, shaded);
    EXPECT_GT(west, 300) << "the tree shades the ground west of it";
    EXPECT_LT(east, west / 10) << "and not on its sunny side";
    // Only the runs of a cascade cast into it: the tree's run for the wider cascades alone
    // leaves the nearest one, which covers this view, without it.
    const auto wide = frame(true, 6, 3);
    const auto [w2, e2] = darkened(bare, unshaded, wide);
    EXPECT_LT(w2, west / 5);
    (void)e2;
}

// A felled tree drawn from the loose list casts as it stands or lies; a tile's tree drawn with a
// coarser model than it needs casts into the middle cascade, which takes whole runs, and into
// no other.
TEST_F(RenderCity, AFelledTreeCastsWhereItLiesAndOnlyTheMiddleCascadeTakesAnyModel) {
    ASSERT_TRUE(render::set_shadow_map_size(*renderer, 2048) || renderer->shadow_map_size == 2048);
    CityScene s = plate_scene(*renderer);
    const auto ax = axes(s.f);
    // A loose tree 14 m tall at the plate's middle, standing or fallen toward the north.
    auto loose = [&](bool with_tree, bool shadows, float fall) {
        render::FrameInputs in;
        in.buildings.push_back(draw_of(s.plate, s.cam, render::draw_base, 0));
        if (with_tree) {
            render::LooseTree t;
            t.model = render::tree_model(0, 0);
            const V3 o = s.f.origin - V3{s.cam.position[0], s.cam.position[1], s.cam.position[2]};
            t.inst.pos = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z)};
            t.inst.size = 14;
            t.inst.fall_y = fall;
            t.inst.tint = {127, 127, 127, 255};
            in.loose_trees.push_back(t);
        }
        return shot(std::move(in), s.cam, s.sun, s.centre, shadows);
    };
    // The tree drawn with the shadows off is the reference for the ground it leaves uncovered.
    // Standing, it throws a long shadow west (left); lying, its crown's shadow falls about
    // where the crown lies, on both sides of the screen's middle.
    const auto open = loose(false, true, 0);
    const auto [sw, se] = darkened(open, loose(true, false, 0), loose(true, true, 0));
    EXPECT_GT(sw, 300) << "the standing loose tree shades the ground west of it";
    EXPECT_LT(se, sw / 10);
    const auto [lw, le] = darkened(open, loose(true, false, 1.45f), loose(true, true, 1.45f));
    EXPECT_GT(lw, 150) << "the lying tree casts too";
    EXPECT_GT(le, lw / 4) << "under its crown, not far to the west";

    const auto gpu = one_tree_tile();
    // The tree 45 m from the camera needs the finest model; its run names the level-3 one.
    auto coarse = [&](bool with_tree, std::uint8_t cascades, double centre_east) {
        render::FrameInputs in;
        in.buildings.push_back(draw_of(s.plate, s.cam, render::draw_base, 0));
        render::TreeDraw d = s.tree_draw();
        d.tile = gpu;
        if (with_tree) d.solid.push_back({render::tree_model(0, 0), 0, 1});
        if (cascades != 0) d.shadow.push_back({render::tree_model(0, 3), 0, 1, cascades});
        in.trees.push_back(std::move(d));
        DVec3 centre = s.centre;
        for (int i = 0; i < 3; ++i) centre[i] += centre_east * ax.east[i];
        return shot(std::move(in), s.cam, s.sun, centre);
    };
    // 600 m off, the view lies in the middle cascade alone; 3 km off, in the widest alone.
    const auto bare = coarse(false, 0, 600), unshaded = coarse(true, 0, 600);
    const auto [mw, me] = darkened(bare, unshaded, coarse(true, 2, 600));
    EXPECT_GT(mw, 40) << "the middle cascade casts the run's model whole";
    EXPECT_LT(me, mw / 5 + 1);
    const auto far_bare = coarse(false, 0, 3000), far_unshaded = coarse(true, 0, 3000);
    const auto [fw, fe] = darkened(far_bare, far_unshaded, coarse(true, 4, 3000));
    EXPECT_LT(fw + fe, 5) << "the widest cascade keeps only the model each tree needs";
    const auto [nw, ne] = darkened(coarse(false, 0, 0), coarse(true, 0, 0), coarse(true, 1, 0));
    EXPECT_LT(nw + ne, 5) << "and so does the nearest";
}

// A plant 12 m ahead of a camera 1.7 m above the plate: drawn while it is within its drawing
// distance, shrunk into the ground beyond it.
TEST_F(RenderCity, UndergrowthIsDrawnWithinItsDistanceAndGoneBeyond) {
    CityScene s = city_scene(this);
    s.cam = render::camera_at(s.f.lat_deg - 12.0 / 111195.0, s.f.lon_deg, 1.7, 0, -6);
    s.centre = s.cam.position;
    const std::pair<TileId, const BuildingTile*> current[] = {{s.plate.key, &s.plate}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);
    auto frame = [&](int plants, std::uint8_t distance) {
        render::FrameInputs in;
        in.buildings.push_back(draw_of(s.plate, s.cam, render::draw_base, 0));
        render::TreeDraw d = s.tree_draw();
        for (int k = 0; k < plants; ++k) {
            render::PlantInstance p;
            const auto q = local_to_tile(s.f, -1.5f + 1.5f * k, 0, 0);
            p.pos = {q[0], q[1], q[2]};
            p.size = 1.6f;
            p.turn = 0.7f * k;
            p.tint = {110, 140, 90, distance};
            d.plants.push_back(p);
        }
        if (plants > 0) {
            // A shrub kind: its solid model and its leaf cards.
            d.plant_solid.push_back({render::tree_model(10 * 4, 0), 0, static_cast<std::uint32_t>(plants)});
            d.plant_cards.push_back({render::tree_model(10 * 4, 5), 0, static_cast<std::uint32_t>(plants)});
        }
        in.trees.push_back(std::move(d));
        return shot(std::move(in), s.cam, s.sun, s.centre);
    };
    auto changed = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4)
            n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 30;
        return n;
    };
    const auto none = frame(0, 125), again = frame(0, 125), within = frame(3, 125), beyond = frame(3, 11), edge = frame(3, 15);
    const int noise = changed(none, again);
    EXPECT_GT(changed(none, within), kW * kH / 100) << "plants within their distance are drawn";
    EXPECT_LE(changed(none, beyond), noise + 3) << "beyond their distance they are gone";
    const int shrinking = changed(none, edge);
    EXPECT_GT(shrinking, noise + 20) << "between 70 % and 100 % of it they shrink";
    EXPECT_LT(shrinking, changed(none, within));
}

// A broadleaf tree 25 m ahead of a camera 1.7 m above the plate: close up its crown's outline
// is cut into clumps (fewer pixels than the whole crown), and its leaf cards from the near list
// carry the outline again.
TEST_F(RenderCity, ANearTreesCrownIsCutAndCarriesItsLeafCards) {
    CityScene s = city_scene(this);
    s.cam = render::camera_at(s.f.lat_deg - 25.0 / 111195.0, s.f.lon_deg, 1.7, 0, 14);
    s.centre = s.cam.position;
    const std::pair<TileId, const BuildingTile*> current[] = {{s.plate.key, &s.plate}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);
    trees::TreePlacement tp;
    trees::TreeInstance t;
    t.size = 14;
    tp.trees.push_back(t);
    tp.species.push_back(0);
    auto gpu = render::make_tree_tile(tp);
    enum Look { bare, whole, cut, cards };
    auto frame = [&](Look look) {
        render::FrameInputs in;
        in.buildings.push_back(draw_of(s.plate, s.cam, render::draw_base, 0));
        render::TreeDraw d = s.tree_draw();
        d.tile = gpu;
        if (look != bare) d.solid.push_back({render::tree_model(0, 0), 0, 1, look != whole});
        if (look == cards) {
            render::PlantInstance p;
            std::memcpy(static_cast<void*>(&p), &t, sizeof p);
            d.plants.push_back(p);
            d.plant_cards.push_back({render::tree_model(0, 5), 0, 1});
        }
        in.trees.push_back(std::move(d));
        return shot(std::move(in), s.cam, s.sun, s.centre);
    };
    // How much of the view the tree covers: the summed change from the bare plate, so that a
    // pixel the tree covers in part counts in part.
    auto cover = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        double n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4)
            n += std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
        return n / 765;
    };
    const auto plate = frame(bare), crown = frame(whole), clumps = frame(cut), leaves = frame(cards);
    const double n_whole = cover(plate, crown), n_cut = cover(plate, clumps), n_cards = cover(plate, leaves);
    EXPECT_GT(n_whole, kW * kH / 50) << "the tree fills a good part of the view";
    EXPECT_LT(n_cut, n_whole) << "the cut crown shows the sky between its clumps";
    EXPECT_GT(n_cut, n_whole * 0.8) << "but keeps most of its cover";
    EXPECT_GT(n_cards, n_cut * 1.02) << "the leaf cards fill the crown's outline";
}

// The full geometry of a panel is red, its far version green; the city-detail factor brings the
// hand-over (1000 to 1300 m) to 20 to 26 m.
TEST_F(RenderCity, ABuildingDissolvesBetweenItsFullGeometryAndItsFarVersion) {
    const TileFrame f = make_frame({14, 8795, 5294}, 4096, nullptr, {});
    BuildingMesh m;
    auto panel = [&](MeshList list, std::uint32_t col) {
        const std::array<Corner, 4> c{Corner{local_to_tile(f, -6, 0, 0), {0, 0}}, Corner{local_to_tile(f, 6, 0, 0), {12, 0}},
                                      Corner{local_to_tile(f, 6, 0, 12), {12, 12}}, Corner{local_to_tile(f, -6, 0, 12), {0, 12}}};
        add_polygon(m, list, c, col, 0);
    };
    panel(MeshList::Base, pack_rgba(220, 40, 30, class_fitting));
    panel(MeshList::FarProxy, pack_rgba(40, 210, 40, class_fitting));
    const BuildingTile tile = tile_of(f, m, {14, 8795, 5294});
    const std::pair<TileId, const BuildingTile*> current[] = {{tile.key, &tile}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);
    auto sun = render::sun_direction(11.0, 170);
    auto frame = [&](double back, bool panel = true) {
        render::CameraView cam = render::camera_at(f.lat_deg - back / 111195.0, f.lon_deg, 6, 0, 0);
        render::FrameInputs in;
        if (panel) in.buildings.push_back(draw_of(tile, cam, render::draw_base | render::draw_far, 0));
        render::Globals g = globals_seen_from(cam);
        g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        g.time[2] = 1;
        g.detail[0] = 0.02f;
        in.globals = g;
        in.has_geometry = true;
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const auto sky = frame(12, false);
    // Pixels of the panel (those that differ from the sky alone) by colour: red, green.
    auto count = [&](double back) {
        const auto img = frame(back);
        std::array<int, 2> n{0, 0};
        for (std::size_t i = 0; i < img.size(); i += 4) {
            if (std::abs(img[i] - sky[i]) + std::abs(img[i + 1] - sky[i + 1]) + std::abs(img[i + 2] - sky[i + 2]) < 40) continue;
            n[0] += img[i] > img[i + 1] + 40 && img[i] > img[i + 2] + 40;
            n[1] += img[i + 1] > img[i] + 40 && img[i + 1] > img[i + 2] + 40;
        }
        return n;
    };
    const auto near = count(12), mid = count(23), far = count(40);
    EXPECT_GT(near[0], kW * kH / 20);
    EXPECT_EQ(near[1], 0) << "close up only the full geometry";
    EXPECT_GT(far[1], kW * kH / 200);
    EXPECT_EQ(far[0], 0) << "far off only the far version";
    EXPECT_GT(mid[0], (mid[0] + mid[1]) / 5) << "in between both share the panel";
    EXPECT_GT(mid[1], (mid[0] + mid[1]) / 5);
}

namespace {

// A city of 600 building tiles within a kilometre, each with a tree.
TEST_F(RenderCity, ALargeCityKeepsItsNearest512TilesInTheBuildingAndTreeLists) {
    CityScene s = city_scene(this);
    const auto ax = RenderCity::axes(s.f);
    trees::TreePlacement tp;
    trees::TreeInstance t;
    t.size = 14;
    tp.trees.push_back(t);
    tp.species.push_back(0);
    tp.clusters.push_back({{{0, 0, 1}}, {0, 0, 0}, 8});
    constexpr int n = 600, row = 25;
    world::World w;
    std::vector<BuildingTile> tiles(n, s.plate);
    std::vector<std::pair<TileId, const BuildingTile*>> current;
    const V3 camera{s.cam.position[0], s.cam.position[1], s.cam.position[2]};
    std::vector<double> distance;
    for (int i = 0; i < n; ++i) {
        BuildingTile& tile = tiles[static_cast<std::size_t>(i)];
        tile.key = {14, static_cast<std::uint32_t>(8000 + i % row), static_cast<std::uint32_t>(5000 + i / row)};
        tile.trees = tp;
        const double e = 40.0 * (i % row - row / 2), nn = 40.0 * (i / row - n / row / 2);
        tile.origin = s.plate.origin + V3{ax.east[0], ax.east[1], ax.east[2]} * e + V3{ax.north[0], ax.north[1], ax.north[2]} * nn;
        current.emplace_back(tile.key, &tile);
        auto entry = std::make_unique<world::BuildingEntry>();
        entry->tile = std::make_shared<BuildingTile>(tile);
        entry->origin = tile.origin;
        entry->radius = 20;
        entry->has_geometry = true;
        w.buildings[tile.key] = std::move(entry);
        w.drawn_buildings.push_back(tile.key);
        distance.push_back(length(tile.origin - camera));
    }
    vz::test::take_in_building_tiles(*renderer, current);
    std::sort(distance.begin(), distance.end());
    const double cut = distance[512];  // the nearest tile left out

    auto farthest = [&](const auto& draws, auto offset) {
        double d = 0;
        for (const auto& x : draws) {
            const auto o = offset(x);
            d = std::max(d, std::sqrt(double(o[0]) * o[0] + double(o[1]) * o[1] + double(o[2]) * o[2]));
        }
        return d;
    };
    const auto b = main::building_draws(w, *renderer, camera);
    EXPECT_EQ(b.size(), 512u);
    EXPECT_LE(farthest(b, [](const render::BuildingDraw& x) { return x.u.offset; }), cut + 1e-3);
    const auto tr = main::tree_draws(w, *renderer, camera);
    EXPECT_EQ(tr.size(), 512u);
    EXPECT_LE(farthest(tr, [](const render::TreeDraw& x) { return x.offset; }), cut + 1e-3);
    vz::test::take_in_building_tiles(*renderer, {});
}

}  // namespace

// The worldbox town's tile as the scenery workers build it, seen from 140 m over its middle
// looking north and down, a low sun's cascades round the camera: the frame its chunks leave out
// of the G-buffer and the cascades is the frame of its whole lists, to the byte.
TEST_F(RenderCity, ATownTileDrawnByChunksIsTheFrameOfItsWholeLists) {
    const TileId key{14, 8795, 5295};
    std::ifstream file(test::shared_data_dir() / "worldbox/vector/14/8795/5295.pbf", std::ios::binary);
    if (!file) GTEST_SKIP() << "no worldbox data (../shared/data/worldbox)";
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    auto decoded = mvt::decode_tile(bytes, sources::feature_layers);
    const BuildingTile tile = build_tile_from(key, sources::reduce_features(decoded, key, nullptr), nullptr, {});
    ASSERT_GT(tile.indices.size(), 10000u);
    ASSERT_TRUE(render::set_shadow_map_size(*renderer, 2048) || renderer->shadow_map_size == 2048);
    const std::pair<TileId, const BuildingTile*> current[] = {{key, &tile}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);
    const auto mesh = render::building_mesh(*renderer, key);
    ASSERT_TRUE(mesh);
    ASSERT_GT(mesh->chunks.size(), 100u);
    // The chunks the worker cut with the tile are those the renderer cuts from the same tile
    // without them.
    {
        BuildingTile bare = tile;
        bare.chunks.clear();
        const TileId other{14, 8795, 5296};
        const std::pair<TileId, const BuildingTile*> both[] = {{key, &tile}, {other, &bare}};
        vz::test::take_in_building_tiles(*renderer, both);
        const auto cut = render::building_mesh(*renderer, other);
        ASSERT_TRUE(cut);
        ASSERT_EQ(cut->chunks.size(), mesh->chunks.size());
        for (std::size_t i = 0; i < cut->chunks.size(); ++i) {
            const render::BuildingChunk &a = cut->chunks[i], &b = mesh->chunks[i];
            ASSERT_TRUE(a.first == b.first && a.count == b.count && a.look == b.look && a.sphere == b.sphere) << "chunk " << i;
        }
        vz::test::take_in_building_tiles(*renderer, current);
    }
    const render::CameraView cam = render::camera_at(53.5515, 13.2608, 140, 0, -35);
    const DVec3 sun = render::sun_direction(12.0, 350);
    const std::uint8_t near = render::draw_base | render::draw_middle | render::draw_finest;
    auto frame = [&](bool town) {
        render::FrameInputs in;
        if (town) in.buildings.push_back(draw_of(tile, cam, near, 7));
        return shot(in, cam, sun, cam.position, true, render::Vec4{1, 1, 1, 0});
    };
    const auto chunked = frame(true);
    EXPECT_EQ(frame(true), chunked) << "the same frame twice";
    const auto empty = frame(false);
    std::size_t town_pixels = 0;
    for (std::size_t i = 0; i < chunked.size(); i += 4)
        town_pixels += std::abs(chunked[i] - empty[i]) + std::abs(chunked[i + 1] - empty[i + 1]) > 30;
    EXPECT_GT(town_pixels, static_cast<std::size_t>(kW * kH / 50)) << "the town shows";
    // The view and the nearest cascade see only part of the tile.
    const render::Globals g = globals_seen_from(cam);
    std::vector<render::IndexPiece> pieces;
    render::visible_pieces(*mesh, 0, mesh->base_count, draw_of(tile, cam, near, 7).u.offset, render::side_planes(g.view_proj),
                           pieces);
    std::uint32_t drawn = 0;
    for (const auto& q : pieces) drawn += q.count;
    EXPECT_LT(drawn, mesh->base_count * 3 / 4) << "the view's chunks";
    // The same tile without its chunks: every list drawn whole.
    const_cast<render::BuildingGpu&>(*mesh).chunks.clear();
    const auto whole = frame(true);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) differ += whole[i] != chunked[i];
    EXPECT_EQ(differ, 0u) << "bytes differ between the chunked and the whole frame";
    render::drop_building_tiles(*renderer, [](TileId) { return false; });
}

// A roof's sunlight is its own at every point, however the roof is cut into triangles: under
// broken cloud a 2 km plate of one square and the same plate in 20 m squares draw the same
// picture, and the clouds' shadow does cross the plate, so that the light must follow it across
// the squares (reckoned at the corners, the whole plate took its four corners' light).
TEST_F(RenderCity, ARoofsLightUnderBrokenCloudDoesNotDependOnItsTriangles) {
    const TileFrame f = make_frame({14, 8795, 5294}, 4096, nullptr, {});
    const Axes ax = axes(f);
    DVec3 sun;
    for (int i = 0; i < 3; ++i) sun[i] = 0.6 * ax.east[i] + 0.8 * ax.up[i];
    auto plate = [&](int cuts, TileId key) {
        BuildingMesh m;
        const float half = 1000, step = 2 * half / static_cast<float>(cuts);
        for (int j = 0; j < cuts; ++j)
            for (int i = 0; i < cuts; ++i) {
                const float x0 = -half + static_cast<float>(i) * step, y0 = -half + static_cast<float>(j) * step;
                const float c[4][2] = {{x0, y0}, {x0 + step, y0}, {x0 + step, y0 + step}, {x0, y0 + step}};
                std::array<Corner, 4> q;
                for (int k = 0; k < 4; ++k) q[static_cast<std::size_t>(k)] = {local_to_tile(f, c[k][0], c[k][1], 0.05f), {c[k][0], c[k][1]}};
                add_polygon(m, MeshList::Base, q, pack_rgba(170, 170, 165, class_flat_roof), 3 << 8, up_at(f, 0, 0, 0));
            }
        return tile_of(f, m, key);
    };
    const BuildingTile whole = plate(1, {14, 8795, 5294}), cut = plate(100, {14, 8795, 5295});
    const std::pair<TileId, const BuildingTile*> current[] = {{whole.key, &whole}, {cut.key, &cut}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);
    // Straight down from 900 m, under the clouds' base: the plate fills the view.
    const render::CameraView cam = render::camera_at(f.lat_deg, f.lon_deg, 900, 0, -89.5);
    auto picture = [&](const BuildingTile& t) {
        std::vector<std::uint8_t> img;
        // A few frames, so that the clouds' shadow map is whole and the same for both.
        for (int k = 0; k < 3; ++k) {
            render::FrameInputs in;
            in.buildings.push_back(draw_of(t, cam, render::draw_base, 0));
            in.globals = globals_seen_from(cam);
            in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
            in.globals.time[2] = 1;
            in.globals.cloud = {0.5f, 1500, 4500, 6000};
            in.has_geometry = true;
            render::render_frame(*renderer, in);
            img = render::read_final_image(*renderer);
        }
        return img;
    };
    const auto fine = picture(cut), coarse = picture(whole);
    ASSERT_EQ(fine.size(), coarse.size());
    double lo = 1e9, hi = 0, diff = 0;
    for (std::size_t i = 0; i < fine.size(); i += 4) {
        const double l = luma(fine, i);
        lo = std::min(lo, l);
        hi = std::max(hi, l);
        diff += std::abs(l - luma(coarse, i));
    }
    diff /= static_cast<double>(fine.size() / 4);
    ASSERT_GT(hi, 40.0) << "the plate is lit";
    EXPECT_LT(lo, 0.75 * hi) << "the clouds' shadow crosses the plate; mean difference " << diff;
    EXPECT_LT(diff, 1.0) << "the mean difference in luma between the two plates";
}
