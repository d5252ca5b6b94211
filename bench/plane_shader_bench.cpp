// What the aircraft shader costs to compile: the generic programs (kind 99) and each type's
// variant, with the panel legends in and with them left out, so that the lettering's share
// shows, and the instrument programs of the types with screens of their own. Each program also draws once, since a software rasteriser compiles its fragment code
// only for the first draw. Run with MESA_SHADER_CACHE_DISABLE=true for cold compiles.
#include <benchmark/benchmark.h>

#include <string>

#include <SDL.h>
#include <epoxy/gl.h>

#include "gl_window.h"
#include "render/scene.h"
#include "render/shaders.h"

namespace {

using namespace vz;

bool linked(GLuint p) {
    GLint ok = GL_FALSE;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);  // waits for the compile and the link
    return ok == GL_TRUE;
}

GLuint program_of(const std::string& text, std::string_view fs) {
    namespace sh = render::shaders;
    const std::string src[2] = {sh::stage_source(text, "vs", sh::EntryKind::Vertex, 4),
                                sh::stage_source(text, fs, sh::EntryKind::Fragment, 4)};
    const GLuint p = glCreateProgram();
    for (int i = 0; i < 2; ++i) {
        const GLuint s = glCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const char* c = src[i].c_str();
        glShaderSource(s, 1, &c, nullptr);
        glCompileShader(s);
        glAttachShader(p, s);
        glDeleteShader(s);
    }
    glLinkProgram(p);
    return p;
}

// Arguments: the kind (99: the generic text), whether the legends are drawn and whether these
// are the type's instrument programs rather than its airframe's.
void BM_PlaneVariantCompile(benchmark::State& state) {
    static SDL_GLContext context = nullptr;
    SDL_Window* w = bench::gl_window();
    if (w != nullptr && context == nullptr) context = SDL_GL_CreateContext(w);
    if (context == nullptr) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const auto kind = static_cast<std::uint32_t>(state.range(0));
    auto module = render::shaders::module_text("plane");
    if (!module) {
        state.SkipWithError(module.error().c_str());
        return;
    }
    std::string text = *module;
    if (kind < 99) {
        const bool pictures = kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7;
        text = render::variant_text(text, {kind, pictures, false}, state.range(2) != 0);
    }
    if (state.range(1) == 0) {
        const std::string_view line = "const bool LEGENDS = ";
        const auto at = text.find(line);
        text.replace(at, text.find(';', at) - at, "const bool LEGENDS = false");
    }
    GLuint fbo = 0, colour = 0, vao = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &colour);
    glTextureStorage2D(colour, 1, GL_RGBA16F, 16, 16);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, colour, 0);
    glCreateVertexArrays(1, &vao);
    for (auto _ : state) {
        const GLuint p[2] = {program_of(text, "fs"), program_of(text, "fs_solid")};
        const bool ok = linked(p[0]) && linked(p[1]);
        if (ok) {
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glViewport(0, 0, 16, 16);
            glBindVertexArray(vao);
            for (GLuint x : p) {
                glUseProgram(x);
                glDrawArrays(GL_TRIANGLES, 0, 3);
            }
            glFinish();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        for (GLuint x : p) glDeleteProgram(x);
        if (!ok) {
            state.SkipWithError("does not link");
            break;
        }
    }
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &colour);
}
BENCHMARK(BM_PlaneVariantCompile)
    ->ArgsProduct({{99, 0, 1, 2, 3, 4, 6, 7, 8}, {1, 0}, {0}})
    ->Args({1, 1, 1})
    ->Args({2, 1, 1})
    ->Args({4, 1, 1})
    ->Args({7, 1, 1})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
