#pragma once
// Pictures of the tree models for the trees far away: for each of the 40 tree species, 64
// orthographic views over the upper hemisphere (an 8 x 8 grid in one layer of two array
// textures: albedo with coverage, and normal, depth and openness to the sky), taken once at the
// start and drawn as one camera-facing quad a tree beyond the hand-over distance.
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
    gpu::Pipeline bake, bake_cards, draw;
    gpu::Texture albedo, normal;  // 2D arrays, one layer a species
    gpu::Buffer bounds;           // 40 ImpBound
    gpu::Handle sampler;
    std::uint32_t cell = 0;       // pixels per picture side
    bool baked = false;
};

// Bakes every species' pictures and their mips, `cell` pixels a picture (a power of two), from
// the tree pass's models (read back for their bounds). Group 0 must be bound. With a cache
// folder, pictures an earlier start baked from the same models, programs and adapter are read
// from it instead (a software rasteriser takes many seconds to bake them), and new ones kept.
std::expected<void, std::string> bake_impostors(ImpostorPass& p, const TreePass& trees, std::uint32_t cell,
                                                std::uint32_t samples, const generated::Cache& cache = {});
// The impostor runs of the tiles, into the G-buffer pass, after `draw_trees` has written the
// tiles' uniforms.
void draw_impostors(const ImpostorPass& p, const TreePass& trees, std::span<const TreeDraw> draws);

}  // namespace vz::render
