// The cockpit lettering drawn by the aircraft shader's own code: a small program runs the
// legend, string and number helpers over an offscreen target, and the ink they leave is
// compared with what the strokes, the quad's shape and the styles make of it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "airframe/legends.h"
#include "gpu/gpu.h"
#include "gl_probe.h"
#include "render/shaders.h"

using namespace vz;

namespace {

// What the probe draws at each point p (legend units: v -1..1 over the quad's height):
// 0 the legend (coverage, lit colour), 1 num_at, 2 str_at, 3 num_code's digits through
// label_code, 4 a packed string through label_code, 5 the legend's colour and glow.
constexpr std::string_view probe = R"(
layout(location = 0) uniform int u_mode;
layout(location = 1) uniform vec4 u_a;
layout(location = 2) uniform vec4 u_b;
layout(location = 3) uniform vec3 u_view;  // half extents of the picture, pixel footprint
vec4 fs_probe(vec2 uv) {
    vec2 p = vec2((2.0 * uv.x - 1.0) * u_view.x, (1.0 - 2.0 * uv.y) * u_view.y);
    float px = u_view.z;
    if (u_mode == 0) {
        Legend l = legend(int(u_a.x), uint(u_a.y), p, u_a.z, px, u_a.w);
        return vec4(l.a, l.lit);
    }
    if (u_mode == 5) {
        Legend l = legend(int(u_a.x), uint(u_a.y), p, u_a.z, px, u_a.w);
        return vec4(luma(l.col), l.glow);
    }
    if (u_mode == 1) return vec4(num_at(p, u_b.xy, u_a.x, int(u_a.y), int(u_a.z), u_a.w, px, u_b.z));
    if (u_mode == 2) return vec4(str_at(p, u_b.xy, uint(u_a.x), u_a.w, px, u_b.z));
    if (u_mode == 3) {
        uvec2 c = num_code(uint(u_a.x));
        return vec4(label_code(p, u_b.xy, c.x, int(c.y), u_a.w, px), float(c.y), 0.0, 0.0);
    }
    uint code = pack(uint(u_a.x), uint(u_a.y), uint(u_a.z), uint(u_b.z), uint(u_b.w), uint(u_b.x));
    return vec4(label_code(p, vec2(0.0), code, 6, u_a.w, px));
}
)";

// A picture of the probe: w x h RGBA floats, row 0 at the bottom.
struct Picture {
    int w = 0, h = 0;
    float hx = 0, hy = 0;  // half extents in legend units
    std::vector<float> px;
    float at(int x, int y, int c = 0) const { return px[(static_cast<std::size_t>(y) * w + x) * 4 + c]; }
    // The channel at a point in legend units.
    float at_point(float u, float v, int c = 0) const {
        const int x = std::clamp(static_cast<int>((u + hx) / (2 * hx) * w), 0, w - 1);
        const int y = std::clamp(static_cast<int>((v + hy) / (2 * hy) * h), 0, h - 1);
        return at(x, y, c);
    }
    float u_of(int x) const { return -hx + 2 * hx * (x + 0.5f) / w; }
    float v_of(int y) const { return -hy + 2 * hy * (y + 0.5f) / h; }
};

struct Box {
    float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
    int count = 0;
};
// Where channel c passes the threshold.
Box ink_box(const Picture& p, float threshold, int c = 0) {
    Box b;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            if (p.at(x, y, c) > threshold) {
                b.u0 = std::min(b.u0, p.u_of(x)), b.u1 = std::max(b.u1, p.u_of(x));
                b.v0 = std::min(b.v0, p.v_of(y)), b.v1 = std::max(b.v1, p.v_of(y));
                ++b.count;
            }
    return b;
}

std::uint32_t text_index(const char* t) { return airframe::legend_index(t); }

class LetteringGl : public ::testing::Test {
protected:
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    static inline gpu::Handle program;
    static inline GLuint fbo = 0, target = 0, vao = 0;
    static inline std::string skip;

    static void SetUpTestSuite() {
        skip = test::open_probe_context("lettering test", window, context);
        if (!skip.empty()) return;
        namespace sh = render::shaders;
        const std::string body = sh::lettering_text() + std::string(probe);
        skip = test::link_probe("lettering probe", sh::stage_source(sh::common(), "vs_full", sh::EntryKind::VertexFull, 1),
                                sh::stage_source(sh::with_library(sh::common(), body), "fs_probe", sh::EntryKind::Color, 1), program);
        if (!skip.empty()) return;
        glCreateVertexArrays(1, &vao);
    }
    static void TearDownTestSuite() {
        program = {};
        if (context != nullptr) {
            glDeleteVertexArrays(1, &vao);
            glDeleteFramebuffers(1, &fbo);
            glDeleteTextures(1, &target);
        }
        test::close_probe_context(window, context);
    }
    void SetUp() override { test::require_probe(skip, program); }

