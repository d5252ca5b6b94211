#pragma once
// What the shader-probe suites share: a hidden 16 x 16 window with a GL 4.5 core context, and
// a probe program linked from a vertex and a fragment source. A missing context is the
// machine's (the suite skips); a probe that does not compile is the shader's fault (the suite's
// tests fail on "does not compile").
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

#include "gpu/gpu.h"

namespace vz::test {

// The error text, or empty once `window` and `context` are made (the context current).
// One triangle over the whole viewport, from the vertex index alone (no buffers).
inline constexpr const char* fullscreen_vs = R"(#version 450 core
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline std::string open_probe_context(const char* title, SDL_Window*& window, SDL_GLContext& context) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    window = SDL_CreateWindow(title, 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window != nullptr) context = SDL_GL_CreateContext(window);
    return context == nullptr ? SDL_GetError() : "";
}

// The linked program, or "does not compile: " and the compiler's or linker's text.
inline std::string link_probe(const std::string& label, const std::string& vs_source, const std::string& fs_source,
                              gpu::Handle& program) {
    auto fs = gpu::compile_shader(gpu::Stage::Fragment, label, fs_source);
    auto vs = gpu::compile_shader(gpu::Stage::Vertex, label + " vs", vs_source);
    if (!fs || !vs) return "does not compile: " + (fs ? vs.error() : fs.error());
    const GLuint objs[2] = {vs->get(), fs->get()};
    auto p = gpu::link_program(label, objs);
    if (!p) return "does not compile: " + p.error();
    program = std::move(*p);
    return "";
}

// Ends what `open_probe_context` made (the suite deletes its own GL objects first). The passes'
// framebuffers, kept by their textures' names, go with the context: the next suite's context
// hands out the same names for its own textures.
inline void close_probe_context(SDL_Window*& window, SDL_GLContext& context) {
    if (context != nullptr) {
        SDL_GL_MakeCurrent(window, context);
        gpu::forget_framebuffers();
        SDL_GL_DeleteContext(context);
    }
    if (window != nullptr) SDL_DestroyWindow(window);
    context = nullptr;
    window = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Each test's start: a probe that does not compile fails it, a machine without the context
// skips it.
inline void require_probe(const std::string& why, const gpu::Handle& program) {
    ASSERT_EQ(why.find("does not compile"), std::string::npos) << why;
    if (!program) GTEST_SKIP() << "no offscreen GL 4.5: " << why;
}

}  // namespace vz::test
