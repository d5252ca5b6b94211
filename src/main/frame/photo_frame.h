#pragma once
// The photorealistic tiles in the frame: the tile set's update for this frame's camera and
// aircraft (its meshes uploaded through the renderer), and what the frame hands the shaders:
// the zone, the coverage mask's view, the cut-outs, the photographs' sun and the draw list.
#include "core/vec3.h"
#include "render/render.h"
#include "tiles3d/tileset.h"
#include "world/world.h"

namespace vz::main {

struct AppState;

// Once per frame, after the World's streaming step.
void photo_update(AppState& s);

// The frame's photoreal fields of the globals, the mask's view (also cascade slot 4) and the
// draw list, for a camera at `camera`; the mask centre is kept in the tile set. The roof
// lights of the drawn tiles join the frame's light sprites.
void photo_frame_inputs(tiles3d::PhotorealTileset& set, V3 camera, render::FrameInputs& in);

// The warning lights on the tall structures of the loaded tiles in use, camera-relative, seated
// on the datum like their meshes, while the zone is open: those within the zone (less half its
// dissolve band) and not on a building cut out of the tiles; each structure's from the tile
// whose lights reach highest; appended up to the sprites' cap.
void push_roof_lights(const tiles3d::PhotorealTileset& set, V3 camera, double datum, std::vector<airfield::Light>& out);

}  // namespace vz::main
