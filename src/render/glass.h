#pragma once
// Inside the renderer: the glass stage, the see-through parts of the aircraft (windows,
// canopies, the propeller disc) drawn last into the lit scene, over a copy of it.
#include <expected>
#include <span>
#include <string>

#include "gpu/gpu.h"
#include "render/meshes.h"

namespace vz::render {

struct Scene;
struct Renderer;
struct FrameInputs;

// The glass stage again over the last frame's scene (for measuring it).
void redraw_glass(Renderer& r, const FrameInputs& in);

struct GlassPass {
    gpu::Pipeline pipe;
};

std::expected<void, std::string> make_glass_pass(GlassPass& p, const Scene& s);

// Whether any of the drawn records (the first max_obj_draws) is glass.
bool frame_has_glass(std::span<const ObjDraw> draws);

// The glass records onto `hdr`, reading `behind` (the scene copied before the stage) and the
// scene `depth`, against which each fragment is tested (nearer wins, nothing written). A record whose mesh has
// no indices is skipped. Group 0 is bound here; the Obj uniforms must have been uploaded.
void draw_glass(const GlassPass& p, const Scene& s, std::span<const ObjDraw> draws, gpu::GLuint_t hdr,
                gpu::GLuint_t behind, gpu::GLuint_t depth, std::uint32_t w, std::uint32_t h, const gpu::BindGroup& main,
                gpu::GLuint_t sampler);

}  // namespace vz::render
