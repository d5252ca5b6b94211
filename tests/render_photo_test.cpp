// The photorealistic tiles in offscreen frames: our buildings give way where a photo mesh stands
// and come back when it goes; the photographs relit by our sun, casting and taking its shadows;
// lit windows on tagged walls and our street lamps' pools on the mesh at night.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "buildings/frame.h"
#include "buildings/mesh.h"
#include "buildings/tile.h"
#include "core/vec3.h"
#include "destruct/destruct.h"
#include "gl_fixture.h"
#include "render/buildings.h"
#include "render/roads.h"
#include "roads/mesh.h"
#include "render/photo.h"
#include "render/render.h"
#include "render/shadows.h"
#include "render/view.h"
#include "building_uploads.h"

namespace {

using namespace vz;

class RenderPhoto : public test::RendererSuite {
public:
    static render::Globals seen(const render::CameraView& cam) { return globals_seen_from(cam); }
    static constexpr int width = kW;
};

struct Frame3 {
    V3 east, north, up;
};
Frame3 frame_at(V3 p) {
    const V3 up = normalize(p);
    const V3 east = normalize(cross(V3{0, 0, 1}, up));
    return {east, cross(up, east), up};
}

// A flat photo mesh of one colour over [e0, e1] x [n0, n1] metres around `origin`, at `height`.
render::PhotoDraw photo_rect(V3 origin, V3 eye, double e0, double e1, double n0, double n1, double height,
                             std::array<std::uint8_t, 3> rgb, std::uint8_t lit = 255) {
    const Frame3 f = frame_at(origin);
    std::vector<render::PhotoVertex> v;
    for (auto [e, n] : {std::pair{e0, n0}, {e1, n0}, {e0, n1}, {e1, n1}}) {
        const V3 p = f.east * e + f.north * n + f.up * height;
        v.push_back({{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}, {0.5f, 0.5f}, {0, 0, 127, 0}});
    }
    // The normal is the local vertical, as snorm bytes.
    for (auto& x : v)
        x.nrm = {static_cast<std::int8_t>(std::lround(f.up.x * 127)), static_cast<std::int8_t>(std::lround(f.up.y * 127)),
                 static_cast<std::int8_t>(std::lround(f.up.z * 127)), 0};
    const std::uint32_t idx[] = {0, 1, 2, 2, 1, 3};
    std::vector<std::uint8_t> l0(2 * 2 * 4), l1(4);
    for (std::size_t i = 0; i < l0.size(); i += 4) l0[i] = rgb[0], l0[i + 1] = rgb[1], l0[i + 2] = rgb[2], l0[i + 3] = lit;
    l1 = {rgb[0], rgb[1], rgb[2], lit};
    const render::PhotoLevel levels[] = {{2, 2, l0}, {1, 1, l1}};
    auto mesh = render::make_photo_tile(v, idx, levels);
    EXPECT_TRUE(mesh.has_value());
    render::PhotoDraw d;
    if (mesh) d.mesh = *mesh;
    const V3 o = origin - eye;
    d.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 1};
    d.u.lod = {1, 0, 0, 0};
    return d;
}

// The zone centred on `ground`, 9 km across with a 500 m band, and the mask's view from above.
void zone_over(render::FrameInputs& in, V3 ground, V3 eye) {
    const V3 up = normalize(ground);
    const render::Mat4 top = render::light_matrix({up.x, up.y, up.z}, {eye.x, eye.y, eye.z}, {ground.x, ground.y, ground.z},
                                                  render::photo_mask_half, 0, 30000, 30000);
    const V3 o = ground - eye;
    in.globals.photo = {9000, 500, 1, 0};
    in.globals.photo_c = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
    in.globals.photo_vp = top;
    in.cascades[render::photo_mask_slot] = top;
}

std::array<int, 3> pixel(const std::vector<std::uint8_t>& img, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * RenderPhoto::width + static_cast<std::size_t>(x)) * 4;
    return {img[i], img[i + 1], img[i + 2]};
}

