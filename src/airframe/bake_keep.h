#pragma once
// The reuse of kept bakes around the bake itself.
#include <span>
#include <vector>

#include "airframe/bake.h"

namespace vz::airframe {

// Gives `parts` the values kept from an earlier bake of the same inputs when there is one;
// otherwise runs `bake` and keeps what it wrote. Without keeping, or in a program without a
// build ID, only runs `bake`.
void bake_or_reuse(std::vector<ModelPart>& parts, std::span<const ModelPart> shade_only, const BakeSettings& settings,
                   const std::function<void()>& bake);

}  // namespace vz::airframe
