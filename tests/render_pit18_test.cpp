// The carrier fighter's cockpit screens and head-up symbology, drawn by the aircraft shader's
// own code over an offscreen target from set instrument readings: where the velocity vector
// and the bank pointer go, the engine page's two columns, and which display ids show anything.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gpu/gpu.h"
#include "gl_probe.h"
#include "render/globals.h"
#include "render/shaders.h"

using namespace vz;

namespace {

// What the probe draws at p: 0 display18 (u_a.x the id), 1 the head-up ink (p in degrees),
// 2 a number u_a.x the way the engine page prints its top row's left value.
constexpr std::string_view probe = R"(
layout(location = 0) uniform int u_mode;
layout(location = 1) uniform vec4 u_a;
layout(location = 2) uniform vec4 u_view;  // centre, half extents
layout(location = 3) uniform float u_px;   // pixel footprint
vec4 fs_probe(vec2 uv) {
    vec2 p = u_view.xy + vec2(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y) * u_view.zw;
    if (u_mode == 0) return vec4(display18(int(u_a.x), p, u_px), 0.0);
    if (u_mode == 1) return vec4(hud_ink(p, u_px));
    float ink = num_at(p * vec2(0.84, 1.0), vec2(-0.18, 0.76), u_a.x, 0, 0, 0.17, max(1.1 * u_px, 0.004), 1.0);
    return vec4(mix(vec3(0.006), IFEI18, sat(ink)), 0.0);
}
)";

struct Picture {
    int w = 0, h = 0;
    float cx = 0, cy = 0, hx = 0, hy = 0;
    std::vector<float> px;
    float at(int x, int y, int c = 0) const { return px[(static_cast<std::size_t>(y) * w + x) * 4 + c]; }
    float x_of(int x) const { return cx - hx + 2 * hx * (x + 0.5f) / w; }
    float y_of(int y) const { return cy - hy + 2 * hy * (y + 0.5f) / h; }
};

// The readings the probe draws from (the Obj params) and the afterburner.
struct Readings {
    float ias = 300, alt = 12000, vs = 0, hdg = 90;
    float pitch = 3, bank = 0;
    float n1 = 0.85f, egt = 640, ff = 1800, fuel = 4500;
    float mach = 0.62f, gs = 320;
    float time = 12 * 3600;
    float burner = 0;
};

class Pit18Gl : public ::testing::Test {
protected:
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    static inline gpu::Handle program;
    static inline GLuint fbo = 0, target = 0, vao = 0, globals = 0, obj = 0;
    static inline std::string skip;

    static void SetUpTestSuite() {
        skip = test::open_probe_context("pit18 test", window, context);
        if (!skip.empty()) return;
        namespace sh = render::shaders;
        // The aircraft module's own uniform block and noise, then the lettering and the screens.
        const std::string_view plane = sh::text("plane.glsl");
        const auto from = plane.find("layout(std140, binding = 20) uniform ObjBlock");
        const auto to = plane.find("} O;", from);
        ASSERT_TRUE(from != std::string_view::npos && to != std::string_view::npos);
        // The engines' readings the screens take from the module around them.
        const auto engines = plane.find("float burner()");
        const auto engines_end = plane.find('\n', plane.find("float dry_power()"));
        ASSERT_TRUE(engines != std::string_view::npos && engines_end != std::string_view::npos);
        const std::string body = "#define VZ_SCREENS 2\n#define VZ_SCREENS18\n" + std::string(plane.substr(from, to + 4 - from)) +
                                 "\n" + std::string(plane.substr(engines, engines_end - engines)) +
                                 "\nvec4 nz(vec3 p) { return textureLod(t_noise, p, 0.0); }\n" + sh::lettering_text() +
                                 std::string(sh::text("pit18.glsl")) + std::string(probe);
        skip = test::link_probe("pit18 probe", sh::stage_source(sh::common(), "vs_full", sh::EntryKind::VertexFull, 1),
                                sh::stage_source(sh::with_library(sh::common(), body), "fs_probe", sh::EntryKind::Color, 1), program);
        if (!skip.empty()) return;
        glCreateVertexArrays(1, &vao);
        const std::vector<std::uint8_t> zero(sizeof(render::Globals), 0);
        glCreateBuffers(1, &globals);
        glNamedBufferStorage(globals, static_cast<GLsizeiptr>(zero.size()), zero.data(), 0);
        glCreateBuffers(1, &obj);
        glNamedBufferStorage(obj, 256, zero.data(), GL_DYNAMIC_STORAGE_BIT);
    }
    static void TearDownTestSuite() {
        program = {};
        if (context != nullptr) {
            glDeleteVertexArrays(1, &vao);
            glDeleteBuffers(1, &globals);
            glDeleteBuffers(1, &obj);
            glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &target);
        }
        test::close_probe_context(window, context);
    }
    void SetUp() override { test::require_probe(skip, program); }

    static void set(const Readings& r) {
        // ObjBlock: model (64 bytes), tint, glow, params[6].
        std::array<float, 36> v{};
        v[1] = r.burner;
        const std::array<std::array<float, 4>, 5> params = {{{r.ias, r.alt, r.vs, r.hdg},
                                                             {r.pitch, r.bank, 0, 0},
                                                             {r.n1, r.egt, r.ff, r.fuel},
                                                             {r.mach, r.gs, 0, 0},
                                                             {0, r.time, 0, 0}}};
        for (std::size_t i = 0; i < params.size(); ++i) std::copy(params[i].begin(), params[i].end(), v.begin() + 8 + 4 * i);
        glNamedBufferSubData(obj, 64, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data());
    }

    // Draws mode over [cx - hx, cx + hx] x [cy - hy, cy + hy] at w x h pixels.
    static Picture draw(int mode, float a, float cx, float cy, float hx, float hy, int w, int h) {
        if (target != 0) glDeleteTextures(1, &target), glDeleteFramebuffers(1, &fbo);
        glCreateTextures(GL_TEXTURE_2D, 1, &target);
        glTextureStorage2D(target, 1, GL_RGBA32F, w, h);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, globals);
        glBindBufferBase(GL_UNIFORM_BUFFER, 20, obj);
        glUseProgram(program.get());
        glProgramUniform1i(program.get(), 0, mode);
        glProgramUniform4f(program.get(), 1, a, 0, 0, 0);
        glProgramUniform4f(program.get(), 2, cx, cy, hx, hy);
        glProgramUniform1f(program.get(), 3, 2 * hy / static_cast<float>(h));
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        Picture p{w, h, cx, cy, hx, hy, std::vector<float>(static_cast<std::size_t>(w) * h * 4)};
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, p.px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return p;
    }
    static Picture screen(int id, int w = 200, int h = 200) { return draw(0, static_cast<float>(id), 0, 0, 1, 1, w, h); }
};

