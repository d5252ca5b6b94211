// The smoke volume: gas particles splatted into the coarse grid round the effects anchor, lit
// toward the sun, and the lit grid shading the surfaces under a plume.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "airframe/mesh.h"
#include "gl_fixture.h"
#include "main/frame/particle_frame.h"
#include "render/particles.h"
#include "render/render.h"
#include "render/scene.h"
#include "render/smoke.h"
#include "render/view.h"

using namespace vz;
using render::Particle;

namespace {

// Over the equator at noon on the equinox: up is +x, east +y, north +z, the sun overhead.
class SmokeGl : public test::RendererSuite {
protected:
    static render::CameraView camera() { return render::camera_at(0, 0, 450, 0, -40); }
    static V3 eye() {
        const auto c = camera();
        return {c.position[0], c.position[1], c.position[2]};
    }
    // A frame's inputs with the volume placed round the camera (8 m cells, the floor 24 m down)
    // and its particle step handed over; `placed` false leaves the volume unplaced.
    static render::FrameInputs inputs(float dt, bool placed = true) {
        clock += 1.0;
        render::FrameInputs in;
        in.globals = globals_seen_from(camera());
        auto s = render::sun_direction(12.0, 80);
        in.globals.sun_dir = {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]), 10};
        in.globals.time[0] = static_cast<float>(clock);
        in.globals.time[2] = 1.0f;
        render::PSim sim;
        sim.upv = {1, 0, 0, dt};
        sim.anchor = {0, 0, 0, -10};
        sim.cam_r = {0, 1, 0, static_cast<float>(clock)};
        sim.cam_u = {1, 0, 0, 0};
        main::EffectsState e;
        e.anchor = eye();
        e.anchor_set = true;
        if (placed) main::place_smoke_volume(e, eye(), 8, -24, sim, in.globals);
        render::set_particle_step(*renderer, sim);
        return in;
    }
    // Ages out everything in the ring.
    static void clear_ring() { render::render_frame(*renderer, inputs(5000.0f)); }
    static Particle ball(std::array<float, 3> pos, float size, float alpha, float kind = 0) {
        Particle p;
        p.pos = pos;
        p.kind = kind;
        p.size0 = p.size1 = size;
        p.life = 1000;
        p.age = 100;  // faded in, far from fading out
        p.alpha = alpha;
        p.seed = 0.4f;
        return p;
    }
    static double total_density(const render::SmokeImages& im) {
        double s = 0;
        for (std::size_t i = 0; i < im.density.size(); i += 4) s += im.density[i];
        return s;
    }
    static double clock;
};
double SmokeGl::clock = 1000.0;

}  // namespace

