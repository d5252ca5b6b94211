// Graphics changes as the frame applies them: vertical sync at once, render and shadow sizes
// within the renderer's texture limit, and the start's check of the adapter's texture units.
#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <SDL.h>
#include <epoxy/gl.h>

#include "gl_fixture.h"
#include "gpu/programs.h"
#include "main/app.h"
#include "main/frame/render_handoff.h"
#include "render/render.h"
#include "render/shaders.h"
#include "render/shadows.h"
#include "settings.h"

namespace {

using namespace vz;

class GraphicsApply : public test::RendererSuite {};

TEST_F(GraphicsApply, AVsyncChangeTakesEffectWithTheNextFrame) {
    main::AppState s;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.graphics.vsync = false;
    s.renderer = std::move(renderer);
    main::render_handoff(s, nullptr);
    EXPECT_FALSE(s.renderer->vsync);
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    for (bool on : {true, false}) {
        s.graphics.vsync = on;
        main::render_handoff(s, nullptr);
        EXPECT_EQ(s.renderer->vsync, on);
        // The offscreen driver may have no vertical sync to give; what it gives follows the setting.
        if (on) {
            EXPECT_NE(SDL_GL_GetSwapInterval(), 0);
        } else {
            EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
        }
    }
    renderer = std::move(s.renderer);
}

TEST_F(GraphicsApply, RenderAndShadowSizesStayWithinTheTextureLimit) {
    GLint driver = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driver);
    ASSERT_GT(driver, render::texture_side_limit) << "a GL 4.5 adapter allows 16384";
    EXPECT_EQ(renderer->max_texture_side, render::texture_side_limit);
    // Twice a 6000-pixel-wide window is 12000 pixels: held at the limit.
    const render::RenderSize rs = render::render_size_for(6000, 3000, 2.0f, renderer->max_texture_side);
    EXPECT_EQ(rs.width, 8192u);
    EXPECT_EQ(rs.height, 6000u);
    EXPECT_EQ(render::shadow_side_for(4, renderer->max_texture_side), 6144u);
}

// The shadows setting turned off links the programs that look the sun's shadows up again for
// frames that draw none, and back on for frames that do; a frame draws either way. The compiler
// threads that the start's programs are linked on are gone once those are, and the ones a switch
// makes go with it.
TEST_F(GraphicsApply, TheShadowsTurnedOffAndOnBuildTheirProgramsForTheFramesThatFollow) {
    main::AppState s;
    s.flying = true;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::High);
    s.renderer = std::move(renderer);
    ASSERT_TRUE(render::finish_programs(*s.renderer));
    EXPECT_EQ(render::compiler_threads(*s.renderer), 0u);
    main::render_handoff(s, nullptr);
    ASSERT_TRUE(gpu::switch_on());
    const std::size_t built = gpu::switched_programs();
    EXPECT_GE(built, 8u);  // the ground, the trees, the buildings, the roads, the composite ...
    for (auto level : {settings::GraphicsLevel::Off, settings::GraphicsLevel::Low}) {
        s.graphics.shadows = level;
        main::render_handoff(s, nullptr);
        EXPECT_EQ(gpu::switch_on(), level != settings::GraphicsLevel::Off);
        EXPECT_TRUE(gpu::finish_programs());
        EXPECT_EQ(render::compiler_threads(*s.renderer), 0u);
    }
    EXPECT_EQ(gpu::switched_programs(), built);
    renderer = std::move(s.renderer);
}

// The programs the set-up leaves for after the first frame are linked, once released, on a
// compiler thread that the frames tend: one at a time, a few to a context, and none once all
// are linked.
TEST_F(GraphicsApply, ProgramsLeftForAfterTheFirstFrameLinkOnAThreadTheFramesLetGo) {
    main::AppState s;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.renderer = std::move(renderer);
    ASSERT_TRUE(render::finish_programs(*s.renderer));  // the set-up's, of whatever kind
    ASSERT_EQ(render::compiler_threads(*s.renderer), 0u);
    constexpr const char* cs = "#version 450 core\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    gpu::defer_programs(true);
    std::vector<gpu::Handle> later;
    {
        gpu::LaterPrograms scope;
        for (int i = 0; i < 20; ++i) {
            auto stage = gpu::compile_shader(gpu::Stage::Compute, "later", cs);
            ASSERT_TRUE(stage) << stage.error();
            const gpu::GLuint_t stages[1] = {stage->get()};
            auto program = gpu::link_program("later", stages);
            ASSERT_TRUE(program) << program.error();
            later.push_back(std::move(*program));
        }
    }
    gpu::defer_programs(false);
    ASSERT_EQ(gpu::later_programs(), 20u);
    main::render_handoff(s, nullptr);
    EXPECT_EQ(gpu::programs_outstanding(), 20u) << "held until released";
    render::link_later_programs(*s.renderer);
    EXPECT_EQ(gpu::later_programs(), 0u);
    std::size_t most_threads = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gpu::programs_outstanding() > 0 && std::chrono::steady_clock::now() < until) {
        main::render_handoff(s, nullptr);
        most_threads = std::max(most_threads, render::compiler_threads(*s.renderer));
    }
    ASSERT_EQ(gpu::programs_outstanding(), 0u);
    EXPECT_EQ(most_threads, 1u);
    main::render_handoff(s, nullptr);  // the frame that finds them all linked lets the thread go
    EXPECT_EQ(render::compiler_threads(*s.renderer), 0u);
    for (const gpu::Handle& p : later) {
        GLint ok = GL_FALSE;
        glGetProgramiv(p.get(), GL_LINK_STATUS, &ok);
        EXPECT_EQ(ok, GL_TRUE);
    }
    renderer = std::move(s.renderer);
}