    // Draws the probe over [-hx, hx] x [-hy, hy] at w x h pixels.
    static Picture draw(int mode, std::array<float, 4> a, std::array<float, 4> b, float hx, float hy, int w, int h) {
        if (target != 0) glDeleteTextures(1, &target), glDeleteFramebuffers(1, &fbo);
        glCreateTextures(GL_TEXTURE_2D, 1, &target);
        glTextureStorage2D(target, 1, GL_RGBA32F, w, h);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, w, h);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glUseProgram(program.get());
        glProgramUniform1i(program.get(), 0, mode);
        glProgramUniform4f(program.get(), 1, a[0], a[1], a[2], a[3]);
        glProgramUniform4f(program.get(), 2, b[0], b[1], b[2], b[3]);
        glProgramUniform3f(program.get(), 3, hx, hy, 2 * hy / static_cast<float>(h));
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        Picture p{w, h, hx, hy, std::vector<float>(static_cast<std::size_t>(w) * h * 4)};
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, p.px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return p;
    }
    // A legend quad of aspect asp, seen with a margin round it so that stray ink would show.
    static Picture legend(int style, std::uint32_t string, float asp, float seed = 37.0f, int mode = 0, int h = 120) {
        const int w = static_cast<int>(std::lround(h * asp));
        return draw(mode, {static_cast<float>(style), static_cast<float>(string), asp, seed}, {}, 1.25f * asp, 1.25f, w, h);
    }
};

TEST_F(LetteringGl, ZeroAndEightDifferWhereTheirStrokesDo) {
    // One glyph on a square quad stands 1.4 tall, its cell centred: glyph point (x, y) lies at
    // legend point ((x - 0.5) 0.7, (y - 1) 0.7).
    const Picture zero = legend(0, text_index("0"), 1), eight = legend(0, text_index("8"), 1);
    auto g = [](const Picture& p, float x, float y) { return p.at_point((x - 0.5f) * 0.7f, (y - 1) * 0.7f); };
    // The 8's strokes cross in the middle, where the 0 is hollow.
    EXPECT_GT(g(eight, 0.5f, 1.1f), 0.8f);
    EXPECT_LT(g(zero, 0.5f, 1.1f), 0.05f);
    // Both close at the top and the bottom; neither reaches the cell's corners.
    for (const Picture* p : {&zero, &eight}) {
        EXPECT_GT(g(*p, 0.5f, 2.0f), 0.8f);
        EXPECT_GT(g(*p, 0.5f, 0.0f), 0.8f);
        EXPECT_LT(g(*p, -0.2f, 2.2f), 0.05f);
    }
    // The 0's sides run straight from 0.4 to 1.6; the 8 pinches in at its waist.
    EXPECT_GT(g(zero, 0.0f, 1.1f), 0.8f);
    EXPECT_LT(g(eight, -0.05f, 1.1f), 0.3f);
}

TEST_F(LetteringGl, ALineOfTextFillsItsQuadsWidthAndKeepsInside) {
    // A long string is sized so that its glyph boxes span 0.92 of the quad's width: a quad
    // twice as wide (same height) prints glyphs twice as tall, and no ink falls outside it.
    // The strokes' half width (0.19 glyph widths) adds 0.19 h to the ink's width and height.
    const std::uint32_t s = text_index("FUEL CONTROL");
    for (const float asp : {2.0f, 4.0f}) {
        const float h = 2 * asp / ((1.45f * 12 - 0.45f) * 0.5f) * 0.92f;
        const Box b = ink_box(legend(0, s, asp, 37, 0, 100), 0.25f);
        ASSERT_GT(b.count, 50) << asp;
        EXPECT_GE(b.u0, -asp) << asp;
        EXPECT_LE(b.u1, asp) << asp;
        EXPECT_GE(b.v0, -1.0f) << asp;
        EXPECT_LE(b.v1, 1.0f) << asp;
        EXPECT_NEAR(b.u1 - b.u0, 0.92f * 2 * asp + 0.19f * h, 0.04f * asp) << asp;
        EXPECT_NEAR(b.v1 - b.v0, 1.19f * h, 0.1f * h) << asp;
        EXPECT_NEAR(b.u0 + b.u1, 0.0f, 0.05f * asp) << asp << ": centred";
        EXPECT_NEAR(b.v0 + b.v1, 0.0f, 0.1f) << asp << ": centred";
    }
    // A short word keeps the 1.4 cap, however wide its quad.
    const Box hdg = ink_box(legend(0, text_index("HDG"), 4, 37, 0, 100), 0.25f);
    EXPECT_NEAR(hdg.v1 - hdg.v0, 1.19f * 1.4f, 0.14f);
}

