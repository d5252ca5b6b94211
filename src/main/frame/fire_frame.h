#pragma once
// The frame step's share of the fire grid: the soot leaving the box for the crash emitter, the
// new particles that fall inside it taken in as sources, the grid's frame for the renderer and
// the fire's light in the frame's globals.
#include <vector>

#include "fluid/fire.h"

namespace vz::crash { struct Crash; }
namespace vz::render { struct CameraView; struct FrameInputs; }
namespace vz::world { struct World; }

namespace vz::main {

struct AppState;

// Before the crash update: whether the site feeds a grid, and where its soot leaves the box.
void fire_soot_exit(const AppState& s, crash::Crash& c);
// Before the frame's particles go to the renderer: the particles inside the box become sources,
// and the grid's frame and light go into the frame's inputs while the fire burns.
void fire_frame(AppState& s, const render::CameraView& cam, render::FrameInputs& in);
// The standing buildings of the loaded tiles round the box, for its columns (bridge decks open
// below), when no photoreal ground stands in for them.
std::vector<fluid::Footprint> fire_buildings(const world::World& w, const plane::World& ground, const crash::FireDomain& d);

}  // namespace vz::main
