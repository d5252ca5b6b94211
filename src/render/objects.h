#pragma once
// Instanced objects: the object model set (every instanced model packed into one vertex and
// one index buffer with a draw table) and the per-frame instances, of which the nearest
// max_instances are grouped by model and drawn with one instanced draw per model.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "airports/models.h"
#include "gpu/gpu.h"
#include "object_instance.h"

namespace vz::render {

inline constexpr std::size_t max_instances = 16384;
// Models that cast no shadow (the stalk rows).
inline constexpr std::uint32_t unshadowed_models[2] = {24, 25};

struct DrawEntry {
    std::uint32_t first_index = 0, index_count = 0, base_vertex = 0;
};
// A model's coarser level for the sun cascades: its indices, over the model's own vertices, and
// the cube (m) its vertices were clustered in.
struct CoarseEntry {
    std::uint32_t first_index = 0, index_count = 0;
    float cell = 0;
};
// The cubes of the models' coarse levels. A level is kept when it leaves out at least a quarter
// of the triangles of the one before.
inline constexpr std::array<float, 6> instance_cells = {0.06f, 0.12f, 0.25f, 0.5f, 1.0f, 2.0f};
// A shadow cascade draws the coarsest level whose cubes are under one of its texels. The G-buffer
// draws every model whole: a coarse level's cubes move a far car's outline by a pixel.
// Every model one after the other; each model's indices stay relative to its first vertex. The
// coarse levels (per model finest first) follow all the models' own indices.
struct PackedModels {
    std::vector<airmodels::SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<DrawEntry> table;  // one per model, an empty model included
    // Per model, for the shadow cascades: the vertices of a cube meet whatever way they face.
    std::vector<std::vector<CoarseEntry>> shadow_coarse;
};
// Only the first `coarse_models` models get coarse levels: clustering drops a part thinner than
// its cube, a mast as much as a mirror.
PackedModels pack_models(std::span<const airmodels::ModelMesh> models, std::uint32_t coarse_models = 0);
// The level a cascade of `texel_m` draws (0 the model itself, 1 + i its coarse level i) of a
// model's instances, scaled by at most `scale`.
std::uint32_t instance_shadow_level(std::span<const CoarseEntry> levels, float scale, float texel_m);

// The 80-byte record the instance stream reads: the transform rows, tint and ext.
struct GpuInstance {
    std::array<std::array<float, 4>, 3> rows{};
    std::array<float, 4> tint{}, ext{};
};
static_assert(sizeof(GpuInstance) == 80);

struct InstanceBatch {
    std::vector<GpuInstance> records;  // grouped by model, nearest first within a model
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // [start, end) per model
};
// The frame's instances cut to the max_instances nearest the camera (their positions are
// camera-relative) and grouped by model; a model index beyond the last counts as the last.
InstanceBatch batch_instances(std::span<const ObjectInstance> list, std::size_t model_count);

// The sphere about the middle of each model's box that holds every vertex its indices name
// (the model's frame; radius 0 for an empty model).
std::vector<std::array<float, 4>> model_spheres(const PackedModels& models);
// The records of the batch whose model's sphere, placed by the record's transform, may reach
// inside `planes` (the side planes of a camera-relative projection, as side_planes gives
// them), in the batch's order; the ranges of the result are into its own records. A model
// without a sphere keeps all its records. With `first_core` (the first sun cascade's light
// matrix), the records whose sphere lies within its core (`within_first_core`) are left out too.
InstanceBatch instances_within(const InstanceBatch& b, std::span<const std::array<float, 4>> spheres,
                               const std::array<std::array<float, 4>, 4>& planes, const std::array<float, 16>* first_core = nullptr);

// Where each pass's instances lie in the instance buffer: the G-buffer's, then those of the
// two sun cascades the instances cast into.
inline constexpr std::size_t instance_passes = 3;

struct ObjectPass {
    gpu::Pipeline inst, inst_shadow;
    gpu::Handle layout;  // SceneVertex on binding 0, GpuInstance on binding 1
    gpu::Buffer vertices, indices, instances;
    std::vector<DrawEntry> table;
    std::vector<std::vector<CoarseEntry>> shadow_coarse;  // per model
    std::vector<std::array<float, 4>> spheres;  // per model
    // This frame's, per pass: the instances each can show, into the instance buffer.
    std::array<std::vector<std::pair<std::uint32_t, std::uint32_t>>, instance_passes> ranges;
    // Per model, the level each sun cascade draws.
    std::array<std::vector<std::uint32_t>, instance_passes - 1> shadow_levels;
    bool has_models = false;
};
std::expected<void, std::string> make_object_pass(ObjectPass& p, std::uint32_t samples);
// The object model set, uploaded once at start-up.
void upload_models(ObjectPass& p, const PackedModels& models);
// Uploads the frame's instances (nothing is drawn until the models exist): for the G-buffer
// those that may show in the view of `view_proj`, for sun cascade k (0, 1) those that reach
// into its square (`cascades[k]`, its light matrix). With `first_deep` (ShadowFrame::first_deep)
// the middle cascade leaves out those within the first's core: all they shade looks the first up.
// The G-buffer draws the models whole, each cascade every model at the coarsest level its texel
// (`texels`, m; 0: the models themselves) allows.
void upload_instances(ObjectPass& p, std::span<const ObjectInstance> list,
                      const std::array<float, 16>& view_proj, std::span<const std::array<float, 16>, 2> cascades,
                      bool first_deep = false, std::array<float, 2> texels = {0, 0});
// One instanced draw per model with instances, into the begun G-buffer pass (group 0 bound) or
// sun cascade `cascade` (0, 1; groups 0 and 2 bound), where the unshadowed models are left out.
void draw_instances(const ObjectPass& p, bool shadow, std::uint32_t cascade = 0);

}  // namespace vz::render
