#pragma once
// The mesh table of every aircraft mesh the renderer draws, the upload of a built aircraft,
// and the per-draw record through which the frame step asks for aircraft draws.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "airframe/model.h"
#include "gpu/gpu.h"
#include "render/globals.h"

namespace vz::aircraft { struct Spec; }

namespace vz::render {

struct Renderer;

// A run of consecutive triangles of a mesh's index list and the sphere round them (the mesh's
// own frame): the G-buffer leaves out the runs wholly outside the view. The builders lay each
// piece's triangles together, so a run holds a few neighbouring pieces, and drawing the runs
// left in keeps the list's order.
struct MeshRun {
    std::array<float, 4> sphere{};
    std::uint32_t first = 0, count = 0;  // indices
};

// One slot of the mesh table. Instrument faces and displays sit after `opaque` indices.
struct GpuMesh {
    gpu::Buffer vertices;  // ModelVertex, never empty
    gpu::Buffer indices;   // u32, never empty
    std::shared_ptr<gpu::BindGroup> shared;  // replaces the default aircraft group when set
    std::uint32_t total = 0;
    std::uint32_t opaque = 0;
    std::vector<MeshRun> runs;  // those of the opaque range, then those of the instruments
    // Whether a triangle of the opaque range wears the outer skin (`wears_skin`); the flown
    // type's parts without one are drawn with its cabin program.
    bool skin = true;
    // The materials and the patterns the opaque range wears (`wear_bit` of each id): a variant
    // compiled for them draws it.
    std::uint32_t materials = ~0u, patterns = ~0u;
    // The opaque range again, coarser (`clustered_indices` at `coarse_cells`), after `total`:
    // a shadow cascade draws the coarsest level whose cubes are no larger than its texel.
    struct Coarse {
        std::uint32_t first = 0, count = 0;
        float cell = 0;
        std::vector<MeshRun> runs;
    };
    std::vector<Coarse> coarse;
};
inline constexpr std::array<float, 2> coarse_cells = {0.04f, 0.08f};

// Whether a vertex wears the outer skin: the livery, or one of the skin's patterns (its panels,
// windows and wells, the painted pictures and the decals).
bool wears_skin(const airframe::ModelVertex& v);
// The bit of a material or pattern id as a vertex carries it (rounded; the last bit for any id
// past 30, negative or not a number).
std::uint32_t wear_bit(float id);

// One aircraft mesh to draw this frame (at most `max_obj_draws` are drawn).
struct ObjDraw {
    Mat4 model{};                 // body frame at rest -> world relative to the camera
    std::array<Vec4, 6> params{};  // instrument readings
    std::array<Vec4, 2> tear{};    // break planes
    Vec4 tint{};
    Vec4 glow{};                   // y: the aircraft kind
    Vec4 dmg{};
    Vec4 dmg2{};
    std::uint64_t slot = 0;
    std::uint8_t shadow_mask = 0;  // bit c: drawn into shadow cascade c
    std::uint8_t glass = 0;        // drawn only in the glass stage
    std::uint8_t cut = 0;          // drawn with the pipelines that may discard
    std::uint8_t in_view = 1;      // 0: wholly out of the camera's view, drawn only into the shadows
    std::uint8_t interior = 0;     // of the cabin seen from outside: its runs under min_cabin_run_px are left out
    std::uint8_t from_cabin = 0;   // of an aircraft whose cabin holds the eye (its glass seen from inside)
};
inline constexpr std::size_t max_obj_draws = 256;
inline constexpr std::size_t obj_stride = 256;

struct AircraftLight {
    std::uint64_t part = 0;
    std::array<float, 3> position{};  // body frame at rest
    std::uint32_t channel = 0;
};

struct AircraftMeshes {
    std::shared_ptr<const airframe::AircraftModel> model;
    std::vector<std::uint64_t> part_slots;
    std::vector<std::uint64_t> extra_slots;  // the model's zone meshes, then panel and block; empty until a crash
    std::vector<bool> cut;
    std::vector<bool> interior;
    std::vector<std::array<float, 4>> part_spheres;  // each part's centre and radius, body frame at rest
    std::vector<std::array<float, 4>> extra_spheres;
    std::vector<AircraftLight> lights;
    const aircraft::Spec* spec = nullptr;
    Vec4 box_centre{};
    Vec4 box_half{};
};

// --- What the upload computes, on the CPU ---

// The index list with the instrument triangles (first vertex of material 9 or 14, or a lamp's,
// 8) moved to the end, and the number of indices before them. The lamps go with the gauges and
// screens: the variants' programs for the rest then carry none of their code, which a software
// rasteriser would run for every fragment of the panels and skins that hold a few.
struct SplitIndices {
    std::vector<std::uint32_t> indices;
    std::uint32_t opaque = 0;
};
SplitIndices instruments_last(std::span<const airframe::ModelVertex> vertices, std::span<const std::uint32_t> indices);
// The runs of the indices first .. end - 1 (whole triangles): at most `run_triangles` each,
// a new run started before one would pass `run_reach` from its box's middle to a corner.
inline constexpr std::uint32_t run_triangles = 256;
inline constexpr float run_reach = 1.0f;
std::vector<MeshRun> mesh_runs(std::span<const airframe::ModelVertex> vertices, std::span<const std::uint32_t> indices,
                               std::uint32_t first, std::uint32_t end);
// The triangles of indices first .. end - 1 over the same vertices, coarser: the vertices in one
// cube of `cell` metres that face the same way (within some 45 degrees) and are of one material
// and pattern meet in the one nearest their middle, and the triangles that lose a corner so are
// left out. No vertex moves by more than the cube's diagonal.
std::vector<std::uint32_t> clustered_indices(std::span<const airframe::ModelVertex> vertices,
                                             std::span<const std::uint32_t> indices, std::uint32_t first,
                                             std::uint32_t end, float cell);
// Appends to a laid-out mesh's `indices` (its opaque range first) the coarse levels of that range
// that leave out at least a quarter of the level before, and records them in `g.coarse`.
void add_coarse_levels(GpuMesh& g, std::span<const airframe::ModelVertex> vertices, std::vector<std::uint32_t>& indices);
// The view's four side planes (inward normals, not normalised) of a camera-relative
// view-projection matrix, as rows of (normal, offset).
std::array<Vec4, 4> side_planes(const Mat4& view_proj);
// Whether a sphere of a mesh's frame, placed by `model`, may reach inside the side planes.
bool sphere_in_view(const std::array<Vec4, 4>& planes, const Mat4& model, const std::array<float, 4>& sphere);
// The stretches of consecutive runs starting in [first, end) that may show in the view, each
// stretch one draw.
struct IndexStretch {
    std::uint32_t first = 0, count = 0;
    bool operator==(const IndexStretch&) const = default;
};
std::vector<IndexStretch> visible_stretches(std::span<const MeshRun> runs, std::uint32_t first, std::uint32_t end,
                                            const Mat4& model, const std::array<Vec4, 4>& planes);
// Whether the shader may cut openings into the part of an aircraft of that kind (a skin
// pattern with windows or wells; the airliner's wing skin too, where its wing gear passes).
bool part_cut(const airframe::PartMesh& mesh, std::uint32_t kind);
// Whether the part belongs to the cabin or cockpit interior.
bool part_interior(const airframe::ModelPart& part);
// The smallest sphere about the middle of the mesh's box that holds every vertex (radius 0
// without vertices).
std::array<float, 4> bounding_sphere(const airframe::PartMesh& mesh);
// Centre and radius of an extra mesh.
std::array<float, 4> extra_sphere(const airframe::PartMesh& mesh);
// The aircraft's box at rest (parts drawn in the G-buffer and counted in the box), with a margin.
void overall_box(std::span<const airframe::ModelPart> parts, float half_span, Vec4& centre, Vec4& half);
// The lamps of the parts, vertices of one part and channel within 0.6 m clustered.
std::vector<AircraftLight> collect_lights(std::span<const airframe::ModelPart> parts);
// The two meshes every aircraft upload appends: a painted panel and a steel block.
airframe::PartMesh generated_panel();
airframe::PartMesh generated_block();
// The 256-byte uniform of one draw, in the shader's order.
std::array<std::uint8_t, obj_stride> obj_uniform(const ObjDraw& d);

// --- GPU side ---

// Uploads one mesh; the caller appends it to the table. Index lists that name missing vertices
// are refused with an error log and give an empty mesh.
GpuMesh upload_mesh(Renderer& r, std::span<const airframe::ModelVertex> vertices,
                    std::span<const std::uint32_t> indices, std::shared_ptr<gpu::BindGroup> shared = nullptr);
// Rebuilds a slot's buffers from new data; its shared group stays. The slot must exist.
void replace_mesh(Renderer& r, std::size_t slot, std::span<const airframe::ModelVertex> vertices,
                  std::span<const std::uint32_t> indices);
// Uploads the meshes of a built aircraft's parts into the table; the extra meshes wait for
// `upload_extra_meshes`.
AircraftMeshes upload_aircraft(const aircraft::Spec& spec, std::shared_ptr<const airframe::AircraftModel> model,
                               Renderer& r);
// Uploads the extra meshes (the model's zone meshes, then the panel and the block) once, when a
// crash site first wants them: until then `extra_slots` is empty, and the GPU does not hold a
// second copy of nearly every vertex of the parts for a crash that may never come.
void upload_extra_meshes(AircraftMeshes& a, Renderer& r);
// The mesh table (for tests and the draw code).
std::span<const GpuMesh> mesh_table(const Renderer& r);

}  // namespace vz::render