// A pale 60 m x 40 m flat roof 15 m up at the middle of a zoom-14 tile.
buildings::BuildingTile roof_tile(const buildings::TileFrame& f) {
    using namespace buildings;
    BuildingMesh m;
    const std::array<std::array<float, 2>, 4> ring = {{{-30, -20}, {30, -20}, {30, 20}, {-30, 20}}};
    std::array<Corner, 4> roof;
    for (int i = 0; i < 4; ++i) roof[i] = {local_to_tile(f, ring[i][0], ring[i][1], 15), {ring[i][0], ring[i][1]}};
    add_polygon(m, MeshList::Base, roof, pack_rgba(235, 235, 230, class_flat_roof), 0, up_at(f, 0, 0, 15));
    BuildingTile t;
    t.vertices = m.vertices;
    t.indices = m.lists[0];
    t.middle_start = t.base_building_end = static_cast<std::uint32_t>(t.indices.size());
    t.finest_start = t.far_start = t.far_tall_end = t.middle_start;
    t.origin = f.origin;
    t.key = f.key;
    t.atlas_size = 4;
    t.atlas = {std::vector<std::uint8_t>(4 * 4 * 4, 230)};
    return t;
}

}  // namespace

TEST_F(RenderPhoto, OurBuildingGivesWayWhileAPhotoMeshCoversItAndReturnsWhenItGoes) {
    const buildings::TileFrame f = buildings::make_frame({14, 8795, 5294}, 4096, nullptr, {});
    const buildings::BuildingTile tile = roof_tile(f);
    ASSERT_FALSE(tile.indices.empty());
    const std::pair<TileId, const buildings::BuildingTile*> current[] = {{tile.key, &tile}};
    render::resize(*renderer);
    vz::test::take_in_building_tiles(*renderer, current);
    auto gpu = render::building_mesh(*renderer, tile.key);
    ASSERT_TRUE(gpu);

    const render::CameraView cam = render::camera_at(f.lat_deg, f.lon_deg, 120, 0, -89.5);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    render::Globals g = globals_seen_from(cam);
    auto sun = render::sun_direction(11.0, 170);
    g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    g.time[2] = 1;
    auto inputs = [&] {
        render::FrameInputs in;
        in.globals = g;
        in.has_geometry = true;
        render::BuildingDraw b;
        const V3 o = tile.origin - eye;
        b.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        b.levels = render::draw_base;
        b.mesh = gpu;
        in.buildings.push_back(std::move(b));
        return in;
    };
    auto frame = [&](const render::FrameInputs& in) {
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const int cx = kW / 2, cy = kH / 2;
    auto pale = [](std::array<int, 3> p) { return p[0] > 150 && p[1] > 150 && p[2] > 150 && std::abs(p[0] - p[1]) < 25; };
    auto reddish = [](std::array<int, 3> p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; };

    // Our roof alone.
    auto alone = frame(inputs());
    ASSERT_TRUE(pale(pixel(alone, cx, cy)));

    // A red photo mesh on the ground far to the east: the zone is open, the roof's spot is not
    // covered, so the roof stays.
    render::FrameInputs in = inputs();
    zone_over(in, tile.origin, eye);
    in.photo_tiles = {photo_rect(tile.origin, eye, 600, 900, -150, 150, 0, {200, 30, 30})};
    EXPECT_TRUE(pale(pixel(frame(in), cx, cy))) << "a roof beside the mesh keeps standing";

    // The mesh under the roof: the roof gives way to it, the photograph shows through.
    in.photo_tiles = {photo_rect(tile.origin, eye, -300, 300, -300, 300, 0, {200, 30, 30})};
    auto covered = frame(in);
    int gone = 0, roof = 0;
    for (int y = cy - 10; y <= cy + 10; y += 5)
        for (int x = cx - 10; x <= cx + 10; x += 5) {
            ++roof;
            gone += reddish(pixel(covered, x, y));
        }
    EXPECT_EQ(gone, roof) << "the roof is not drawn over the photo mesh";

    // The tiles gone (the zone's numbers left as they were): the mask is cleared and the roof
    // stands again.
    in.photo_tiles.clear();
    EXPECT_TRUE(pale(pixel(frame(in), cx, cy)));
    EXPECT_TRUE(pale(pixel(frame(in), cx, cy)));
    vz::test::take_in_building_tiles(*renderer, {});
}

namespace {

// The camera 300 m over a point at 53.55 N 13.26 E, looking straight down, north up, at the
// sun of 11:00 UTC in late June.
struct PhotoScene {
    V3 ground, eye;
    render::CameraView cam;
    render::Globals g;
    render::DVec3 sun;
};
PhotoScene photo_scene(double alt = 300) {
    constexpr double d2r = 3.14159265358979323846 / 180;
    PhotoScene s;
    const double lat = 53.55, lon = 13.26;
    s.ground = V3{std::cos(lat * d2r) * std::cos(lon * d2r), std::cos(lat * d2r) * std::sin(lon * d2r), std::sin(lat * d2r)} *
               6371008.8;
    s.cam = render::camera_at(lat, lon, alt, 0, -89.5);
    s.eye = {s.cam.position[0], s.cam.position[1], s.cam.position[2]};
    s.g = RenderPhoto::seen(s.cam);
    s.sun = render::sun_direction(11.0, 175);
    s.g.sun_dir = {static_cast<float>(s.sun[0]), static_cast<float>(s.sun[1]), static_cast<float>(s.sun[2]), 10};
    s.g.time[2] = render::exposure_for(s.sun[0] * s.g.up[0] + s.sun[1] * s.g.up[1] + s.sun[2] * s.g.up[2]);
    return s;
}

double mean_luma(const std::vector<std::uint8_t>& img, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = pixel(img, x, y);
            sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            ++n;
        }
    return n ? sum / n : 0;
}

// A direction `deg` degrees from `a`, turned about the local vertical's cross with it.
render::Vec4 photo_sun_off(const render::DVec3& sun, V3 up, double deg, float sure) {
    const V3 a{sun[0], sun[1], sun[2]};
    V3 axis = normalize(cross(a, up));
    const double r = deg * 3.14159265358979323846 / 180;
    const V3 b = a * std::cos(r) + cross(axis, a) * std::sin(r);
    return {static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z), sure};
}

}  // namespace

