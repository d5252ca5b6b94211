// The sea in a frame: the waves lift the water's own silhouette, a crash leaves white water,
// and calm water mirrors the clouds.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "gl_fixture.h"
#include "main/frame/ocean_frame.h"
#include "render/render.h"
#include "render/terrain.h"
#include "render/view.h"
#include "terrain_fixture.h"
#include "world/ocean.h"

namespace {

using namespace vz;

std::array<double, 4> clip_of(const render::Mat4& m, V3 rel) { return render::transform(m, {rel.x, rel.y, rel.z, 1}); }

// A zoom-17 tile by the equator (306 m across): a red cliff 40 m high along its northern three
// eighths, open sea south of it.
constexpr TileId kTile{17, 65536, 65520};
constexpr double kCoast = 100.0 / 256.0;  // the coast's place from north to south in the tile

class SeaGl : public test::RendererSuite {
protected:
    static inline std::shared_ptr<sources::TerrainTile> tile;

    void SetUp() override {
        RendererSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The pictures need no more than a quarter of the window's pixels.
        renderer->render_scale = 0.5f;
        render::resize(*renderer);
        if (render::terrain_tile(*renderer, kTile)) return;
        tile = test::terrain_fixture(kTile, {0, 0, 0}, true, [](int r, int) { return r <= 24 ? 40.0 : 0.0; });
        std::vector<std::uint8_t> img(8 * 8 * 4);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                std::uint8_t* p = &img[static_cast<std::size_t>(y * 8 + x) * 4];
                const bool land = y < 3;
                p[0] = land ? 200 : 20;
                p[1] = land ? 25 : 50;
                p[2] = land ? 20 : 70;
                p[3] = 255;
            }
        tile->imagery = sources::build_mip_chain(img, 8, 4);
        std::vector<std::uint8_t> m(256 * 256 * 4, 0);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                std::uint8_t* t = &m[static_cast<std::size_t>(y * 256 + x) * 4];
                t[0] = y >= 100 ? 255 : 0;  // water, sea class
                t[2] = sources::GC_GRASS;
            }
        tile->mask = sources::build_mip_chain(m, 256, 4);
        ASSERT_TRUE(render::upload_terrain_tile(*renderer, kTile, *tile));
    }

    // A frame of the tile from `cam` with the sun high in the south-west, the sea's state for
    // `wind` (m/s, blowing toward the north) and, when `waves`, its cascades simulated.
    struct Sea {
        render::FrameInputs in;
        V3 eye;
    };
    static Sea sea_frame(render::CameraView cam, double wind, bool waves) {
        Sea s;
        s.eye = {cam.position[0], cam.position[1], cam.position[2]};
        render::Globals g = globals_seen_from(cam);
        const V3 up = normalize(s.eye), east = normalize(cross(V3{0, 0, 1}, up)), north = cross(up, east);
        const V3 sun = normalize(up * 0.8 - north * 0.5 - east * 0.3);
        g.sun_dir = {static_cast<float>(sun.x), static_cast<float>(sun.y), static_cast<float>(sun.z), 10};
        g.time[2] = render::exposure_for(0.8);
        ocean::State st;
        auto all = ocean::spectrum_noise();
        std::vector<std::complex<float>> noise(all.begin(), all.begin() + ocean::cascade_cells);
        std::vector<ocean::WaveSample> grid;
        for (int i = 0; i < 3; ++i) ocean::step(st, noise, grid, {s.eye, wind, 235, 30.0 + i / 30.0, 1.0 / 30});
        main::fill_ocean_globals(g, st);
        s.in.globals = g;
        s.in.has_geometry = true;
        s.in.ocean_on = waves;
        s.in.ocean = main::ocean_uniform(st);
        s.in.terrain = {render::TerrainDraw{render::terrain_tile(*renderer, kTile),
                                            render::tile_uniform(kTile, V3{tile->origin[0], tile->origin[1], tile->origin[2]},
                                                                 s.eye, render::terrain_camera(s.eye, 0)),
                                            render::all_quadrants, static_cast<float>(tile->radius)}};
        return s;
    }
    static std::vector<std::uint8_t> draw(const render::FrameInputs& in) {
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    }
    static const std::uint8_t* px(const std::vector<std::uint8_t>& img, int x, int y) {
        return &img[(static_cast<std::size_t>(y) * kW + x) * 4];
    }
    static double luma(const std::uint8_t* p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; }
    // Latitude and longitude (radians) of the point `v` of the way down the tile, in its middle.
    static std::array<double, 2> at_row(double v) {
        auto b = tiles::tile_bounds(kTile);
        return {tiles::row_latitude((kTile.y + v) / 131072.0), (b.west + b.east) / 2};
    }
    // The unit view ray through the middle of window pixel (x, y).
    static V3 render_ray(const render::Globals& g, int x, int y) {
        const double u = (x + 0.5) / kW * 2 - 1, v = 1 - (y + 0.5) / kH * 2;
        auto h = render::transform(g.inv_view_proj, {u, v, 1, 1});  // a point on the near plane, camera-relative
        return normalize(V3{h[0] / h[3], h[1] / h[3], h[2] / h[3]});
    }
    static std::array<int, 2> pixel_of(const render::Globals& g, V3 rel) {
        auto c = clip_of(g.view_proj, rel);
        return {static_cast<int>((c[0] / c[3] + 1) * 0.5 * kW), static_cast<int>((1 - c[1] / c[3]) * 0.5 * kH)};
    }
};

