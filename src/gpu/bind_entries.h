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
// A half-float image the compute pass writes.
inline BindEntry image_entry(std::uint32_t binding, GLuint object) {
    BindEntry e;
    e.kind = BindEntry::Kind::Image;
    e.binding = binding;
    e.object = object;
    e.image_format = GL_RGBA16F;
    e.image_write = true;
    return e;
}

}  // namespace vz::gpu
