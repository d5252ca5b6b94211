// What the frame step's globals show in the picture: the scenery reflected in calm water above
// the Low preset, an aircraft crossing the view under the anti-aliasing without a trail, and
// the landing lights on the ground ahead at night. Small offscreen frames.
#include <cmath>

#include <gtest/gtest.h>

#include "airframe/primitives.h"
#include "core/geo.h"
#include "gl_fixture.h"
#include "main/scene/aircraft_lights.h"
#include "main/app.h"
#include "main/frame/render_handoff.h"
#include "render/terrain.h"
#include "scenery/tile_id.h"
#include "settings.h"
#include "terrain_fixture.h"

namespace {

using namespace vz;

class FrameGlobalsPicture : public test::RendererSuite {
protected:
    static double luma(const std::vector<std::uint8_t>& img, int x, int y) {
        const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * kW + x) * 4];
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    }
    // The mean luma of a block of the picture.
    static double mean(const std::vector<std::uint8_t>& img, int x0, int y0, int x1, int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) sum += luma(img, x, y);
        return sum / ((x1 - x0) * (y1 - y0));
    }
    // The mean colour difference (summed over r, g, b) of two pictures over a block.
    static double difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x0, int y0, int x1,
                             int y1) {
        double sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                for (int k = 0; k < 3; ++k) {
                    const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4 + k;
                    sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
                }
        return sum / ((x1 - x0) * (y1 - y0));
    }
    static std::vector<std::uint8_t> frame(const render::FrameInputs& in) {
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    }
    // A white block `half` m about its middle: a model of one part.
    static std::shared_ptr<const airframe::AircraftModel> block(airframe::Vec3 half) {
        airframe::ModelPart body;
        body.name = "body";
        airframe::rounded_box(body.mesh, {0, 0, {0.9f, 0.9f, 0.9f}, 0}, {0, 0, 0}, half, 0.05f, {});
        std::vector<airframe::ModelPart> parts;
        parts.push_back(std::move(body));
        return std::make_shared<const airframe::AircraftModel>(airframe::finish_model(std::move(parts)));
    }
    // The terrain draw of an uploaded tile for a camera at `eye`.
    static render::TerrainDraw terrain_draw(TileId id, const sources::TerrainTile& tile, V3 eye) {
        return render::TerrainDraw{render::terrain_tile(*renderer, id),
                                   render::tile_uniform(id, V3{tile.origin[0], tile.origin[1], tile.origin[2]}, eye,
                                                        render::terrain_camera(eye, 0)),
                                   render::all_quadrants, static_cast<float>(tile.radius)};
    }
};

// A white block over calm water 40 m ahead of a camera 3 m up: its reflection shows in the
// water under it from the Medium preset up, and not at Low.
TEST_F(FrameGlobalsPicture, ScenerySeenInCalmWaterAboveTheLowPreset) {
    const TileId id{14, 8192, 8191};
    auto water = test::flat_tile(id, {40, 70, 90}, true, 0.0);
    ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *water));
    const auto b = tiles::tile_bounds(id);
    const double lat = (b.north + b.south) / 2, lon = (b.west + b.east) / 2;
    const render::CameraView cam = render::camera_at(lat / geo::deg, lon / geo::deg, 3, 0, -2);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    const aircraft::Spec* spec = aircraft::find_spec("c172");
    const render::AircraftMeshes meshes = render::upload_aircraft(*spec, block({4, 2.5f, 1}), *renderer);
    const V3 up = normalize(eye), east = normalize(cross(V3{0, 0, 1}, up)), north = cross(up, east);
    const V3 at = eye + north * 40 + up * (3.5 - 3);  // its foot 1 m over the water
    render::ObjDraw d;
    d.model = {static_cast<float>(east.x), static_cast<float>(east.y), static_cast<float>(east.z), 0,
               static_cast<float>(up.x),   static_cast<float>(up.y),   static_cast<float>(up.z),   0,
               static_cast<float>(-north.x), static_cast<float>(-north.y), static_cast<float>(-north.z), 0,
               static_cast<float>((at - eye).x), static_cast<float>((at - eye).y), static_cast<float>((at - eye).z), 1};
    d.slot = meshes.part_slots[0];

    auto picture = [&](settings::GraphicsLevel preset, bool with_block) {
        main::AppState s;
        s.flying = true;
        s.time_of_day = 11;
        s.day_of_year = 80;
        settings::apply_preset(s.graphics, preset);
        s.graphics.taa = false;
        render::FrameInputs in;
        in.globals = main::frame_globals(s, cam, true);
        in.globals.ocean[1] = {0.5f, 0.02f, 0, 1};  // calm
        in.has_geometry = true;
        in.terrain = {terrain_draw(id, *water, eye)};
        if (with_block) in.objects = {d};
        return frame(in);
    };
    // The water under the block, in its columns, and the open water beside it.
    const auto sky_low = picture(settings::GraphicsLevel::Low, false);
    const auto low = picture(settings::GraphicsLevel::Low, true), medium = picture(settings::GraphicsLevel::Medium, true);
    const auto sky_medium = picture(settings::GraphicsLevel::Medium, false);
    // The rows of the block's mirror image: 1.5 to 5.5 m below the water, 40 m ahead.
    const render::Globals g = globals_seen_from(cam);
    auto row = [&](double below) {
        const V3 p = north * 40 - up * (3 + below);
        const auto c = render::transform(g.view_proj, {p.x, p.y, p.z, 1});
        return static_cast<int>((1 - c[1] / c[3]) * 0.5 * kH);
    };
    const int y0 = row(1.5), y1 = row(5.5);
    ASSERT_LT(y0, y1);
    ASSERT_LT(y1, kH);
    EXPECT_GT(difference(medium, sky_medium, kW / 2 - 20, y0, kW / 2 + 20, y1), 30.0) << "the block is seen in the water";
    EXPECT_LT(difference(low, sky_low, kW / 2 - 20, y0, kW / 2 + 20, y1), 3.0) << "at Low the water shows only the sky";
    EXPECT_LT(difference(medium, sky_medium, 0, y0, 40, y1), 3.0) << "the open water beside it is as it was";
}

