#pragma once
// Inside the renderer: the scene pipelines, the per-draw buffers and the draw code of the
// object meshes. Not for use outside src/render.
#include <array>
#include <optional>
#include <string_view>
#include <expected>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/gpu.h"
#include "render/meshes.h"

namespace vz::render {

// What a variant is made for: the kind, and whether it reads the paint pictures and an
// imported aircraft's own textures (a variant that reads neither leaves their texture reads
// out, which a software rasteriser would otherwise pay for on every pixel).
struct VariantKey {
    std::uint32_t kind = 0;
    bool pictures = true, textures = true;
    bool operator==(const VariantKey&) const = default;
};
// The flown aircraft's own pipelines: the shader with its kind fixed and the instruments left to
// the generic pipelines, which draw the instrument range of each mesh.
struct Variant {
    gpu::Pipeline fs, fs_solid;
    VariantKey key;
};
// A variant being compiled by the driver while the frames go on (where the driver compiles in
// the background; elsewhere the first poll waits for it).
struct PendingVariant {
    VariantKey key;
    gpu::Handle programs[2];  // fs, fs_solid
    double started = 0;       // seconds on the steady clock
};

struct Scene {
    std::vector<GpuMesh> meshes;  // the mesh table
    gpu::Handle model_layout;     // ModelVertex
    gpu::Buffer objs;             // max_obj_draws slots of obj_stride bytes
    gpu::Buffer paint;            // the Paint uniform
    gpu::Texture paint_array, logos;
    gpu::GLuint_t paint_sampler = 0;  // anisotropic, clamped
    bool paint_pictures = false;      // the current paint has pictures
    gpu::BindGroup obj_group;     // the default aircraft group (group 1, "obj")
    gpu::Pipeline obj, obj_solid, obj_shadow, obj_shadow_solid;
    std::vector<std::uint8_t> staging;  // the frame's Obj uniforms
    std::string plane_text;             // the "plane" module, as compiled for the generic pipelines
    std::uint32_t samples = 4;
    std::optional<Variant> variant;
    std::optional<PendingVariant> pending;
    std::optional<std::uint32_t> failed_kind;  // a variant that did not link is not asked again
};

// The variant a frame's draws want: for the first record not drawn as glass (none without one),
// its kind (glow.y rounded; negative 0, too large the largest), whether the current paint has
// pictures and whether its mesh brings textures of its own.
std::optional<VariantKey> wanted_variant(const Scene& s, std::span<const ObjDraw> draws);
// The aircraft module's text with its kind fixed and the instruments left out, and without the
// paint pictures' or the imported textures' reads when the key says so.
std::string variant_text(std::string_view module, const VariantKey& key);
// Whether the current variant draws a record: its kind, and it reads what the record needs.
bool variant_draws(const Scene& s, const ObjDraw& d);
// The frame's request step: takes a finished variant, starts one for the wanted kind (98 or
// less) unless it is current or compiling already. Never waits for the driver where it
// compiles in the background.
void request_variant(Scene& s, std::span<const ObjDraw> draws);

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
