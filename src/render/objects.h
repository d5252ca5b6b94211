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
// Every model one after the other; each model's indices stay relative to its first vertex.
struct PackedModels {
    std::vector<airmodels::SceneVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<DrawEntry> table;  // one per model, an empty model included
};
PackedModels pack_models(std::span<const airmodels::ModelMesh> models);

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

struct ObjectPass {
    gpu::Pipeline inst, inst_shadow;
    gpu::Handle layout;  // SceneVertex on binding 0, GpuInstance on binding 1
    gpu::Buffer vertices, indices, instances;
    std::vector<DrawEntry> table;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // this frame's
    bool has_models = false;
};
std::expected<void, std::string> make_object_pass(ObjectPass& p, std::uint32_t samples);
// The object model set, uploaded once at start-up.
void upload_models(ObjectPass& p, const PackedModels& models);
// Uploads the frame's instances (nothing is drawn until the models exist).
void upload_instances(ObjectPass& p, std::span<const ObjectInstance> list);
// One instanced draw per model with instances, into the begun G-buffer pass (group 0 bound) or
// a shadow cascade (groups 0 and 2 bound), where the unshadowed models are left out.
void draw_instances(const ObjectPass& p, bool shadow);

}  // namespace vz::render
