// The airliner's flight-deck displays as the aircraft shader draws them: a small program runs
// the composed aircraft module's display code over an offscreen target with set readings, and
// the colours it leaves are compared with where the pages put their tapes, needles, boxes and
// words.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/b747/deck/deck_parts.h"
#include "aircraft/b747/mod.h"
#include "cabin_view.h"
#include "gl_fixture.h"
#include "gpu/gpu.h"
#include "gl_probe.h"
#include "kept_bakes.h"
#include "main/scene/aircraft_draw.h"
#include "main/scene/aircraft_models.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/scene/instruments.h"
#include "main/frame/render_handoff.h"
#include "plane/state.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "settings.h"

using namespace vz;

namespace {

// Draws display u_id over the uv window u_view (x0, y0, x1, y1) into the first colour target,
// on one triangle over the whole target.
constexpr std::string_view probe = R"(
#ifdef VZ_VERTEX
void vs_probe() {
    vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
    pass_on(vec4(0.0));
}
#endif
#ifdef VZ_FRAGMENT
layout(location = 0) uniform int u_id;
layout(location = 1) uniform vec4 u_view;
layout(location = 2) uniform vec2 u_size;
void fs_probe() {
    vec2 f = gl_FragCoord.xy / u_size;
    vec2 uv = mix(u_view.xy, u_view.zw, f);
    o_c = vec4(display747(u_id, uv, (u_view.z - u_view.x) / u_size.x), 1.0);
}
#endif
)";

struct Colour {
    float r = 0, g = 0, b = 0;
};
bool sky(Colour c) { return c.b > c.r + 0.3f && c.b > 0.5f; }
bool ground(Colour c) { return c.r > c.b + 0.2f && c.r > 0.3f; }
bool white(Colour c) { return c.r > 0.6f && c.g > 0.6f && c.b > 0.6f; }
bool green(Colour c) { return c.g > 0.5f && c.r < 0.4f && c.b < 0.4f; }
bool red(Colour c) { return c.r > 0.6f && c.g < 0.2f && c.b < 0.2f; }
bool magenta(Colour c) { return c.r > 0.5f && c.b > 0.5f && c.g < 0.4f; }
bool dark(Colour c) { return c.r + c.g + c.b < 0.05f; }

// The readings in the shader's params: [vector][component].
struct Readings {
    std::array<std::array<float, 4>, 6> v{};
    Readings() {
        v[0] = {250, 12000, 0, 90};  // ias, altitude, vertical speed, heading
        v[2] = {0.8f, 600, 5000, 120000};  // N1, EGT, fuel flow, fuel
        v[3] = {0.3f, 260, 3000, 10};      // Mach, ground speed, radio altitude, TAT
        v[4] = {0.8f, 12 * 3600, 0, 0};    // throttle, local time, gear, flaps
    }
};

// A picture of one display over a uv window; row 0 at the bottom.
struct Picture {
    int w = 0, h = 0;
    std::array<float, 4> view{};
    std::vector<float> px;
    Colour at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
        return {px[i], px[i + 1], px[i + 2]};
    }
    int x_of(float u) const { return std::clamp(static_cast<int>((u - view[0]) / (view[2] - view[0]) * w), 0, w - 1); }
    int y_of(float v) const { return std::clamp(static_cast<int>((v - view[1]) / (view[3] - view[1]) * h), 0, h - 1); }
    float v_of(int y) const { return view[1] + (view[3] - view[1]) * (y + 0.5f) / h; }
    Colour at_uv(float u, float v) const { return at(x_of(u), y_of(v)); }
    // How many pixels of the uv box pass the test.
    template <class F>
    int count(float u0, float v0, float u1, float v1, F test) const {
        int n = 0;
        for (int y = y_of(v0); y <= y_of(v1); ++y)
            for (int x = x_of(u0); x <= x_of(u1); ++x) n += test(at(x, y)) ? 1 : 0;
        return n;
    }
};

