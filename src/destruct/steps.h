#pragma once
// The slow motions inside the destruction's update: trees swinging down about their foot and
// buildings leaning and dropping, run before the pieces are moved.
#include <vector>

#include "destruct/destruct.h"

namespace vz::destruct {

void step_trees(Destruction& d, float dt, std::vector<DebrisParticle>& out);
void step_collapses(Destruction& d, float dt, std::vector<DebrisParticle>& out);
// Every collapse is dropped once all have been empty for more than 15 s.
void end_collapses(Destruction& d);

}  // namespace vz::destruct