// A photograph whose texels were in shadow when taken (alpha 0): while our sun stands where the
// photographer's did, the photographed shadow is kept; with our sun far from it our own light
// (no caster here) takes over; the flat shading ignores alpha altogether.
TEST_F(RenderPhoto, RelightingKeepsThePhotographedShadowOnlyNearThePhotographersSun) {
    PhotoScene s = photo_scene();
    const V3 up = normalize(s.ground);
    auto shot = [&](render::Vec4 photo_sun, std::uint8_t lit) {
        render::FrameInputs in;
        in.globals = s.g;
        in.has_geometry = true;
        zone_over(in, s.ground, s.eye);
        in.globals.photo_sun = photo_sun;
        in.photo_tiles = {photo_rect(s.ground, s.eye, -2000, 2000, -2000, 2000, 0, {150, 140, 120}, lit)};
        render::render_frame(*renderer, in);
        return mean_luma(render::read_final_image(*renderer), kW / 4, kH / 4, 3 * kW / 4, 3 * kH / 4);
    };
    const render::Vec4 flat{0, 0, 1, -1};
    const double flat_dark = shot(flat, 0), flat_lit = shot(flat, 255);
    EXPECT_NEAR(flat_dark, flat_lit, 2.0) << "flat shading ignores how lit the texel was";
    const double same_sun_dark = shot(photo_sun_off(s.sun, up, 0, 1), 0);
    const double same_sun_lit = shot(photo_sun_off(s.sun, up, 0, 1), 255);
    const double far_sun_dark = shot(photo_sun_off(s.sun, up, 60, 1), 0);
    EXPECT_LT(same_sun_dark, 0.7 * same_sun_lit) << "the photographed shadow is kept";
    EXPECT_GT(far_sun_dark, 0.9 * same_sun_lit) << "our light takes over far from the photographer's sun";
    // An unsure estimate keeps the photographed shadow only as far as it is sure.
    const double half_sure = shot(photo_sun_off(s.sun, up, 0, 0.5f), 0);
    EXPECT_GT(half_sure, same_sun_dark + 3);
    EXPECT_LT(half_sure, far_sun_dark - 3);
}