class Deck747Gl : public ::testing::Test {
protected:
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    static inline gpu::Handle program;
    static inline GLuint fbo = 0, target = 0, vao = 0, ubo = 0;
    static inline int target_size = 0;
    static inline std::string skip;

    static void SetUpTestSuite() {
        skip = test::open_probe_context("deck displays test", window, context);
        if (!skip.empty()) return;
        namespace sh = render::shaders;
        auto module = sh::module_text("plane");
        if (!module) {
            skip = "does not compile: " + module.error();
            return;
        }
        // As the airliner's own instrument program has it.
        const std::string body = render::variant_text(*module, {1, true, true}, true) + std::string(probe);
        skip = test::link_probe("deck probe", sh::stage_source(body, "vs_probe", sh::EntryKind::Vertex, 1),
                                sh::stage_source(body, "fs_probe", sh::EntryKind::Fragment, 1), program);
        if (!skip.empty()) return;
        glCreateVertexArrays(1, &vao);
        glCreateBuffers(1, &ubo);
        glNamedBufferStorage(ubo, 256, nullptr, GL_DYNAMIC_STORAGE_BIT);
    }
    static void TearDownTestSuite() {
        program = {};
        if (context != nullptr) {
            glDeleteVertexArrays(1, &vao);
            glDeleteBuffers(1, &ubo);
            glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &target);
        }
        test::close_probe_context(window, context);
    }
    void SetUp() override { test::require_probe(skip, program); }

    // Display id with the readings over the uv window, n x n pixels.
    static Picture draw(int id, const Readings& r, std::array<float, 4> view = {-1, -1, 1, 1}, int n = 256) {
        if (target_size != n) {
            glDeleteTextures(1, &target);
            glDeleteFramebuffers(1, &fbo);
            target_size = n;
            glCreateTextures(GL_TEXTURE_2D, 1, &target);
            glTextureStorage2D(target, 1, GL_RGBA32F, n, n);
            glCreateFramebuffers(1, &fbo);
            glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
        }
        // The Obj block: model, tint and glow before the six params vectors.
        std::array<float, 64> block{};
        for (int k = 0; k < 6; ++k)
            for (int c = 0; c < 4; ++c) block[24 + 4 * k + c] = r.v[k][c];
        glNamedBufferSubData(ubo, 0, sizeof(block), block.data());
        glBindBufferBase(GL_UNIFORM_BUFFER, 20, ubo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, n, n);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(program.get());
        glProgramUniform1i(program.get(), 0, id);
        glProgramUniform4f(program.get(), 1, view[0], view[1], view[2], view[3]);
        glProgramUniform2f(program.get(), 2, static_cast<float>(n), static_cast<float>(n));
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        Picture p{n, n, view, std::vector<float>(static_cast<std::size_t>(n) * n * 4)};
        glReadPixels(0, 0, n, n, GL_RGBA, GL_FLOAT, p.px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return p;
    }
};

constexpr int PFD = 20, ND = 21, EICAS = 22;

TEST_F(Deck747Gl, TheAttitudeWindowShowsSkyOverGroundTurnedByPitchAndBank) {
    struct Case {
        float pitch, bank, u, v;
        bool sky;
    };
    // The window's centre is at (0, 0.06); 0.021 per degree of pitch.
    const Case cases[] = {
        {0, 0, -0.3f, 0.15f, true},    {0, 0, -0.3f, -0.03f, false},
        {10, 0, -0.3f, -0.1f, true},   // the nose up lowers the horizon by 0.21
        {-10, 0, -0.3f, 0.2f, false},  // and down raises it
        // A right bank lifts the horizon on the right: 0.3 tan 30 = 0.17 above the centre there.
        {0, 30, 0.3f, 0.16f, false},   {0, 30, -0.3f, -0.04f, true},
        {0, -30, 0.3f, -0.04f, true},  {0, -30, -0.3f, 0.16f, false},
    };
    for (const Case& c : cases) {
        Readings r;
        r.v[1] = {c.pitch, c.bank, 0, 0};
        const Colour got = draw(PFD, r).at_uv(c.u, c.v);
        EXPECT_EQ(sky(got), c.sky) << "pitch " << c.pitch << ", bank " << c.bank << " at " << c.u << ", " << c.v;
        EXPECT_EQ(ground(got), !c.sky) << "pitch " << c.pitch << ", bank " << c.bank << " at " << c.u << ", " << c.v;
    }
}

