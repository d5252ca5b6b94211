// The shore field: where it lies and when it is rebuilt as the camera moves, the field itself
// made on the GPU from a drawn coastline, and the surf that the water shows along a shore in an
// offscreen frame against the open water beyond.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <vector>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "core/geo.h"
#include "gl_fixture.h"
#include "render/render.h"
#include "render/shaders.h"
#include "render/shore.h"
#include "render/terrain.h"
#include "render/view.h"
#include "terrain_fixture.h"

namespace {

using namespace vz;
using render::ShoreStepKind;

std::array<double, 4> clip_of(const render::Mat4& m, V3 rel) { return render::transform(m, {rel.x, rel.y, rel.z, 1}); }

// --- Where the field lies and when it is rebuilt ---

TEST(ShoreSchedule, ARebuildTakesTenFramesThenTheFieldIsKeptWhileTheCameraStaysNear) {
    render::ShoreState s;
    const V3 cam = geo::ecef_deg(53.5, 13.2, 800);
    // Seed, eight jumps with their bands, the resolve.
    for (std::uint32_t f = 0; f < 10; ++f) {
        EXPECT_FALSE(s.valid) << f;
        render::ShoreStep st = render::schedule_shore(s, cam);
        ShoreStepKind want = f == 0 ? ShoreStepKind::Seed : f <= 8 ? ShoreStepKind::Jump : ShoreStepKind::Resolve;
        EXPECT_EQ(st.kind, want) << f;
        if (want == ShoreStepKind::Jump) {
            EXPECT_EQ(st.index, f - 1);
        }
    }
    ASSERT_TRUE(s.valid);
    // The centre lies on the anchor's tangent plane, on whole multiples of 64 m along its axes.
    const V3 q = s.current.centre - s.anchor.centre;
    EXPECT_NEAR(dot(q, s.anchor.up), 0.0, 1e-6);
    for (double v : {dot(q, s.anchor.east), dot(q, s.anchor.north)}) EXPECT_NEAR(std::remainder(v, 64.0), 0.0, 1e-6);

    // Standing still: 39 idle frames, then a rebuild on the 40th.
    int idle = 0;
    while (render::schedule_shore(s, cam).kind == ShoreStepKind::None) ++idle;
    EXPECT_EQ(idle, 39);
    EXPECT_TRUE(s.valid) << "the old field stays in use while the new one is built";
}

TEST(ShoreSchedule, MovingAcross320MetresRebuildsAtOnceAndTheAnchorMovesOnlyBeyond40Km) {
    render::ShoreState s;
    const render::ShoreFrame at = render::local_frame(geo::ecef_deg(10, 20, 0));
    const V3 base = at.centre + at.up * 1500.0;
    for (int i = 0; i < 10; ++i) render::schedule_shore(s, base);
    ASSERT_TRUE(s.valid);
    const V3 anchor = s.anchor.centre;
    struct Case {
        double east, climb;  // metres from the start
        bool rebuild;
    };
    // Climbing is not moving across the ground; 300 m east is not yet far enough.
    const Case cases[] = {{0, 900, false}, {300, 0, false}, {330, 0, true}};
    for (const Case& c : cases) {
        render::ShoreState t = s;
        const V3 cam = base + at.east * c.east + at.up * c.climb;
        EXPECT_EQ(render::schedule_shore(t, cam).kind == ShoreStepKind::Seed, c.rebuild) << c.east << " " << c.climb;
    }
    // 39 km away the anchor stays; at 41 km it moves to the camera with the camera's axes.
    render::ShoreState t = s;
    render::schedule_shore(t, base + at.east * 39000.0);
    EXPECT_EQ(length(t.anchor.centre - anchor), 0.0);
    const V3 far = base + at.east * 41000.0;
    render::schedule_shore(t, far);
    EXPECT_LT(length(t.anchor.centre - far), 1e-6);
    EXPECT_GT(dot(t.anchor.up, normalize(far)), 1 - 1e-12);
}

TEST(ShoreSchedule, GlobalsPlaceTheCurrentFieldAroundItsCentre) {
    render::ShoreState s;
    const V3 cam = geo::ecef_deg(-33.9, 151.2, 400);
    render::Globals g{};
    render::apply_shore_globals(g, s, cam);
    EXPECT_EQ(g.shore[0], 0.0f) << "no field yet";
    for (int i = 0; i < 10; ++i) render::schedule_shore(s, cam);
    render::apply_shore_globals(g, s, cam);
    EXPECT_EQ(g.shore, (render::Vec4{1.0f, 4.0f, 480.0f, 8192.0f}));
    const render::ShoreFrame& f = s.current;
    auto c = clip_of(g.shore_vp, f.centre - cam);
    EXPECT_NEAR(c[0], 0, 1e-6);
    EXPECT_NEAR(c[1], 0, 1e-6);
    EXPECT_NEAR(c[2], 0.5, 1e-6);
    // 4,096 m east is the square's right edge, north its top (texture row 0), 2,400 m down a tenth of depth.
    auto e = clip_of(g.shore_vp, f.centre + f.east * 4096.0 - cam);
    auto n = clip_of(g.shore_vp, f.centre + f.north * 4096.0 - f.up * 2400.0 - cam);
    EXPECT_NEAR(e[0], 1, 1e-5);
    EXPECT_NEAR(n[1], 1, 1e-5);
    EXPECT_NEAR(n[2], 0.4, 1e-5);
    // The wide mask being built covers twelve times the side.
    for (int i = 0; i < 40; ++i) render::schedule_shore(s, cam);
    ASSERT_TRUE(s.building);
    auto m = render::shore_build_matrices(s, cam);
    EXPECT_NEAR(clip_of(m[1], s.next.centre + s.next.east * 49152.0 - cam)[0], 1, 1e-5);
}

// --- The field on the GPU ---

class ShoreFieldGl : public test::RendererSuite {
protected:
    static constexpr int N = static_cast<int>(render::shore_side);
    // A mask as the build draws it: 1 on land; 0 on water drawn over ground and where nothing
    // was drawn.
    enum Kind { Land, Water, Nothing };
    static std::vector<float> mask(int side, auto kind_at) {
        std::vector<float> m(static_cast<std::size_t>(side) * side * 4);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                m[(static_cast<std::size_t>(y) * side + x) * 4] = kind_at(x, y) == Land ? 1.0f : 0.0f;
        return m;
    }
    static std::vector<float> field_level(const render::ShorePass& p, int level) {
        const int s = N >> level;
        std::vector<float> out(static_cast<std::size_t>(s) * s * 4);
        glGetTextureImage(p.field.id(), level, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(out.size() * sizeof(float)), out.data());
        return out;
    }
};

TEST_F(ShoreFieldGl, DistancesAndSeawardDirectionsOfAMadeCoastline) {
    const gpu::Handle point = gpu::make_sampler({gpu::Wrap::Clamp, false, false, 1, false});
    render::ShorePass p;
    auto ok = render::make_shore(p, point.get(), point.get());
    ASSERT_TRUE(ok) << ok.error();
    render::make_shore_masks(p);
    // Land west of column 1000, an island of 100 x 100 texels, a square in the south-east where
    // nothing was drawn, the rest water.
    auto fine = mask(N, [](int x, int y) {
        if (x < 1000 || (x >= 1400 && x < 1500 && y >= 200 && y < 300)) return Land;
        if (x >= 1700 && y >= 1700) return Nothing;
        return Water;
    });
    glTextureSubImage2D(p.work.mask.id(), 0, 0, 0, N, N, GL_RGBA, GL_FLOAT, fine.data());
    // The wide mask: a closed lake in the middle of land for the swell test below, open sea
    // east of its middle column.
    const int W = static_cast<int>(render::shore_wide_side);
    auto wide = mask(W, [](int x, int) { return x < W / 2 ? Land : Water; });
    glTextureSubImage2D(p.work.wide.id(), 0, 0, 0, W, W, GL_RGBA, GL_FLOAT, wide.data());
    render::ShoreSea sea;
    sea.hopen = 1.2f;
    sea.wind = 0;
    render::write_shore_sea(p, sea);
    render::run_shore_step(p, {ShoreStepKind::Seed, 0});
    for (std::uint32_t k = 0; k < 8; ++k) render::run_shore_step(p, {ShoreStepKind::Jump, k});
    render::run_shore_step(p, {ShoreStepKind::Resolve, 0});
    glFinish();
    auto f = field_level(p, 0);
    auto at = [&](int x, int y) { return &f[(static_cast<std::size_t>(y) * N + x) * 4]; };

    struct Case {
        int x, y;
        float distance, east, north;  // expected: metres from the land texel's edge, seaward unit direction
    };
    const Case cases[] = {
        {500, 1000, 0, 0, 0},           // on land
        {1000, 1000, 2, 1, 0},          // the first water texel east of the coast
        {1009, 1000, 38, 1, 0},         // ten texels out
        {1099, 1000, 398, 1, 0},        // a hundred
        {1150, 1000, 480, 0, 0},        // beyond what is kept: far, no direction
        {1450, 300, 2, 0, -1},          // south of the island: seaward is south
        {1450, 320, 82, 0, -1},
        {1450, 199, 2, 0, 1},           // north of it: north
        {1380, 250, 78, -1, 0},         // west of it: west
        {1690, 1900, 480, 0, 0},        // beside the undrawn square: it seeded nothing
        {1900, 1900, 480, 0, 0},        // inside it
    };
    for (const Case& c : cases) {
        const float* t = at(c.x, c.y);
        EXPECT_NEAR(t[0], c.distance, 0.5f) << c.x << "," << c.y;
        EXPECT_NEAR(t[1], c.east, 0.01f) << c.x << "," << c.y;
        EXPECT_NEAR(t[2], c.north, 0.01f) << c.x << "," << c.y;
    }
    // Diagonal from the island's south-eastern corner: the nearest land texel is the corner itself.
    const float* d = at(1530, 330);
    EXPECT_NEAR(d[0], (std::sqrt(31.0f * 31.0f * 2) - 0.5f) * 4, 0.5f);
    EXPECT_NEAR(d[1], std::sqrt(0.5f), 0.01f);
    EXPECT_NEAR(d[2], -std::sqrt(0.5f), 0.01f);
    // Swell comes in over the open sea to the east: the breakers stand at the open-ocean height.
    EXPECT_NEAR(at(1500, 1000)[3], 1.2f, 0.01f);
    // West of the wide mask's coast the swell does not reach.
    EXPECT_NEAR(at(200, 1000)[3], 0.0f, 0.01f);
    // Each coarser level is the mean of four texels of the finer.
    auto l1 = field_level(p, 1);
    EXPECT_NEAR(l1[(500 * (N / 2) + 502) * 4], (at(1004, 1000)[0] + at(1005, 1000)[0] + at(1004, 1001)[0] + at(1005, 1001)[0]) / 4,
                0.5f);
}

TEST_F(ShoreFieldGl, ALakeShutInByLandGetsNoSwellAndTheWindSeaGrowsWithTheFetch) {
    const gpu::Handle point = gpu::make_sampler({gpu::Wrap::Clamp, false, false, 1, false});
    render::ShorePass p;
    ASSERT_TRUE(render::make_shore(p, point.get(), point.get()));
    // A lake 60 wide texels (5.8 km) across, in the middle of land.
    const int W = static_cast<int>(render::shore_wide_side);
    auto wide = mask(W, [](int x, int y) { return std::abs(x - W / 2) < 30 && std::abs(y - W / 2) < 30 ? Water : Land; });
    auto fine = mask(N, [](int, int) { return Water; });
    auto run = [&](float wind) {
        render::make_shore_masks(p);
        glTextureSubImage2D(p.work.wide.id(), 0, 0, 0, W, W, GL_RGBA, GL_FLOAT, wide.data());
        glTextureSubImage2D(p.work.mask.id(), 0, 0, 0, N, N, GL_RGBA, GL_FLOAT, fine.data());
        render::ShoreSea sea;
        sea.hopen = 3.0f;
        sea.wind = wind;
        sea.wdir_e = 1;  // toward the east: the fetch runs back to the western shore
        sea.wdir_n = 0;
        render::write_shore_sea(p, sea);
        render::run_shore_step(p, {ShoreStepKind::Seed, 0});
        for (std::uint32_t k = 0; k < 8; ++k) render::run_shore_step(p, {ShoreStepKind::Jump, k});
        render::run_shore_step(p, {ShoreStepKind::Resolve, 0});
        glFinish();
        return field_level(p, 0);
    };
    // The eastern and the western end of the lake in field texels (24 field texels a wide texel).
    auto hb = [](const std::vector<float>& f, int x) { return f[(static_cast<std::size_t>(N / 2) * N + x) * 4 + 3]; };
    auto calm = run(0);
    EXPECT_NEAR(hb(calm, N / 2), 0.0f, 1e-3) << "no swell reaches a closed lake";
    auto windy = run(12);
    const int east = N / 2 + 20 * 24, west = N / 2 - 20 * 24;
    EXPECT_GT(hb(windy, east), 0.1f);
    EXPECT_GT(hb(windy, east), 1.5f * hb(windy, west)) << "a longer fetch, taller waves";
    // Within the growth limit of the wind.
    EXPECT_LE(hb(windy, east), 0.24f * 144 / 9.81f);
}

TEST_F(ShoreFieldGl, MasksWithoutGroundGiveTheFieldTheFloodAndTheRaysWouldGive) {
    // Open water to the edges (nothing drawn, as over a sea with no ground to draw): a build
    // told so skips the flood and the rays' march, and must make the very field the whole
    // build makes; the wide mask's coast keeps its rays where only the fine mask is empty.
    const gpu::Handle point = gpu::make_sampler({gpu::Wrap::Clamp, false, false, 1, false});
    render::ShorePass p;
    ASSERT_TRUE(render::make_shore(p, point.get(), point.get()));
    const int W = static_cast<int>(render::shore_wide_side);
    auto fine = mask(N, [](int, int) { return Nothing; });
    std::vector<float> wide;
    auto build = [&](bool fine_land, std::uint32_t no_land) {
        render::make_shore_masks(p);
        glTextureSubImage2D(p.work.mask.id(), 0, 0, 0, N, N, GL_RGBA, GL_FLOAT, fine.data());
        glTextureSubImage2D(p.work.wide.id(), 0, 0, 0, W, W, GL_RGBA, GL_FLOAT, wide.data());
        render::ShoreSea sea;
        sea.hopen = 2.0f;
        sea.wind = 11;
        sea.wdir_e = 0.6f;
        sea.wdir_n = 0.8f;
        sea.no_land = no_land;
        render::write_shore_sea(p, sea);
        p.fine_land = fine_land;
        render::run_shore_step(p, {ShoreStepKind::Seed, 0});
        for (std::uint32_t k = 0; k < 8; ++k) render::run_shore_step(p, {ShoreStepKind::Jump, k});
        render::run_shore_step(p, {ShoreStepKind::Resolve, 0});
        glFinish();
        return std::pair{field_level(p, 0), field_level(p, 4)};
    };
    for (const bool wide_coast : {false, true}) {
        SCOPED_TRACE(wide_coast ? "land in the wide mask" : "no land anywhere");
        wide = mask(W, [&](int x, int) { return wide_coast && x < W / 3 ? Land : Nothing; });
        const auto whole = build(true, 0);
        // Something to tell the builds apart by: the breakers stand at the open sea's height.
        EXPECT_NEAR(whole.first[3], 2.0f, 0.01f);
        EXPECT_NEAR(whole.first[0], render::shore_max_distance, 0.5f);
        const auto told = build(false, wide_coast ? 0 : 1);
        EXPECT_TRUE(whole.first == told.first) << "level 0 differs";
        EXPECT_TRUE(whole.second == told.second) << "level 4 differs";
    }
}

TEST_F(ShoreFieldGl, ABuildHoldsItsWorkOnlyWhileItRunsAndTheUnseenFramesLeaveItAlone) {
    // Land along the field's western and northern edges, so that the texels of the programs'
    // first group lie by the coast.
    const gpu::Handle point = gpu::make_sampler({gpu::Wrap::Clamp, false, false, 1, false});
    render::ShorePass p;
    ASSERT_TRUE(render::make_shore(p, point.get(), point.get()));
    const std::size_t between_builds = gpu::texture_bytes() + gpu::buffer_bytes();
    const int W = static_cast<int>(render::shore_wide_side);
    const auto fine = mask(N, [](int x, int y) { return x < 3 || y < 2 ? Land : Water; });
    const auto wide = mask(W, [](int x, int) { return x < W / 2 ? Land : Water; });
    auto compile_steps = [&] {
        gpu::set_first_pixel_only(true);
        for (ShoreStepKind k : {ShoreStepKind::Jump, ShoreStepKind::Seed, ShoreStepKind::Resolve}) render::run_shore_step(p, {k, 0});
        gpu::set_first_pixel_only(false);
    };
    auto build = [&](bool unseen_midway) {
        render::make_shore_masks(p);
        glTextureSubImage2D(p.work.mask.id(), 0, 0, 0, N, N, GL_RGBA, GL_FLOAT, fine.data());
        glTextureSubImage2D(p.work.wide.id(), 0, 0, 0, W, W, GL_RGBA, GL_FLOAT, wide.data());
        render::ShoreSea sea;
        sea.hopen = 1.5f;
        sea.wind = 9;
        render::write_shore_sea(p, sea);
        render::run_shore_step(p, {ShoreStepKind::Seed, 0});
        EXPECT_FALSE(p.work.mask.handle) << "the fine mask is read by the seed only";
        for (std::uint32_t k = 0; k < 8; ++k) {
            if (unseen_midway && k == 4) compile_steps();
            EXPECT_TRUE(p.work.wide.handle && p.work.offsets[k & 1u].handle) << "before jump " << k;
            render::run_shore_step(p, {ShoreStepKind::Jump, k});
        }
        EXPECT_FALSE(p.work.wide.handle || p.work.offsets[0].handle) << "after the last jump";
        EXPECT_TRUE(p.work.offsets[1].handle) << "the resolve makes the last jump from the second offsets";
        render::run_shore_step(p, {ShoreStepKind::Resolve, 0});
        EXPECT_EQ(gpu::texture_bytes() + gpu::buffer_bytes(), between_builds) << "a made field holds nothing of its build";
        glFinish();
        return std::pair{field_level(p, 0), field_level(p, 3)};
    };
    const auto whole = build(false);
    ASSERT_NEAR(whole.first[(4 * N + 4) * 4], (2 - 0.5f) * 4, 0.5f) << "the corner lies by the coast";
    const auto interrupted = build(true);
    EXPECT_TRUE(whole.first == interrupted.first) << "level 0 differs";
    EXPECT_TRUE(whole.second == interrupted.second) << "level 3 differs";
    // Between builds the unseen frames make nothing and leave the field as it is.
    compile_steps();
    glFinish();
    EXPECT_EQ(gpu::texture_bytes() + gpu::buffer_bytes(), between_builds);
    EXPECT_TRUE(field_level(p, 0) == whole.first);
}

TEST_F(ShoreFieldGl, TheFloodFindsTheSeedsAJumpFloodFindsAtTheFarthestReach) {
    // Land texels few and far apart, so that the seeds the jumps carry lie up to the sum of
    // their widths away: the field's seeds must be those of a flood that keeps each seed's
    // place whole, worked out here on the CPU.
    const gpu::Handle point = gpu::make_sampler({gpu::Wrap::Clamp, false, false, 1, false});
    render::ShorePass p;
    ASSERT_TRUE(render::make_shore(p, point.get(), point.get()));
    constexpr std::uint32_t none = 0xffffffffu;
    std::vector<std::uint32_t> want(static_cast<std::size_t>(N) * N, none);
    std::uint32_t r = 7;
    for (int i = 0; i < 90; ++i) {
        r = r * 1664525u + 1013904223u;
        const std::uint32_t x = (r >> 8) % N, y = (r >> 4) % N;
        want[std::size_t{y} * N + x] = x | (y << 16);
    }
    auto fine = mask(N, [&](int x, int y) { return want[static_cast<std::size_t>(y) * N + x] != none ? Land : Water; });
    render::make_shore_masks(p);
    glTextureSubImage2D(p.work.mask.id(), 0, 0, 0, N, N, GL_RGBA, GL_FLOAT, fine.data());
    render::run_shore_step(p, {ShoreStepKind::Seed, 0});
    for (std::uint32_t k = 0; k < 8; ++k) render::run_shore_step(p, {ShoreStepKind::Jump, k});
    render::run_shore_step(p, {ShoreStepKind::Resolve, 0});
    glFinish();
    const auto got = field_level(p, 0);

    std::vector<std::uint32_t> next(want.size());
    int farthest = 0;
    for (std::uint32_t w : render::shore_jumps) {
        const int iw = static_cast<int>(w);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                std::uint32_t best = none;
                std::int64_t bestd = INT64_MAX;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = x + dx * iw, qy = y + dy * iw;
                        if (qx < 0 || qy < 0 || qx >= N || qy >= N) continue;
                        const std::uint32_t s = want[static_cast<std::size_t>(qy) * N + qx];
                        if (s == none) continue;
                        const std::int64_t vx = static_cast<int>(s & 0xffffu) - x, vy = static_cast<int>(s >> 16) - y;
                        if (vx * vx + vy * vy < bestd) {
                            bestd = vx * vx + vy * vy;
                            best = s;
                        }
                    }
                next[static_cast<std::size_t>(y) * N + x] = best;
                if (best != none)
                    farthest = std::max({farthest, std::abs(static_cast<int>(best & 0xffffu) - x), std::abs(static_cast<int>(best >> 16) - y)});
            }
        want.swap(next);
    }
    ASSERT_EQ(farthest, 128) << "the fixture reaches as far as the widths add up";
    // Each texel's distance and seaward direction are those of its seed (its direction tells it
    // from the other seeds about as far: they lie a texel or more apart, up to 128 away), to the
    // field's half floats.
    std::size_t differ = 0, seeded = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float* t = &got[(static_cast<std::size_t>(y) * N + x) * 4];
            const std::uint32_t s = want[static_cast<std::size_t>(y) * N + x];
            float d = render::shore_max_distance, ex = 0, ny = 0;
            if (s != none) {
                ++seeded;
                const float vx = static_cast<float>(x - static_cast<int>(s & 0xffffu));
                const float vy = static_cast<float>(y - static_cast<int>(s >> 16));
                const float l = std::sqrt(vx * vx + vy * vy);
                d = std::min(std::max(l - 0.5f, 0.0f) * 4.0f, render::shore_max_distance);
                if (l > 0) {
                    ex = vx / l;
                    ny = -vy / l;
                }
            }
            const float half_ulp = 1.0f / 1024;
            differ += std::abs(t[0] - d) > d * half_ulp + 1e-3f || std::abs(t[1] - ex) > half_ulp || std::abs(t[2] - ny) > half_ulp;
        }
    EXPECT_GT(seeded, want.size() / 2);
    EXPECT_EQ(differ, 0u);
}