TEST_F(SmokeGl, PuffsSpreadTheirWholeMassInsideTheGridAndNothingOutsideIt) {
    const float cs = 8;
    struct Case {
        const char* what;
        std::array<float, 3> pos;  // relative to the anchor: up, east, north
        float size;
        double share;  // of the ball's mass that lands in the grid
        double tolerance;
    };
    // The grid: 160 m each way along east and north, from 24 m below the anchor to 360 m above.
    const Case cases[] = {
        {"a small puff (under 1.5 cells) over its 8 nearest cells", {37.3f, 11.1f, -23.7f}, 3.0f, 1.0, 0.02},
        {"a big ball inside", {120.0f, 40.0f, 30.0f}, 20.0f, 1.0, 0.02},
        {"a big ball wholly outside", {120.0f, 400.0f, 0.0f}, 20.0f, 0.0, 0.0},
        {"a big ball straddling the east face", {120.0f, 160.0f, 0.0f}, 20.0f, 0.5, 0.15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_ring();
        const float alpha = 3.0f;
        std::vector<Particle> batch = {ball(c.pos, c.size, alpha)};
        render::spawn_particles(*renderer, batch);
        render::render_frame(*renderer, inputs(0.0f));
        const auto im = render::read_smoke(*renderer);
        const double mass = alpha * 3.2 * 2.0944 * c.size * c.size / (cs * cs * cs);
        if (c.share == 0) EXPECT_EQ(total_density(im), 0.0);
        else EXPECT_NEAR(total_density(im) / mass, c.share, c.tolerance);
    }
}

TEST_F(SmokeGl, ThickSmokeShadowsTheCellsUnderItTowardTheSunAndGlowsWhereItBurns) {
    clear_ring();
    // A hot ball 200 m up over the anchor; the sun overhead.
    Particle p = ball({200, 0, 0}, 16, 2);
    p.temp = 2.5f;
    std::vector<Particle> batch = {p};
    render::spawn_particles(*renderer, batch);
    render::render_frame(*renderer, inputs(0.0f));
    const auto im = render::read_smoke(*renderer);
    auto at = [&](const std::vector<float>& v, int x, int y, int z, int c) {
        return v[((static_cast<std::size_t>(z) * 40 + y) * 40 + x) * 4 + c];
    };
    // Cell centres: east and north 20 (the anchor's column), up (24 + 200) / 8 - 0.5 = 27.5.
    const int x = 20, y = 20;
    EXPECT_GT(at(im.light, x, y, 10, 0), 1.0f) << "optical depth to the sun under the ball";
    EXPECT_GT(at(im.light, x, y, 10, 2), 1.0f) << "optical depth straight up under the ball";
    EXPECT_LT(at(im.light, x, y, 40, 0), 0.05f) << "above the ball the sun comes through";
    EXPECT_LT(at(im.light, 2, 2, 10, 0), 0.05f) << "off to the side as well";
    EXPECT_GT(at(im.light, x, y, 28, 1), 0.0f) << "the burning gas lights its own cells";
    EXPECT_GT(at(im.light, x, y, 28, 3), 0.0f);
    // Cold smoke gives no fire light.
    clear_ring();
    p.temp = 0;
    render::spawn_particles(*renderer, batch = {p});
    render::render_frame(*renderer, inputs(0.0f));
    EXPECT_EQ(at(render::read_smoke(*renderer).light, x, y, 28, 1), 0.0f);
}

TEST_F(SmokeGl, APlumeDarkensTheGroundUnderItAndWithoutSmokeNothingChanges) {
    // A grey sheet 10 m under the camera, which looks down at it 12 m to the north.
    auto v = [](float x, float z) {
        airframe::ModelVertex m{};
        m.pos = {x, 0, z};
        m.nrm = {0, 1, 0};
        m.col = {0.5f, 0.5f, 0.5f, 1};
        m.mat = {static_cast<float>(airframe::M_PAINT), 0, 0, 0};
        return m;
    };
    const std::vector<airframe::ModelVertex> sheet = {v(-150, -150), v(150, -150), v(150, 150), v(-150, 150)};
    const std::vector<std::uint32_t> quad = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    auto& slots = render::mesh_slots(*renderer);
    slots.push_back(render::upload_mesh(*renderer, sheet, quad));
    const std::uint32_t slot = static_cast<std::uint32_t>(slots.size() - 1);
    auto frame = [&](float dt, bool placed = true) {
        render::FrameInputs in = inputs(dt, placed);
        render::ObjDraw d;
        // Body x east, y up, z south; the body origin 10 m under the eye.
        d.model = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, -1, 0, -10, 0, 0, 1};
        d.slot = slot;
        in.objects.push_back(d);
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    auto luma = [](const std::vector<std::uint8_t>& img, int cx, int cy) {
        double s = 0;
        for (int y = cy - 4; y < cy + 4; ++y)
            for (int x = cx - 4; x < cx + 4; ++x) {
                const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * kW + x) * 4];
                s += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
            }
        return s / 64;
    };
    clear_ring();
    const auto clean = frame(0.0f);
    ASSERT_GT(luma(clean, kW / 2, kH / 2), 40.0) << "the sunlit sheet";
    // Thick smoke 60 m over the point seen at the centre, well above the top of the view.
    const float north = 10.0f / std::tan(40.0f * 3.14159265f / 180.0f);
    std::vector<Particle> batch = {ball({60, 0, north}, 14, 3)};
    render::spawn_particles(*renderer, batch);
    const auto smoky = frame(0.0f);
    EXPECT_LT(luma(smoky, kW / 2, kH / 2), 0.8 * luma(clean, kW / 2, kH / 2))
        << luma(smoky, kW / 2, kH / 2) << " against " << luma(clean, kW / 2, kH / 2);
    // The same smoke with no volume placed, and the picture once the smoke has gone: the clean
    // picture again, to the last bit of rounding.
    auto largest_change = [&](const std::vector<std::uint8_t>& img) {
        int m = 0;
        for (std::size_t i = 0; i < img.size(); ++i) m = std::max(m, std::abs(int(img[i]) - int(clean[i])));
        return m;
    };
    ASSERT_GT(largest_change(smoky), 20);
    EXPECT_LE(largest_change(frame(0.0f, false)), 1);
    clear_ring();
    EXPECT_LE(largest_change(frame(0.0f)), 1);
}
