// The fire grid on the GPU: a source heats its cells, the heat rises and cools as the kernels
// say, the totals come back through the readback ring without waiting, and the renderer draws
// the fire where the box stands and only while the grid runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <epoxy/gl.h>

#include "core/geo.h"
#include "fire_site.h"
#include "fluid/fire.h"
#include "fluid/grid.h"
#include "gl_fixture.h"
#include "main/app.h"
#include "main/frame/crash_frame.h"
#include "main/frame/fire_frame.h"
#include "main/frame/particle_frame.h"
#include "plane/world.h"
#include "render/render.h"
#include "render/view.h"

using namespace vz;

namespace {

// A still hot source (no imposed velocity) `z` metres above the box floor at its middle.
crash::FireSource hot_source(float z, float soot, float fuel = 0) {
    crash::FireSource s;
    s.p = {z - 14, 0, 0, 4};
    s.k = {fuel, soot, 0, 1.5f};
    s.m = {0, 30, 0, 0};
    return s;
}

struct Cells {
    std::vector<float> v;
    float at(int x, int y, int z, int ch) const { return v[((static_cast<std::size_t>(z) * 96 + y) * 96 + x) * 4 + ch]; }
};

}  // namespace

class FireGridGl : public test::RendererSuite {};

TEST_F(FireGridGl, SourceHeatsItsCellsTheHeatRisesAndCoolsAndTotalsComeBack) {
    auto grid = fluid::create(0);
    ASSERT_TRUE(grid) << grid.error();
    fluid::FireGrid& g = *grid;
    // The kernels read the uniform and the sources in the CPU's layout.
    auto block_size = [](GLuint prog, GLenum kind, const char* name) {
        const GLuint i = glGetProgramResourceIndex(prog, kind, name);
        const GLenum what = GL_BUFFER_DATA_SIZE;
        GLint size = -1;
        if (i != GL_INVALID_INDEX) glGetProgramResourceiv(prog, kind, i, 1, &what, 1, nullptr, &size);
        return size;
    };
    EXPECT_EQ(block_size(g.advect.id(), GL_UNIFORM_BLOCK, "FUBlock"), static_cast<GLint>(sizeof(fluid::FU)));
    const GLuint src = glGetProgramResourceIndex(g.advect.id(), GL_BUFFER_VARIABLE, "srcs[0].p");
    const GLenum stride_prop = GL_TOP_LEVEL_ARRAY_STRIDE;
    GLint stride = -1;
    if (src != GL_INVALID_INDEX) glGetProgramResourceiv(g.advect.id(), GL_BUFFER_VARIABLE, src, 1, &stride_prop, 1, nullptr, &stride);
    EXPECT_EQ(stride, static_cast<GLint>(sizeof(fluid::Src)));
    crash::Crash c = test::crash_with_box();
    const plane::FlatWorld ground(0);
    const float sz = 30;
    auto step = [&](bool feeding) {
        c.sources.clear();
        if (feeding) c.sources.push_back(hot_source(sz, 0.5f));
        fluid::harvest(g);
        std::optional<fluid::FireFrame> f = fluid::build_frame(c, ground, {.dt = 0.1, .camera = c.site + V3{0, -150, 0}}, {});
        fluid::simulate(g, f);
        fluid::request_map(g);
        glFinish();
    };
    step(true);
    EXPECT_TRUE(g.live);
    Cells s{fluid::read_field(g, fluid::Field::scalars)};
    // Heated toward 1.5 at 30/s near the centre (the half-float field holds about 3 digits);
    // the cold air beyond the source's radius and the solid ground stay cold.
    EXPECT_GT(s.at(48, 48, 30, 1), 1.2f);
    EXPECT_LE(s.at(48, 48, 30, 1), 1.5f);
    EXPECT_LT(s.at(48, 48, 40, 1), 0.05f);
    EXPECT_EQ(s.at(48, 48, 5, 1), 0.0f);
    EXPECT_GT(s.at(48, 48, 30, 0), 0.0f);  // soot added

    for (int i = 0; i < 7; ++i) step(true);
    s = Cells{fluid::read_field(g, fluid::Field::scalars)};
    const Cells vel{fluid::read_field(g, fluid::Field::velocity)};
    EXPECT_GT(vel.at(48, 48, 31, 2), 1.0f);
    // Buoyancy: the gas over the source rises and carries its heat up out of the source's
    // sphere (radius 4 m round z = 30), not down.
    EXPECT_GT(s.at(48, 48, 34, 1), s.at(48, 48, 26, 1));
    EXPECT_GT(s.at(48, 48, 35, 1), 0.01f);
    EXPECT_LT(s.at(48, 48, 25, 1), 1e-3f);
    // The readback ring handed totals over without being waited for: light given off near the
    // source, soot in the box.
    ASSERT_TRUE(g.stats);
    EXPECT_GT(g.stats->light, 0.0f);
    EXPECT_GT(g.stats->soot_total, 0.0f);
    EXPECT_NEAR(g.stats->light_centre[0], 0.5f, 0.05f);
    EXPECT_GT(g.stats->light_centre[2], 0.2f);
    EXPECT_LT(g.stats->light_centre[2], 0.3f);
    const Cells lit{fluid::read_field(g, fluid::Field::light)};
    auto light_at = [&](int x, int y, int z, int ch) { return lit.v[((static_cast<std::size_t>(z) * 48 + y) * 48 + x) * 4 + ch]; };
    EXPECT_EQ(light_at(24, 24, 15, 3), 1.0f);  // busy over the source
    EXPECT_EQ(light_at(4, 4, 60, 3), 0.0f);    // empty air far from it

    // Without the source the gas cools: the hottest cell loses heat frame by frame.
    auto hottest = [](const Cells& x) {
        float m = 0;
        for (std::size_t i = 1; i < x.v.size(); i += 4) m = std::max(m, x.v[i]);
        return m;
    };
    float before = hottest(s);
    for (int i = 0; i < 3; ++i) {
        step(false);
        const float now = hottest(Cells{fluid::read_field(g, fluid::Field::scalars)});
        EXPECT_LT(now, before) << "frame " << i;
        before = now;
    }
    // No frame: the grid is not live, the fields stay as they are.
    const auto kept = fluid::read_field(g, fluid::Field::scalars);
    fluid::simulate(g, std::nullopt);
    EXPECT_FALSE(g.live);
    EXPECT_EQ(fluid::read_field(g, fluid::Field::scalars), kept);
}

