// Building walls close up in offscreen frames: the rooms behind the windows, with their
// curtains and blinds, and the sun's glint off the panes. Each frame is set against the same
// wall with the close-up detail cut off by the city-detail factor.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/frame.h"
#include "buildings/mesh.h"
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
using Image = std::vector<std::uint8_t>;

// One upright wall from plan point a to b (tile metres, x east, y south), 0 to `height` m.
struct Wall {
    std::array<float, 2> a, b;
    float height;
    std::uint8_t seed, type, wealth;
};

V3 dv(const std::array<double, 3>& a) { return {a[0], a[1], a[2]}; }
V3 fv(const std::array<float, 3>& a) { return {a[0], a[1], a[2]}; }
V3 unit(V3 v) { return v * (1.0 / length(v)); }

int luma(const Image& im, std::size_t i) { return (im[i] * 54 + im[i + 1] * 183 + im[i + 2] * 19) >> 8; }

class RenderFacades : public test::RendererSuite {
protected:
    TileFrame frame_ = make_frame({14, 8795, 5294}, 4096, nullptr, {});
    BuildingTile tile_;
    std::shared_ptr<const render::BuildingGpu> gpu_;
    render::CameraView cam_;
    render::Globals g_{};

    void build(const Wall& w) {
        const std::uint32_t sty = w.seed | std::uint32_t{w.type} << 8 | std::uint32_t{w.wealth} << 16 |
                                  static_cast<std::uint32_t>(w.height) << 24;
        tile_ = test::wall_tile(frame_, w.a, w.b, w.height, sty);
        const std::pair<TileId, const BuildingTile*> current[] = {{tile_.key, &tile_}};
        render::resize(*renderer);
        vz::test::take_in_building_tiles(*renderer, {});  // the same tile record holds each new wall
        vz::test::take_in_building_tiles(*renderer, current);
        gpu_ = render::building_mesh(*renderer, tile_.key);
        ASSERT_TRUE(gpu_);
    }
    // The camera at a plan point `alt` m up, looking along a compass heading.
    void look(float x, float y, double alt, double heading, double pitch) {
        const double m_per_deg = 6371000.0 * 3.141592653589793 / 180.0;
        cam_ = render::camera_at(frame_.lat_deg - y / m_per_deg,
                                 frame_.lon_deg + x / (m_per_deg * std::cos(frame_.lat_deg * 3.141592653589793 / 180.0)), alt,
                                 heading, pitch);
        g_ = globals_seen_from(cam_);
        sun_at(render::sun_direction(11.0, 170));
    }
    void sun_at(V3 d) {
        d = unit(d);
        g_.sun_dir = {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z), 10};
        const V3 up = unit(dv(cam_.position));
        g_.time[2] = render::exposure_for(dot(d, up));
    }
    void sun_at(const std::array<double, 3>& d) { sun_at(dv(d)); }
    // The direction that mirrors the view of the wall point (x, y, h) into the camera: where
    // the sun must stand for that point of a flat wall to glint.
    V3 mirrored_sun(const Wall& w, float x, float y, float h) {
        const V3 p = frame_.origin + fv(local_to_tile(frame_, x, y, h));
        const V3 a = fv(local_to_tile(frame_, w.a[0], w.a[1], 0)), b = fv(local_to_tile(frame_, w.b[0], w.b[1], 0)),
                 t = fv(local_to_tile(frame_, w.a[0], w.a[1], 1));
        V3 n = unit(cross(b - a, t - a));
        const V3 v = unit(p - dv(cam_.position));
        if (dot(n, v) > 0) n = n * -1.0;
        return v - n * (2.0 * dot(v, n));
    }
    // The frame with the wall at a city-detail factor; without it (the sky) at 0.
    Image draw(float detail) {
        render::FrameInputs in;
        in.globals = g_;
        in.globals.detail[0] = detail;
        in.has_geometry = true;
        render::BuildingDraw d;
        const V3 o = tile_.origin - dv(cam_.position);
        d.u.offset = {static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        d.mesh = gpu_;
        if (detail > 0) in.buildings.push_back(std::move(d));
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    }
    static int count(const Image& im, auto&& pick) {
        int n = 0;
        for (std::size_t i = 0; i < im.size(); i += 4) n += pick(i) ? 1 : 0;
        return n;
    }
    static constexpr int pixels = kW * kH;
};

// Close-up detail is off at 0.01: the rooms, reveals and pane bowing end a few metres out.
constexpr float cut = 0.01f;

}  // namespace

// By day a wall 10 m ahead: behind the glass the rooms (their walls, floors and ceilings, with
// curtains at home and blinds in offices) are brighter than the dark glass the wall shows
// once they are out of range, and the wall between the windows is the same.
TEST_F(RenderFacades, RoomsShowBehindTheGlassOnlyCloseUp) {
    struct Case {
        const char* what;
        std::uint8_t type, seed;
    };
    for (const Case& c : {Case{"apartments", 6, 90}, Case{"town houses", 1, 40}, Case{"offices", 2, 120}}) {
        SCOPED_TRACE(c.what);
        build({{-15, -10}, {15, -10}, 30, c.seed, c.type, 200});
        look(0, 0, 7, 0, 8);
        const Image near = draw(1), far = draw(cut);
        const int brighter = count(near, [&](std::size_t i) { return luma(near, i) - luma(far, i) > 12; });
        const int darker = count(near, [&](std::size_t i) { return luma(far, i) - luma(near, i) > 12; });
        const int same = count(near, [&](std::size_t i) { return std::abs(luma(near, i) - luma(far, i)) <= 2; });
        EXPECT_GT(brighter, pixels / 40) << "the rooms are seen through the glass";
        EXPECT_LT(darker, brighter);
        EXPECT_GT(same, pixels / 4) << "the wall between the windows does not change";
    }
}

// The sun mirrored off a row of office windows 16 m ahead into the camera: the panes glint
// close up, through their reveals, as the flat wall does from afar.
TEST_F(RenderFacades, PanesGlintInTheSunCloseUpAndFromAfar) {
    // Near-white pixels on the wall, not in the sky around the sun (the sunlit wall itself
    // stays well below: the full-day exposure keeps even the glint's peak just short of white).
    auto glints = [](const Image& im, const Image& sky) {
        return count(im, [&](std::size_t i) { return luma(im, i) >= 240 && luma(sky, i) < 240; });
    };
    // Office windows run from 1.05 to 2.85 m in every 3.7 m storey: the spot is at 9.35 m.
    const Wall w{{-15, -16}, {15, -16}, 30, 90, 2, 200};
    build(w);
    look(0, 0, 3, 0, 14);
    const Image sky = draw(0);
    sun_at(mirrored_sun(w, 0.4f, -16, 9.35f));
    const Image near = draw(1), far = draw(cut);
    EXPECT_GT(glints(far, sky), 20) << "the flat wall glints";
    EXPECT_GT(glints(near, sky), 20) << "the panes glint through their reveals";
}