// The flown aircraft crosses a still camera's view at 0.5 m a frame, 25 m away, under the temporal
// anti-aliasing: it is drawn where it is, as sharp as without the anti-aliasing, and leaves no
// trail where it was.
TEST_F(FrameGlobalsPicture, AnAircraftCrossingTheViewLeavesNoTrailUnderTheAntiAliasing) {
    main::AppState s;
    s.flying = true;
    s.camera = 0;
    s.time_of_day = 12;
    s.day_of_year = 80;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.flight.spec = aircraft::find_spec("c172");
    s.flight.model = block({1.5f, 0.6f, 3});
    const render::CameraView cam = render::camera_at(0, 0, 500, 0, 0);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    const V3 up = normalize(eye), east = normalize(cross(V3{0, 0, 1}, up)), north = cross(up, east);
    s.render_frame.flight_camera = cam;
    s.renderer = std::move(renderer);
    auto at = [&](int i) {
        // Flying east, nose along east, 25 m north of the camera, from 6 m west of the middle.
        plane::AircraftState a = plane::new_aircraft_state(*s.flight.spec, 0, 0, 500, geo::deg * 90, 30);
        a.position = eye + north * 25 + east * (-6 + 0.5 * i);
        s.flight.aircraft = a;
    };
    auto run = [&](bool taa, int frames) {
        s.graphics.taa = taa;
        for (int i = 0; i < frames; ++i) {
            at(i);
            s.frame_counter += 1;
            main::render_handoff(s, nullptr);
        }
        return render::read_final_image(*s.renderer);
    };
    constexpr int frames = 12;
    const auto with = run(true, frames);
    ASSERT_TRUE(s.renderer->taa_ran_this_frame);
    const auto without = run(false, frames);
    renderer = std::move(s.renderer);
    // The columns the aircraft swept in its last frames, left of where it is now, and those it
    // stands in.
    auto column = [&](double east_m) {
        const V3 p = north * 25 + east * east_m;
        return static_cast<int>((0.5 + 0.5 * dot(p, east) / (dot(p, north) * std::tan(cam.fov_y / 2) * kW / kH)) * kW);
    };
    const double now = -6 + 0.5 * (frames - 1);
    const int trail0 = column(now - 4.5), trail1 = column(now - 1.8), body0 = column(now - 1.2), body1 = column(now + 1.2);
    ASSERT_LT(trail0, trail1);
    ASSERT_LT(body0, body1);
    double trail = 0, body = 0;
    for (int y = kH / 2 - 6; y < kH / 2 + 6; ++y) {
        for (int x = trail0; x < trail1; ++x) trail += std::abs(luma(with, x, y) - luma(without, x, y));
        for (int x = body0; x < body1; ++x) body += std::abs(luma(with, x, y) - luma(without, x, y));
    }
    trail /= 12.0 * (trail1 - trail0);
    body /= 12.0 * (body1 - body0);
    // Reprojected by the camera alone the aircraft's history smears: about 7 and 8 here.
    EXPECT_LT(trail, 5.0) << "no ghost of the aircraft behind it";
    EXPECT_LT(body, 4.0) << "the aircraft itself as without the anti-aliasing";
}

// At night over a dark runway, 12 m up: the landing lights brighten the ground ahead.
TEST_F(FrameGlobalsPicture, TheLandingLightsBrightenTheRunwayAheadAtNight) {
    const TileId id{14, 8192, 8190};
    auto ground = test::flat_tile(id, {70, 70, 72}, false, 0.0);
    ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *ground));
    const auto b = tiles::tile_bounds(id);
    const double lat = (b.north + b.south) / 2, lon = (b.west + b.east) / 2;
    const render::CameraView cam = render::camera_at(lat / geo::deg, lon / geo::deg, 12, 0, -6);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    const V3 up = normalize(eye), east = normalize(cross(V3{0, 0, 1}, up)), north = cross(up, east);
    main::AppState s;
    s.flying = true;
    s.time_of_day = 0;  // midnight at longitude 0
    s.day_of_year = 80;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.graphics.taa = false;
    render::FrameInputs in;
    in.globals = main::frame_globals(s, cam, true);
    ASSERT_GT(in.globals.time[2], 5.0f) << "night";
    in.has_geometry = true;
    in.terrain = {terrain_draw(id, *ground, eye)};
    const auto dark = frame(in);
    // Two lamps under the wings of an aircraft whose eye the camera is, nose north.
    const std::vector<render::AircraftLight> lamps = {{0, {-2.5f, -1.0f, 0}, 5}, {0, {2.5f, -1.0f, 0}, 5}};
    main::LampFrame f;
    f.axes = {east, up, -north};
    main::landing_light_globals(lamps, f, {true, true}, in.globals);
    const auto lit = frame(in);
    const double ahead = mean(lit, kW / 3, kH / 2, 2 * kW / 3, kH) - mean(dark, kW / 3, kH / 2, 2 * kW / 3, kH);
    EXPECT_GT(ahead, 10.0) << "the ground ahead lit";
    const double aside = mean(lit, 0, kH / 2, 20, kH) - mean(dark, 0, kH / 2, 20, kH);
    EXPECT_LT(aside, ahead / 3) << "the beam stays ahead";
}

}  // namespace
