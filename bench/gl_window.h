#pragma once
// The benchmarks' one hidden 640 x 360 window with an OpenGL 4.5 core context (null without
// a display).
#include <SDL.h>

namespace vz::bench {

inline SDL_Window* gl_window() {
    static SDL_Window* w = nullptr;
    static Uint32 id = 0;
    // The start benches quit SDL around every start of the shell, and the window goes with it:
    // it is made again when SDL no longer knows it.
    if (w != nullptr && (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_GetWindowFromID(id) != w)) w = nullptr;
    if (w == nullptr) {
        SDL_InitSubSystem(SDL_INIT_VIDEO);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        w = SDL_CreateWindow("bench", 0, 0, 640, 360, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        id = w != nullptr ? SDL_GetWindowID(w) : 0;
    }
    return w;
}

}  // namespace vz::bench
