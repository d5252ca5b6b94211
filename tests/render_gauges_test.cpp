// The round instruments' faces, drawn by the aircraft shader's own code over an offscreen
// target from set readings: which way the attitude indicator's horizon and the heading card
// turn, and where the jets' nozzle-position needle stands for the engines' dry power and
// afterburner.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gl_probe.h"
#include "gpu/gpu.h"
#include "render/globals.h"
#include "render/shaders.h"

using namespace vz;

namespace {

// The face of gauge u_id at p, its albedo.
constexpr std::string_view probe = R"(
layout(location = 0) uniform int u_id;
layout(location = 3) uniform float u_px;
vec4 fs_probe(vec2 uv) {
    vec2 p = vec2(2.0 * uv.x - 1.0, 1.0 - 2.0 * uv.y);
    // Ids from 2000 on ask for the state of lamp channel id - 2000 by day, from 1000 on for the
    // compass card's label code of id - 1100.
    if (u_id >= 2000) return vec4(lamp_state(u_id - 2000, 0.0), 0.0, 0.0);
    if (u_id >= 1000) return vec4(vec2(card_code(u_id - 1100)), 0.0, 0.0);
    return vec4(gauge(u_id, p, u_px).rgb, 0.0);
}
)";

constexpr int N = 240;  // the picture's side, over the face's -1..1

struct Face {
    std::vector<float> px;
    // The colour at face point (x, y), y up.
    std::array<float, 3> at(float x, float y) const {
        const int i = std::clamp(static_cast<int>((x + 1) * 0.5f * N), 0, N - 1);
        const int j = std::clamp(static_cast<int>((y + 1) * 0.5f * N), 0, N - 1);  // rows bottom first
        const std::size_t k = (static_cast<std::size_t>(j) * N + i) * 4;
        return {px[k], px[k + 1], px[k + 2]};
    }
};

// The readings the faces draw from: the Obj record's tint, glow and params.
struct Readings {
    float heading = 0, pitch = 0, bank = 0;
    float burner = 0, dry = 0;
    bool wreck = false;
    float compass = 0;
    float gear = 0, flaps = 0;  // 0 up .. 1 down; the flaps' share of full travel
    bool armed = false;
    // NAV 1 in the frame's globals: course and glide-slope needles, OBS course, flags.
    std::array<float, 4> nav{};
};
Readings attitude(float pitch, float bank) {
    Readings r;
    r.pitch = pitch, r.bank = bank;
    return r;
}
Readings heading(float h) {
    Readings r;
    r.heading = h;
    return r;
}
Readings nav1(float course_needle, float slope_needle, float obs, int flags) {
    Readings r;
    r.nav = {course_needle, slope_needle, obs, static_cast<float>(flags)};
    return r;
}
Readings engines(float burner, float dry, bool wreck = false) {
    Readings r;
    r.burner = burner, r.dry = dry, r.wreck = wreck;
    return r;
}

class GaugesGl : public ::testing::Test {
protected:
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    static inline gpu::Handle program;
    static inline GLuint fbo = 0, target = 0, vao = 0, globals = 0, obj = 0;
    static inline std::string skip;

    static void SetUpTestSuite() {
        skip = test::open_probe_context("gauges test", window, context);
        if (!skip.empty()) return;
        namespace sh = render::shaders;
        // The aircraft module's uniform block, its readings of the flown type, the noise and
        // the round instruments as they stand in the module.
        const std::string_view plane = sh::text("plane.glsl");
        const auto block = plane.find("layout(std140, binding = 20) uniform ObjBlock");
        const auto block_end = plane.find("} O;", block);
        const auto reads = plane.find("uint kind()");
        const auto reads_end = plane.find('\n', plane.find("float dry_power()"));
        const auto faces = plane.find("// --- Round instruments");
        const auto faces_end = plane.find("// The emitted colour of a small readout");
        for (auto at : {block, block_end, reads, reads_end, faces, faces_end}) ASSERT_NE(at, std::string_view::npos);
        const std::string body = "const uint KIND = 99u;\n" + std::string(plane.substr(block, block_end + 4 - block)) + "\n" +
                                 std::string(plane.substr(reads, reads_end - reads)) +
                                 "\nvec4 nz(vec3 p) { return textureLod(t_noise, p, 0.0); }\n" +
                                 std::string(plane.substr(faces, faces_end - faces)) + sh::lettering_text() + std::string(probe);
        skip = test::link_probe("gauges probe", sh::stage_source(sh::common(), "vs_full", sh::EntryKind::VertexFull, 1),
                                sh::stage_source(sh::with_library(sh::common(), body), "fs_probe", sh::EntryKind::Color, 1), program);
        if (!skip.empty()) return;
        glCreateVertexArrays(1, &vao);
        const std::vector<std::uint8_t> zero(sizeof(render::Globals), 0);
        glCreateBuffers(1, &globals);
        glNamedBufferStorage(globals, static_cast<GLsizeiptr>(zero.size()), zero.data(), GL_DYNAMIC_STORAGE_BIT);
        glCreateBuffers(1, &obj);
        glNamedBufferStorage(obj, 256, zero.data(), GL_DYNAMIC_STORAGE_BIT);
        glCreateTextures(GL_TEXTURE_2D, 1, &target);
        glTextureStorage2D(target, 1, GL_RGBA32F, N, N);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target, 0);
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

