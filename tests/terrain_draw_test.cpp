// The terrain draw list of the frame step: where the camera stands over the tiling, the
// tessellated block, the records' order and the light-cover raster.
#include <bit>
#include <cmath>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "main/frame/world_frame.h"
#include "render/terrain.h"
#include "scenery/tile_id.h"
#include "world/world.h"

using namespace vz;

namespace {
constexpr double deg = 0.017453292519943295;

V3 above(double lat_deg, double lon_deg, double h) { return geo::ecef(lat_deg * deg, lon_deg * deg, h); }

// The zoom-14 tile under a point.
TileId tile_under(double lat_deg, double lon_deg, std::uint8_t z) {
    auto xy = tiles::mercator_xy(lat_deg * deg, lon_deg * deg);
    return tiles::tile_containing(xy.fx, xy.fy, z);
}
}  // namespace

TEST(TerrainDrawList, TessellatedBlockFollowsTheCameraHeight) {
    // Over a zoom-14 tile at the equator the cell is about 38.2 m and the reach about 693 m.
    TileId t = tile_under(0.001, 0.001, 14);
    double s = render::terrain_cell_size(14, t.y);
    EXPECT_NEAR(s, 38.2, 0.05);
    EXPECT_NEAR(1.5 * s + s / 0.06, 693, 1);
    struct Case {
        double height;
        bool block;
    };
    for (Case c : {Case{1000, false}, Case{692, true}, Case{100, true}, Case{-5, true}}) {
        auto cam = render::terrain_camera(above(0.001, 0.001, c.height), 0);
        auto b = render::tess_block(t, cam);
        if (!c.block) {
            EXPECT_EQ(b, (std::array<float, 4>{0, 0, 0, 0})) << c.height;
            continue;
        }
        EXPECT_GE(b[2], 1) << c.height;
        EXPECT_GE(b[3], 1) << c.height;
        EXPECT_LE(b[0] + b[2], 64);
        EXPECT_LE(b[1] + b[3], 64);
        if (c.height == 100) {
            // About 18 cells either side of the camera's cell, clamped to the tile.
            double ex = (16384 * cam.fx - t.x) * 64;
            EXPECT_NEAR(b[0], std::max(0.0, std::floor(ex - 17.9)), 1.0);
            double t_cells = std::sqrt(std::pow(1.5 * s + s / 0.06, 2) - 100.0 * 100.0) / s;
            EXPECT_NEAR(t_cells, 17.9, 0.1);
        }
    }
    // Below the ground (d negative) the height counts as 0: the widest block.
    auto under = render::tess_block(t, render::terrain_camera(above(0.001, 0.001, -5), 0));
    auto at100 = render::tess_block(t, render::terrain_camera(above(0.001, 0.001, 100), 0));
    EXPECT_GE(under[2], at100[2]);
    // The block of a tile far from the camera is empty.
    TileId far{14, t.x + 3, t.y};
    EXPECT_EQ(render::tess_block(far, render::terrain_camera(above(0.001, 0.001, 100), 0)),
              (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(TerrainDrawList, CoverCornerNearTheAntimeridianAndThePoles) {
    struct Case {
        const char* what;
        double lat, lon;
        bool corner_x_negative;
        std::uint32_t packed_x;
    };
    const Case cases[] = {
        {"just east of the antimeridian", 10, -179.99, true, 0},
        {"mid-Atlantic", 10, -30, false, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        auto cam = render::terrain_camera(above(c.lat, c.lon, 500), 0);
        TileId t = tile_under(c.lat, c.lon, 14);
        auto u = render::tile_uniform(t, V3{0, 0, 0}, V3{0, 0, 0}, cam);
        EXPECT_EQ(cam.cx < 0, c.corner_x_negative) << c.what;
        EXPECT_FLOAT_EQ(u.info[1], static_cast<float>(static_cast<double>(t.x) - cam.cx)) << c.what;
        EXPECT_FLOAT_EQ(u.info[1], 32.0f) << c.what;  // the camera's tile is the square's column 32
        std::uint32_t bits = std::bit_cast<std::uint32_t>(u.info[3]);
        if (c.packed_x != 0xFFFFFFFF) { EXPECT_EQ(bits & 16383u, c.packed_x) << c.what; }
        EXPECT_EQ(bits, cam.packed);
    }
    // Above 85.05 degrees the latitude is clamped to 1.4844 rad: the row is that of the limit.
    auto pole = render::terrain_camera(above(89.5, 10, 500), 0);
    auto limit = render::terrain_camera(above(1.4844 / deg, 10, 500), 0);
    EXPECT_DOUBLE_EQ(pole.fy, limit.fy);
    EXPECT_EQ(pole.ty, limit.ty);
    auto south = render::terrain_camera(above(-89.5, 10, 500), 0);
    EXPECT_LE(south.ty, 16383u);
    EXPECT_LE(south.cy, 16351);
    // A record's offset is the tile's centre relative to the camera, its w the cell size.
    TileId t = tile_under(53.55, 13.26, 12);
    V3 cam_pos = above(53.55, 13.26, 1500), centre = above(53.54, 13.25, 0);
    auto u = render::tile_uniform(t, centre, cam_pos, render::terrain_camera(cam_pos, 40));
    EXPECT_NEAR(u.offset[0], centre.x - cam_pos.x, 0.01);
    EXPECT_NEAR(u.offset[2], centre.z - cam_pos.z, 0.01);
    EXPECT_FLOAT_EQ(u.offset[3], static_cast<float>(render::terrain_cell_size(12, t.y)));
    EXPECT_FLOAT_EQ(u.info[0], 12);
}

TEST(TerrainDrawList, LightCoverErodesTheEdgesOfBuiltUpAreas) {
    const std::uint32_t tx = 8000, ty = 5000;
    auto at = [](const std::vector<std::uint8_t>& m, int col, int row) { return m[static_cast<std::size_t>(row * 64 + col)]; };
    // A lone tile: its direct neighbours are empty at distance 1.
    std::vector<render::CoverTile> one{{tx, ty, 1.0f}};
    auto lone = render::light_cover(one, tx, ty);
    ASSERT_EQ(lone.size(), render::cover_bytes);
    EXPECT_EQ(at(lone, 32, 32), 0);
    // A 5 x 5 block: 255 in the middle, 127 in the ring around it, 0 on its outer ring.
    std::vector<render::CoverTile> block;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) block.push_back({tx + dx, ty + dy, 1.0f});
    auto m = render::light_cover(block, tx, ty);
    EXPECT_EQ(at(m, 32, 32), 255);
    for (auto [c, r] : {std::pair{31, 31}, {32, 31}, {33, 33}, {31, 32}}) EXPECT_EQ(at(m, c, r), 127) << c << "," << r;
    for (auto [c, r] : {std::pair{30, 30}, {34, 32}, {32, 34}}) EXPECT_EQ(at(m, c, r), 0) << c << "," << r;
    // Tiles outside the square are left out; a fade is clamped to 0..1.
    std::vector<render::CoverTile> outside{{tx + 40, ty, 1.0f}, {tx, ty, 7.0f}};
    auto o = render::light_cover(outside, tx, ty);
    EXPECT_EQ(at(o, 32, 32), 0);  // alone, eroded to nothing
    EXPECT_EQ(std::count(o.begin(), o.end(), 0), 4096);
}

TEST(TerrainDrawList, RecordsOnlyForReadyUploadedTilesInTheWorldsOrder) {
    auto w = world::new_world(sources::TilePool{}, 17);
    V3 cam = above(53.55, 13.26, 1500);
    TileId a = tile_under(53.55, 13.26, 12), b{12, a.x + 1, a.y}, c{12, a.x, a.y + 1}, d{12, a.x + 1, a.y + 1};
    auto ready = [&](TileId k) {
        auto e = std::make_unique<world::TerrainEntry>();
        e->origin = above(53.5, 13.2, 0);
        // A ready tile always has its height grid; the frame reads the ground under the camera.
        e->heights.assign(65 * 65, 0.0f);
        e->water.assign(65 * 65, 0);
        e->waves.assign(65 * 65, 0.0f);
        w.terrain[k] = world::TerrainSlot{world::SlotState::Ready, std::move(e)};
    };
    ready(a);
    ready(b);
    ready(d);
    w.terrain[c] = world::TerrainSlot{world::SlotState::Pending, nullptr};
    w.visible_tiles = {d, c, a, b};
    auto gpu_a = std::make_shared<render::TerrainTileGpu>(), gpu_d = std::make_shared<render::TerrainTileGpu>();
    // b is ready in the World but not uploaded; c is still pending.
    auto lookup = [&](TileId k) -> std::shared_ptr<const render::TerrainTileGpu> {
        if (k == a) return gpu_a;
        if (k == d) return gpu_d;
        return nullptr;
    };
    auto f = main::terrain_frame(w, lookup, cam);
    ASSERT_EQ(f.draws.size(), 2u);
    EXPECT_EQ(f.draws[0].tile, gpu_d);
    EXPECT_EQ(f.draws[1].tile, gpu_a);
    EXPECT_FLOAT_EQ(f.draws[0].u.info[0], 12);
    EXPECT_EQ(f.cover.size(), render::cover_bytes);
    // Nothing listed, nothing drawn.
    w.visible_tiles.clear();
    EXPECT_TRUE(main::terrain_frame(w, lookup, cam).draws.empty());
}

TEST(TerrainDrawList, SharedIndexLayouts) {
    auto t = render::tile_indices();
    ASSERT_EQ(t.size(), render::terrain_tile_indices);
    EXPECT_EQ(*std::max_element(t.begin(), t.end()), render::terrain_vertex_count - 1);
    // The first cell's two triangles, then the first skirt quad under row 0.
    EXPECT_EQ((std::vector<std::uint16_t>(t.begin(), t.begin() + 6)), (std::vector<std::uint16_t>{0, 65, 1, 1, 65, 66}));
    EXPECT_EQ((std::vector<std::uint16_t>(t.begin() + 24576, t.begin() + 24582)),
              (std::vector<std::uint16_t>{0, 1, 4225, 1, 4226, 4225}));
    // The east skirt's last triangle closes at the south-east corner.
    EXPECT_EQ((std::vector<std::uint16_t>(t.end() - 3, t.end())), (std::vector<std::uint16_t>{4224, 4484, 4483}));
    auto p = render::patch_indices();
    ASSERT_EQ(p.size(), render::tess_patch_indices);
    EXPECT_EQ(*std::max_element(p.begin(), p.end()), 17 * 17 - 1);
}

namespace {
// A ready entry for `key`: flat ground at `height`, its sphere as the tile builder makes it.
std::unique_ptr<world::TerrainEntry> flat_entry(TileId key, float height) {
    auto e = std::make_unique<world::TerrainEntry>();
    auto b = tiles::tile_bounds(key);
    e->origin = geo::ecef((b.north + b.south) / 2, (b.west + b.east) / 2, height);
    e->radius = 0.75 * tiles::tile_ground_width(key.z, key.y) + 100;
    e->heights.assign(65 * 65, height);
    e->water.assign(65 * 65, 0);
    e->waves.assign(65 * 65, 0.0f);
    return e;
}
}  // namespace

TEST(TerrainDrawList, BlocksBehindTheCameraOrBeyondTheHorizonAreLeftOut) {
    // At 1500 m over the middle of a zoom-12 tile (about 5.8 km across), looking north 10 degrees down.
    const TileId under = tile_under(53.55, 13.26, 12);
    const auto b = tiles::tile_bounds(under);
    auto cam = render::camera_at((b.north + b.south) / 2 / deg, (b.west + b.east) / 2 / deg, 1500, 0, -10);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    const std::optional<world::Frustum> planes = main::view_planes(cam, 16.0 / 9.0);
    const auto near = flat_entry(under, 0);
    const std::uint16_t seen = main::blocks_in_view(under, *near, eye, planes);
    EXPECT_EQ(seen & 0x000F, 0x000F) << std::hex << seen;  // the northern row, ahead
    EXPECT_EQ(seen & 0xF000, 0) << std::hex << seen;       // the southern row, behind
    EXPECT_EQ(main::blocks_in_view(under, *near, eye, std::nullopt), render::all_blocks);

    // Straight ahead at zoom 10: about 100 km away in view; about 400 km away below the
    // horizon unless its ground rises high enough to show above it.
    const TileId ahead = tile_under(53.55 + 0.9, 13.26, 10), far = tile_under(53.55 + 3.6, 13.26, 10);
    EXPECT_EQ(main::blocks_in_view(ahead, *flat_entry(ahead, 0), eye, planes), render::all_blocks);
    EXPECT_EQ(main::blocks_in_view(far, *flat_entry(far, 0), eye, planes), 0);
    EXPECT_NE(main::blocks_in_view(far, *flat_entry(far, 8000), eye, planes), 0);

    // The frame's list carries the blocks; the far list, drawn only from above, keeps all.
    auto w = world::new_world(sources::TilePool{}, 17);
    w.terrain[under] = world::TerrainSlot{world::SlotState::Ready, flat_entry(under, 0)};
    w.visible_tiles = {under};
    w.near_tiles = {under};
    w.frustum = planes;
    auto gpu = std::make_shared<render::TerrainTileGpu>();
    auto f = main::terrain_frame(w, [&](TileId) { return gpu; }, eye);
    ASSERT_EQ(f.draws.size(), 1u);
    ASSERT_EQ(f.far.size(), 1u);
    EXPECT_EQ(f.draws[0].blocks, seen);
    EXPECT_EQ(f.far[0].blocks, render::all_blocks);

    // Each block's distance is no more than that of its nearest ground, and not far short of it;
    // the draw goes by the nearest block it draws.
    main::BlockDistances near_by{};
    EXPECT_EQ(main::blocks_in_view(under, *near, eye, planes, &near_by), seen);
    float least = 1e30f;
    for (std::uint32_t blk = 0; blk < 16; ++blk) {
        double truth = 1e30;
        for (int j = 0; j <= 8; ++j)
            for (int i = 0; i <= 8; ++i) {
                const double lat = b.north + (b.south - b.north) * ((blk / 4) * 8 + j) / 32.0;
                const double lon = b.west + (b.east - b.west) * ((blk % 4) * 8 + i) / 32.0;
                truth = std::min(truth, length(geo::ecef(lat, lon, 0) - eye));
            }
        EXPECT_LE(near_by[blk], truth) << "block " << blk;
        EXPECT_GT(near_by[blk], truth - 1000) << "block " << blk;
        if (seen >> blk & 1u) least = std::min(least, near_by[blk]);
    }
    EXPECT_EQ(f.draws[0].nearest, least);
    EXPECT_EQ(f.far[0].nearest, 0.0f);
    main::BlockDistances ahead_by{};
    EXPECT_EQ(main::blocks_in_view(ahead, *flat_entry(ahead, 0), eye, planes, &ahead_by), render::all_blocks);
    for (float d : ahead_by) EXPECT_GT(d, 80000.0f);
}

TEST(TerrainDrawList, BlockRangesDrawExactlyTheCellsOfTheirBlocks) {
  for (std::uint32_t step : {1u, 2u, 4u}) {
    SCOPED_TRACE(::testing::Message() << "step " << step);
    const auto idx = render::tile_indices(step);
    const std::uint32_t cells = render::terrain_cells / step, grid = cells * cells * 6, edge = cells * 6, per_block = cells / 4;
    // Every index is a grid vertex of the coarse grid or the skirt vertex under one.
    for (std::uint16_t v : idx) {
        const std::uint32_t g = v < 4225 ? v : (v - 4225) % 65;
        if (v < 4225) ASSERT_TRUE(g / 65 % step == 0 && g % 65 % step == 0) << v;
        else ASSERT_EQ(g % step, 0u) << v;
    }
    // The block a triangle of the layout lies in: grid cells by their row and column, skirt
    // stretches by the edge they hang from.
    auto block_of = [&](std::uint32_t i) {
        if (i < grid) {
            const std::uint32_t cell = i / 6, r = cell / cells, c = cell % cells;
            return (r / per_block) * 4 + c / per_block;
        }
        const std::uint32_t e = (i - grid) / edge, k = (i - grid) % edge / 6 / per_block;
        return e == 0 ? k : e == 1 ? 12 + k : e == 2 ? 4 * k : 4 * k + 3;
    };
    ASSERT_EQ(idx.size(), grid + 4 * edge);
    for (std::uint16_t mask : {render::all_blocks, std::uint16_t{0x0001}, std::uint16_t{0x8421}, std::uint16_t{0x0033},
                               std::uint16_t{0x6FF6}, std::uint16_t{0}})
        for (bool all_skirts : {false, true}) {
            SCOPED_TRACE(::testing::Message() << std::hex << mask << (all_skirts ? " all skirts" : ""));
            const render::BlockRanges r = render::block_ranges(mask, all_skirts, step);
            std::vector<int> drawn(idx.size(), 0);
            for (std::size_t k = 0; k < r.n; ++k) {
                ASSERT_LE(r.first[k] + r.count[k], idx.size());
                ASSERT_EQ(r.count[k] % 3, 0u);
                for (std::uint32_t i = r.first[k]; i < r.first[k] + r.count[k]; ++i) ++drawn[i];
            }
            for (std::uint32_t i = 0; i < idx.size(); i += 3) {
                const bool want = (mask >> block_of(i) & 1u) != 0 || (all_skirts && i >= grid);
                ASSERT_EQ(drawn[i], want ? 1 : 0) << "index " << i;
            }
        }
  }
    // Each coarse skirt hangs from its own edge: its top two corners on it, both ends of a cell.
    const auto two = render::tile_indices(2);
    EXPECT_EQ((std::vector<std::uint16_t>(two.begin() + 6144, two.begin() + 6150)),
              (std::vector<std::uint16_t>{0, 2, 4225, 2, 4227, 4225}));
    EXPECT_EQ((std::vector<std::uint16_t>(two.end() - 3, two.end())), (std::vector<std::uint16_t>{4224, 4484, 4482}));
    EXPECT_TRUE(render::tile_indices(3).empty());
    EXPECT_EQ(render::block_ranges(render::all_blocks, true, 3).n, 0u);
    // A parent drawn only in its north-west quadrant draws that quarter and the skirts under it,
    // and in view only what its blocks leave of that.
    render::TerrainDraw d;
    EXPECT_EQ(render::gbuffer_triangles(d), render::terrain_tile_indices / 3);
    d.quadrants = 0x1;
    EXPECT_EQ(render::gbuffer_triangles(d), 4 * 512u + 4 * 32u);
    d.blocks = 0x0002;
    EXPECT_EQ(render::gbuffer_triangles(d), 512u + 32u);
    d.blocks = 0x8000;
    EXPECT_EQ(render::gbuffer_triangles(d), 0u);
}

namespace {
// A tile's grid of vertices on the plane z = 0 with 40 m cells, and its skirts below.
std::vector<sources::TerrainVertex> plane_grid() {
    std::vector<sources::TerrainVertex> v(render::terrain_vertex_count);
    for (std::uint32_t r = 0; r < 65; ++r)
        for (std::uint32_t c = 0; c < 65; ++c) v[r * 65 + c].pos = {40.0f * c, -40.0f * r, 0.0f};
    for (std::uint32_t k = 4225; k < v.size(); ++k) v[k].skirt = 1;
    return v;
}
}  // namespace

TEST(TerrainDrawList, AFarTileTakesTheCoarsestGridThatDoesNotMoveAPixel) {
    // A plane is the same at every step. A bump on a vertex that only the fine grid has is off
    // the coarse grid by its height; one on the step-2 grid is off the step-4 grid by its height
    // and drags the step-2 grid half its height off the fine vertices beside it.
    // A bump by the last corner belongs to the last coarse cell.
    const auto flat = plane_grid();
    struct Bump {
        const char* what;
        std::uint32_t row, column;
        float height, step2, step4;
    };
    for (const Bump& b : {Bump{"none", 0, 0, 0, 0, 0}, Bump{"off both grids", 33, 31, 5, 5, 5},
                          Bump{"on the step-2 grid", 34, 30, 5, 2.5f, 5}, Bump{"by the last corner", 64, 63, 3, 3, 3}}) {
        auto v = flat;
        v[b.row * 65 + b.column].pos[2] = b.height;
        EXPECT_NEAR(render::coarse_grid_error(v, 2), b.step2, 1e-3f) << b.what;
        EXPECT_NEAR(render::coarse_grid_error(v, 4), b.step4, 1e-3f) << b.what;
    }
    auto lost = flat;
    lost[100].pos[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::isinf(render::coarse_grid_error(lost, 2)));
    EXPECT_TRUE(std::isinf(render::coarse_grid_error(std::span(flat).first(100), 2)));
    EXPECT_TRUE(std::isinf(render::coarse_grid_error(flat, 3)));

    // A tile whose vertices lie at most 1 m off its step-2 grid and 4 m off its step-4 one, seen
    // with a focal length of 300 pixels: half a pixel is 1 m at 600 m and 4 m at 2.4 km, but
    // nothing is coarse within 2.5 km.
    auto gpu = std::make_shared<render::TerrainTileGpu>();
    gpu->coarse_error = {1.0f, 4.0f};
    auto at = [&](float nearest) {
        render::TerrainDraw d;
        d.tile = gpu;
        d.u.offset = {0.0f, nearest + 1000, 0.0f, 40.0f};
        d.radius = 1000;
        d.nearest = nearest;
        return d;
    };
    struct Case {
        const char* what;
        render::TerrainDraw d;
        float focal;
        std::uint32_t step;
    };
    const Case cases[] = {
        {"within the waves' reach", at(2400), 300, 1},
        {"beyond it", at(7000), 300, 4},
        {"a wider view, nearer in pixels", at(7000), 150, 4},
        {"at the edge of step 4", at(7000), 875, 4},
        {"just past it", at(7000), 876, 2},
        {"a narrow view", at(7000), 1000, 2},
        {"narrower still", at(7000), 5000, 1},
        {"no focal length", at(50000), 0, 1},
        {"the nearest block unknown", at(0), 300, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(render::terrain_step(c.d, c.focal), c.step) << c.what;
    render::TerrainDraw none = at(50000);
    none.tile = nullptr;
    EXPECT_EQ(render::terrain_step(none, 300), 1u);
    gpu->coarse_error = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    EXPECT_EQ(render::terrain_step(at(50000), 300), 1u) << "unknown errors";
}

namespace {
// A camera 450 m over (0, 0) and the sun at `sine` over its horizon, toward the east.
render::Globals day_globals(double sine) {
    render::Globals g{};
    const V3 cam = geo::ecef(0, 0, 450);
    const double r = geo::earth_radius;
    g.planet = {static_cast<float>(-cam.x), static_cast<float>(-cam.y), static_cast<float>(-cam.z), static_cast<float>(r)};
    // Up at (0, 0) is +x, east is +y.
    const double c = std::sqrt(1 - sine * sine);
    g.sun_dir = {static_cast<float>(sine), static_cast<float>(c), 0, 10};
    return g;
}
render::TerrainDraw tile_at(double ahead_m, float radius, float cell = 40) {
    render::TerrainDraw d;
    d.u.offset = {0, static_cast<float>(ahead_m), 0, cell};
    d.radius = radius;
    return d;
}
}  // namespace

// The plain day's program leaves out terms: each switch that would add one makes the frame
// no plain day, and the terms it still draws do not.
TEST(TerrainDrawList, APlainDayHoldsNoneOfTheTermsItsProgramLeavesOut) {
    using G = render::Globals;
    struct Case {
        const char* what;
        void (*set)(G&);
        bool plain;
    };
    const Case cases[] = {
        {"nothing", [](G&) {}, true},
        {"town glow in the air", [](G& g) { g.glow_n[3] = 1, g.glow_c[3] = 150000; }, false},
        {"a glow map without a strength", [](G& g) { g.glow_c[3] = 150000; }, true},
        {"a storm deck", [](G& g) { g.nimbo[0][3] = 1; }, false},
        {"a storm cell's shade", [](G& g) { g.stormfx[0] = 0.5f; }, false},
        {"lightning", [](G& g) { g.stormfx[2] = 1; }, false},
        {"a smoke volume", [](G& g) { g.vol_u[3] = 1; }, false},
        {"a fire's light", [](G& g) { g.light_pos[3] = 20; }, false},
        {"the last scorch mark", [](G& g) { g.scorch[7][3] = 5; }, false},
        {"a crater", [](G& g) { g.crater[3][3] = 4; }, false},
        {"a photorealistic zone", [](G& g) { g.photo[2] = 1; }, false},
        {"the moon, a landing light and the clouds' shadow map", [](G& g) {
             g.moon[3] = 0.02f, g.spot[0][3] = 6000, g.cs[4][3] = 1;
         }, true},
    };
    for (const Case& c : cases) {
        G g = day_globals(0.5);
        c.set(g);
        EXPECT_EQ(render::plain_day(g), c.plain) << c.what;
    }
}

// The ground's town lights show from a sun's sine of 0.1 down: a tile takes the plain day's
// program only where the sun stands above that over every point it may reach.
TEST(TerrainDrawList, TheGroundsLightsAreOutOnlyWhereTheSunStandsClearOfTheirThreshold) {
    struct Case {
        const char* what;
        double sine;
        render::TerrainDraw d;
        bool out;
    };
    const Case cases[] = {
        {"noon, a near tile", 0.9, tile_at(1000, 2000), true},
        {"low sun, a near tile", 0.11, tile_at(1000, 2000), true},
        {"the sun at the threshold", 0.1, tile_at(1000, 2000), false},
        {"evening", -0.2, tile_at(1000, 2000), false},
        // 3000 km on, the vertical has turned 27 degrees toward the sun's side away from it.
        {"a tile far toward the night", 0.5, tile_at(-3000000, 20000), false},
        {"a sphere that spans the globe", 0.9, tile_at(0, 1.3e7f), false},
        // No sphere: the tile's own width (64 cells of 20 km) stands in for it.
        {"a coarse tile without its sphere", 0.11, tile_at(1000, 0, 20000), false},
    };
    for (const Case& c : cases) EXPECT_EQ(render::lights_out(day_globals(c.sine), c.d), c.out) << c.what;
}