// A crash's scorch mark burns the photographed ground as it does our own terrain: dark at the
// middle of the mark, the photograph as it was well outside it.
TEST_F(RenderPhoto, AScorchMarkBurnsThePhotographedGround) {
    PhotoScene s = photo_scene();
    auto shot = [&](float radius) {
        render::FrameInputs in;
        in.globals = s.g;
        in.has_geometry = true;
        zone_over(in, s.ground, s.eye);
        const V3 c = s.ground - s.eye;
        in.globals.scorch[0] = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), radius};
        in.photo_tiles = {photo_rect(s.ground, s.eye, -2000, 2000, -2000, 2000, 0, {150, 140, 120})};
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const auto clean = shot(0), burnt = shot(60);
    const double mid_clean = mean_luma(clean, kW / 2 - 4, kH / 2 - 4, kW / 2 + 4, kH / 2 + 4);
    const double mid_burnt = mean_luma(burnt, kW / 2 - 4, kH / 2 - 4, kW / 2 + 4, kH / 2 + 4);
    EXPECT_LT(mid_burnt, 0.75 * mid_clean);
    EXPECT_NEAR(mean_luma(burnt, 0, 0, 12, 12), mean_luma(clean, 0, 0, 12, 12), 2.0) << "the corner lies outside the mark";
}

