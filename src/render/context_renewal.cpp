#include "render/context_renewal.h"

#include <algorithm>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <fmt/format.h>

namespace vz::render {

namespace {

// Names are probed from 1 up to past the last one found by this many.
constexpr GLuint probe_gap = 512;

struct Attrib {
    GLint enabled = 0, size = 4, type = GL_FLOAT, normalized = 0, integer = 0, is_long = 0, relative = 0, binding = 0;
};
struct Binding {
    GLint buffer = 0, stride = 16, divisor = 0;
    GLint64 offset = 0;
};
struct VertexArray {
    GLuint name = 0;
    GLint elements = 0;
    std::vector<Attrib> attrib;
    std::vector<Binding> binding;
};

template <class Is>
std::vector<GLuint> live_names(Is is) {
    std::vector<GLuint> out;
    GLuint last = 0;
    for (GLuint n = 1; n <= last + probe_gap; ++n)
        if (is(n)) {
            out.push_back(n);
            last = n;
        }
    return out;
}

GLuint limit(GLenum which) {
    GLint n = 0;
    glGetIntegerv(which, &n);
    return static_cast<GLuint>(std::max(n, 0));
}

VertexArray read_vertex_array(GLuint name) {
    VertexArray v;
    v.name = name;
    v.attrib.resize(limit(GL_MAX_VERTEX_ATTRIBS));
    v.binding.resize(limit(GL_MAX_VERTEX_ATTRIB_BINDINGS));
    glBindVertexArray(name);
    glGetVertexArrayiv(name, GL_ELEMENT_ARRAY_BUFFER_BINDING, &v.elements);
    for (GLuint i = 0; i < v.attrib.size(); ++i) {
        Attrib& a = v.attrib[i];
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &a.integer);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_LONG, &a.is_long);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_RELATIVE_OFFSET, &a.relative);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_BINDING, &a.binding);
    }
    for (GLuint i = 0; i < v.binding.size(); ++i) {
        Binding& b = v.binding[i];
        glGetIntegeri_v(GL_VERTEX_BINDING_BUFFER, i, &b.buffer);
        glGetIntegeri_v(GL_VERTEX_BINDING_STRIDE, i, &b.stride);
        glGetIntegeri_v(GL_VERTEX_BINDING_DIVISOR, i, &b.divisor);
        glGetInteger64i_v(GL_VERTEX_BINDING_OFFSET, i, &b.offset);
    }
    glBindVertexArray(0);
    return v;
}

void write_vertex_array(const VertexArray& v) {
    const GLuint n = v.name;
    for (GLuint i = 0; i < v.attrib.size(); ++i) {
        const Attrib& a = v.attrib[i];
        if (a.is_long) glVertexArrayAttribLFormat(n, i, a.size, static_cast<GLenum>(a.type), static_cast<GLuint>(a.relative));
        else if (a.integer) glVertexArrayAttribIFormat(n, i, a.size, static_cast<GLenum>(a.type), static_cast<GLuint>(a.relative));
        else
            glVertexArrayAttribFormat(n, i, a.size, static_cast<GLenum>(a.type), a.normalized ? GL_TRUE : GL_FALSE,
                                      static_cast<GLuint>(a.relative));
        glVertexArrayAttribBinding(n, i, static_cast<GLuint>(a.binding));
        if (a.enabled) glEnableVertexArrayAttrib(n, i);
        else glDisableVertexArrayAttrib(n, i);
    }
    for (GLuint i = 0; i < v.binding.size(); ++i) {
        const Binding& b = v.binding[i];
        glVertexArrayVertexBuffer(n, i, static_cast<GLuint>(b.buffer), static_cast<GLintptr>(b.offset), b.stride);
        glVertexArrayBindingDivisor(n, i, static_cast<GLuint>(b.divisor));
    }
    glVertexArrayElementBuffer(n, static_cast<GLuint>(v.elements));
}

// Makes the vertex arrays `wanted` (ascending names) in the current context, which holds none
// yet: a fresh context hands names out from 1 up, so all up to the last are made and the rest
// let go. False when the context hands out others.
bool make_vertex_array_names(const std::vector<GLuint>& wanted) {
    if (wanted.empty()) return true;
    std::vector<GLuint> made(wanted.back(), 0);
    glCreateVertexArrays(static_cast<GLsizei>(made.size()), made.data());
    for (std::size_t i = 0; i < made.size(); ++i)
        if (made[i] != i + 1) {
            glDeleteVertexArrays(static_cast<GLsizei>(made.size()), made.data());
            return false;
        }
    std::vector<GLuint> spare;
    for (GLuint n : made)
        if (!std::binary_search(wanted.begin(), wanted.end(), n)) spare.push_back(n);
    if (!spare.empty()) glDeleteVertexArrays(static_cast<GLsizei>(spare.size()), spare.data());
    return true;
}

}  // namespace

std::expected<void*, std::string> renew_context(SDL_Window* window, void* old_context) {
    auto* old = static_cast<SDL_GLContext>(old_context);
    if (SDL_GL_MakeCurrent(window, old) != 0) return std::unexpected(std::string(SDL_GetError()));
    glFinish();
    std::vector<VertexArray> arrays;
    for (GLuint n : live_names([](GLuint n) { return glIsVertexArray(n) == GL_TRUE; })) arrays.push_back(read_vertex_array(n));
    const std::vector<GLuint> fbos = live_names([](GLuint n) { return glIsFramebuffer(n) == GL_TRUE; });
    const int interval = SDL_GL_GetSwapInterval();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext fresh = SDL_GL_CreateContext(window);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (fresh == nullptr) {
        SDL_GL_MakeCurrent(window, old);
        return std::unexpected(fmt::format("no second context: {}", SDL_GetError()));
    }
    SDL_GL_MakeCurrent(window, fresh);
    auto give_up = [&](const char* why) -> std::expected<void*, std::string> {
        SDL_GL_MakeCurrent(window, old);
        SDL_GL_DeleteContext(fresh);
        return std::unexpected(std::string(why));
    };
    // The software rasteriser keeps framebuffers with the share group; a driver that keeps them
    // per context is left as it is.
    if (!std::ranges::all_of(fbos, [](GLuint n) { return glIsFramebuffer(n) == GL_TRUE; }))
        return give_up("the new context has no framebuffers of the old one");
    std::vector<GLuint> names;
    for (const auto& v : arrays) names.push_back(v.name);
    if (!make_vertex_array_names(names))
        return give_up("the new context gives other names to its vertex arrays");
    for (const auto& v : arrays) write_vertex_array(v);
    SDL_GL_SetSwapInterval(interval);
    glFinish();
    SDL_GL_DeleteContext(old);
    SDL_GL_MakeCurrent(window, fresh);
    return fresh;
}

}  // namespace vz::render
