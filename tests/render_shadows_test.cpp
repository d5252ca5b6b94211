// Sun shadows: the map's size by setting, the cascade and aircraft light matrices with their
// texel snapping, and offscreen frames in which a box shades the plate under it and the ground
// takes the shadows of a ridge and of the aircraft in a low sun.
#include <array>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "airframe/primitives.h"
#include "main/app.h"
#include "main/frame/render_handoff.h"
#include "gl_fixture.h"
#include "render/render.h"
#include "render/scene.h"
#include "render/shadows.h"
#include "render/terrain.h"
#include "render/view.h"
#include "terrain_fixture.h"

namespace {

using namespace vz;
using render::DVec3;

std::array<double, 4> project(const render::Mat4& m, const DVec3& rel) {
    return render::transform(m, {rel[0], rel[1], rel[2], 1});
}

TEST(RenderShadowMaths, MapSideFollowsTheLevelWithinTheDevice) {
    struct Case {
        std::uint32_t level;
        std::int32_t max_side;
        std::uint32_t side;
    };
    const Case cases[] = {{0, 16384, 256}, {1, 16384, 1024}, {2, 16384, 2048}, {3, 16384, 4096},
                          {4, 16384, 6144}, {9, 16384, 6144}, {4, 4096, 4096}, {1, 512, 512}};
    for (const Case& c : cases) EXPECT_EQ(render::shadow_side_for(c.level, c.max_side), c.side) << c.level;
    EXPECT_EQ(render::plane_shadow_side(2048, false), 2048u);
    EXPECT_EQ(render::plane_shadow_side(2048, true), 1024u);
}

TEST(RenderShadowMaths, CascadesFrameTheAircraftAlongTheSun) {
    // A camera far from the Earth's centre, the aircraft 40 m ahead of it, a low sun.
    const DVec3 cam{6371000.0 + 450, 1200.5, -3300.25};
    const DVec3 ac{cam[0] - 5, cam[1] + 30, cam[2] + 26};
    const double el = 0.4;
    const DVec3 sun{std::sin(el), std::cos(el) * 0.6, std::cos(el) * 0.8};
    render::ShadowInputs in;
    in.sun = sun;
    in.camera = cam;
    in.centre = ac;
    in.plane_centre = ac;
    in.plane_radius = 7;
    in.side = 2048;
    in.on = true;
    in.plane_on = true;
    const render::ShadowFrame f = render::shadow_frame(in);
    const DVec3 rel{ac[0] - cam[0], ac[1] - cam[1], ac[2] - cam[2]};
    for (int k = 0; k < 3; ++k) {
        const double h = render::cascade_half[k], texel = 2 * h / 2048, d = h + render::cascade_depth_margin;
        EXPECT_FLOAT_EQ(f.csm[k], static_cast<float>(texel)) << k;
        // The aircraft sits in the middle, within the one texel the snapping may move it.
        auto c = project(f.slots[k], rel);
        EXPECT_LE(std::abs(c[0]) * h, texel * 1.001) << k;
        EXPECT_LE(std::abs(c[1]) * h, texel * 1.001) << k;
        EXPECT_NEAR(c[2], 0.5, 1e-5) << k;
        EXPECT_EQ(c[3], 1.0);
        // Toward the sun depth falls to 0 at the near end and grows to 1 at the far end.
        auto n = project(f.slots[k], {rel[0] + sun[0] * d, rel[1] + sun[1] * d, rel[2] + sun[2] * d});
        auto a = project(f.slots[k], {rel[0] - sun[0] * d, rel[1] - sun[1] * d, rel[2] - sun[2] * d});
        EXPECT_NEAR(n[2], 0.0, 2e-4) << k;
        EXPECT_NEAR(a[2], 1.0, 2e-4) << k;
        // Along the sun a point does not move across the map.
        EXPECT_NEAR(n[0], c[0], 1e-4) << k;
        EXPECT_NEAR(n[1], c[1], 1e-4) << k;
        // A point h across the sun lies on the map's edge.
        DVec3 across{0, sun[2], -sun[1]};  // perpendicular to the sun
        double l = std::hypot(across[1], across[2]);
        auto e = project(f.slots[k], {rel[0], rel[1] + across[1] / l * h, rel[2] + across[2] / l * h});
        EXPECT_NEAR(std::hypot(e[0] - c[0], e[1] - c[1]), 1.0, 1e-4) << k;
    }
    EXPECT_EQ(f.csm[3], 1.0f);
    // The aircraft's own map: its box in the middle, at full share of its layer.
    auto p = project(f.slots[3], rel);
    EXPECT_NEAR(p[0], 0, 1e-4);
    EXPECT_NEAR(p[1], 0, 1e-4);
    EXPECT_GT(p[2], 0.0);
    EXPECT_LT(p[2], 0.05);  // most of its depth lies behind the aircraft, down to the ground
    EXPECT_FLOAT_EQ(f.pshadow[0], static_cast<float>(2 * 7 * 1.05 / 2048));
    EXPECT_FLOAT_EQ(f.pshadow[1], 7.5e-7f);
    EXPECT_EQ(f.pshadow[2], 1.0f);
    EXPECT_EQ(f.pshadow[3], 1.0f);

    // Integrated GPU: half the side; off or crashed: not in use.
    struct Case {
        bool integrated, on, plane_on;
        float share, csm_w, pshadow_w;
    };
    const Case cases[] = {{true, true, true, 0.5f, 1, 1}, {false, false, true, 1, 0, 0}, {false, true, false, 1, 1, 0}};
    for (const Case& c : cases) {
        render::ShadowInputs i = in;
        i.integrated_gpu = c.integrated;
        i.on = c.on;
        i.plane_on = c.plane_on;
        auto g = render::shadow_frame(i);
        EXPECT_EQ(g.pshadow[2], c.share);
        EXPECT_EQ(g.csm[3], c.csm_w);
        EXPECT_EQ(g.pshadow[3], c.pshadow_w);
    }
}

TEST(RenderShadowMaths, TheMiddleCascadeShowsTheCentreOnlyWhereItsShadowFallsDeeperThanTheFirstReaches) {
    // The first cascade reaches 3,760 m along the sun; the lowest ground lies 500 m under the sphere.
    struct Case {
        double height, elevation_deg;
        bool shows;
    };
    const Case cases[] = {
        {1000, 90, false}, {3100, 90, false}, {3300, 90, true},  // straight down: 1,500, 3,600, 3,800 m
        {100, 12, false},                                        // a winter noon on the runway: about 2,900 m
        {100, 5, true},                                          // an evening sun: about 6,900 m
        {5000, 10, true},  {100, -1, true},                      // high up; the sun under the horizon
    };
    const V3 ground = geo::ecef(53.5, 13.2, 0);
    const V3 up = normalize(ground), east = normalize(cross(V3{0, 0, 1}, up));
    for (const Case& c : cases) {
        const double e = c.elevation_deg * geo::deg;
        const V3 sun = up * std::sin(e) + east * std::cos(e);
        const V3 at = up * (geo::earth_radius + c.height);
        EXPECT_EQ(render::centre_shows_in_middle_cascade({at.x, at.y, at.z}, {sun.x, sun.y, sun.z}, 6), c.shows)
            << c.height << " m, sun at " << c.elevation_deg;
    }
}

TEST(RenderShadowMaths, TheMiddleCascadeLeavesOutTheFirstsCoreOnlyWhereAllTheGroundUnderTheFirstLiesWithinItsDepth) {
    // The square's corners lie 260 m across the sun from its middle: in a low sun the ones
    // toward it stand higher, and their shadows fall farther.
    struct Case {
        double height, elevation_deg;
        bool deep;
    };
    const Case cases[] = {
        {1000, 90, true}, {3100, 90, true}, {3300, 90, false},  // straight down: 1,500, 3,600, 3,800 m
        {100, 60, true},                                        // a summer noon: about 850 m
        {100, 12, false},                                       // a winter noon: about 2,900 m, 4,100 m at the corners
        {5000, 10, false}, {100, -1, false},                    // high up; the sun under the horizon
    };
    const V3 ground = geo::ecef(53.5, 13.2, 0);
    const V3 up = normalize(ground), east = normalize(cross(V3{0, 0, 1}, up));
    for (const Case& c : cases) {
        const double e = c.elevation_deg * geo::deg;
        const V3 sun = up * std::sin(e) + east * std::cos(e);
        const V3 at = up * (geo::earth_radius + c.height);
        render::ShadowInputs in;
        in.sun = {sun.x, sun.y, sun.z};
        in.camera = in.centre = in.plane_centre = {at.x, at.y, at.z};
        in.side = 4096;
        in.on = true;
        const render::ShadowFrame f = render::shadow_frame(in);
        EXPECT_EQ(f.first_deep, c.deep) << c.height << " m, sun at " << c.elevation_deg;
        // Within the core: inside the square by the blend's band and more, and within the depth.
        const std::array<float, 4> middle{0, 0, 0, 5};
        EXPECT_TRUE(render::within_first_core(f.slots[0], middle)) << c.height << " m, sun at " << c.elevation_deg;
        const float across = static_cast<float>(render::first_core_m) - 10;
        // Along the light's first axis across the sun (as light_matrix takes it, from the Earth's).
        const V3 side = normalize(cross(V3{0, 0, 1}, sun));
        const std::array<float, 4> at_side{static_cast<float>(side.x * across), static_cast<float>(side.y * across),
                                           static_cast<float>(side.z * across), 5};
        const std::array<float, 4> past_side{at_side[0], at_side[1], at_side[2], 15};
        EXPECT_TRUE(render::within_first_core(f.slots[0], at_side)) << c.height << " m, sun at " << c.elevation_deg;
        EXPECT_FALSE(render::within_first_core(f.slots[0], past_side)) << c.height << " m, sun at " << c.elevation_deg;
        // Beyond the first cascade's depth along the sun (4 km toward it) it is not.
        const std::array<float, 4> high{static_cast<float>(sun.x * 4000), static_cast<float>(sun.y * 4000),
                                        static_cast<float>(sun.z * 4000), 5};
        EXPECT_FALSE(render::within_first_core(f.slots[0], high)) << c.height << " m, sun at " << c.elevation_deg;
    }
}

TEST(RenderShadowMaths, SnappingMovesStillGroundByWholeTexelsOnly) {
    // As the aircraft flies on, a fixed point of the ground keeps its place within a texel:
    // the map moves under it by whole texels, so its shadows do not crawl.
    const DVec3 cam{6371000.0, 0, 0};
    const DVec3 sun{0.8, 0.36, 0.48};
    const DVec3 ground{-300, 140, 90};  // relative to the camera, which stays put
    const std::uint32_t side = 1024;
    double first_frac[3] = {0, 0, 0};
    for (int step = 0; step < 40; ++step) {
        render::ShadowInputs in;
        in.sun = sun;
        in.camera = cam;
        in.centre = {cam[0] - 100, cam[1] + 0.37 * step, cam[2] + 0.23 * step};
        in.side = side;
        in.on = true;
        auto f = render::shadow_frame(in);
        for (int k = 0; k < 3; ++k) {
            auto q = project(f.slots[k], ground);
            double texels = q[0] * side / 2;  // clip x in texels from the map's middle
            double frac = texels - std::floor(texels);
            if (step == 0) first_frac[k] = frac;
            EXPECT_NEAR(std::fmod(frac - first_frac[k] + 1.5, 1.0) - 0.5, 0.0, 2e-3) << "cascade " << k << " step " << step;
        }
    }
    // Without snapping the same motion slides the point by fractions of a texel.
    auto a = render::light_matrix(sun, cam, {cam[0], 0.0, 0.0}, 260, 0, 10, 10);
    auto b = render::light_matrix(sun, cam, {cam[0], 0.1, 0.0}, 260, 0, 10, 10);
    double ta = project(a, ground)[0] * side / 2, tb = project(b, ground)[0] * side / 2;
    EXPECT_GT(std::abs(std::fmod(ta - tb + 10.5, 1.0) - 0.5), 0.01);
}

// --- Offscreen GL ---

class RenderShadowsGl : public test::RendererSuite {
protected:
    // The globals of `cam` with the sun in direction `sun`.
    static render::Globals view_globals(const render::CameraView& cam, const DVec3& sun) {
        render::Globals g = globals_seen_from(cam);
        g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        g.time[2] = render::exposure_for(sun[0] * g.up[0] + sun[1] * g.up[1] + sun[2] * g.up[2]);
        return g;
    }
    // A frame with the sun's shadows on or off: the cascades and the aircraft's map around `centre`.
    static std::vector<std::uint8_t> shadow_shot(render::FrameInputs& in, const render::Globals& g, const DVec3& sun,
                                                 const render::CameraView& cam, const DVec3& centre,
                                                 double plane_radius, bool plane_on, bool on) {
        render::ShadowInputs si;
        si.sun = sun;
        si.camera = cam.position;
        si.centre = centre;
        si.plane_centre = centre;
        si.plane_radius = plane_radius;
        si.side = renderer->shadow_map_size;
        si.integrated_gpu = renderer->integrated_gpu;
        si.on = on;
        si.plane_on = plane_on;
        auto f = render::shadow_frame(si);
        in.globals = g;
        in.cascades = f.slots;
        render::apply_shadow_globals(in.globals, f);
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    }
    static double luma(const std::vector<std::uint8_t>& img, int x, int y) {
        std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4;
        return 0.2126 * img[i] + 0.7152 * img[i + 1] + 0.0722 * img[i + 2];
    }
};

TEST_F(RenderShadowsGl, MapIsMadeAtTheFirstFramesSideAndRemadeOnlyWhenTheLevelChangesItsSide) {
    const std::uint32_t initial = std::min<std::uint32_t>(4096, static_cast<std::uint32_t>(renderer->max_texture_side));
    EXPECT_EQ(renderer->shadow_map_size, initial);
    // Set-up makes no storage for it: the first frame makes it at the side the setting asks
    // for (256 for Off below), not at the set-up side first.
    EXPECT_EQ(render::shadow_stage(*renderer).maps.side, 0u);
    main::AppState s;
    s.flying = true;
    s.renderer = std::move(renderer);
    struct Step {
        settings::GraphicsLevel level;
        std::uint32_t side;
        bool remade;
    };
    const Step steps[] = {
        {settings::GraphicsLevel::Off, 256, true},     {settings::GraphicsLevel::Low, 1024, true},
        {settings::GraphicsLevel::Low, 1024, false},   {settings::GraphicsLevel::Off, 256, true},
        {settings::GraphicsLevel::Medium, 2048, true},
    };
    for (const Step& st : steps) {
        s.graphics.shadows = st.level;
        s.graphics.scale = s.graphics.scale == 1.0f ? 0.999f : 1.0f;  // a change the frame applies
        main::render_handoff(s, nullptr);
        const auto& maps = render::shadow_stage(*s.renderer).maps;
        EXPECT_EQ(s.renderer->shadow_map_size, st.side);
        EXPECT_EQ(maps.side, st.side);
        EXPECT_EQ(maps.texture.desc.width, st.side);
        EXPECT_EQ(maps.texture.desc.depth, render::shadow_layers);
    }
    // Re-made each time the side changes, never when it stays.
    for (const Step& st : steps)
        EXPECT_EQ(render::set_shadow_map_size(*s.renderer, st.side), st.remade) << st.side;
    renderer = std::move(s.renderer);
}

// A grey plate with a box standing over it, 14 m ahead of a camera looking down to the north.
std::shared_ptr<const airframe::AircraftModel> plate_and_box() {
    airframe::ModelPart plate, box;
    plate.name = "plate";
    airframe::rounded_box(plate.mesh, {0, 0, {0.08f, 0.08f, 0.08f}, 0}, {0, -1.4f, 0}, {5, 0.1f, 5}, 0.02f, {});
    box.name = "box";
    airframe::rounded_box(box.mesh, {0, 0, {0.6f, 0.6f, 0.6f}, 0}, {0, 0.2f, 0}, {0.8f, 0.8f, 0.8f}, 0.05f, {});
    std::vector<airframe::ModelPart> parts;
    parts.push_back(std::move(plate));
    parts.push_back(std::move(box));
    return std::make_shared<const airframe::AircraftModel>(airframe::finish_model(std::move(parts)));
}

TEST_F(RenderShadowsGl, ABoxShadesThePlateOnTheSideAwayFromTheSun) {
    ASSERT_TRUE(render::set_shadow_map_size(*renderer, 1024) || renderer->shadow_map_size == 1024);
    const aircraft::Spec* spec = aircraft::find_spec("c172");
    ASSERT_NE(spec, nullptr);
    auto meshes = render::upload_aircraft(*spec, plate_and_box(), *renderer);

    // At lat 0, lon 0: up is +x, east +y, north +z. Morning sun from the east at 45 degrees.
    render::CameraView cam = render::camera_at(0, 0, 450, 0, -35);
    const DVec3 sun = {std::sqrt(0.5), std::sqrt(0.5), 0};
    const render::Globals g = view_globals(cam, sun);
    const DVec3 at{cam.position[0] + 14 * cam.forward[0], cam.position[1] + 14 * cam.forward[1],
                   cam.position[2] + 14 * cam.forward[2]};

    render::FrameInputs in;
    for (std::size_t i = 0; i < meshes.part_slots.size(); ++i) {
        render::ObjDraw d;
        // Body x to the east, y up, z to the south.
        d.model = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, static_cast<float>(at[0] - cam.position[0]),
                   static_cast<float>(at[1] - cam.position[1]), static_cast<float>(at[2] - cam.position[2]), 1};
        d.slot = meshes.part_slots[i];
        d.shadow_mask = 0b1011;
        in.objects.push_back(d);
    }
    auto lit = shadow_shot(in, g, sun, cam, at, 7, true, false);
    auto shaded = shadow_shot(in, g, sun, cam, at, 7, true, true);
    // Pixels the shadow darkens, by side of the screen (west is to the left).
    int west = 0, east = 0, brighter = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double a = luma(lit, x, y), b = luma(shaded, x, y);
            if (b < 0.75 * a && a > 20) (x < kW / 2 ? west : east) += 1;
            if (b > a + 6) brighter += 1;
        }
    EXPECT_GT(west, 150) << "no shadow west of the box";
    EXPECT_LT(east, west / 8) << "shadow on the sunny side";
    EXPECT_EQ(brighter, 0) << "shadows only take light away";
}

