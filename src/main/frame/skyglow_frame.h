#pragma once
// The skyglow in the frame: a slowly following level of the town light in the air, and the
// glow map kept centred near the camera, rebuilt on a thread of its own once the camera's
// ground point has moved 25 km from the last map's.
#include "core/vec3.h"
#include "render/skyglow.h"

namespace vz::main {

struct AppState;

// The builder thread of the program (detached), for a ground point.
skyglow::MapChannel::Receiver start_glow_thread(V3 ground);

// The frame's step, after the ocean: the level and the job, kept with the renderer.
void skyglow_frame(AppState& s);

// Whether the camera's glow map is still to come: none has come yet, or a new one is being made.
// A map collected by this frame's step goes to the renderer with this frame's picture.
bool glow_map_coming(const skyglow::State& st);

}  // namespace vz::main