// --- Surf in a frame ---

class ShoreSurfGl : public test::RendererSuite {};

TEST_F(ShoreSurfGl, TheSeaShowsSurfAlongTheShoreAndNoneOutOnTheOpenWater) {
    // A zoom-14 tile by (0, 0): land in its western half, sea in the east, the coast running
    // north to south along its middle.
    const TileId id{14, 8192, 8190};
    auto tile = test::flat_tile(id, {60, 90, 110}, true, 0.0);
    std::vector<std::uint8_t> m(256 * 256 * 4, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* t = &m[static_cast<std::size_t>(y * 256 + x) * 4];
            const bool sea = x >= 128;
            t[0] = sea ? 255 : 0;
            t[1] = 0;  // sea class
            t[2] = sources::GC_GRASS;
        }
    tile->mask = sources::build_mip_chain(m, 256, 4);
    for (auto& v : tile->vertices) v.depth = v.uv[0] >= 0.5f ? 6.0f : 0.0f;
    ASSERT_TRUE(render::upload_terrain_tile(*renderer, id, *tile));

    auto b = tiles::tile_bounds(id);
    const double lat = (b.north + b.south) / 2, lon_coast = (b.west + b.east) / 2;
    const double m_per_rad = geo::earth_radius * std::cos(lat);
    // Over the land 150 m from the coast, 90 m up, looking east and down to the shore.
    const double lon_cam = lon_coast - 150.0 / m_per_rad;
    render::CameraView cam = render::camera_at(lat / geo::deg, lon_cam / geo::deg, 90, 90, -22);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    render::Globals g = globals_seen_from(cam);
    const V3 up = normalize(eye), east = normalize(cross(V3{0, 0, 1}, up));
    const V3 sun = normalize(up * 0.8 + east * -0.2 + cross(up, east) * 0.5);  // high, behind the camera
    g.sun_dir = {static_cast<float>(sun.x), static_cast<float>(sun.y), static_cast<float>(sun.z), 10};
    g.time[2] = render::exposure_for(0.8);
    // A moderate sea: 8 m/s toward the shore, 1.5 m significant height.
    g.ocean[0] = {0, 0, -1, 0};
    g.ocean[1] = {8, 1.5f, 0, 1};

    render::FrameInputs in;
    in.has_geometry = true;
    in.terrain = {render::TerrainDraw{render::terrain_tile(*renderer, id),
                                      render::tile_uniform(id, V3{tile->origin[0], tile->origin[1], tile->origin[2]}, eye,
                                                           render::terrain_camera(eye, 0)),
                                      render::all_quadrants, static_cast<float>(tile->radius)}};
    auto frame = [&](render::ShoreState& s, bool with_field) {
        in.globals = g;
        in.shore = {};
        if (with_field) {
            in.shore = render::schedule_shore(s, eye);
            auto bm = render::shore_build_matrices(s, eye);
            in.cascades[5] = bm[0];
            in.cascades[6] = bm[1];
            render::apply_shore_globals(in.globals, s, eye);
        }
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    render::ShoreState none, field;
    auto plain = frame(none, false);
    // The nine frames that build the field are drawn at a quarter of the size: the field does
    // not depend on it, and a software renderer pays for every pixel.
    renderer->render_scale = 0.25f;
    render::resize(*renderer);
    for (int i = 0; i < 9; ++i) frame(field, true);
    renderer->render_scale = 1.0f;
    render::resize(*renderer);
    auto surf = frame(field, true);
    ASSERT_TRUE(field.valid);
    // The next build, on the same spot, draws its masks into new textures: the same picture.
    field.idle = render::shore_idle_frames;
    renderer->render_scale = 0.25f;
    render::resize(*renderer);
    for (int i = 0; i < 9; ++i) frame(field, true);
    // The masks the build let go are not kept alive by a framebuffer left holding them (a resize
    // drops them all, so before it).
    int stale = 0;
    for (GLuint f = 1; f < 4096; ++f) {
        if (glIsFramebuffer(f) != GL_TRUE) continue;
        for (GLenum a : {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3, GL_DEPTH_ATTACHMENT}) {
            GLint type = GL_NONE, name = 0;
            glGetNamedFramebufferAttachmentParameteriv(f, a, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
            if (type != GL_TEXTURE) continue;
            glGetNamedFramebufferAttachmentParameteriv(f, a, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
            if (glIsTexture(static_cast<GLuint>(name)) != GL_TRUE) ++stale;
        }
    }
    EXPECT_EQ(stale, 0) << "framebuffers holding deleted textures";
    renderer->render_scale = 1.0f;
    render::resize(*renderer);
    EXPECT_TRUE(frame(field, true) == surf) << "the second field differs";

    // The rows of the picture by their distance from the coast, along the view's middle column.
    auto row_of = [&](double offshore) {
        const V3 p = geo::ecef(lat, lon_coast + offshore / m_per_rad, 0) - eye;
        auto c = clip_of(in.globals.view_proj, p);
        return static_cast<int>((1 - c[1] / c[3]) * 0.5 * kH);
    };
    auto luma = [](const std::vector<std::uint8_t>& img, int x, int y) {
        const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * kW + x) * 4];
        return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
    };
    auto band = [&](double from, double to) {
        double lifted = 0;
        int n = 0, y0 = std::min(row_of(from), row_of(to)), y1 = std::max(row_of(from), row_of(to));
        y0 = std::max(y0, 0);
        y1 = std::min(y1, kH - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = kW / 4; x < 3 * kW / 4; ++x, ++n) lifted += luma(surf, x, y) - luma(plain, x, y);
        return n > 0 ? lifted / n : 0.0;
    };
    ASSERT_GT(row_of(5), row_of(900)) << "the shore lies below the open water in the picture";
    const double near = band(5, 120), open = band(650, 1000);
    EXPECT_GT(near, 12.0) << "white water along the shore";
    EXPECT_LT(std::abs(open), std::max(near / 6, 2.0)) << "no surf more than 480 m out";
    render::drop_terrain_tiles(*renderer, [&](TileId k) { return k == id; });
}

}  // namespace
