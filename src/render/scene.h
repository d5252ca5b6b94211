#pragma once
// Inside the renderer: the scene pipelines, the per-draw buffers and the draw code of the
// object meshes. Not for use outside src/render.
#include <array>
#include <expected>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gpu.h"
#include "render/meshes.h"

namespace vz::render {

struct Scene {
    std::vector<GpuMesh> meshes;  // the mesh table
    gpu::Handle model_layout;     // ModelVertex
    gpu::Buffer objs;             // max_obj_draws slots of obj_stride bytes
    gpu::Buffer paint;            // the Paint uniform
    gpu::Texture paint_array, logos;
    gpu::GLuint_t paint_sampler = 0;  // anisotropic, clamped
    gpu::BindGroup obj_group;     // the default aircraft group (group 1, "obj")
    gpu::Pipeline obj, obj_solid, obj_shadow, obj_shadow_solid;
    std::vector<std::uint8_t> staging;  // the frame's Obj uniforms
};

std::vector<GpuMesh>& mesh_slots(Renderer& r);
Scene& scene_of(Renderer& r);

// A scene program from a module's vertex entry and fragment entry (none: depth only).
std::expected<gpu::Handle, std::string> scene_program(std::string_view label, const std::string& module,
                                                      std::string_view vs, std::string_view fs, std::uint32_t samples);

// The "plane" module's pipelines and the buffers and groups the object draws use.
std::expected<void, std::string> make_scene(Scene& s, std::uint32_t samples, gpu::GLuint_t paint_sampler);
// (Re)makes the default aircraft group from the current paint array.
void make_obj_group(Scene& s);

// Whether any record of the list draws into the G-buffer.
bool has_object_geometry(const Scene& s, std::span<const ObjDraw> draws);
// Writes the frame's Obj uniforms (the first max_obj_draws records) with one buffer write.
void upload_objects(Scene& s, std::span<const ObjDraw> draws);
// Records the object draws into the begun pass: the G-buffer (shadow false) or the shadow
// cascade `cascade`. Group 0 (and for shadows group 2) must be bound.
void draw_objects(const Scene& s, std::span<const ObjDraw> draws, bool shadow, std::uint32_t cascade);

}  // namespace vz::render
