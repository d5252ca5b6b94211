#pragma once
// The ocean in the frame: the World's sea state kept current for this frame's camera, wind
// and time, and what the renderer needs of it.
#include "render/globals.h"
#include "render/ocean.h"

namespace vz::ocean { struct State; }
namespace vz::world { struct World; }

namespace vz::main {

struct AppState;

// After the streaming: carries the ocean coordinates with the camera, eases the sea toward the
// weather's wind and evaluates the long waves that height queries over water read.
void ocean_frame(AppState& s);

// Whether water is in view: a visible ready terrain tile has water, or no visible tile is ready
// (the bare sphere stands at sea level).
bool sea_in_view(const world::World& w);
// The ocean entries of the frame globals (wave coordinates, wind, wave height, slopes).
void fill_ocean_globals(render::Globals& g, const ocean::State& st);
// The wave simulation's per-frame record for the renderer.
render::OceanUniform ocean_uniform(const ocean::State& st);

}  // namespace vz::main