TEST_F(LetteringGl, ButtonFacesLightTheirLowerWordOrBarByStyle) {
    const std::uint32_t s = text_index("PUMPS");
    const float asp = 1.1f, h0 = std::min(0.62f, 2 * asp / 3.4f);
    struct Case {
        int style;
        bool lit;
        float r_over_b;  // the lit colour's red over its blue
    };
    for (const Case c : {Case{2, false, 0}, Case{3, true, 1.0f / 0.08f}, Case{4, true, 0.85f}, Case{10, true, 1.0f / 0.12f}}) {
        const Picture p = legend(c.style, s, asp);
        const Box top = ink_box(p, 0.3f);
        ASSERT_GT(top.count, 20) << c.style;
        EXPECT_GT(top.v1, 0.4f) << c.style << ": the legend above";
        float lit_top = 0, lit_low = 0;
        float red = 0, blue = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const float l = p.at(x, y, 1) + p.at(x, y, 2) + p.at(x, y, 3);
                (p.v_of(y) > 0 ? lit_top : lit_low) += l;
                red += p.at(x, y, 1), blue += p.at(x, y, 3);
            }
        EXPECT_EQ(lit_top, 0.0f) << c.style << ": the upper legend never shines by itself";
        if (!c.lit) {
            EXPECT_EQ(lit_low, 0.0f) << c.style;
            // The unlit word is printed at half coverage at most.
            float low_max = 0;
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x)
                    if (p.v_of(y) < -0.1f) low_max = std::max(low_max, p.at(x, y));
            EXPECT_GT(low_max, 0.3f) << c.style;
            EXPECT_LE(low_max, 0.5f + 1e-4f) << c.style;
            continue;
        }
        EXPECT_GT(lit_low, 1.0f) << c.style;
        EXPECT_NEAR(red / blue, c.r_over_b, 0.05f * c.r_over_b) << c.style;
    }
    // Style 4 always reads "ON": its light is the string laid where the word goes.
    const Picture on = legend(4, s, asp, 11.0f);
    const Picture ref = draw(2, {static_cast<float>(text_index("ON")), 0, 0, 0.9f * h0}, {0, -0.45f, 0, 0}, 1.25f * asp, 1.25f,
                             on.w, on.h);
    float worst = 0, total = 0;
    for (int y = 0; y < on.h; ++y)
        for (int x = 0; x < on.w; ++x) {
            if (on.v_of(y) > 0) continue;
            worst = std::max(worst, std::fabs(on.at(x, y, 2) / 0.95f - ref.at(x, y)));
            total += ref.at(x, y);
        }
    EXPECT_GT(total, 10.0f);
    EXPECT_LT(worst, 0.01f);
    // The active-mode bar lights inside its box only.
    const Picture bar = legend(10, s, asp);
    EXPECT_GT(bar.at_point(0, -0.45f, 1), 0.9f);
    EXPECT_EQ(bar.at_point(0.7f * asp, -0.45f, 1), 0.0f);
    EXPECT_EQ(bar.at_point(0, -0.7f, 1), 0.0f);
}

TEST_F(LetteringGl, MadeUpTextFollowsTheSeedAndPrintedCardsStayDark) {
    const Picture a = legend(0, 0, 3, 12.5f), again = legend(0, 0, 3, 12.5f), b = legend(0, 0, 3, 61.0f);
    ASSERT_GT(ink_box(a, 0.3f).count, 50);
    EXPECT_EQ(a.px, again.px);
    EXPECT_NE(a.px, b.px);
    // A card prints near-black lines and its title bar, and nothing of it glows.
    const Picture card = legend(7, 0, 0.8f, 5.0f, 5, 200);
    const Picture cover = legend(7, 0, 0.8f, 5.0f, 0, 200);
    EXPECT_NEAR(cover.at_point(0, 0.86f), 0.6f, 0.01f) << "the title bar";
    EXPECT_GT(ink_box(cover, 0.3f).count, 100) << "the lines of print";
    float glow = 0;
    for (std::size_t i = 0; i < card.px.size(); i += 4) {
        glow += card.px[i + 1] + card.px[i + 2] + card.px[i + 3];
        if (cover.px[i] > 0.3f) { EXPECT_NEAR(card.px[i], 0.03f, 1e-3f); }
    }
    EXPECT_EQ(glow, 0.0f);
}

