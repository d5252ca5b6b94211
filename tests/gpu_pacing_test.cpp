// The draws' pacing: every step of triangles fences the work so far and waits for the fence of
// the step before, so that the rasteriser never has more than about two steps of binned work.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "gl_probe.h"
#include "gpu/gpu.h"

namespace vz::gpu {
namespace {

// Slow on purpose: some tens of ms over the target on a software rasteriser.
constexpr const char* slow_fs = R"(#version 450 core
layout(location = 0) out vec4 colour;
void main() {
    vec2 a = gl_FragCoord.xy;
    for (int i = 0; i < 400; ++i) a = vec2(sin(a.y + 0.1), cos(a.x - 0.2)) * 1.01;
    colour = vec4(a, 0.0, 1.0);
}
)";

class DrawPacing : public ::testing::Test {
protected:
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    static void SetUpTestSuite() { (void)test::open_probe_context("pacing test", window, context); }
    static void TearDownTestSuite() { test::close_probe_context(window, context); }
    void SetUp() override {
        if (context == nullptr) GTEST_SKIP() << "no GL 4.5 context";
        SDL_GL_MakeCurrent(window, context);
    }
};

// A slow draw, then a timestamp after it: one step fences both and the next waits for that
// fence, so the timestamp is there without asking the driver to wait. The steps carry the
// draw's count in pieces, as several draws would.
TEST_F(DrawPacing, TheSecondStepWaitsForTheWorkBeforeTheFirst) {
    auto vs = compile_shader(Stage::Vertex, "pacing vs", test::fullscreen_vs);
    auto fs = compile_shader(Stage::Fragment, "pacing fs", slow_fs);
    ASSERT_TRUE(vs && fs);
    const GLuint_t stages[2] = {vs->get(), fs->get()};
    auto program = link_program("pacing", stages);
    ASSERT_TRUE(program) << program.error();
    Pipeline pipe;
    pipe.label = "pacing";
    pipe.program = std::move(*program);
    Texture target = make_texture({"pacing target", Dim::D2, Format::Rgba8, 512, 512, 1, 1, 1});

    // Whatever an earlier step left is settled first.
    pace_draws(paced_triangles);
    pace_draws(paced_triangles);
    glFinish();

    PassDesc d;
    d.label = "pacing";
    Attachment a;
    a.texture = target.id();
    d.colors = {a};
    d.width = d.height = 512;
    begin_pass(d);
    use(pipe);
    draw_fullscreen();
    end_pass();
    GLuint query = 0;
    glGenQueries(1, &query);
    glQueryCounter(query, GL_TIMESTAMP);

    pace_draws(paced_triangles / 2);
    pace_draws(paced_triangles - paced_triangles / 2);  // the first step: fences the draw and the stamp
    pace_draws(paced_triangles);                        // the second: waits for that fence
    GLint available = GL_FALSE;
    glGetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    EXPECT_EQ(available, GL_TRUE);
    glDeleteQueries(1, &query);
    glFinish();
}

}  // namespace
}  // namespace vz::gpu
