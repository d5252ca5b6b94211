#pragma once
// An offscreen 320 x 180 window with the renderer, shared by the tests of one suite.
#include <memory>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "render/render.h"
#include "render/view.h"

namespace vz::test {

class RendererSuite : public ::testing::Test {
protected:
    static constexpr int kW = 320, kH = 180;
    static inline SDL_Window* window = nullptr;
    static inline std::unique_ptr<render::Renderer> renderer;
    static inline std::string skip;

    static void SetUpTestSuite() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            skip = SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        window = SDL_CreateWindow("renderer test", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            skip = SDL_GetError();
            return;
        }
        auto r = render::setup(window, 4, false, false);
        if (!r) {
            skip = r.error();
            return;
        }
        renderer = std::move(*r);
    }
    static void TearDownTestSuite() {
        renderer.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The globals of a still frame seen from `cam` at the renderer's size, without the
    // anti-aliasing jitter.
    static render::Globals globals_seen_from(const render::CameraView& cam) {
        render::Globals g = render::initial_globals();
        render::PreviousView prev;
        render::ViewInputs vi;
        vi.camera = cam;
        vi.render_w = renderer->render_width;
        vi.render_h = renderer->render_height;
        vi.taa = false;
        render::fill_view(g, vi, prev);
        return g;
    }
    void SetUp() override {
        // A shader that does not compile is a fault of the build, not a missing display.
        if (!renderer) {
            ASSERT_EQ(skip.find("does not compile"), std::string::npos) << skip;
            GTEST_SKIP() << "no offscreen GL 4.5: " << skip;
        }
    }
    // A test that turned the shadows setting off leaves the programs built as the next expects.
    void TearDown() override {
        if (renderer) render::build_sun_shadows(renderer.get(), true);
    }
};

}  // namespace vz::test
