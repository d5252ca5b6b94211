// The passes of the frames drawn unseen to compile the pipelines: they draw into their targets'
// first pixel only and clear nothing (a software rasteriser would draw a clear of a part with a
// program of its own, compiled for each target format, that no frame shown draws with).
#include <array>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "gl_probe.h"
#include "gpu/gpu.h"

namespace vz::gpu {
namespace {

constexpr const char* green_fs = R"(#version 450 core
layout(location = 0) out vec4 colour;
void main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }
)";

class FirstPixelPasses : public ::testing::Test {
protected:
    static constexpr std::uint32_t side = 8;
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    static inline std::string probe_error;
    static inline Handle program;
    static void SetUpTestSuite() {
        if (!test::open_probe_context("first pixel test", window, context).empty()) return;
        probe_error = test::link_probe("green", test::fullscreen_vs, green_fs, program);
    }
    static void TearDownTestSuite() {
        program = Handle();
        test::close_probe_context(window, context);
    }
    void SetUp() override {
        if (context == nullptr) GTEST_SKIP() << "no GL 4.5 context";
        SDL_GL_MakeCurrent(window, context);
        test::require_probe(probe_error, program);
    }
    void TearDown() override { set_first_pixel_only(false); }

    // A target filled with blue before the pass.
    static Texture blue_target() {
        Texture t = make_texture({"first pixel target", Dim::D2, Format::Rgba8, side, side, 1, 1, 1});
        const float blue[4] = {0, 0, 1, 1};
        glClearTexImage(t.id(), 0, GL_RGBA, GL_FLOAT, blue);
        return t;
    }
    static std::vector<std::array<std::uint8_t, 4>> texels(const Texture& t) {
        std::vector<std::array<std::uint8_t, 4>> out(std::size_t{side} * side);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(t.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(out.size() * 4), out.data());
        return out;
    }
};

TEST_F(FirstPixelPasses, UnseenPassesClearNothingAndDrawTheFirstPixelOnly) {
    constexpr std::array<std::uint8_t, 4> blue{0, 0, 255, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    struct Case {
        const char* name;
        bool first_pixel_only, draw;
        std::array<std::uint8_t, 4> first, rest;
    };
    for (const Case& c : {Case{"shown, cleared", false, false, red, red}, Case{"shown, drawn over", false, true, green, green},
                          Case{"unseen, cleared", true, false, blue, blue}, Case{"unseen, drawn over", true, true, green, blue}}) {
        SCOPED_TRACE(c.name);
        Texture t = blue_target();
        Pipeline p;
        p.label = "green";
        p.program = Handle(program.get(), [](GLuint_t) {});  // the suite's, not this pipeline's
        set_first_pixel_only(c.first_pixel_only);
        PassDesc d;
        d.label = "first pixel";
        Attachment a;
        a.texture = t.id();
        a.clear_value[0] = a.clear_value[3] = 1;  // red
        d.colors.push_back(a);
        d.width = d.height = side;
        begin_pass(d);
        if (c.draw) {
            use(p);
            draw_fullscreen();
        }
        end_pass();
        set_first_pixel_only(false);
        const auto got = texels(t);
        // The first pixel is the lowest row's first, in either origin.
        EXPECT_EQ(got.front(), c.first);
        for (std::size_t i = 1; i < got.size(); ++i) ASSERT_EQ(got[i], c.rest) << "texel " << i;
    }
}

}  // namespace
}  // namespace vz::gpu