// The lowest and the highest row of the picture's middle column where the ink passes half.
std::pair<float, float> column_ink(const Picture& p) {
    float lo = 1e9f, hi = -1e9f;
    for (int y = 0; y < p.h; ++y)
        if (p.at(p.w / 2, y) > 0.5f) lo = std::min(lo, p.y_of(y)), hi = std::max(hi, p.y_of(y));
    return {lo, hi};
}

TEST_F(Pit18Gl, VelocityVectorSitsTheAngleOfAttackBelowTheBoresight) {
    struct Case {
        const char* what;
        float pitch, bank, vs, gs;
        float alpha;  // degrees the symbol's centre lies below the boresight
    };
    const Case cases[] = {
        {"level flight at 3 deg pitch", 3, 0, 0, 320, 3},
        {"a climb steeper than the ground speed allows", 3, 0, 20000, 100, -6},
        {"a high angle of attack", 30, 0, 0, 150, 20},
        {"banked 60 deg, the same pitch spread over the bank", 3, 60, 0, 320, 6},
        {"banked 80 deg, held at the steepest the symbol allows", 2, 80, 0, 320, 5},
        {"a 3 deg descent at 3 deg pitch", 3, 0, -1700, 320, 6},
    };
    for (const Case& c : cases) {
        Readings r;
        r.pitch = c.pitch, r.bank = c.bank, r.vs = c.vs, r.gs = c.gs;
        set(r);
        // A narrow strip round the expected centre: the circle's bottom at 0.45 below it and
        // its fin's top at 0.95 above it, each widened by the line's half width.
        const float e = -c.alpha;
        const Picture p = draw(1, 0, 0, e + 0.25f, 0.05f, 1.0f, 5, 400);
        const auto [lo, hi] = column_ink(p);
        const float g = std::atan2(c.vs / 196.85f, std::max(c.gs, 30.0f) * 0.5144f) * 57.29578f;
        SCOPED_TRACE(fmt::format("{} (flight path {:.2f} deg)", c.what, g));
        EXPECT_NEAR(lo, e - 0.45f - 0.028f, 0.04f);
        EXPECT_NEAR(hi, e + 0.95f + 0.028f, 0.04f);
    }
}