// A box of side `side` metres, grey, centred on its origin.
std::shared_ptr<const airframe::AircraftModel> box_model(float side) {
    airframe::ModelPart box;
    box.name = "box";
    airframe::rounded_box(box.mesh, {0, 0, {0.6f, 0.6f, 0.6f}, 0}, {0, 0, 0}, {side, side, side}, 0.05f, {});
    std::vector<airframe::ModelPart> parts;
    parts.push_back(std::move(box));
    return std::make_shared<const airframe::AircraftModel>(airframe::finish_model(std::move(parts)));
}

TEST_F(RenderShadowsGl, TheGroundTakesTheShadowsOfARidgeAndOfTheAircraftInALowSun) {
    ASSERT_TRUE(render::set_shadow_map_size(*renderer, 1024) || renderer->shadow_map_size == 1024);
    const aircraft::Spec* spec = aircraft::find_spec("c172");
    ASSERT_NE(spec, nullptr);
    auto meshes = render::upload_aircraft(*spec, box_model(20), *renderer);
    // A zoom-14 tile by (0, 0), seen from straight above with north up; the sun 12 degrees over
    // the eastern horizon, so shadows fall to the west, the left of the picture.
    const TileId id{14, 8192, 8192};
    auto b = tiles::tile_bounds(id);
    const double lat = (b.north + b.south) / 2, lon = (b.west + b.east) / 2;
    const V3 ground = geo::ecef(lat, lon, 0);
    const V3 up = normalize(ground), east = normalize(cross(V3{0, 0, 1}, up));
    const double elev = 12 * geo::deg;
    const V3 sun = up * std::sin(elev) + east * std::cos(elev);

    struct Case {
        const char* what;
        test::GridHeight height;
        bool aircraft;     // the box 30 m over the middle of the tile
        double camera_h;   // above the middle
        int shade_x0, shade_x1;  // columns of the picture in the shadow
        int min_shaded;    // pixels the shadow must darken there
    };
    const Case cases[] = {
        // 150 m high along the middle columns: its shadow reaches about 700 m west.
        {"a ridge", [](int, int c) { return c >= 30 && c <= 34 ? 150.0 : 0.0; }, false, 1500, 90, 145, 2000},
        {"the aircraft", [](int, int) { return 0.0; }, true, 600, 90, 130, 40},
    };
    for (const Case& c : cases) {
        auto tile = test::terrain_fixture(id, {120, 120, 110}, false, c.height);
        ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *tile));
        render::CameraView cam = render::camera_at(lat / geo::deg, lon / geo::deg, c.camera_h, 0, -90);
        const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
        const DVec3 towards{sun.x, sun.y, sun.z};
        const render::Globals g = view_globals(cam, towards);

        render::FrameInputs in;
        in.has_geometry = true;
        render::TerrainDraw d{render::terrain_tile(*renderer, id),
                              render::tile_uniform(id, V3{tile->origin[0], tile->origin[1], tile->origin[2]}, eye,
                                                   render::terrain_camera(eye, 0)),
                              render::all_quadrants, static_cast<float>(tile->radius)};
        in.terrain = {d};
        const V3 at = ground + up * 30.0;
        if (c.aircraft)
            for (std::size_t i = 0; i < meshes.part_slots.size(); ++i) {
                render::ObjDraw o;
                V3 rel = at - eye;
                // Body x to the east, y up, z to the south.
                o.model = {static_cast<float>(east.x), static_cast<float>(east.y), static_cast<float>(east.z), 0,
                           static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z), 0,
                           0, 0, -1, 0,
                           static_cast<float>(rel.x), static_cast<float>(rel.y), static_cast<float>(rel.z), 1};
                o.slot = meshes.part_slots[i];
                o.shadow_mask = 0b1011;
                in.objects.push_back(o);
            }
        const DVec3 centre{at.x, at.y, at.z};
        auto lit = shadow_shot(in, g, towards, cam, centre, 18, c.aircraft, false);
        auto shaded = shadow_shot(in, g, towards, cam, centre, 18, c.aircraft, true);
        // Where the shadow falls, and the sunny ground east of the caster as far again. So low a
        // sun lights flat ground little more than the sky does: a shadow takes a fifth or so away.
        int in_shade = 0, beside = 0, brighter = 0;
        const int lit_x0 = kW - c.shade_x1, lit_x1 = kW - c.shade_x0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double a = luma(lit, x, y), s = luma(shaded, x, y);
                bool darker = s < 0.9 * a && a - s > 8;
                if (darker && x >= c.shade_x0 && x < c.shade_x1) ++in_shade;
                if (darker && x >= lit_x0 && x < lit_x1) ++beside;
                if (s > a + 6) ++brighter;
            }
        EXPECT_GE(in_shade, c.min_shaded) << c.what << ": no shadow on the ground west of it";
        EXPECT_LT(beside, c.min_shaded / 10 + 1) << c.what << ": shadow on the sunlit ground east of it";
        EXPECT_EQ(brighter, 0) << c.what << ": shadows only take light away";
        if (c.aircraft) {
            // Its shadow falls well within the first cascade's depth: without its copy in the
            // middle cascade the picture is the same.
            ASSERT_FALSE(render::centre_shows_in_middle_cascade(centre, towards, 20));
            for (render::ObjDraw& o : in.objects) o.shadow_mask = 0b1001;
            auto first_only = shadow_shot(in, g, towards, cam, centre, 18, true, true);
            int differ = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) differ += std::abs(luma(first_only, x, y) - luma(shaded, x, y)) > 1;
            EXPECT_EQ(differ, 0) << "pixels that the middle cascade's aircraft changed";
        }
    }
    render::drop_terrain_tiles(*renderer, [&](TileId k) { return k == id; });
}

}  // namespace

