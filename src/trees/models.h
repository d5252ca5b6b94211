#pragma once
// The procedural tree and undergrowth models: 15 kinds (0..9 trees, 10..14 undergrowth) in 4
// variants, trees in 5 levels of detail, grown once at the start from the primitives.
#include <array>

#include "trees/primitives.h"

namespace vz::trees {

inline constexpr int tree_kinds = 10, plant_kinds = 15, variants = 4, levels = 5;
// Distances at which the drawing switches levels, each moved per tree by up to 12 %.
inline constexpr std::array<float, 4> lod_distances = {260, 600, 1200, 2200};
inline constexpr float lod_jitter = 0.12f;
inline constexpr float impostor_distance = 120;
inline constexpr float card_range = 150;

struct KindColours {
    F3 leaf, bark;
    float bark_style = 0;
};
const KindColours& kind_colours(int kind);
const CardParams& card_params(int kind);

// One model of a kind (0..14), variant (0..3) and level (0..4). Undergrowth has level 0 only:
// a kind of 10 or more at a coarser level gives empty meshes and a zero shape.
TreeModelMesh build_tree_models(int kind, int variant, int level);

}  // namespace vz::trees