TEST_F(SeaGl, WavesLiftTheWatersSilhouetteAgainstTheCliffBehind) {
    // From 1 m over the water, 160 m south of the cliff, looking north: on a flat sea the
    // cliff's foot is one straight row; crests nearer than the cliff, taller than the eye's line
    // to its foot, hide it in places. (A zoom-17 tile: the software renderer draws no
    // tessellated block, and the waves follow the grid's own 5 m vertices.)
    auto [lat, lon] = at_row(0.9);
    render::CameraView cam = render::camera_at(lat / geo::deg, lon / geo::deg, 1.0, 0, 0);
    cam.fov_y = 20.0 * geo::deg;
    // The flat sea: the suite's renderer is new and this test comes first, so its cascades were
    // never simulated and nothing moves the water's vertices (the straight foot below checks it).
    Sea flat = sea_frame(cam, 14, false);
    auto plain = draw(flat.in);
    Sea rough = sea_frame(cam, 14, true);
    auto waves = draw(rough.in);

    // (Pink through the haze.)
    auto red = [](const std::uint8_t* p) { return p[0] > p[1] + 50 && p[0] > p[2] + 40; };
    // The lowest row of the cliff in each column (rows grow downward), -1 where none shows.
    auto foot = [&](const std::vector<std::uint8_t>& img, int x) {
        for (int y = kH - 1; y >= 0; --y)
            if (red(px(img, x, y))) return y;
        return -1;
    };
    const auto [clat, clon] = at_row(kCoast);
    const int want = pixel_of(flat.in.globals, geo::ecef(clat, clon, 0) - flat.eye)[1];
    ASSERT_GT(want, kH / 2) << "the foot lies below the horizon";
    ASSERT_LT(want, kH - 10);
    int lifted = 0, straight = 0, low = kH, high = 0;
    for (int x = 0; x < kW; ++x) {
        const int f0 = foot(plain, x), f1 = foot(waves, x);
        ASSERT_GE(f0, 0) << x;
        if (std::abs(f0 - want) <= 2) ++straight;
        if (f1 < f0 - 2) ++lifted;
        low = std::min(low, f1);
        high = std::max(high, f1);
    }
    EXPECT_GE(straight, kW * 9 / 10) << "the flat sea meets the cliff along one row";
    EXPECT_GE(lifted, kW / 10) << "crests hide the cliff's foot";
    EXPECT_GE(high - low, 4) << "the water's edge against the cliff rolls";
}