TEST_F(Pit18Gl, BankPointerStopsAtTheEndOfTheScale) {
    // The scale's end, 50 deg from straight down round (0, 2) at radius 9.5 (left for a right bank).
    const float a = -50.0f / 57.29578f, tx = 9.5f * std::sin(a), ty = 2.0f - 9.5f * std::cos(a);
    auto pointer = [&](float bank) {
        Readings r;
        r.pitch = 0, r.bank = bank;
        set(r);
        return draw(1, 0, tx, ty, 0.6f, 0.6f, 60, 60);
    };
    auto ink = [](const Picture& p) {
        float s = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) s += p.at(x, y);
        return s;
    };
    const Picture at50 = pointer(50), at65 = pointer(65), at89 = pointer(89), at35 = pointer(35);
    EXPECT_GT(ink(at50), 20.0f);
    for (const Picture* beyond : {&at65, &at89}) {
        float diff = 0;
        for (std::size_t i = 0; i < at50.px.size(); ++i) diff = std::max(diff, std::fabs(at50.px[i] - beyond->px[i]));
        EXPECT_LT(diff, 1e-3f);
    }
    EXPECT_LT(ink(at35), 0.2f * ink(at50)) << "a 35 deg bank still points at the scale's end";
}

TEST_F(Pit18Gl, EnginePageShowsTheSameValuesForBothEngines) {
    Readings r;
    r.n1 = 0.9f, r.egt = 610, r.burner = 0.5f;
    set(r);
    // 210 pixels over the page's 1.68 units: the right column lies exactly 100 pixels over.
    const Picture p = screen(51, 210, 200);
    const int shift = 100;
    float ink = 0, diff = 0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x + shift < p.w; ++x) {
            const float q = p.x_of(x) * 0.84f;
            if (q < -0.62f || q > -0.17f) continue;  // clear of the names in the middle
            for (int c = 0; c < 3; ++c) diff = std::max(diff, std::fabs(p.at(x, y, c) - p.at(x + shift, y, c)));
            ink += p.at(x, y, 1);
        }
    EXPECT_GT(ink, 200.0f) << "no values";
    EXPECT_LT(diff, 2e-3f);
    // The top row reads the rpm: 70 + 30 x + 2 ab with x = (0.9 - 0.62) / 0.38.
    const float rpm = std::round(70 + 30 * (0.9f - 0.62f) / 0.38f + 2 * 0.5f);
    const Picture want = draw(2, rpm, 0, 0, 1, 1, 210, 200);
    const Picture wrong = draw(2, rpm + 1, 0, 0, 1, 1, 210, 200);
    float off = 0, off_wrong = 0;
    for (int y = 0; y < p.h; ++y) {
        if (std::fabs(p.y_of(y) - 0.76f) > 0.12f) continue;
        for (int x = 0; x < p.w; ++x) {
            if (p.x_of(x) * 0.84f > -0.17f) continue;
            off = std::max(off, std::fabs(p.at(x, y, 1) - want.at(x, y, 1)));
            off_wrong = std::max(off_wrong, std::fabs(p.at(x, y, 1) - wrong.at(x, y, 1)));
        }
    }
    EXPECT_LT(off, 2e-3f) << "the rpm is not " << rpm;
    EXPECT_GT(off_wrong, 0.3f);
}

TEST_F(Pit18Gl, EveryScreenShowsItsPageAndLegendsAndOtherIdsStayDark) {
    set(Readings{});
    for (int id = 40; id <= 53; ++id) {
        const Picture p = screen(id, 120, 120);
        float bright = 0;
        for (std::size_t i = 0; i < p.px.size(); i += 4) bright = std::max(bright, p.px[i + 1]);
        EXPECT_GT(bright, 0.5f) << "display " << id << " is blank";
    }
    // The three displays' button legends, and a button without one.
    struct Legend {
        int id;
        float x, y;
        bool printed;
    };
    for (const Legend& l : {Legend{40, 0, 0.87f, true}, Legend{41, -0.75f, 0.87f, true}, Legend{42, -0.375f, 0.87f, true},
                            Legend{40, -0.375f, 0.87f, false}, Legend{41, 0.93f - 0.1f, -0.375f, true}}) {
        const Picture p = draw(0, static_cast<float>(l.id), l.x, l.y, 0.1f, 0.05f, 80, 40);
        float green = 0;
        for (std::size_t i = 0; i < p.px.size(); i += 4) green = std::max(green, p.px[i + 1] - p.px[i]);
        if (l.printed) EXPECT_GT(green, 0.5f) << "display " << l.id << ": no legend at " << l.x << ", " << l.y;
        else EXPECT_LT(green, 0.05f) << "display " << l.id << ": a legend at " << l.x << ", " << l.y;
    }
    for (int id : {54, 60, 99}) {
        const Picture p = screen(id, 40, 40);
        float off = 0;
        for (std::size_t i = 0; i < p.px.size(); i += 4)
            off = std::max({off, std::fabs(p.px[i]), std::fabs(p.px[i + 1] - 0.010f), std::fabs(p.px[i + 2] - 0.004f)});
        EXPECT_LT(off, 1e-4f) << "display " << id << " is not the dark background";
    }
}

}  // namespace
