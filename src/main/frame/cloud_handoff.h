#pragma once
// The weather the renderer draws, handed over each frame: the cloud layer and its ceiling, the
// drift and haze, the wind aloft, the storm cells and the rain deck.
#include "core/vec3.h"
#include "render/globals.h"

namespace vz::weather {
struct Weather;
}

namespace vz::main {

// Writes the weather's fields of the frame globals for a camera at `camera` (Earth-centred,
// m). The storm cells reach the renderer only while a flight runs.
void cloud_globals(render::Globals& g, const weather::Weather& w, V3 camera, bool flying);

}  // namespace vz::main