TEST_F(LetteringGl, AKnobsScaleHasItsNumberOfTicks) {
    // Around the ring between radius 0.44 and 0.58, one tick per position: 3 + variant mod 5.
    for (std::uint32_t variant : {0u, 2u, 4u, 6u}) {
        const Picture p = legend(5, variant, 1, 37, 0, 240);
        int ticks = 0;
        bool in = false;
        for (int k = 0; k <= 720; ++k) {
            const float t = -1.5f + 3.0f * static_cast<float>(k) / 720;
            const bool ink = p.at_point(0.51f * std::sin(t), 0.51f * std::cos(t)) > 0.5f;
            ticks += ink && !in;
            in = ink;
        }
        EXPECT_EQ(ticks, static_cast<int>(3 + variant % 5)) << variant;
        EXPECT_LT(p.at_point(0, -0.51f), 0.05f) << variant << ": nothing at the bottom";
    }
}

TEST_F(LetteringGl, NumbersDrawTheGlyphsOfTheirDigitsSignAndPoint) {
    // Each number is compared cell by cell with table strings of the same glyphs, all laid
    // left-aligned at u = -3 with glyph height 1 (cells 0.725 apart).
    const float h = 1.0f, s = h / 2, c = -3.0f;
    auto num = [&](float v, int dec, int pad, float at = -3.0f) {
        return draw(1, {v, static_cast<float>(dec), static_cast<float>(pad), h}, {at, 0, -1, 0}, 4, 1, 400, 100);
    };
    auto str = [&](const char* t, float at) {
        return draw(2, {static_cast<float>(text_index(t)), 0, 0, h}, {at, 0, -1, 0}, 4, 1, 400, 100);
    };
    // Equal ink over the cells [k0, k1) of a line starting at c.
    auto same = [&](const Picture& x, const Picture& y, int k0, int k1) {
        float worst = 0, ink = 0;
        for (int yy = 0; yy < x.h; ++yy)
            for (int xx = 0; xx < x.w; ++xx) {
                const float cell = (x.u_of(xx) - c) / s / 1.45f;
                if (cell < k0 - 0.15f || cell >= k1 - 0.2f) continue;  // clear of the next glyph
                worst = std::max(worst, std::fabs(x.at(xx, yy) - y.at(xx, yy)));
                ink += y.at(xx, yy);
            }
        return ink > 5 && worst < 1e-3f;
    };
    const float cell = 1.45f * s;
    EXPECT_TRUE(same(num(35, 1, 0), str("35.0NM", c), 0, 4)) << "35.0";
    const Picture half = num(0.5f, 1, 0);
    EXPECT_TRUE(same(half, str("0", c), 0, 1)) << "0.5 starts with 0";
    EXPECT_TRUE(same(half, str("5", c + 2 * cell), 2, 3)) << "0.5 ends with 5";
    const Picture minus = num(-3, 0, 2);
    EXPECT_GT(minus.at_point(c + 0.5f * s, 0), 0.8f) << "-03 starts with a minus";
    EXPECT_LT(minus.at_point(c + 0.5f * s, -0.35f), 0.05f);
    EXPECT_TRUE(same(minus, str("0", c + cell), 1, 2)) << "-03 pads a zero";
    EXPECT_TRUE(same(minus, str("3", c + 2 * cell), 2, 3)) << "-03 ends with 3";
    // At most nine digits: the tenth cell of a ten-digit number stays empty.
    const Picture big = num(1234567891.0f, 0, 0, -3.9f);
    const Box b = ink_box(big, 0.3f);
    EXPECT_GT(b.u1, -3.9f + 8 * cell) << "nine cells";
    EXPECT_LT(b.u1, -3.9f + 9 * cell) << "not ten";
    // num_code keeps the last six digits: 1234567 packs as 2 3 4 5 6 7.
    const Picture code = draw(3, {1234567, 0, 0, h}, {}, 4, 1, 400, 100);
    const Picture packed = draw(4, {2, 3, 4, h}, {7, 0, 5, 6}, 4, 1, 400, 100);
    EXPECT_EQ(code.at(0, 0, 1), 6.0f) << "six digits";
    float worst = 0;
    for (std::size_t i = 0; i < code.px.size(); i += 4) worst = std::max(worst, std::fabs(code.px[i] - packed.px[i]));
    EXPECT_GT(ink_box(packed, 0.3f).count, 100);
    EXPECT_LT(worst, 1e-4f);
}

}  // namespace
