#pragma once
// Trees on the GPU: every model of every tree and undergrowth kind in one vertex and index
// buffer, and per building tile one instance buffer of its trees, drawn instanced into the
// G-buffer in runs of one model, with leaf cards close up.
#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "gpu/gpu.h"
#include "scenery/tile_id.h"

namespace vz::trees { struct TreePlacement; }

namespace vz::render {

// Six models per kind and variant: levels 0..4, then the leaf cards of level 0.
inline constexpr std::size_t tree_models = 15 * 4 * 6;
inline constexpr std::size_t max_tree_tiles = 512;

struct TreeModelRange {
    std::uint32_t first_index = 0, index_count = 0, base_vertex = 0;
};

struct TreeTileGpu {
    gpu::Buffer instances;  // 36 bytes a tree
    std::uint32_t count = 0;
};

// One instanced run: `count` trees from `first` of a tile, drawn with one model; `cut` when
// some of them may stand within the leaf cards' range, where the crowns are cut into clumps.
struct TreeRunDraw {
    std::uint32_t model = 0, first = 0, count = 0;
    bool cut = false;
};

// A run cast into the sun cascades whose bits it carries, with the one model it is given.
struct TreeShadowRun {
    std::uint32_t model = 0, first = 0, count = 0;
    std::uint8_t cascades = 0;
};

// One plant (or bush, or tree) near the camera, in the tree instance layout: the foot relative
// to the tile origin, size, fall, turn, width, tint with its drawing distance in metres in the
// last byte (below 250 for undergrowth). A tree's is a copy of its record in the tile.
struct PlantInstance {
    std::array<float, 3> pos{};
    float size = 0;
    float fall_x = 0, fall_y = 0, turn = 0, width = 1;
    std::array<std::uint8_t, 4> tint{127, 127, 127, 125};
};
inline constexpr std::size_t max_near_plants = 20000;

// A tree no longer part of its tile (felled by a blast or the aircraft), drawn with the model
// it names at any distance, its foot relative to the camera.
struct LooseTree {
    std::uint32_t model = 0;
    PlantInstance inst;
};
inline constexpr std::size_t max_loose_trees = 4096;

// The first max_loose_trees of the list grouped by model, stably (a model beyond the last
// counts as the last): the instances in upload order, and model m's range
// [start[m], start[m + 1]).
struct LooseGroups {
    std::vector<PlantInstance> instances;
    std::array<std::uint32_t, tree_models + 1> start{};
    std::uint32_t count(std::size_t model) const { return start[model + 1] - start[model]; }
};
LooseGroups group_loose_trees(std::span<const LooseTree> list);

struct TreeDraw {
    std::shared_ptr<const TreeTileGpu> tile;
    std::array<float, 4> offset{};  // tile origin minus the camera
    std::vector<TreeRunDraw> solid;
    // Leaf cards drawn from the draw's own instances; a tile's standing trees take theirs from
    // the near list, and the felled ones are loose trees.
    std::vector<TreeRunDraw> cards;
    std::vector<TreeShadowRun> shadow;
    bool in_view = true;  // drawn into the G-buffer (else it only casts)
    // The plants and trees near the camera and their runs (first counts from the start of
    // `plants`): solid undergrowth, and the leaf cards of both.
    std::vector<PlantInstance> plants;
    std::vector<TreeRunDraw> plant_solid, plant_cards;
};

struct TreePass {
    // `shadow` lets each tree keep only the level of detail it needs of the runs given;
    // `shadow_fixed` (the middle sun cascade) draws whole runs with the one model they name.
    gpu::Pipeline solid, near_solid, cards, shadow, shadow_fixed;
    gpu::Handle layout;
    gpu::Buffer vertices, indices, uniforms;
    gpu::Buffer near;                         // the frame's plants, max_near_plants of them
    std::vector<std::uint32_t> near_base;     // per draw: where its plants start in `near`
    std::vector<std::uint32_t> near_count;    // ... and how many of them fit
    gpu::Buffer loose;                        // "loose trees", max_loose_trees of them
    std::array<std::uint32_t, tree_models + 1> loose_start{};  // the frame's ranges in `loose`
    std::array<TreeModelRange, tree_models> table{};
    std::unordered_map<TileId, std::shared_ptr<const TreeTileGpu>> uploaded;
};

// Grows every model (once, at the start) and makes the pipelines.
std::expected<void, std::string> make_tree_pass(TreePass& p, std::uint32_t samples);
std::shared_ptr<const TreeTileGpu> make_tree_tile(const trees::TreePlacement& t);
// The same with its buffer deferred, for the intake to make and write.
std::shared_ptr<TreeTileGpu> make_deferred_tree_tile(const trees::TreePlacement& t);
// Size 0 written into one tree's record: it disappears from the next frame.
void zero_tree(const TreeTileGpu& g, std::uint64_t index);
// Writes the frame's tile records, plants and loose trees (before the shadows, which read
// them too).
void upload_trees(TreePass& p, std::span<const TreeDraw> draws, std::span<const LooseTree> loose = {});
// Far trees of the species in `hand_over` (bit s for species s) fade out for their impostors.
void draw_trees(TreePass& p, std::span<const TreeDraw> draws, std::uint64_t hand_over);
// The pipeline a sun cascade's tree runs are drawn with.
const gpu::Pipeline& tree_shadow_pipeline(const TreePass& p, std::uint32_t cascade);
// Records the tree runs of sun cascade k (in the nearest one also the plants, in the two
// nearer ones the loose trees) into its begun pass, groups 0 and 2 bound.
void draw_tree_shadows(TreePass& p, std::span<const TreeDraw> draws, std::uint32_t cascade);

// The level of detail of a tree at a distance (m), 0 finest .. 4.
std::uint32_t tree_level(double distance);
// The model index of a species (kind * 4 + variant) at a level; slot 5 the leaf cards.
inline std::uint32_t tree_model(std::uint32_t species, std::uint32_t slot) { return species * 6 + slot; }

}  // namespace vz::render