// Our shaders are part of the build: a program that does not build after the first frame, left
// for after it or linked again for the other shadows setting, stops the program with its error
// (what the frame throws goes to the fatal-error report) rather than leave its draws to fail.
class ProgramsThatDoNotBuild : public GraphicsApply {
protected:
    // The frames until one stops the program; its error, empty when none did within a minute.
    static std::string frames_until_stopped(main::AppState& s) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < until) {
            try {
                main::render_handoff(s, nullptr);
            } catch (const std::runtime_error& e) {
                return e.what();
            }
            if (gpu::programs_outstanding() == 0 && render::compiler_threads(*s.renderer) == 0) {
                try {
                    main::render_handoff(s, nullptr);  // the frame that finds them all linked
                } catch (const std::runtime_error& e) {
                    return e.what();
                }
                return "";
            }
        }
        return "";
    }
};

TEST_F(ProgramsThatDoNotBuild, OneLeftForAfterTheFirstFrameStopsTheProgram) {
    main::AppState s;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.renderer = std::move(renderer);
    ASSERT_TRUE(render::finish_programs(*s.renderer));
    main::render_handoff(s, nullptr);
    std::optional<gpu::Handle> broken;
    gpu::defer_programs(true);
    {
        gpu::LaterPrograms scope;
        auto stage = gpu::compile_shader(gpu::Stage::Compute, "broken later",
                                         "#version 450 core\nlayout(local_size_x = 1) in;\nvoid main() { nonsense(); }\n");
        const gpu::GLuint_t stages[1] = {stage ? stage->get() : 0};
        auto program = gpu::link_program("broken later", stages);
        if (program) broken = std::move(*program);
    }
    gpu::defer_programs(false);
    ASSERT_TRUE(broken);
    render::link_later_programs(*s.renderer);
    const std::string error = frames_until_stopped(s);
    EXPECT_NE(error.find("shader \"broken later\" does not compile"), std::string::npos) << error;
    EXPECT_EQ(render::compiler_threads(*s.renderer), 0u);
    broken.reset();
    renderer = std::move(s.renderer);
}

TEST_F(ProgramsThatDoNotBuild, OneThatDoesNotBuildForTheOtherShadowsSettingStopsTheProgram) {
    main::AppState s;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::High);
    s.renderer = std::move(renderer);
    ASSERT_TRUE(render::finish_programs(*s.renderer));  // the set-up's, whose threads would stay
    main::render_handoff(s, nullptr);
    ASSERT_TRUE(gpu::switch_on());
    const std::string text = "#version 450 core\n" + std::string(gpu::switch_line(true)) +
                             "layout(local_size_x = 1) in;\nvoid main() {\n#if VZ_SWITCH == 0\n nonsense();\n#endif\n}\n";
    std::optional<gpu::Handle> broken;
    {
        auto stage = gpu::compile_shader(gpu::Stage::Compute, "no shadows", text);
        ASSERT_TRUE(stage) << stage.error();
        const gpu::GLuint_t stages[1] = {stage->get()};
        auto program = gpu::link_program("no shadows", stages);
        ASSERT_TRUE(program) << program.error();
        broken = std::move(*program);
    }
    s.graphics.shadows = settings::GraphicsLevel::Off;
    const std::string error = frames_until_stopped(s);
    EXPECT_NE(error.find("shader \"no shadows\" does not compile"), std::string::npos) << error;
    EXPECT_EQ(render::compiler_threads(*s.renderer), 0u);
    broken.reset();
    renderer = std::move(s.renderer);
}

TEST(GraphicsStartChecks, AnAdapterShortOfTextureUnitsIsRefusedWithAPlainMessage) {
    std::vector<std::string_view> texts;
    std::string_view composite;
    const auto mods = render::shaders::modules();
    for (const auto& m : mods) {
        texts.push_back(m.text);
        if (m.label == "composite") composite = m.text;
    }
    ASSERT_FALSE(composite.empty());
    const render::TextureUnitNeed need = render::texture_units_needed(composite, texts);
    // The composite reads the shared group's textures and its own targets.
    EXPECT_GT(need.per_stage, 16);
    EXPECT_GE(need.highest_unit, need.per_stage);
    EXPECT_FALSE(render::texture_unit_shortfall(need, need.per_stage, need.highest_unit + 1));
    const auto few = render::texture_unit_shortfall(need, 16, 96);
    ASSERT_TRUE(few);
    EXPECT_EQ(*few, fmt::format("the graphics adapter offers 16 texture units to a shader, the renderer needs {}", need.per_stage));
    const auto small = render::texture_unit_shortfall(need, 32, need.highest_unit);
    ASSERT_TRUE(small);
    EXPECT_NE(small->find("in all"), std::string::npos);
    // Declarations are counted by their units, whatever their sampler type.
    const std::string_view text = "layout(binding = 3) uniform sampler2D a;\nlayout(binding = 41) uniform usampler3D b;\n"
                                  "layout(std140, binding = 9) uniform Block { vec4 x; };\nlayout(binding = 3) uniform sampler2D a2;\n";
    const std::string_view none[] = {text};
    const render::TextureUnitNeed t = render::texture_units_needed(text, none);
    EXPECT_EQ(t.per_stage, 2);
    EXPECT_EQ(t.highest_unit, 41);
}

}  // namespace