TEST_F(FireGridGl, FuelBurnsOnlyWhereItIsHot) {
    auto grid = fluid::create(0);
    ASSERT_TRUE(grid) << grid.error();
    fluid::FireGrid& g = *grid;
    crash::Crash c = test::crash_with_box();
    const plane::FlatWorld ground(0);
    // Two fuel sources side by side, 36 m apart: one heats its air, the other does not.
    crash::FireSource hot = hot_source(30, 0, 20), cold = hot_source(30, 0, 20);
    hot.p[1] = -18;
    cold.p[1] = 18;
    cold.k[3] = 0;
    cold.m[1] = 0;
    for (int i = 0; i < 3; ++i) {
        c.sources = {hot, cold};
        fluid::simulate(g, fluid::build_frame(c, ground, {.dt = 0.1}, {}));
    }
    glFinish();
    const Cells s{fluid::read_field(g, fluid::Field::scalars)};
    // The hot one burns its fuel into soot; the cold one keeps its fuel and makes none.
    EXPECT_GT(s.at(30, 48, 30, 0), 0.01f);
    EXPECT_EQ(s.at(66, 48, 30, 0), 0.0f);
    EXPECT_GT(s.at(66, 48, 30, 2), s.at(30, 48, 30, 2));
    EXPECT_EQ(s.at(66, 48, 30, 1), 0.0f);
}

TEST(FireTargets, HalfSizeRoundsUpAndNeverReachesZero) {
    EXPECT_EQ(fluid::half_side(1), 1u);
    EXPECT_EQ(fluid::half_side(1921), 961u);
    EXPECT_EQ(fluid::half_side(320), 160u);
    EXPECT_EQ(fluid::half_side(0), 1u);
}

class FireDrawGl : public test::RendererSuite {};

