#pragma once
// The World in the running state: the map-tiles state, the sources and the scenery workers made
// at the start, the streaming in the frame, the ground the flight model stands on, and the
// close that never waits on a download.
#include <cstdint>

#include "render/view.h"
#include "world/world.h"

namespace vz::main {

struct AppState;
struct StartConfig;

inline constexpr int scenery_workers = 14;

// Start steps 8, 9 and 11: the map-tiles state with the command line applied, the sources over
// their own HTTP client, the 14 scenery workers and the World; the flight model's ground
// becomes the World's.
void start_world(AppState& s, const StartConfig& config);

// The frame's streaming step for this frame's camera.
void world_frame(AppState& s);

// The close: the map-tiles state is saved and the workers are let go without waiting.
void close_world(AppState& s);

// The four side planes (left, right, bottom, top) of a camera's view for a picture of the
// given aspect (width / height); they pass through the eye.
world::Frustum view_planes(const render::CameraView& cam, double aspect);
}  // namespace vz::main
