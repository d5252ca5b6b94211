// Airfield pavement in an offscreen frame: a runway drawn where no terrain tile is loaded under
// it must show as pavement, not as the sea-level backdrop, and look as it does over a loaded
// tile.
#include <array>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "airfield/pavement.h"
#include "airfield_layouts.h"
#include "core/geo.h"
#include "gl_fixture.h"
#include "render/airfield.h"
#include "render/render.h"
#include "render/terrain.h"
#include "render/view.h"
#include "terrain_fixture.h"

namespace {

using namespace vz;

class AirfieldGl : public test::RendererSuite {};

TEST_F(AirfieldGl, PavementWithNoTerrainUnderItIsDrawnAsOverLoadedGround) {
    // A zoom-14 tile on open sea; the airfield's ground 4 m up in its middle, as a layout
    // keeps its database elevation where no height tile could be had.
    const TileId id{14, 1500, 9500};
    const auto b = tiles::tile_bounds(id);
    const double lat = (b.north + b.south) / 2 / geo::deg, lon = (b.west + b.east) / 2 / geo::deg;
    airports::AirportLayout l = test::flat_layout();
    const auto f = airports::layout_frame(lat, lon);
    l.origin = l.anchor = f.origin;
    l.east = f.east;
    l.north = f.north;
    l.up = f.up;
    l.heights.assign(4, 4.0f);
    airports::LayoutRunway r = test::layout_runway({-600, 0}, {600, 0});
    r.ident_a = "09";
    r.ident_b = "27";
    r.marking_class = 1;
    l.runways.push_back(r);
    const auto meshes = airfield::build_pavement(l);
    ASSERT_FALSE(meshes.indices.empty());
    auto gpu = render::make_airfield_gpu(meshes);

    // 30 m up, 100 m before runway 09's threshold, looking along it.
    const V3 over = airports::local_to_ecef(l, -700, 0, 34);
    const auto ll = geo::lat_lon_h(over);
    render::CameraView cam = render::camera_at(ll.lat / geo::deg, ll.lon / geo::deg, ll.h, 90, -14);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    render::Globals g = globals_seen_from(cam);
    const V3 up = normalize(eye), east = normalize(cross(V3{0, 0, 1}, up));
    const V3 sun = normalize(up * 0.8 + east * -0.2 + cross(up, east) * 0.5);
    g.sun_dir = {static_cast<float>(sun.x), static_cast<float>(sun.y), static_cast<float>(sun.z), 10};
    g.time[2] = render::exposure_for(0.8);
    g.start[0] = 0;  // in flight: the sea-level sphere shows where nothing is drawn
    g.ocean[0] = {0, 0, 1, 0};
    g.ocean[1] = {5, 0.8f, 0, 1};

    auto tile = test::flat_tile(id, {70, 95, 60});
    ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *tile));
    const render::TerrainDraw ground{render::terrain_tile(*renderer, id),
                                     render::tile_uniform(id, V3{tile->origin[0], tile->origin[1], tile->origin[2]}, eye,
                                                          render::terrain_camera(eye, 0)),
                                     render::all_quadrants, static_cast<float>(tile->radius)};
    const V3 anchor = l.anchor - eye;
    const render::AirfieldDraw field{gpu, {static_cast<float>(anchor.x), static_cast<float>(anchor.y), static_cast<float>(anchor.z), 0}};
    auto frame = [&](bool terrain, bool pavement) {
        render::FrameInputs in;
        in.globals = g;
        in.has_geometry = terrain || pavement;
        if (terrain) in.terrain = {ground};
        if (pavement) in.airfields = {field};
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const auto sea = frame(false, false), bare = frame(false, true), loaded = frame(true, true);

    // Mean colour over the pixels of a patch of runway: `st` metres past runway 09's
    // threshold, `x` metres across.
    auto patch = [&](const std::vector<std::uint8_t>& img, float st0, float st1, float x0, float x1) {
        std::array<double, 3> sum{};
        int n = 0;
        for (float st = st0; st <= st1; st += 2)
            for (float x = x0; x <= x1; x += 1) {
                const V3 p = airports::local_to_ecef(l, -600 + st, -x, 4.06) - eye;
                const auto c = render::transform(g.view_proj, {p.x, p.y, p.z, 1});
                if (c[3] <= 0) continue;
                const int px = static_cast<int>((c[0] / c[3] + 1) * 0.5 * kW), py = static_cast<int>((1 - c[1] / c[3]) * 0.5 * kH);
                if (px < 0 || py < 0 || px >= kW || py >= kH) continue;
                const std::uint8_t* q = &img[(static_cast<std::size_t>(py) * kW + px) * 4];
                for (int k = 0; k < 3; ++k) sum[k] += q[k];
                ++n;
            }
        EXPECT_GT(n, 20) << "the patch at " << st0 << " m is in the picture";
        for (auto& v : sum) v /= std::max(n, 1);
        return sum;
    };
    auto luma = [](const std::array<double, 3>& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; };
    struct Patch {
        const char* what;
        float st0, st1, x0, x1;
    };
    // Bare asphalt clear of every marking, and the threshold stripes.
    const Patch asphalt{"asphalt", 120, 160, 4, 14}, stripes{"the threshold stripes", 12, 40, 3, 19};
    for (const Patch& p : {asphalt, stripes}) {
        const auto s = patch(sea, p.st0, p.st1, p.x0, p.x1), u = patch(bare, p.st0, p.st1, p.x0, p.x1),
                   o = patch(loaded, p.st0, p.st1, p.x0, p.x1);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(u[k], o[k], 14) << p.what << ": channel " << k << " with and without ground under it";
        EXPECT_GT(std::abs(u[0] - s[0]) + std::abs(u[1] - s[1]) + std::abs(u[2] - s[2]), 30) << p.what << " is not the sea";
    }
    EXPECT_GT(luma(patch(bare, stripes.st0, stripes.st1, stripes.x0, stripes.x1)),
              luma(patch(bare, asphalt.st0, asphalt.st1, asphalt.x0, asphalt.x1)) + 25)
        << "the stripes are painted on the pavement that has no ground under it";
}

}  // namespace