TEST_F(FireDrawGl, TheFireIsDrawnWhereTheBoxIsOnlyWhileTheGridRuns) {
    crash::Crash c = test::crash_with_box();
    const plane::FlatWorld ground(0);
    // The camera 120 m west of the site, 16 m above the ground, looking east at the box.
    render::CameraView cam = render::camera_at(0, -120.0 / geo::earth_radius / geo::deg, 16, 90, 0);
    render::Globals g = globals_seen_from(cam);
    const auto sun = render::sun_direction(12.0, 80);
    g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    g.time[2] = 1;
    auto frame = [&](bool fire, std::uint32_t n) {
        render::FrameInputs in;
        in.globals = g;
        in.globals.time[3] = static_cast<float>(n);
        if (fire) {
            c.sources = {hot_source(30, 4.0f, 3.0f)};
            const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
            in.fire = fluid::build_frame(c, ground, {.dt = 0.1, .sun = V3{sun[0], sun[1], sun[2]}, .camera = eye}, {});
        }
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    const auto before = frame(false, 0);
    // Until a fire burns the grid holds no fields: on a software GPU they would be some 70 MiB
    // of the program's own memory in every flight. They come with its first live frame.
    EXPECT_FALSE(render::fire_grid(*renderer)->fields_made);
    const std::size_t held = gpu::texture_bytes() + gpu::buffer_bytes();
    std::vector<std::uint8_t> with;
    for (std::uint32_t i = 1; i <= 6; ++i) with = frame(true, i);
    ASSERT_TRUE(render::fire_grid(*renderer)->live);
    EXPECT_TRUE(render::fire_grid(*renderer)->fields_made);
    EXPECT_GE(gpu::texture_bytes() + gpu::buffer_bytes(), held + (std::size_t{64} << 20));
    auto luma = [](const std::vector<std::uint8_t>& im, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4;
        return 0.2126 * im[i] + 0.7152 * im[i + 1] + 0.0722 * im[i + 2];
    };
    // The source lies on the camera's eye line, at the middle of the picture; the sky at the
    // top corners is far outside the box.
    double changed = 0;
    for (int y = kH / 2 - 10; y <= kH / 2 + 10; ++y)
        for (int x = kW / 2 - 6; x <= kW / 2 + 6; ++x) changed = std::max(changed, std::abs(luma(with, x, y) - luma(before, x, y)));
    EXPECT_GT(changed, 12.0);  // 26 here; the scene without the grid changes by less than 2
    // Far from the box only the bloom of the bright fire reaches.
    EXPECT_NEAR(luma(with, 5, 5), luma(before, 5, 5), 6.0);
    EXPECT_NEAR(luma(with, kW - 5, 5), luma(before, kW - 5, 5), 6.0);
    // Once the frame step hands over no frame the grid stops and the scene is as before.
    const auto after = frame(false, 7);
    EXPECT_FALSE(render::fire_grid(*renderer)->live);
    double worst = 0;
    for (int y = kH / 2 - 10; y <= kH / 2 + 10; ++y)
        for (int x = kW / 2 - 6; x <= kW / 2 + 6; ++x) worst = std::max(worst, std::abs(luma(after, x, y) - luma(before, x, y)));
    EXPECT_LT(worst, 2.0);
}

// The frame step's side in the running program's state: while the crash site exists its box
// takes in the frame's gas and becomes the renderer's fire frame, at the box's place; once the
// site is gone the renderer gets no frame.
TEST_F(FireDrawGl, TheFrameStepRunsTheGridAtTheCrashAndLetsItGoAfter) {
    main::AppState s;
    s.renderer = std::move(renderer);
    struct GiveBack {
        main::AppState& s;
        ~GiveBack() { renderer = std::move(s.renderer); }
    } give_back{s};
    s.flying = true;
    s.sim_dt = s.effects_dt = 0.05;
    main::crash_state(s) = {};
    main::crash_state(s).site = test::crash_with_box();
    crash::Crash& c = *main::crash_state(s).site;
    c.grid_running = false;
    main::fire_soot_exit(s, c);
    EXPECT_TRUE(c.grid_running);
    EXPECT_EQ(c.soot_exit.present, 0u);  // no totals yet

    auto& fresh = main::effects_state(s).fresh;
    fresh.clear();
    crash::DebrisParticle inside, outside;
    inside.position = {c.site.x + 10, c.site.y, c.site.z};
    inside.size1 = 4, inside.alpha = 0.6f, inside.temp = 1;
    outside = inside;
    outside.position[0] += 500;
    fresh = {inside, outside};
    render::CameraView cam = render::camera_at(0, 0.001, 30, 90, 0);
    render::FrameInputs in;
    main::fire_frame(s, cam, in);
    ASSERT_TRUE(in.fire);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0].position[0], outside.position[0]);
    ASSERT_EQ(in.fire->sources.size(), 1u);
    EXPECT_NEAR(in.fire->sources[0].p[2], 24, 1e-3);  // 10 m over the site, 14 m over the floor
    EXPECT_NEAR(in.fire->u.org[0], c.domain.corner.x - cam.position[0], 1e-2);
    EXPECT_NEAR(in.fire->u.org[1], c.domain.corner.y - cam.position[1], 1e-2);
    EXPECT_TRUE(in.fire->clear);

    main::crash_state(s).site.reset();
    render::FrameInputs later;
    main::fire_frame(s, cam, later);
    EXPECT_FALSE(later.fire);
    main::crash_state(s) = {};
}
