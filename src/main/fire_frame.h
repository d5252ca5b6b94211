#pragma once
// The frame step's share of the fire grid: the soot leaving the box for the crash emitter, the
// new particles that fall inside it taken in as sources, the grid's frame for the renderer and
// the fire's light in the frame's globals.
namespace vz::crash { struct Crash; }
namespace vz::render { struct CameraView; struct FrameInputs; }

namespace vz::main {

struct AppState;

// Before the crash update: whether the site feeds a grid, and where its soot leaves the box.
void fire_soot_exit(const AppState& s, crash::Crash& c);
// Before the frame's particles go to the renderer: the particles inside the box become sources,
// and the grid's frame and light go into the frame's inputs while the fire burns.
void fire_frame(AppState& s, const render::CameraView& cam, render::FrameInputs& in);

}  // namespace vz::main
