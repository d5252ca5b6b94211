#pragma once
// The checks the model's finishing and the occlusion bake both make of a part.
#include "airframe/model.h"

namespace vz::airframe {

// Throws Fault unless the part's indices make whole triangles of its own vertices.
void check_indices(const ModelPart& p);

}  // namespace vz::airframe