TEST_F(SeaGl, ACrashLeavesAPatchOfWhiteWaterThatBreaksIntoLaceAsItAges) {
    // 30 m over the sea looking down at the water 43 m ahead, where the crash left its foam
    // (the crash pass's patch: centre and radius, then strength, age and seed).
    auto [lat, lon] = at_row(0.9);
    render::CameraView cam = render::camera_at(lat / geo::deg, lon / geo::deg, 30, 0, -35);
    Sea base = sea_frame(cam, 6, true);
    const V3 up = normalize(base.eye), fwd{cam.forward[0], cam.forward[1], cam.forward[2]};
    const V3 centre = fwd * (30.0 / -dot(fwd, up));  // where the view's axis meets the water
    const float radius = 9;
    auto with_patch = [&](float age) {
        render::FrameInputs in = base.in;
        in.globals.foam[0] = {static_cast<float>(centre.x), static_cast<float>(centre.y), static_cast<float>(centre.z), radius};
        in.globals.foam[1] = {0.9f, age, 0.37f, 0};
        return draw(in);
    };
    const auto none = draw(base.in);
    const auto fresh = with_patch(0.5f), old = with_patch(12.0f);
    // The mean brightness over the patch's inner half and over a ring of open water outside it.
    auto mean = [&](const std::vector<std::uint8_t>& img, double from, double to) {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const V3 d = render_ray(base.in.globals, x, y);
                if (!(dot(d, up) < 0)) continue;
                const V3 p = d * (30.0 / -dot(d, up));
                const double r = length(p - centre) / radius;
                if (r < from || r >= to) continue;
                sum += luma(px(img, x, y));
                ++n;
            }
        EXPECT_GT(n, 40) << from << ".." << to;
        return sum / std::max(n, 1);
    };
    const double sea = mean(none, 0, 0.5);
    EXPECT_GT(mean(fresh, 0, 0.5), sea + 40) << "fresh foam is white";
    EXPECT_GT(mean(fresh, 0, 0.5), mean(old, 0, 0.5) + 10) << "old foam has broken into lace";
    EXPECT_GT(mean(old, 0, 0.5), sea + 10) << "and still shows";
    EXPECT_NEAR(mean(fresh, 1.6, 2.5), mean(none, 1.6, 2.5), 2.0) << "nothing beyond the patch";
}

TEST_F(SeaGl, CalmWaterMirrorsTheCloudsAbove) {
    // 40 m over a calm sea looking down across it: what the water mirrors is sky where the sky
    // is clear and a grey deck where it is overcast (the view itself meets no cloud).
    auto [lat, lon] = at_row(0.9);
    render::CameraView cam = render::camera_at(lat / geo::deg, lon / geo::deg, 40, 180, -2);
    Sea clear = sea_frame(cam, 1, true);
    clear.in.globals.cloud = {0.0f, 1500, 4500, 6000};
    Sea overcast = clear;
    overcast.in.globals.cloud = {0.8f, 1500, 4500, 6000};
    const auto a = draw(clear.in), b = draw(overcast.in);
    const V3 up = normalize(clear.eye);
    // Water pixels: below the horizon.
    std::array<double, 3> ca{}, cb{};
    int n = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (!(dot(render_ray(clear.in.globals, x, y), up) < -0.05)) continue;
            for (int c = 0; c < 3; ++c) {
                ca[c] += px(a, x, y)[c];
                cb[c] += px(b, x, y)[c];
            }
            ++n;
        }
    ASSERT_GT(n, kW * kH / 4);
    // The clear sky's reflection is blue; the deck's is grey: the red share rises.
    const double ra = ca[0] / (ca[0] + ca[1] + ca[2]), rb = cb[0] / (cb[0] + cb[1] + cb[2]);
    EXPECT_GT(rb, ra + 0.03) << ra << " " << rb;
}

}  // namespace