// A raised photo slab over a photo ground casts our sun's shadow on it while the photographs
// are relit, and none while they are shaded flat (their photographs hold their shadows).
TEST_F(RenderPhoto, RelitPhotoMeshesCastAndTakeTheSunsShadow) {
    ASSERT_TRUE(render::set_shadow_map_size(*renderer, 1024) || renderer->shadow_map_size == 1024);
    PhotoScene s = photo_scene(600);
    // A low sun from the south-east, so the slab's shadow falls well beside it.
    s.sun = render::sun_direction(7.5, 175);
    s.g.sun_dir = {static_cast<float>(s.sun[0]), static_cast<float>(s.sun[1]), static_cast<float>(s.sun[2]), 10};
    s.g.time[2] = render::exposure_for(s.sun[0] * s.g.up[0] + s.sun[1] * s.g.up[1] + s.sun[2] * s.g.up[2]);
    const V3 up = normalize(s.ground);
    auto shot = [&](render::Vec4 photo_sun, bool slab) {
        render::FrameInputs in;
        in.has_geometry = true;
        render::ShadowInputs si;
        si.sun = s.sun;
        si.camera = s.cam.position;
        si.centre = {s.ground.x, s.ground.y, s.ground.z};
        si.side = renderer->shadow_map_size;
        si.on = true;
        const render::ShadowFrame f = render::shadow_frame(si);
        in.globals = s.g;
        in.cascades = f.slots;
        render::apply_shadow_globals(in.globals, f);
        zone_over(in, s.ground, s.eye);
        in.globals.photo_sun = photo_sun;
        in.photo_tiles = {photo_rect(s.ground, s.eye, -3000, 3000, -3000, 3000, 0, {150, 140, 120})};
        if (slab) in.photo_tiles.push_back(photo_rect(s.ground, s.eye, -25, 25, -25, 25, 150, {150, 140, 120}));
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const render::Vec4 relit = photo_sun_off(s.sun, up, 60, 1), flat{0, 0, 1, -1};
    // The darkest spot of the ground's picture outside the slab, against the bare ground.
    auto darkest = [&](const std::vector<std::uint8_t>& img, const std::vector<std::uint8_t>& bare) {
        double worst = 0;
        for (int y = 4; y < kH - 4; y += 2)
            for (int x = 4; x < kW - 4; x += 2) {
                if (std::abs(x - kW / 2) < 30 && std::abs(y - kH / 2) < 30) continue;  // the slab itself
                worst = std::max(worst, mean_luma(bare, x, y, x + 1, y + 1) - mean_luma(img, x, y, x + 1, y + 1));
            }
        return worst;
    };
    const auto bare_relit = shot(relit, false), slab_relit = shot(relit, true);
    const auto bare_flat = shot(flat, false), slab_flat = shot(flat, true);
    EXPECT_GT(darkest(slab_relit, bare_relit), 30) << "the slab's shadow lies on the relit ground";
    EXPECT_LT(darkest(slab_flat, bare_flat), 6) << "flat photographs cast nothing";
}

// At night a wall of one of our buildings in the mesh shows lit windows; the same wall without
// the building tag stays dark.
TEST_F(RenderPhoto, TaggedWallsShowLitWindowsAtNight) {
    PhotoScene s = photo_scene();
    s.sun = render::sun_direction(22.0, 175);
    s.g.sun_dir = {static_cast<float>(s.sun[0]), static_cast<float>(s.sun[1]), static_cast<float>(s.sun[2]), 10};
    s.g.time[2] = render::exposure_for(s.sun[0] * s.g.up[0] + s.sun[1] * s.g.up[1] + s.sun[2] * s.g.up[2]);
    // Looking north at a wall 80 m ahead, 60 m wide and 40 m high, facing us.
    s.cam = render::camera_at(53.55, 13.26, 20, 0, 0);
    s.eye = {s.cam.position[0], s.cam.position[1], s.cam.position[2]};
    s.g = [&] {
        render::Globals g = globals_seen_from(s.cam);
        g.sun_dir = {static_cast<float>(s.sun[0]), static_cast<float>(s.sun[1]), static_cast<float>(s.sun[2]), 10};
        g.time[2] = render::exposure_for(s.sun[0] * g.up[0] + s.sun[1] * g.up[1] + s.sun[2] * g.up[2]);
        return g;
    }();
    const Frame3 f = frame_at(s.ground);
    auto wall = [&](std::uint8_t tag) {
        std::vector<render::PhotoVertex> v;
        const V3 nrm = f.north * -1.0;
        for (auto [e, h] : {std::pair{-30.0, 0.0}, {30.0, 0.0}, {-30.0, 40.0}, {30.0, 40.0}}) {
            const V3 p = f.east * e + f.north * 80.0 + f.up * h;
            v.push_back({{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)},
                         {0.5f, 0.5f},
                         {static_cast<std::int8_t>(std::lround(nrm.x * 127)), static_cast<std::int8_t>(std::lround(nrm.y * 127)),
                          static_cast<std::int8_t>(std::lround(nrm.z * 127)), static_cast<std::int8_t>(tag)}});
        }
        const std::uint32_t idx[] = {0, 1, 2, 2, 1, 3};
        std::vector<std::uint8_t> l0(2 * 2 * 4, 0), l1 = {90, 85, 80, 255};
        for (std::size_t i = 0; i < l0.size(); i += 4) l0[i] = 90, l0[i + 1] = 85, l0[i + 2] = 80, l0[i + 3] = 255;
        const render::PhotoLevel levels[] = {{2, 2, l0}, {1, 1, l1}};
        auto mesh = render::make_photo_tile(v, idx, levels);
        EXPECT_TRUE(mesh.has_value());
        render::PhotoDraw d;
        if (mesh) d.mesh = *mesh;
        const V3 o = s.ground - s.eye;
        d.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 1};
        d.u.lod = {1, 0, 0, 0};
        render::FrameInputs in;
        in.globals = s.g;
        in.has_geometry = true;
        zone_over(in, s.ground, s.eye);
        in.globals.photo_sun = photo_sun_off(s.sun, f.up, 60, 1);
        in.photo_tiles = {d};
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const auto plain = wall(0), tagged = wall(1 + 64 * 0 + 5);
    // Warm lit panes: pixels clearly brighter and redder than the plain wall's.
    int lit = 0, brighter_plain = 0;
    for (int y = kH / 4; y < 3 * kH / 4; ++y)
        for (int x = kW / 4; x < 3 * kW / 4; ++x) {
            const auto a = pixel(tagged, x, y), b = pixel(plain, x, y);
            lit += a[0] > b[0] + 20 && a[0] >= a[2];
            brighter_plain += b[0] > a[0] + 20;
        }
    EXPECT_GT(lit, 40) << "lit windows on the tagged wall";
    EXPECT_EQ(brighter_plain, 0);
}