    // Face id with the readings r (the flown Hornet's, or its wreck's).
    static Face draw(int id, const Readings& r) {
        // ObjBlock after the model matrix: tint, glow, params[6].
        std::array<float, 32> v{};
        v[1] = r.burner, v[2] = r.dry;
        v[4] = r.wreck ? 1.0f : 0.0f, v[5] = 2;
        v[8 + 3] = r.heading;
        v[12] = r.pitch, v[13] = r.bank;
        v[8 + 4 * 5] = r.compass;
        v[8 + 4 * 4 + 2] = r.gear;
        v[6] = r.flaps, v[7] = r.armed ? 1.0f : 0.0f;
        glNamedBufferSubData(obj, 64, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data());
        render::Globals g{};
        g.nav = {r.nav[0], r.nav[1], r.nav[2], r.nav[3]};
        glNamedBufferSubData(globals, 0, sizeof g, &g);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, N, N);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, globals);
        glBindBufferBase(GL_UNIFORM_BUFFER, 20, obj);
        glUseProgram(program.get());
        glProgramUniform1i(program.get(), 0, id);
        glProgramUniform1f(program.get(), 3, 2.0f / N);
        glBindVertexArray(vao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        Face f{std::vector<float>(static_cast<std::size_t>(N) * N * 4)};
        glReadPixels(0, 0, N, N, GL_RGBA, GL_FLOAT, f.px.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return f;
    }
};

constexpr float deg = 3.14159265f / 180;

TEST_F(GaugesGl, TheAttitudeIndicatorsHorizonRisesOnTheSideOfTheLowWing) {
    struct Case {
        float pitch, bank, x, y;
        bool sky;
    };
    // A right bank (positive) lifts the horizon on the right: 0.5 tan 30 = 0.29 above the
    // centre there, as far below it on the left.
    const Case cases[] = {
        {0, 0, 0.5f, 0.1f, true},    {0, 0, -0.5f, -0.1f, false}, {0, 30, 0.5f, 0.15f, false}, {0, 30, -0.5f, -0.15f, true},
        {0, -30, 0.5f, -0.15f, true}, {0, -30, -0.5f, 0.15f, false},
        // Nose up puts the horizon below the centre (0.028 a degree).
        {10, 0, 0.3f, -0.2f, true},  {-10, 0, 0.3f, 0.2f, false},
    };
    for (const Case& c : cases) {
        const Face f = draw(1, attitude(c.pitch, c.bank));
        const auto col = f.at(c.x, c.y);
        // Sky (0.06, 0.2, 0.5), ground (0.2, 0.09, 0.03).
        EXPECT_EQ(col[2] > col[0], c.sky) << "pitch " << c.pitch << ", bank " << c.bank << " at " << c.x << ", " << c.y
                                           << fmt::format(" ({:.2f} {:.2f} {:.2f})", col[0], col[1], col[2]);
    }
}

TEST_F(GaugesGl, TheHeadingCardBringsTheHeadingUnderTheLubberLine) {
    // The label under the lubber line: one digit ("3" at 30 degrees) or two ("33" at 330).
    // A card turning the wrong way shows the other one there.
    auto two_digits_on_top = [](const Face& f) {
        int ink = 0;
        for (float y = 0.52f; y <= 0.68f; y += 0.01f)
            for (float x = 0.075f; x <= 0.14f; x += 0.005f) ink += f.at(x, y)[0] > 0.4f || f.at(-x, y)[0] > 0.4f;
        return ink > 4;
    };
    EXPECT_FALSE(two_digits_on_top(draw(4, heading(30))));
    EXPECT_TRUE(two_digits_on_top(draw(4, heading(330))));
    // 10 degrees right of north: north's "0" has moved left of the top, not right.
    const Face f = draw(4, heading(10));
    const float a = -10 * deg;
    int left = 0, right = 0;
    for (float r = 0.52f; r <= 0.68f; r += 0.01f)
        for (float t = -0.1f; t <= 0.1f; t += 0.01f) {
            left += f.at(r * std::sin(a + t), r * std::cos(a + t))[0] > 0.4f;
            right += f.at(r * std::sin(-a + t), r * std::cos(-a + t))[0] > 0.4f;
        }
    EXPECT_GT(left, right + 3) << "ink left of the top " << left << ", right " << right;
}

