// The drawing context made anew: a vertex array and a framebuffer made in the old context draw
// the same picture, under the same names, in the new one.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>

#include "gl_probe.h"
#include "render/context_renewal.h"

namespace {

// Position from a float pair, red from an unsigned integer, green and blue from normalised
// bytes on a second binding with its own offset and stride.
constexpr const char* renewal_vs = R"(#version 450 core
layout(location = 0) in vec2 pos;
layout(location = 3) in uint red;
layout(location = 5) in vec4 rest;
out vec3 colour;
void main() {
    colour = vec3(float(red) / 255.0, rest.x, rest.y);
    gl_Position = vec4(pos, 0.0, 1.0);
}
)";
constexpr const char* renewal_fs = R"(#version 450 core
in vec3 colour;
layout(location = 0) out vec4 out_colour;
void main() { out_colour = vec4(colour, 1.0); }
)";

struct Vertex {
    float x, y;
    std::uint32_t red;
};

std::vector<std::uint8_t> draw_and_read(GLuint program, GLuint vao, GLuint fbo) {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, 16, 16);
    const float clear[4] = {0, 0, 0, 0};
    glClearNamedFramebufferfv(fbo, GL_COLOR, 0, clear);
    glUseProgram(program);
    glBindVertexArray(vao);
    glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
    std::vector<std::uint8_t> px(16 * 16 * 4, 0);
    glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return px;
}

}  // namespace

TEST(ContextRenewal, VertexArraysAndFramebuffersDrawTheSameInTheNewContext) {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    const std::string why = vz::test::open_probe_context("renewal", window, context);
    vz::gpu::Handle program;
    if (why.empty()) {
        const std::string linked = vz::test::link_probe("renewal", renewal_vs, renewal_fs, program);
        ASSERT_TRUE(linked.empty()) << linked;
    }
    if (!program) {
        vz::test::close_probe_context(window, context);
        GTEST_SKIP() << "no offscreen GL 4.5: " << why;
    }

    // A left-over vertex array below the one drawn with: names are kept, not handed out again.
    GLuint spare = 0, vao = 0, fbo = 0, texture = 0, vertices = 0, colours = 0, indices = 0;
    glCreateVertexArrays(1, &spare);
    glCreateVertexArrays(1, &vao);
    // A triangle over the lower left half, one over the upper right (not drawn: 3 indices).
    const std::array<Vertex, 4> v = {{{-1, -1, 200}, {1, -1, 200}, {-1, 1, 200}, {1, 1, 9}}};
    const std::array<std::uint8_t, 24> c = {0, 0, 0, 0, 0, 0, 0, 0, 51, 204, 0, 0,
                                            51, 204, 0, 0, 51, 204, 0, 0, 0, 0, 0, 0};
    const std::array<std::uint32_t, 3> idx = {0, 1, 2};
    glCreateBuffers(1, &vertices);
    glNamedBufferStorage(vertices, sizeof(v), v.data(), 0);
    glCreateBuffers(1, &colours);
    glNamedBufferStorage(colours, sizeof(c), c.data(), 0);
    glCreateBuffers(1, &indices);
    glNamedBufferStorage(indices, sizeof(idx), idx.data(), 0);
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 2, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glEnableVertexArrayAttrib(vao, 3);
    glVertexArrayAttribIFormat(vao, 3, 1, GL_UNSIGNED_INT, offsetof(Vertex, red));
    glVertexArrayAttribBinding(vao, 3, 0);
    glVertexArrayVertexBuffer(vao, 0, vertices, 0, sizeof(Vertex));
    glEnableVertexArrayAttrib(vao, 5);
    glVertexArrayAttribFormat(vao, 5, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0);
    glVertexArrayAttribBinding(vao, 5, 2);
    glVertexArrayVertexBuffer(vao, 2, colours, 8, 4);  // skips the first two records
    glVertexArrayElementBuffer(vao, indices);
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 16, 16);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, texture, 0);
    glNamedFramebufferDrawBuffer(fbo, GL_COLOR_ATTACHMENT0);

    const std::vector<std::uint8_t> before = draw_and_read(program.get(), vao, fbo);
    // Lower left: red 200, green 0.2, blue 0.8; upper right: cleared.
    EXPECT_NEAR(before[(2 * 16 + 2) * 4 + 0], 200, 1);
    EXPECT_NEAR(before[(2 * 16 + 2) * 4 + 1], 51, 1);
    EXPECT_NEAR(before[(2 * 16 + 2) * 4 + 2], 204, 1);
    EXPECT_EQ(before[(13 * 16 + 13) * 4 + 3], 0);

    auto fresh = vz::render::renew_context(window, context);
    ASSERT_TRUE(fresh) << fresh.error();
    context = static_cast<SDL_GLContext>(*fresh);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), context);
    EXPECT_EQ(glIsVertexArray(spare), GL_TRUE);
    EXPECT_EQ(glIsVertexArray(vao), GL_TRUE);
    EXPECT_EQ(draw_and_read(program.get(), vao, fbo), before);

    glDeleteVertexArrays(1, &spare);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    const GLuint buffers[3] = {vertices, colours, indices};
    glDeleteBuffers(3, buffers);
    program.reset();
    vz::test::close_probe_context(window, context);
}