// Our street lamps reach the photo mesh that hides our road: while the sun is low the road's
// lamp pools and height go into the mask from above, and the mesh over them glows at night.
TEST_F(RenderPhoto, StreetLampPoolsGoIntoTheMaskAtNightAndLightTheMesh) {
    PhotoScene s = photo_scene(300);
    const Frame3 f = frame_at(s.ground);
    // A big lamp-lit road 20 m wide running 400 m north from the camera's ground point.
    roads::RoadMeshes road;
    for (auto [across, along] : {std::pair{-10.0, 0.0}, {10.0, 0.0}, {-10.0, 400.0}, {10.0, 400.0}}) {
        const V3 p = f.east * across + f.north * along;
        roads::RoadVertex v;
        v.pos = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        v.q = {static_cast<float>(across), static_cast<float>(along), 10, 1000};
        v.kind = static_cast<float>(16384 | 1);
        road.vertices.push_back(v);
    }
    road.indices = {0, 1, 2, 2, 1, 3};
    auto gpu = render::make_road_gpu(road);
    ASSERT_TRUE(gpu.has_value());
    render::RoadDraw rd;
    rd.mesh = *gpu;
    const V3 o = s.ground - s.eye;
    rd.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
    auto shot = [&](double utc, bool with_road) {
        const render::DVec3 sun = render::sun_direction(utc, 175);
        render::FrameInputs in;
        in.globals = s.g;
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        in.globals.time[2] = render::exposure_for(sun[0] * s.g.up[0] + sun[1] * s.g.up[1] + sun[2] * s.g.up[2]);
        in.has_geometry = true;
        zone_over(in, s.ground, s.eye);
        in.globals.photo_sun = photo_sun_off(sun, f.up, 60, 1);
        in.photo_tiles = {photo_rect(s.ground, s.eye, -2000, 2000, -2000, 2000, 0, {120, 115, 105})};
        if (with_road) in.roads = {rd};
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    // The mask around its middle: the strongest pool, and the road heights under pools.
    auto mask_block = [&] {
        constexpr int n = 80;
        std::vector<float> px(n * n * 4);
        const GLint at = static_cast<GLint>(render::photo_mask_side / 2 - n / 2);
        glGetTextureSubImage(render::photo_pass(*renderer).mask_texture.id(), 0, at, at, 0, n, n, 1, GL_RGBA, GL_FLOAT,
                             static_cast<GLsizei>(px.size() * sizeof(float)), px.data());
        float pool = 0, lowest = 1e9f, highest = -1e9f;
        for (std::size_t i = 0; i < px.size(); i += 4) {
            pool = std::max(pool, px[i + 2]);
            if (px[i + 2] > 0.1f) lowest = std::min(lowest, px[i + 3]), highest = std::max(highest, px[i + 3]);
        }
        return std::array<float, 3>{pool, lowest, highest};
    };
    (void)shot(11.0, true);
    EXPECT_EQ(mask_block()[0], 0.0f) << "no lamp pools drawn by day";
    const auto night_bare = shot(22.5, false);
    const auto night = shot(22.5, true);
    const auto m = mask_block();
    EXPECT_GT(m[0], 0.5f) << "the pools are in the mask";
    EXPECT_NEAR(m[1], 0.0f, 1.0f) << "with the road's height";
    EXPECT_NEAR(m[2], 0.0f, 1.0f);
    int lit = 0;
    for (std::size_t i = 0; i < night.size(); i += 4) lit += night[i] > night_bare[i] + 25;
    EXPECT_GT(lit, 20) << "the mesh glows over the pools";
}

// A photographed piece of a destroyed building, a 30 m square 20 m over the photo ground,
// drawn through its slot: where the slot places it, in the photograph's colour; moved with the
// slot; gone when its slot says the piece is gone or lies beyond the slots uploaded.
TEST_F(RenderPhoto, APhotographedPieceIsDrawnWhereItsSlotPlacesItAndGoesWithIt) {
    PhotoScene s = photo_scene(300);
    const Frame3 f = frame_at(s.ground);
    // The piece's photograph comes with a tile that is not drawn itself.
    const render::PhotoDraw red = photo_rect(s.ground, s.eye, -1, 1, -1, 1, 0, {210, 30, 30});
    ASSERT_TRUE(red.mesh);
    std::vector<destruct::SkinVertex> v;
    for (auto [e, n] : {std::pair{-15.0, -15.0}, {15.0, -15.0}, {-15.0, 15.0}, {-15.0, 15.0}, {15.0, -15.0}, {15.0, 15.0}}) {
        const V3 p = f.east * e + f.north * n;
        destruct::SkinVertex x;
        x.pos = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
        x.uv = {0.5f, 0.5f};
        x.nrm = {static_cast<std::int8_t>(std::lround(f.up.x * 127)), static_cast<std::int8_t>(std::lround(f.up.y * 127)),
                 static_cast<std::int8_t>(std::lround(f.up.z * 127)), 0};
        x.part = 1;  // slot 1 of its skin; slot 0 carries nothing
        v.push_back(x);
    }
    auto chunk = render::make_skin_chunk(std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof v[0]));
    ASSERT_EQ(chunk->vertex_count, 6u);
    auto slot_at = [&](V3 place, float alive) {
        const V3 o = place - s.eye;
        render::SkinSlot slot;
        slot.v = {1, 0, 0, static_cast<float>(o.x), 0, 1, 0, static_cast<float>(o.y), 0, 0, 1, static_cast<float>(o.z), 1, 1, 1, alive};
        return slot;
    };
    auto shot = [&](std::vector<render::SkinSlot> slots, std::uint32_t first) {
        render::FrameInputs in;
        in.globals = s.g;
        in.has_geometry = true;
        zone_over(in, s.ground, s.eye);
        in.photo_tiles = {photo_rect(s.ground, s.eye, -2000, 2000, -2000, 2000, 0, {40, 60, 150})};
        in.skin_slots = std::move(slots);
        in.skins = {{chunk, red.mesh, first}};
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    auto reddish = [](std::array<int, 3> p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; };
    auto red_columns = [&](const std::vector<std::uint8_t>& img) {
        std::vector<int> cols;
        for (int x = 0; x < kW; ++x)
            if (reddish(pixel(img, x, kH / 2))) cols.push_back(x);
        return cols;
    };
    const V3 above = s.ground + f.up * 20.0;
    const render::SkinSlot none{};
    // The skin's slots from 4: four slots of another skin before them.
    const auto here = shot({none, none, none, none, none, slot_at(above, 1)}, 4);
    const auto at_centre = red_columns(here);
    ASSERT_FALSE(at_centre.empty());
    EXPECT_TRUE(reddish(pixel(here, kW / 2, kH / 2)));
    EXPECT_FALSE(reddish(pixel(here, 5, kH / 2))) << "the photo ground shows round the piece";
    // The slot moves the piece 40 m east: it shows further right, as wide as before.
    const auto moved = red_columns(shot({none, none, none, none, none, slot_at(above + f.east * 40.0, 1)}, 4));
    ASSERT_FALSE(moved.empty());
    EXPECT_GT(moved.front(), at_centre.front() + 10);
    EXPECT_NEAR(static_cast<double>(moved.size()), static_cast<double>(at_centre.size()), at_centre.size() * 0.25 + 2);
    // A slot whose piece is gone, or a skin beyond the slots uploaded, draws nothing.
    EXPECT_TRUE(red_columns(shot({none, none, none, none, none, slot_at(above, 0)}, 4)).empty());
    EXPECT_TRUE(red_columns(shot({none, slot_at(above, 1)}, 4)).empty());
}