TEST_F(GaugesGl, TheNozzleNeedleClosesWithDryPowerAndOpensWithReheat) {
    // The needle's angle from the top, clockwise: the middle of the bright directions on a ring
    // inside the numbers (the needle is wider than a pixel there).
    auto needle = [](const Face& f) {
        std::vector<float> light;
        float best = 0;
        for (float d = -180; d < 180; d += 0.25f) {
            const auto c = f.at(0.33f * std::sin(d * deg), 0.33f * std::cos(d * deg));
            light.push_back(c[0] + c[1] + c[2]);
            best = std::max(best, light.back());
        }
        double sum = 0, weight = 0;
        for (std::size_t i = 0; i < light.size(); ++i)
            if (light[i] > 0.5f * best) sum += (-180 + 0.25 * static_cast<double>(i)) * light[i], weight += light[i];
        return static_cast<float>(sum / weight);
    };
    struct Case {
        const char* what;
        Readings r;
        float opening;  // the reading, 0..4 over -120..120 degrees
    };
    auto smoothstep = [](float a, float b, float x) {
        const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    const Case cases[] = {
        {"idle: wide open", engines(0, 0), 3.8f},
        {"full dry power: closed", engines(0, 1), 0.6f},
        {"half dry power", engines(0, 0.5f), 0.6f + 3.2f * (1 - smoothstep(0.05f, 0.9f, 0.5f))},
        {"full reheat: open again", engines(1, 1), 3.8f},
        {"half reheat", engines(0.5f, 1), 0.6f + 1.6f},
        {"a wreck's engines read idle", engines(0, 1, true), 3.8f},
    };
    for (const Case& c : cases) {
        const float want = -120 + 240 * c.opening / 4;
        EXPECT_NEAR(needle(draw(25, c.r)), want, 2.0f) << c.what;
    }
}

// The compass cards print N, E, S and W at the cardinal points and the heading in tens between
// them, whichever way round the card is counted.
TEST_F(GaugesGl, CompassCardsLetterTheCardinalPoints) {
    struct Case {
        int k;
        unsigned code, glyphs;
    };
    // Glyph codes: digits 0 to 9, then N 10, E 11, S 12, W 13; "12" packs as 1 | 2 << 4.
    const Case cases[] = {{0, 10, 1}, {1, 3, 1}, {3, 11, 1}, {4, 1 | 2 << 4, 2}, {6, 12, 1},
                          {9, 13, 1}, {11, 3 | 3 << 4, 2}, {12, 10, 1}, {-3, 13, 1}, {-1, 3 | 3 << 4, 2}};
    for (const Case& c : cases) {
        const auto v = draw(1100 + c.k, {}).at(0, 0);
        EXPECT_EQ(static_cast<unsigned>(v[0]), c.code) << "label " << c.k;
        EXPECT_EQ(static_cast<unsigned>(v[1]), c.glyphs) << "label " << c.k;
    }
    // On the faces, north reads "N": its diagonal runs through the glyph's middle, where a
    // "0" is open. Glyph point (0.25, 1.5) of a cell 1 wide and 2 high lies on the diagonal.
    auto ink = [](const Face& f, float x, float y) { return f.at(x, y)[1] > 0.3f; };
    const float card = 0.17f / 2, window = 0.5f / 2;  // glyph units of the two faces
    EXPECT_TRUE(ink(draw(4, heading(0)), -0.25f * card, 0.6f + 0.5f * card)) << "heading indicator";
    Readings north;
    north.compass = 1000;  // the navigation lights on: 1000 + the heading
    EXPECT_TRUE(ink(draw(17, north), -0.25f * window, -0.35f + 0.5f * window)) << "magnetic compass";
    // East comes round to the top of the OBS card when 090 is set: "E" has a bar along its
    // top, which "N" has not.
    const float obs = 0.13f / 2;
    EXPECT_TRUE(ink(draw(15, nav1(0, 0, 90, 0)), 0, 0.68f + obs - 0.003f));
    EXPECT_FALSE(ink(draw(15, nav1(0, 0, 0, 0)), 0, 0.68f + obs - 0.003f));
}

// The course-deviation face shows NAV 1 from the frame's globals: the course needle half way
// out at full scale, the glide-slope needle likewise, TO and FROM, and the flags and stowed
// needles while nothing usable is heard.
TEST_F(GaugesGl, TheCourseDeviationFaceFollowsNav1) {
    // The middle of the needle's light along a line across it.
    auto centre = [](const Face& f, bool vertical_needle) {
        double sum = 0, weight = 0;
        for (float t = -0.7f; t <= 0.7f; t += 0.002f) {
            // A row inside the card's labels, and a column clear of the dots and the flags.
            if (vertical_needle && std::fabs(t) > 0.55f) continue;
            const auto c = vertical_needle ? f.at(t, -0.12f) : f.at(-0.15f, t);
            const float w = std::max(c[0] + c[1] + c[2] - 1.5f, 0.0f);
            sum += t * w, weight += w;
        }
        return weight > 0 ? static_cast<float>(sum / weight) : 99.0f;
    };
    auto red = [](const Face& f, float x, float y) {
        const auto c = f.at(x, y);
        return c[0] > 0.3f && c[1] < 0.1f;
    };
    struct Case {
        const char* what;
        Readings r;
        float course_x, slope_y;
        bool nav_flag, gs_flag;
    };
    const Case cases[] = {
        {"fly right, half scale", nav1(0.5f, 0, 0, 1), 0.25f, -0.66f, false, true},
        {"fly left beyond full scale", nav1(-1.4f, 0, 0, 1), -0.5f, -0.66f, false, true},
        {"on the localiser, glide slope above", nav1(0, 0.4f, 0, 1 | 8), 0, 0.2f, false, false},
        {"far below the glide slope", nav1(0.2f, 2, 0, 1 | 8), 0.1f, 0.5f, false, false},
        {"nothing heard: centred under the flags", nav1(0.6f, 0.6f, 0, 0), 0, -0.66f, true, true},
    };
    for (const Case& c : cases) {
        const Face f = draw(15, c.r);
        EXPECT_NEAR(centre(f, true), c.course_x, 0.01f) << c.what;
        EXPECT_NEAR(centre(f, false), c.slope_y, 0.01f) << c.what;
        EXPECT_EQ(red(f, 0.3f, 0.32f), c.nav_flag) << c.what;
        EXPECT_EQ(red(f, 0.6f, 0.63f), c.gs_flag) << c.what;
    }
    auto white = [](const Face& f, float x, float y) { return f.at(x, y)[2] > 0.4f; };
    const Face to = draw(15, nav1(0, 0, 0, 1 | 2)), from = draw(15, nav1(0, 0, 0, 1 | 4));
    EXPECT_TRUE(white(to, -0.3f, 0.23f));
    EXPECT_FALSE(white(to, -0.3f, -0.23f));
    EXPECT_TRUE(white(from, -0.3f, -0.23f));
    EXPECT_FALSE(white(from, -0.3f, 0.23f));
}

// The cockpit lamps by channel: the gear lamps with the gear down or up, the flap lamps with
// the flaps part way (neither up nor full) or full, the arming lamps with the master arm only;
// a lamp of no such channel glows faintly all the time.
TEST_F(GaugesGl, CockpitLampsLightWithWhatTheyShow) {
    struct Case {
        const char* what;
        int channel;
        float gear, flaps;
        bool armed, lit;
    };
    const Case cases[] = {
        {"gear down, down lamp", 6, 1, 0, false, true},        {"gear in transit, down lamp", 6, 0.5f, 0, false, false},
        {"gear up, up lamp", 7, 0, 0, false, true},            {"gear down, up lamp", 7, 1, 0, false, false},
        {"flaps up, half lamp", 10, 1, 0, false, false},       {"flaps at the half detent, half lamp", 10, 1, 0.667f, false, true},
        {"flaps full, half lamp", 10, 1, 1, false, false},     {"flaps full, full lamp", 11, 1, 1, false, true},
        {"flaps half, full lamp", 11, 1, 0.667f, false, false}, {"gear down unarmed, arming lamp", 12, 1, 1, false, false},
        {"armed, arming lamp", 12, 0, 0, true, true},          {"a plain panel lamp", 8, 0, 0, false, true},
    };
    for (const Case& c : cases) {
        Readings r;
        r.gear = c.gear, r.flaps = c.flaps, r.armed = c.armed;
        const auto v = draw(2000 + c.channel, r).at(0, 0);
        EXPECT_EQ(v[0] > 0.5f, c.lit) << c.what;
        EXPECT_GT(v[1], 0.0f) << c.what;
    }
}

}  // namespace