TEST_F(Deck747Gl, TheBarberPoleStartsAtTheMaximumOperatingSpeed) {
    // The pole's strip right of the speed tape, read upward from the speed readout's centre.
    auto lowest_red = [&](float ias) {
        Readings r;
        r.v[0][0] = ias;
        const Picture p = draw(PFD, r);
        const int x = p.x_of(-0.59f);
        for (int y = p.y_of(0.04f); y < p.h; ++y)
            if (red(p.at(x, y))) return p.v_of(y);
        return 99.0f;
    };
    EXPECT_NEAR(lowest_red(300) - 0.04f, 0.468f, 0.012f) << "(365 - 300) x 0.0072";
    EXPECT_NEAR(lowest_red(340) - 0.04f, 0.18f, 0.012f);
    EXPECT_EQ(lowest_red(250), 99.0f) << "365 kt lies beyond the tape's top at 250 kt";
}

TEST_F(Deck747Gl, TheVerticalSpeedNeedleMeetsItsScale) {
    // Where the needle leaves the scale's edge: the pixels of a column there that the needle
    // lights beyond those of level flight.
    Readings level;
    const Picture base = draw(PFD, level);
    struct Case {
        float vs, y;
    };
    const Case cases[] = {{500, 0.04f + 0.06f}, {3000, 0.04f + 0.27f}, {-3000, 0.04f - 0.27f}, {4000, 0.04f + 0.30f},
                          {5000, 0.04f + 0.33f}};
    for (const Case& c : cases) {
        Readings r;
        r.v[0][2] = c.vs;
        const Picture p = draw(PFD, r);
        const int x = p.x_of(0.8905f);
        double sum = 0;
        int n = 0;
        for (int y = p.y_of(-0.38f); y <= p.y_of(0.46f); ++y)
            if (white(p.at(x, y)) && !white(base.at(x, y))) sum += p.v_of(y), ++n;
        ASSERT_GT(n, 0) << c.vs << " fpm: no needle";
        EXPECT_NEAR(sum / n, c.y, 0.012) << c.vs << " fpm";
    }
}

TEST_F(Deck747Gl, TheGearBoxShowsDownTransitOrUp) {
    // The box at (0.62, -0.18), half size (0.11, 0.045).
    struct Case {
        float gear;
        bool green_ink, hatched, white_word;
    };
    const Case cases[] = {{1.0f, true, false, false}, {0.5f, false, true, false}, {0.0f, false, false, true}};
    for (const Case& c : cases) {
        Readings r;
        r.v[4][2] = c.gear;
        const Picture p = draw(EICAS, r);
        const int all = p.count(0.52f, -0.215f, 0.72f, -0.145f, [](Colour) { return true; });
        const int greens = p.count(0.52f, -0.215f, 0.72f, -0.145f, green);
        const int whites = p.count(0.52f, -0.215f, 0.72f, -0.145f, white);
        SCOPED_TRACE(testing::Message() << "gear " << c.gear << ": " << greens << " green, " << whites << " white of " << all);
        EXPECT_EQ(greens > 0, c.green_ink);
        // Hatching fills about half the box; a word's strokes far less.
        EXPECT_EQ(whites > all / 3, c.hatched);
        EXPECT_EQ(whites > 0 && whites < all / 4, c.white_word);
    }
    // In transit the hatching is stripes across the box, not a word in its middle: its ends
    // are inked as much as its centre.
    Readings r;
    r.v[4][2] = 0.5f;
    const Picture p = draw(EICAS, r);
    EXPECT_GT(p.count(0.52f, -0.215f, 0.56f, -0.145f, white), 0);
    EXPECT_GT(p.count(0.68f, -0.215f, 0.72f, -0.145f, white), 0);
}

