// Roof materials in offscreen frames: flat and pitched roofs seen straight down show their
// pattern (gravel, sheets, tiles, slabs) up close, and where each pixel spans many metres of the
// roof the pattern fades to its mean instead of breaking into noise. Also the steady pipeline
// without discard shades a roof as the dissolving one does.
#include <array>
#include <cmath>
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/mesh.h"
#include "buildings/tile.h"
#include "gl_fixture.h"
#include "render/buildings.h"
#include "render/render.h"
#include "render/view.h"
#include "building_uploads.h"

namespace {

using namespace vz;
using namespace vz::buildings;

class RenderRoofPatterns : public test::RendererSuite {};

// A 400 m square roof 15 m up at the tile centre, of one surface class and style word, whose
// surface coordinates run `scale` metres a metre: a large scale gives every pixel the
// footprint of a far one while the light, the haze and the place stay the same.
BuildingTile roof_tile(const TileFrame& f, std::uint8_t cls, std::uint32_t sty, float scale) {
    BuildingMesh m;
    std::array<Corner, 4> c;
    const float xs[4] = {-200, 200, 200, -200}, ys[4] = {-200, -200, 200, 200};
    for (int i = 0; i < 4; ++i) c[i] = {local_to_tile(f, xs[i], ys[i], 15), {xs[i] * scale, ys[i] * scale - 200 * scale}};
    add_polygon(m, MeshList::Base, c, pack_rgba(96, 80, 70, cls), sty, up_at(f, 0, 0, 15));
    BuildingTile t;
    t.vertices = m.vertices;
    t.indices = m.lists[0];
    t.middle_start = t.finest_start = t.far_start = t.far_tall_end = t.base_building_end =
        static_cast<std::uint32_t>(t.indices.size());
    t.origin = f.origin;
    t.key = f.key;
    t.atlas_size = 4;
    t.atlas = {std::vector<std::uint8_t>(4 * 4 * 4, 80)};
    return t;
}

struct Stats {
    double mean = 0, grain = 0;  // mean luma; mean luma step between horizontal neighbours
};

double luma_at(const std::vector<std::uint8_t>& img, int w, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
    return 0.2126 * img[i] + 0.7152 * img[i + 1] + 0.0722 * img[i + 2];
}

// Over the middle of the frame, where only the roof is seen.
Stats stats(const std::vector<std::uint8_t>& img, int w, int h) {
    Stats s;
    int n = 0;
    for (int y = h / 4; y < 3 * h / 4; ++y)
        for (int x = w / 4; x < 3 * w / 4; ++x) {
            s.mean += luma_at(img, w, x, y);
            s.grain += std::abs(luma_at(img, w, x + 1, y) - luma_at(img, w, x, y));
            ++n;
        }
    s.mean /= n;
    s.grain /= n;
    return s;
}

// How far one picture departs from another pixel by pixel (the deviation of their difference):
// what light and view do alike to both cancels out.
double departure(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int w, int h) {
    double sum = 0, sum2 = 0;
    int n = 0;
    for (int y = h / 4; y < 3 * h / 4; ++y)
        for (int x = w / 4; x < 3 * w / 4; ++x) {
            const double d = luma_at(a, w, x, y) - luma_at(b, w, x, y);
            sum += d;
            sum2 += d * d;
            ++n;
        }
    return std::sqrt(std::max(sum2 / n - (sum / n) * (sum / n), 0.0));
}

}  // namespace

TEST_F(RenderRoofPatterns, PatternsShowCloseUpAndFadeToTheirMean) {
    const TileFrame f = make_frame({14, 8795, 5294}, 4096, nullptr, {});
    render::resize(*renderer);
    // Straight down from 7 m above the roof, under a soft sun that leaves the tones unclipped.
    const render::CameraView cam = render::camera_at(f.lat_deg, f.lon_deg, 22, 0, -89.5);
    render::Globals g = globals_seen_from(cam);
    const auto sun = render::sun_direction(11.0, 170);
    g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 3};
    g.time[2] = 1;
    std::uint32_t next_key = 0;
    auto frame = [&](BuildingTile tile, float fade) {
        // A key of its own, so that the renderer takes this tile and not the one before it.
        tile.key = {14, 8795, 6000 + next_key++};
        const std::pair<TileId, const BuildingTile*> current[] = {{tile.key, &tile}};
        vz::test::take_in_building_tiles(*renderer, current);
        auto gpu = render::building_mesh(*renderer, tile.key);
        EXPECT_TRUE(gpu);
        render::FrameInputs in;
        in.globals = g;
        in.has_geometry = true;
        render::BuildingDraw b;
        const V3 o = tile.origin - V3{cam.position[0], cam.position[1], cam.position[2]};
        b.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        b.u.lod = {1, 1, fade, 0};
        b.mesh = gpu;
        in.buildings.push_back(std::move(b));
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    struct Case {
        const char* what;
        std::uint8_t cls;
        std::uint8_t material;
    };
    const Case cases[] = {
        {"membrane", class_flat_roof, 0}, {"bitumen", class_flat_roof, 1},   {"gravel", class_flat_roof, 2},
        {"pavers", class_flat_roof, 3},   {"shingles", class_pitched_roof, 0}, {"clay tiles", class_pitched_roof, 1},
        {"standing seam", class_pitched_roof, 2}, {"slate", class_pitched_roof, 3}, {"corrugated", class_pitched_roof, 4},
    };
    for (const Case& c : cases) {
        // Seed byte 77, wealth 60 (worn), no ridge.
        const std::uint32_t sty = 77u | std::uint32_t{c.material} << 8 | 60u << 16;
        const auto near_img = frame(roof_tile(f, c.cls, sty, 1), 1);
        const auto far_img = frame(roof_tile(f, c.cls, sty, 400), 1);
        const Stats near = stats(near_img, kW, kH), far = stats(far_img, kW, kH);
        // Where each pixel spans metres of roof the picture is the material's mean shade under
        // the same light: close up the pattern departs from it.
        EXPECT_GT(departure(near_img, far_img, kW, kH), 2.5) << c.what << ": the pattern shows close up";
        EXPECT_LT(far.grain, 0.8) << c.what << ": no noise from afar";
        EXPECT_NEAR(far.mean, near.mean, 0.15 * near.mean) << c.what << ": the pattern fades to its mean";
        EXPECT_GT(far.mean, 20) << c.what;
    }

    // A fully faded-in tile clear of any photorealistic zone is drawn by the steady pipeline; a
    // hair short of it by the dissolving one, which drops only a few pixels: the two shade alike.
    const BuildingTile gravel = roof_tile(f, class_flat_roof, 77u | 2u << 8 | 60u << 16, 1);
    const auto steady = frame(gravel, 1), dissolving = frame(gravel, 0.9999f);
    int differ = 0;
    for (std::size_t i = 0; i < steady.size(); i += 4)
        differ += std::abs(steady[i] - dissolving[i]) + std::abs(steady[i + 1] - dissolving[i + 1]) > 6;
    EXPECT_LT(differ, kW * kH / 200);
}