namespace {

// A camera 200 m over the sphere looking level along +y (up +z), 60 degrees wide and high.
render::Globals level_view(const DVec3& sun) {
    render::Globals g{};
    const float k = 1.0f / std::tan(30.0f * 3.14159265f / 180.0f);
    g.view_proj = {};
    g.view_proj[0] = k;    // clip x from x
    g.view_proj[9] = k;    // clip y from z
    g.view_proj[14] = 0.1f;  // reverse depth: the near distance over w
    g.view_proj[7] = 1.0f;   // w from y
    g.csm = {0.127f, 0.73f, 4.15f, 1.0f};
    g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 1.0f};
    const double r = geo::earth_radius;
    g.planet = {0.0f, 0.0f, static_cast<float>(-(r + 200.0)), static_cast<float>(r)};
    return g;
}

DVec3 sun_at(double azimuth_deg, double elevation_deg) {
    const double a = azimuth_deg * M_PI / 180, e = elevation_deg * M_PI / 180;
    return {std::sin(a) * std::cos(e), std::cos(a) * std::cos(e), std::sin(e)};
}

}  // namespace

TEST(RenderShadowMaths, CastersWhoseShadowsMissTheViewAreLeftOut) {
    // Azimuth 0 puts the sun ahead of the camera (shadows run back toward it), 180 behind it.
    struct Case {
        const char* what;
        std::array<double, 3> centre;
        double radius, azimuth, elevation;
        std::uint32_t cascade;
        bool casts;
    };
    const Case cases[] = {
        {"a house in view", {0, 500, -180}, 15, 0, 30, 0, true},
        {"behind the camera, its shadow away from the view", {0, -800, -180}, 15, 0, 30, 1, false},
        {"behind the camera in a low sun behind it: the shadow reaches ahead", {0, -800, -180}, 15, 180, 10, 1, true},
        {"behind the camera in a high sun behind it: the shadow ends behind", {0, -800, -180}, 15, 180, 60, 1, false},
        {"just behind the camera: its reach still touches the view", {0, -10, -5}, 15, 0, 30, 0, true},
        {"behind and under the camera, its shadow under the view", {0, -20, -180}, 15, 0, 30, 0, false},
        {"far to the side, its shadow farther out", {3000, 100, -180}, 15, 270, 40, 2, false},
        {"far to the side, its shadow across the view", {3000, 2500, -180}, 15, 90, 10, 2, true},
        {"a tower over the camera", {0, 0, 100}, 150, 0, 30, 2, true},
    };
    for (const Case& c : cases) {
        const render::Globals g = level_view(sun_at(c.azimuth, c.elevation));
        const render::CasterReach reach = render::caster_reach(g, c.cascade);
        ASSERT_TRUE(reach.on) << c.what;
        EXPECT_EQ(render::casts_into_view(reach, c.centre, c.radius), c.casts) << c.what;
    }
    // Whatever cannot be told keeps its caster: shadows off, a broken radius or view.
    render::Globals g = level_view(sun_at(0, 30));
    const std::array<double, 3> behind{0, -800, -180};
    ASSERT_FALSE(render::casts_into_view(render::caster_reach(g, 1), behind, 15));
    EXPECT_TRUE(render::casts_into_view(render::caster_reach(g, 1), behind, std::nan("")));
    EXPECT_TRUE(render::casts_into_view(render::caster_reach(g, 3), behind, 15));
    g.csm[1] = 0;
    EXPECT_TRUE(render::casts_into_view(render::caster_reach(g, 1), behind, 15));
    g = level_view(sun_at(0, 30));
    g.view_proj = {};
    EXPECT_TRUE(render::casts_into_view(render::caster_reach(g, 1), behind, 15));
}
