// The draws' pacing: every step of triangles fences the work so far and waits for the fence of
// the step before, so that the rasteriser never has more than about two steps of binned work.
#include <span>
#include <string>
#include <vector>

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

// One pixel a cell of a 128 x 128 target, each cell drawn as two triangles: 32,768 of them, which
// the paced draws send in runs. Each run starts where the one before ended, so every cell is
// drawn once (additive: a cell drawn twice reads 32) and the cell before the first none.
constexpr const char* cells_vs = R"(#version 450 core
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 cell;
void main() { gl_Position = vec4((cell + corner) / 64.0 - 1.0, 0.0, 1.0); }
)";
constexpr const char* cells_fs = R"(#version 450 core
layout(location = 0) out vec4 colour;
void main() { colour = vec4(16.0 / 255.0); }
)";

TEST_F(DrawPacing, DrawsSentInRunsDrawEveryTriangleAndInstanceOnce) {
    constexpr int side = 128, cells = side * side;
    Handle program;
    ASSERT_EQ(test::link_probe("cells", cells_vs, cells_fs, program), "");
    Pipeline pipe;
    pipe.label = "cells";
    pipe.program = std::move(program);
    pipe.blend = Blend::Additive;
    Texture target = make_texture({"cells target", Dim::D2, Format::Rgba8, side, side, 1, 1, 1});

    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    const std::uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::vector<float> per_vertex;  // corner, cell
    std::vector<float> per_cell;
    std::vector<std::uint32_t> indices;
    for (int c = 0; c < cells; ++c) {
        const float x = static_cast<float>(c % side), y = static_cast<float>(c / side);
        for (const auto& k : corners) per_vertex.insert(per_vertex.end(), {k[0], k[1], x, y});
        for (std::uint32_t q : quad) indices.push_back(static_cast<std::uint32_t>(4 * c) + q);
        per_cell.insert(per_cell.end(), {x, y});
    }
    auto bytes = [](const auto& v) { return std::span(reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(v[0])); };
    Buffer vertices = make_buffer("cells vertices", per_vertex.size() * 4, bytes(per_vertex));
    Buffer index_buffer = make_buffer("cells indices", indices.size() * 4, bytes(indices));
    Buffer corner_buffer = make_buffer("cells corners", sizeof corners, std::span(reinterpret_cast<const std::uint8_t*>(corners), sizeof corners));
    Buffer instance_buffer = make_buffer("cells instances", per_cell.size() * 4, bytes(per_cell));

    // Every cell's two triangles in one index list; then one quad for every instance.
    GLuint vao[2] = {0, 0};
    glCreateVertexArrays(2, vao);
    for (GLuint a : vao)
        for (GLuint l : {0u, 1u}) {
            glEnableVertexArrayAttrib(a, l);
            glVertexArrayAttribFormat(a, l, 2, GL_FLOAT, GL_FALSE, a == vao[0] ? 8 * l : 0);
            glVertexArrayAttribBinding(a, l, a == vao[0] ? 0 : l);
        }
    glVertexArrayVertexBuffer(vao[0], 0, vertices.id(), 0, 16);
    glVertexArrayElementBuffer(vao[0], index_buffer.id());
    glVertexArrayVertexBuffer(vao[1], 0, corner_buffer.id(), 0, 8);
    glVertexArrayVertexBuffer(vao[1], 1, instance_buffer.id(), 0, 8);
    glVertexArrayBindingDivisor(vao[1], 1, 1);
    glVertexArrayElementBuffer(vao[1], index_buffer.id());

    for (int way = 0; way < 2; ++way) {
        for (const bool from_the_first : {true, false}) {
            SCOPED_TRACE(std::string(way == 0 ? "indexed" : "instanced") + (from_the_first ? ", all cells" : ", from the second cell"));
            PassDesc d;
            d.label = "cells";
            Attachment a;
            a.texture = target.id();
            a.clear = true;
            d.colors = {a};
            d.width = d.height = side;
            begin_pass(d);
            use(pipe);
            glBindVertexArray(vao[way]);
            const std::uint32_t skip = from_the_first ? 0 : 1;
            if (way == 0) draw_indexed(6 * skip, 6 * (cells - skip));
            else draw_instanced(0, 6, 0, skip, cells - skip);
            end_pass();
            std::vector<std::uint8_t> px(std::size_t{cells} * 4);
            glGetTextureImage(target.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(px.size()), px.data());
            // The target's rows may run either way up: what counts is each cell's count.
            int blank = 0, once = 0;
            for (int c = 0; c < cells; ++c) {
                blank += px[4 * static_cast<std::size_t>(c)] == 0;
                once += px[4 * static_cast<std::size_t>(c)] == 16;
            }
            EXPECT_EQ(blank, static_cast<int>(skip));
            EXPECT_EQ(once, cells - static_cast<int>(skip)) << "the others are drawn more than once";
        }
    }
    glDeleteVertexArrays(2, vao);
}

}  // namespace
}  // namespace vz::gpu
