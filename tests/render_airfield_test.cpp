// Airfield pavement in an offscreen frame: a runway drawn where no terrain tile is loaded under
// it must show as pavement, not as the sea-level backdrop, and look as it does over a loaded
// tile; close up its painted numbers, centreline, aiming point and the taxiway's yellow line
// stand out of the asphalt.
#include <algorithm>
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

// A noon sun a little south of the zenith over the eye, the exposure of a bright day, and the
// sea-level sphere showing where nothing is drawn, as in flight.
render::Globals noon_seen_from(const render::CameraView& cam, render::Globals g) {
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    const V3 up = normalize(eye), east = normalize(cross(V3{0, 0, 1}, up));
    const V3 sun = normalize(up * 0.8 + east * -0.2 + cross(up, east) * 0.5);
    g.sun_dir = {static_cast<float>(sun.x), static_cast<float>(sun.y), static_cast<float>(sun.z), 10};
    g.time[2] = render::exposure_for(0.8);
    g.start[0] = 0;
    g.ocean[0] = {0, 0, 1, 0};
    g.ocean[1] = {5, 0.8f, 0, 1};
    return g;
}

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
    render::Globals g = noon_seen_from(cam, globals_seen_from(cam));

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

TEST_F(AirfieldGl, RunwayNumbersCentrelineAimingPointAndTaxiwayLineAreSeenCloseUp) {
    // Runway 09/27, 45 m wide and 1,200 m long, precision-marked; a taxiway 60 m south of it.
    airports::AirportLayout l = test::flat_layout();
    airports::LayoutRunway r = test::layout_runway({-600, 0}, {600, 0});
    r.ident_a = "09";
    r.ident_b = "27";
    r.marking_class = 2;
    l.runways.push_back(r);
    l.taxiways.push_back({{{-550, -60}, {550, -60}}, 23});
    // A second one 2 km north whose western threshold is displaced 200 m.
    airports::LayoutRunway displaced = test::layout_runway({-600, 2000}, {600, 2000});
    displaced.marking_class = 2;
    displaced.displaced_a = 200;
    l.runways.push_back(displaced);
    const auto meshes = airfield::build_pavement(l);
    auto gpu = render::make_airfield_gpu(meshes);

    struct Look {
        const char* what;
        airports::LocalPoint from;
        double height, pitch;
    };
    // Looking east: low over runway 09, 40 m past its threshold; over its south edge short of
    // the aiming point; 8 m over the taxiway's edge; 120 m past the threshold, before the
    // touchdown bars; 70 m short of the displaced threshold.
    const Look looks[] = {{"over the numbers", {-560, 0}, 20, -25},
                          {"before the aiming point", {-340, -30}, 25, -35},
                          {"over the taxiway", {-320, -64}, 8, -30},
                          {"before the touchdown bars", {-480, 0}, 22, -30},
                          {"before the displaced threshold", {-470, 2000}, 18, -25}};
    struct Picture {
        std::vector<std::uint8_t> pixels;
        render::Mat4 view_proj;
        V3 eye;
    };
    std::vector<Picture> pictures;
    for (const Look& look : looks) {
        const auto ll = geo::lat_lon_h(airports::local_to_ecef(l, look.from.x, look.from.y, look.height));
        const render::CameraView cam = render::camera_at(ll.lat / geo::deg, ll.lon / geo::deg, ll.h, 90, look.pitch);
        const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
        render::FrameInputs in;
        in.globals = noon_seen_from(cam, globals_seen_from(cam));
        in.has_geometry = true;
        const V3 anchor = l.anchor - eye;
        in.airfields = {{gpu, {static_cast<float>(anchor.x), static_cast<float>(anchor.y), static_cast<float>(anchor.z), 0}}};
        render::render_frame(*renderer, in);
        pictures.push_back({render::read_final_image(*renderer), in.globals.view_proj, eye});
    }
    // The colour at a layout point on the pavement, seen in picture k; the most of `score`
    // over its pixel and the eight around it, so that a line a pixel or two wide is found.
    auto probe = [&](std::size_t k, airports::LocalPoint p, auto score) {
        const Picture& pic = pictures[k];
        const V3 q = airports::local_to_ecef(l, p.x, p.y, 0.08) - pic.eye;
        const auto c = render::transform(pic.view_proj, {q.x, q.y, q.z, 1});
        EXPECT_GT(c[3], 0) << p.x << ", " << p.y << " in front of the camera";
        const int px = static_cast<int>((c[0] / c[3] + 1) * 0.5 * kW), py = static_cast<int>((1 - c[1] / c[3]) * 0.5 * kH);
        EXPECT_TRUE(px >= 1 && py >= 1 && px < kW - 1 && py < kH - 1) << p.x << ", " << p.y << " in picture " << k;
        double best = -1e9;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = std::clamp(px + dx, 0, kW - 1), y = std::clamp(py + dy, 0, kH - 1);
                const std::uint8_t* v = &pic.pixels[(static_cast<std::size_t>(y) * kW + x) * 4];
                best = std::max(best, score(double(v[0]), double(v[1]), double(v[2])));
            }
        return best;
    };
    auto luma = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    auto dark = [&](double r, double g, double b) { return -luma(r, g, b); };
    auto yellow = [](double r, double g, double b) { return (r + g) / 2 - b; };
    // Runway 09's frame: st metres past its threshold, x metres right of a pilot landing there;
    // the same past the displaced threshold of the northern runway.
    auto rw = [](float st, float x) { return airports::LocalPoint{-600 + st, -x}; };
    auto rw2 = [](float st, float x) { return airports::LocalPoint{-400 + st, 2000 - x}; };
    struct Mark {
        const char* what;
        std::size_t picture;
        airports::LocalPoint paint, bare;
    };
    // The digits of "09" (6 m wide, 18 m long, 1.5 m strokes) start 63 m in: the outer
    // upright strokes of the 0 and the 9 against the asphalt inside the 0 and between the two.
    const Mark marks[] = {{"the 0's left stroke", 0, rw(72, -8.25f), rw(72, -5.25f)},
                          {"the 9's right stroke", 0, rw(74, 8.25f), rw(74, 0)},
                          {"the 0's top bar", 0, rw(80.6f, -5.25f), rw(76, -5.25f)},
                          {"a centreline dash", 0, rw(135, 0), rw(170, 0)},
                          {"the aiming point, north", 1, rw(320, -15), rw(320, -6)},
                          {"the aiming point, south", 1, rw(320, 15), rw(320, 6)},
                          // The first touchdown group, 150 m in: three bars 1.8 m wide each side
                          // from 10.8 m out on a 3.2 m pitch, against the bare asphalt before it.
                          {"the first touchdown bar, north", 3, rw(161, -11.7f), rw(138, -11.7f)},
                          {"the third touchdown bar, south", 3, rw(161, 18.2f), rw(138, 18.2f)},
                          // Before the displaced threshold: the bar across it, an arrow's shaft
                          // along the centreline and the arms of its head.
                          {"the displaced-threshold bar", 4, rw2(-1.5f, 10), rw2(-8, 10)},
                          {"an arrow's shaft", 4, rw2(-30, 0), rw2(-55, 0)},
                          {"an arrow head's arm", 4, rw2(-12, 2.65f), rw2(-12, 0)}};
    for (const Mark& m : marks) {
        const double paint = probe(m.picture, m.paint, luma), bare = -probe(m.picture, m.bare, dark);
        EXPECT_GT(paint, bare + 30) << m.what << ": white paint against the asphalt";
    }
    // The taxiway's yellow centreline against its asphalt 3 m beside it.
    for (float x : {-308.0f, -300.0f}) {
        const double line = probe(2, {x, -60}, yellow), beside = probe(2, {x, -57}, yellow);
        EXPECT_GT(line, beside + 30) << "the taxiway centreline at " << x;
    }
}

