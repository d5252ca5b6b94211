#pragma once
// Bind-group entries by kind, for the passes that fill their groups by hand.
#include <epoxy/gl.h>

#include "gpu/gpu.h"

namespace vz::gpu {

inline BindEntry texture_entry(std::uint32_t binding, GLuint object, GLuint sampler) {
    BindEntry e;
    e.kind = BindEntry::Kind::Texture;
    e.binding = binding;
    e.object = object;
    e.sampler = sampler;
    return e;
}
// A whole buffer as a uniform or storage block.
inline BindEntry buffer_entry(BindEntry::Kind kind, std::uint32_t binding, GLuint object) {
    BindEntry e;
    e.kind = kind;
    e.binding = binding;
    e.object = object;
    return e;
}
inline BindEntry buffer_entry(BindEntry::Kind kind, std::uint32_t binding, const Buffer& b) {
    return buffer_entry(kind, binding, b.id());
}
inline BindEntry uniform_entry(std::uint32_t binding, const Buffer& b) {
    return buffer_entry(BindEntry::Kind::Uniform, binding, b.id());
}
inline BindEntry storage_entry(std::uint32_t binding, const Buffer& b) {
    return buffer_entry(BindEntry::Kind::Storage, binding, b.id());
}
// A half-float image a compute pass writes (or only reads).
inline BindEntry image_entry(std::uint32_t binding, GLuint object, bool write = true) {
    BindEntry e;
    e.kind = BindEntry::Kind::Image;
    e.binding = binding;
    e.object = object;
    e.image_format = GL_RGBA16F;
    e.image_write = write;
    return e;
}

}  // namespace vz::gpu