TEST_F(Deck747Gl, TheFlapScaleShowsOnlyWhileTheFlapsAreOut) {
    struct Case {
        float flaps;
        bool scale;
        float filled_to;  // the green fill's lower end
    };
    const Case cases[] = {{0, false, 0}, {0.5f, false, 0}, {0.6f, true, 0.40f - 0.42f * 0.02f}, {15, true, 0.19f}, {30, true, -0.02f}};
    for (const Case& c : cases) {
        Readings r;
        r.v[4][3] = c.flaps;
        const Picture p = draw(EICAS, r);
        SCOPED_TRACE(testing::Message() << "flaps " << c.flaps);
        // The scale box at (0.88, 0.19), half size (0.022, 0.21), and its label above.
        const int inked = p.count(0.85f, -0.03f, 0.91f, 0.41f, [](Colour x) { return !dark(x); });
        const int label = p.count(0.80f, 0.43f, 0.96f, 0.49f, [](Colour x) { return !dark(x); });
        EXPECT_EQ(inked > 0, c.scale);
        EXPECT_EQ(label > 0, c.scale);
        if (c.scale && c.filled_to < 0.35f) {
            EXPECT_TRUE(green(p.at_uv(0.88f, c.filled_to + 0.03f)));
            if (c.filled_to > 0.05f) {
                EXPECT_FALSE(green(p.at_uv(0.88f, c.filled_to - 0.03f)));
            }
        }
    }
}

TEST_F(Deck747Gl, TheRadioAltitudeShowsOnlyBelow2500Feet) {
    // White digits over the ground at (0, -0.36), height 0.08.
    auto digits = [&](float ra) {
        Readings r;
        r.v[3][2] = ra;
        return draw(PFD, r).count(-0.15f, -0.40f, 0.15f, -0.32f, white);
    };
    EXPECT_GT(digits(2490), 10);
    EXPECT_GT(digits(20), 10);
    EXPECT_EQ(digits(2500), 0);
    EXPECT_EQ(digits(9000), 0);
}

TEST_F(Deck747Gl, TheRouteFollowsItsFixedCourseOnTheHeadingUpMap) {
    // The aircraft at (0, -0.66); the route on course 292 passes 0.05 right of it.
    struct Case {
        float heading, u, v;
    };
    const Case cases[] = {
        {292, 0.05f, -0.2f},    // straight up the map
        {202, 0.40f, -0.71f},   // to the right, 0.05 below the aircraft
        {22, -0.40f, -0.61f},   // to the left, 0.05 above
    };
    for (const Case& c : cases) {
        Readings r;
        r.v[0][3] = c.heading;
        const Picture p = draw(ND, r);
        EXPECT_GT(p.count(c.u - 0.02f, c.v - 0.02f, c.u + 0.02f, c.v + 0.02f, magenta), 0) << "heading " << c.heading;
        // Off the course, nothing magenta.
        EXPECT_EQ(p.count(-c.u - 0.02f, c.v + 0.2f, -c.u + 0.02f, c.v + 0.24f, magenta), 0) << "heading " << c.heading;
    }
}