// Each run of one kind of surface is drawn by that kind's program, in the mesh's order, which the
// blending of the layers keeps. A triangle takes the kind of its last vertex (the flat kind its
// fragments read); a kind past the paint's is paint, and an unreadable one takes the program of
// every kind.
TEST(PavementRuns, FollowTheMeshsOrderByEachTrianglesLastVertex) {
    airfield::AirfieldMeshes m;
    for (float kind : {2.0f, 1.0f, 0.0f, 3.0f, 7.0f, std::nanf(""), -1.0f}) {
        airfield::PavementVertex v{};
        v.kind = kind;
        m.vertices.push_back(v);
    }
    // Apron, apron, a taxiway closed by an apron vertex, taxiway, runway, paint, a kind past the
    // paint's, then an index past the vertices, a kind that is not a number and a negative one,
    // and an apron again; the last two indices make no triangle.
    m.indices = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 9, 9, 9, 5, 5, 5, 6, 6, 6, 0, 0, 0, 1, 1};
    const std::vector<std::array<std::uint32_t, 3>> want = {
        {2, 0, 9}, {1, 9, 3}, {0, 12, 3}, {3, 15, 6}, {4, 21, 9}, {2, 30, 3}};
    const auto runs = render::pavement_runs(m);
    ASSERT_EQ(runs.size(), want.size());
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ((std::array<std::uint32_t, 3>{runs[i].kind, runs[i].first, runs[i].count}), want[i]) << "run " << i;

    // A built airfield lays its aprons, taxiways, runways and paint one after the other: one run each.
    airports::AirportLayout l = test::flat_layout();
    l.runways.push_back(test::layout_runway({-600, 0}, {600, 0}));
    l.taxiways.push_back({{{-550, -60}, {550, -60}}, 23});
    const auto built = airfield::build_pavement(l);
    std::vector<std::uint32_t> kinds;
    std::uint32_t covered = 0;
    for (const auto& r : render::pavement_runs(built)) {
        kinds.push_back(r.kind);
        EXPECT_EQ(r.first, covered);
        covered += r.count;
    }
    EXPECT_EQ(covered, built.indices.size());
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{1, 0, 3}));
}

}  // namespace
