#pragma once
// Pictures of the tree models for the trees far away: for each of the 40 tree species, 64
// orthographic views over the upper hemisphere (an 8 x 8 grid in one layer of two array
// textures: albedo with coverage, and normal, depth and openness to the sky), taken once and
// drawn as one camera-facing quad a tree beyond the hand-over distance. A GPU takes every
// species' pictures at the start; a software rasteriser, whose textures all live in the
// computer's memory, takes a species' only when its first trees are drawn, so that the arrays
// hold the species of the region flown over (about half of them) and no more.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "gpu/gpu.h"
#include "render/generated_cache.h"
#include "render/trees.h"

namespace vz::trees { struct TreeVertex; }

namespace vz::render {

inline constexpr std::uint32_t imp_species = 40, imp_grid = 8, imp_frames = imp_grid * imp_grid;
inline constexpr std::uint64_t all_imp_species = (std::uint64_t{1} << imp_species) - 1;
// The arrays grow by this many layers as species are taken.
inline constexpr std::uint32_t imp_layer_step = 4;
inline constexpr float imp_pad = 0.94f;  // the share of a picture's width the bounding sphere fills

// A tile's impostor runs travel with its solid runs, numbered past the models.
inline constexpr std::uint32_t impostor_run(std::uint32_t species) { return static_cast<std::uint32_t>(tree_models) + species; }
inline constexpr bool is_impostor_run(std::uint32_t model) { return model >= tree_models && model < tree_models + imp_species; }

// Centre (model space) and radius of the sphere that holds everything a picture shows.
struct ImpBound {
    float x = 0, y = 0, z = 0, r = 0.102f;
};
static_assert(sizeof(ImpBound) == 16);

// The middle of the points' box and 1.02 x the farthest point from it (at least 0.1): the solid
// model with its foliage drawn in, and the leaf cards.
ImpBound impostor_bound(std::span<const trees::TreeVertex> solid, std::span<const trees::TreeVertex> cards);

struct ImpostorPass {
    gpu::Pipeline bake, bake_cards, draw;  // the bake's two only once a species was not kept
    gpu::Texture albedo, normal;  // 2D arrays, one layer a species taken, `layers` of them
    gpu::Buffer bounds;           // 40 ImpBound
    gpu::Handle sampler;
    std::uint32_t cell = 0;       // pixels per picture side
    std::uint32_t layers = 0;
    bool baked = false;           // the pass is made, with the pictures of `species`
    std::uint64_t species = 0;    // bit s: species s has its pictures, in layer `layer[s]`
    std::array<std::uint8_t, imp_species> layer{};
    std::array<std::uint64_t, imp_species> made_from{};  // what each species' pictures are made from
};

// The species of `wanted` that have no pictures yet get theirs, with their mips, `cell` pixels a
// picture (a power of two, the same on every call), from the tree pass's models (read back on
// the first call for their bounds); they take the next layers, in the order of their numbers.
// Group 0 must be bound. With a cache folder, pictures an earlier start baked from the same
// models, programs and adapter are read from it instead (a software rasteriser takes a tenth of
// a second a species to bake them), and new ones kept.
std::expected<void, std::string> bake_impostors(ImpostorPass& p, const TreePass& trees, std::uint32_t cell,
                                                std::uint32_t samples, const generated::Cache& cache = {},
                                                std::uint64_t wanted = all_imp_species);
// The species of tree whose runs the draws hold (solid models, leaf cards and near plants alike).
std::uint64_t impostor_species_of(std::span<const TreeDraw> draws);
// The impostor runs of the tiles whose species have pictures, into the G-buffer pass, after
// `draw_trees` has written the tiles' uniforms.
void draw_impostors(const ImpostorPass& p, const TreePass& trees, std::span<const TreeDraw> draws);

}  // namespace vz::render