TEST_F(Deck747Gl, TheTubesAreMaskedAndTheReadoutsFollowTheirRounding) {
    Readings r;
    for (int id : {20, 21, 22, 23, 24, 25}) {
        const Picture p = draw(id, r);
        EXPECT_TRUE(dark(p.at_uv(-0.98f, 0.98f))) << id << ": the tube's corner";
        EXPECT_TRUE(dark(p.at_uv(0.98f, -0.98f))) << id << ": the tube's corner";
        EXPECT_GT(p.count(-0.9f, -0.9f, 0.9f, 0.9f, [](Colour x) { return !dark(x); }), 200) << id << ": a blank page";
    }
    EXPECT_EQ(draw(29, r).count(-1, -1, 1, 1, [](Colour x) { return !dark(x); }), 0) << "the blank window";
    EXPECT_EQ(draw(34, r).count(-1, -1, 1, 1, [](Colour x) { return !dark(x); }), 0) << "an id without a display";

    // A readout changes only where its rounded value does.
    struct Case {
        int id, vector, component;
        float a, b;
        bool same;
    };
    const Case cases[] = {
        {27, 0, 0, 100, 130, true},          // both below 140 show 140
        {27, 0, 0, 250, 262, false},
        {28, 0, 3, 89.7f, 90.3f, true},
        {28, 0, 3, 90, 100, false},
        {30, 0, 1, 12100, 12900, true},      // the next thousand up
        {30, 0, 1, 12900, 13100, false},
        {32, 4, 1, 12 * 3600 + 5, 12 * 3600 + 50, true},  // hours and minutes
        {32, 4, 1, 12 * 3600, 12 * 3600 + 60, false},
    };
    for (const Case& c : cases) {
        Readings ra, rb;
        ra.v[c.vector][c.component] = c.a;
        rb.v[c.vector][c.component] = c.b;
        const Picture pa = draw(c.id, ra), pb = draw(c.id, rb);
        EXPECT_GT(pa.count(-1, -1, 1, 1, [](Colour x) { return !dark(x); }), 50) << c.id << ": no digits";
        EXPECT_EQ(pa.px == pb.px, c.same) << c.id << " at " << c.a << " and " << c.b;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The captain's displays in the flight deck drawn by the renderer, as the flight draws them.

using namespace vz::test;

namespace {

class Deck747View : public test::RendererSuite {
    test::KeptBakes kept_bakes_;
};

// The body-frame point of a display unit's screen at uv, for a unit at (a, b) of the forward
// panel with half size s.
airframe::Vec3 screen_point(float a, float b, float s, float u, float v) {
    const auto& F = aircraft::b747::deck::forward_panel;
    return F.point(a + 0.74f * s * u, b + 0.74f * s * v) + 0.0168f * F.normal();
}

}  // namespace

TEST_F(Deck747View, TheCaptainsDisplaysShowTheAttitudeTheRouteAndTheSpeed) {
    if (!skip.empty()) GTEST_SKIP() << skip;
    main::AppState s;
    s.flying = true;
    s.time_of_day = 12;
    s.day_of_year = 172;
    s.camera = 1;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.graphics.taa = false;
    s.flight.spec = aircraft::find_spec("747");
    ASSERT_NE(s.flight.spec, nullptr);
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 1500, 0, 130);
    s.flight.model = std::make_shared<const airframe::AircraftModel>(main::build_aircraft_model(*s.flight.spec));
    main::reset_instruments(s.screens.instruments, *s.flight.aircraft);
    // Down at the captain's flight and navigation displays, narrowly, so that they fill the view.
    constexpr double look_down = 0.52, fov = 30;
    s.chase_pitch = look_down;
    s.cockpit_fov = static_cast<float>(fov);
    s.renderer = std::move(renderer);
    struct Shot {
        std::vector<std::uint8_t> picture;
        std::vector<render::ObjDraw> draws;
    };
    auto shoot = [&](double ias) {
        s.screens.instruments.airspeed_kt = ias;
        main::place_camera(s, s.frame_dt);
        main::render_handoff(s, nullptr);
        return Shot{render::read_final_image(*s.renderer), main::aircraft_draws(s, *s.render_frame.flight_camera)};
    };
    // The screens come with the airliner's own instrument programs, made after its first frame.
    const render::Scene& scene = render::scene_of(*s.renderer);
    for (int i = 0; i < 1200 && (!scene.variant || render::screens_pending(scene)); ++i) {
        main::place_camera(s, s.frame_dt);
        main::render_handoff(s, nullptr);
        if (render::screens_pending(scene)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(scene.variant && scene.variant->instruments) << "the airliner's instrument programs were not made";
    const Shot fast = shoot(250), slow = shoot(180);
    renderer = std::move(s.renderer);

    // The drawing values: every part carries the jet's readings, and the engines' dry power for
    // the nozzles and dials.
    ASSERT_FALSE(fast.draws.empty());
    const float dry = main::dry_power(*s.flight.aircraft, *s.flight.spec);
    for (const render::ObjDraw& d : fast.draws) {
        EXPECT_FLOAT_EQ(d.params[0][0], 250);
        EXPECT_EQ(d.params, fast.draws.front().params);
        EXPECT_FLOAT_EQ(d.tint[2], dry);
    }
    const auto& g = fast.draws.front().params;
    EXPECT_NEAR(g[3][0], 130.0 / 336.4, 0.02) << "Mach at 1500 m";
    EXPECT_NEAR(g[3][1], 130 * 1.94384, 3) << "ground speed";
    EXPECT_GT(g[3][2], 3000) << "radio altitude";
    EXPECT_GT(g[2][3], 1000) << "fuel on board";
    EXPECT_FLOAT_EQ(slow.draws.front().params[0][0], 180);

    const int W = kW, H = kH;
    const airframe::Vec3 eye = aircraft::b747::deck::captain_eye;
    auto pixel = [&](airframe::Vec3 p) { return cabin_pixel(p, W, H, look_down, fov, eye); };
    auto pfd = [&](float u, float v) { return pixel(screen_point(-0.55f, 0, 0.11f, u, v)); };
    auto nd = [&](float u, float v) { return pixel(screen_point(-0.33f, 0, 0.11f, u, v)); };
    for (const Shot* shot : {&fast, &slow}) {
        const auto& px = shot->picture;
        const test::Rgb sky = mean_around(px, W, H, pfd(-0.3f, 0.25f), 1), gnd = mean_around(px, W, H, pfd(-0.3f, -0.25f), 1);
        const std::string seen = fmt::format(" (sky {:.0f} {:.0f} {:.0f}, ground {:.0f} {:.0f} {:.0f})", sky.r, sky.g, sky.b, gnd.r,
                                             gnd.g, gnd.b);
        EXPECT_GT(sky.b, sky.r + 15) << "the attitude window's sky" << seen;
        EXPECT_GT(gnd.r, gnd.b + 10) << "the attitude window's ground" << seen;
        EXPECT_GT(sky.b, gnd.b + 15) << seen;
    }
    // The route leaves the aircraft on course 292 at heading 0: up and to the left on the map,
    // magenta (at its first waypoint and beyond), where the mirror image of that place shows none.
    auto magenta_at = [&](const std::vector<std::uint8_t>& px, test::Pixel c) {
        int best = -255;
        for (int y = c.y - 1; y <= c.y + 1; ++y)
            for (int x = c.x - 1; x <= c.x + 1; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
                best = std::max(best, std::min<int>(px[i], px[i + 2]) - px[i + 1]);
            }
        return best;
    };
    const float dx = -0.927f, dy = 0.375f, nx = 0.375f, ny = 0.927f;
    for (float along : {0.35f, 0.6f}) {
        const float u = 0.05f * nx + along * dx, v = -0.66f + 0.05f * ny + along * dy;
        const int on = magenta_at(fast.picture, nd(u, v)), off = magenta_at(fast.picture, nd(-u, v));
        EXPECT_GT(on, off + 15) << "the route " << along << " along it (" << on << " against " << off << ")";
    }
    // The speed readout and the selected speed change with the airspeed; the sky does not.
    EXPECT_GT(changed_around(fast.picture, slow.picture, W, H, pfd(-0.72f, 0.04f), 2, 20), 2) << "speed readout";
    EXPECT_EQ(changed_around(fast.picture, slow.picture, W, H, pfd(0.3f, 0.3f), 1, 20), 0) << "attitude";
}
