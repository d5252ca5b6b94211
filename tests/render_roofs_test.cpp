// Buildings in offscreen frames: a flat roof dressed by the city builder, seen from above, whose
// solar rows and skylights (the finest dressing) show only when the finest list is drawn; and
// a wall close up whose panes sit back in their reveals.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/equipment.h"
#include "buildings/tile.h"
#include "gl_fixture.h"
#include "render/buildings.h"
#include "render/render.h"
#include "render/view.h"
#include "wall_tile.h"
#include "building_uploads.h"

namespace {

using namespace vz;
using namespace vz::buildings;

class RenderRoofs : public test::RendererSuite {};

// One 60 m x 40 m hall roof at 15 m at the tile centre with the equipment of the first seed
// that lays both solar rows and skylights on it.
BuildingTile dressed_roof(const TileFrame& f) {
    BuildingPlan plan;
    plan.rings = {{{-30, -20}, {30, -20}, {30, 20}, {-30, 20}}};
    plan.box = oriented_box(plan.rings[0]);
    const std::uint32_t roof_col = pack_rgba(205, 205, 200, class_flat_roof);
    for (std::uint32_t seed = 1; seed < 500; ++seed) {
        BuildingStyle st;
        st.shape = ShapeType::Hall;
        st.wealth = 0.9f;
        st.facade_rgb = {180, 180, 180};
        st.raw_seed = seed;
        BuildingMesh m;
        std::array<Corner, 4> roof;
        for (int i = 0; i < 4; ++i) roof[i] = {local_to_tile(f, plan.rings[0][i].x, plan.rings[0][i].y, 15), {0, 0}};
        add_polygon(m, MeshList::Base, roof, roof_col, 0, up_at(f, 0, 0, 15));
        add_roof_equipment(f, m, plan, plan.rings[0], 15, st, seed, 12, false, {});
        bool rows = false, skylights = false;
        for (const auto& v : m.vertices) {
            rows |= ((v.sty >> 8) & 15) == 3;
            skylights |= ((v.sty >> 8) & 15) == 4;
        }
        if (!rows || !skylights) continue;
        BuildingTile t;
        t.vertices = m.vertices;
        t.middle_start = t.base_building_end = static_cast<std::uint32_t>(m.lists[0].size());
        t.finest_start = t.middle_start + static_cast<std::uint32_t>(m.lists[1].size());
        t.far_start = t.far_tall_end = t.finest_start + static_cast<std::uint32_t>(m.lists[2].size());
        for (const auto& l : m.lists) t.indices.insert(t.indices.end(), l.begin(), l.end());
        t.origin = f.origin;
        t.key = f.key;
        t.atlas_size = 4;
        t.atlas = {std::vector<std::uint8_t>(4 * 4 * 4, 200)};
        return t;
    }
    ADD_FAILURE() << "no seed dresses the roof with rows and skylights";
    return {};
}

}  // namespace

TEST_F(RenderRoofs, SolarRowsAndSkylightsShowOnlyWithTheFinestDressing) {
    const TileFrame f = make_frame({14, 8795, 5294}, 4096, nullptr, {});
    const BuildingTile tile = dressed_roof(f);
    ASSERT_FALSE(tile.vertices.empty());
    const std::pair<TileId, const BuildingTile*> current[] = {{tile.key, &tile}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);
    auto gpu = render::building_mesh(*renderer, tile.key);
    ASSERT_TRUE(gpu);

    // Straight down from 35 m above the roof, at noon.
    render::CameraView cam = render::camera_at(f.lat_deg, f.lon_deg, 50, 0, -89.5);
    render::Globals g = globals_seen_from(cam);
    auto sun = render::sun_direction(11.0, 170);
    g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    g.time[2] = 1;
    auto frame = [&](std::uint8_t levels) {
        render::FrameInputs in;
        in.globals = g;
        in.has_geometry = true;
        render::BuildingDraw b;
        const V3 o = tile.origin - V3{cam.position[0], cam.position[1], cam.position[2]};
        b.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        b.levels = levels;
        b.mesh = gpu;
        in.buildings.push_back(std::move(b));
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    // Pixels that the second frame draws darker than the first (the glazing over the pale
    // roof; the bloom of a sunlit white roof lifts even black a long way, so the step is small).
    auto darker = [](const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size(); i += 4) {
            const int d = (a[i] + a[i + 1] + a[i + 2]) - (b[i] + b[i + 1] + b[i + 2]);
            n += d > 24 && b[i + 2] + 2 >= b[i];
        }
        return n;
    };
    const auto bare = frame(render::draw_base | render::draw_middle);
    const auto again = frame(render::draw_base | render::draw_middle);
    const auto dressed = frame(render::draw_base | render::draw_middle | render::draw_finest);
    const int pixels = test::RendererSuite::kW * test::RendererSuite::kH;
    int roof = 0;
    for (std::size_t i = 0; i < bare.size(); i += 4) roof += bare[i] > 200 && bare[i + 1] > 200 && bare[i + 2] > 200;
    EXPECT_GT(roof, pixels / 2) << "the pale roof fills most of the view";
    EXPECT_LT(darker(bare, again), pixels / 500) << "the same frame twice is the same picture";
    EXPECT_GT(darker(bare, dressed), pixels / 50) << "rows and skylights are drawn on the roof";
}

// An apartment wall 10 m ahead by day: close up its panes sit back in their reveals, which
// change the windows' look; beyond that range (the city-detail factor shrinks it) they are flat.
TEST_F(RenderRoofs, WindowsSitInTheirRevealsOnlyCloseUp) {
    const TileFrame f = make_frame({14, 8795, 5294}, 4096, nullptr, {});
    // Seed byte 90, apartment block facade, wealth 200, 30 m tall.
    const BuildingTile tile = test::wall_tile(f, {-15, -10}, {15, -10}, 30, 90 | 6 << 8 | 200 << 16 | 30u << 24);
    const std::pair<TileId, const BuildingTile*> current[] = {{tile.key, &tile}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);
    auto gpu = render::building_mesh(*renderer, tile.key);
    ASSERT_TRUE(gpu);
    render::CameraView cam = render::camera_at(f.lat_deg, f.lon_deg, 7, 0, 8);
    render::Globals g = globals_seen_from(cam);
    auto sun = render::sun_direction(11.0, 170);
    g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    g.time[2] = 1;
    auto frame = [&](float detail) {
        render::FrameInputs in;
        in.globals = g;
        in.globals.detail[0] = detail;
        in.has_geometry = true;
        render::BuildingDraw b;
        const V3 o = tile.origin - V3{cam.position[0], cam.position[1], cam.position[2]};
        b.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        b.mesh = gpu;
        in.buildings.push_back(std::move(b));
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const auto near = frame(1), far = frame(0.01f);
    int changed = 0, same = 0;
    for (std::size_t i = 0; i < near.size(); i += 4) {
        const int d = std::abs((near[i] + near[i + 1] + near[i + 2]) - (far[i] + far[i + 1] + far[i + 2]));
        changed += d > 30;
        same += d < 6;
    }
    const int pixels = kW * kH;
    EXPECT_GT(changed, pixels / 60) << "the windows look different close up";
    EXPECT_GT(same, pixels / 2) << "the wall between them does not";
}
