#pragma once
// The World in the running state: the map-tiles state, the sources and the scenery workers made
// at the start, the streaming in the frame, the ground the flight model stands on, and the
// close that never waits on a download.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "copilot/blocks.h"
#include "render/terrain.h"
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

// A start on the ground waits (held) until the terrain under it is fine enough, at most 30 s.
void hold_start_for_terrain(AppState& s, const StartConfig& config);
// Phase 2: ends the terrain hold when its tiles have come or its time is up.
void terrain_hold_frame(AppState& s);

// The frame's streaming step for this frame's camera.
void world_frame(AppState& s);

// The tiles the World finished this frame go to the GPU; those it dropped leave it.
void upload_world_tiles(AppState& s);

// The frame's terrain draw list (one record per listed tile that is ready and uploaded, in
// the World's order) and the light-cover raster around the camera.
struct TerrainFrame {
    std::vector<render::TerrainDraw> draws;
    std::vector<std::uint8_t> cover;
};
using GpuTileLookup = std::function<std::shared_ptr<const render::TerrainTileGpu>(TileId)>;
TerrainFrame terrain_frame(const world::World& w, const GpuTileLookup& gpu_tile, V3 camera);

// The close: the map-tiles state is saved and the workers are let go without waiting.
void close_world(AppState& s);

// The ground the copilot reports and places on: the World's terrain where it is loaded, else
// not known (without a World, the sea-level sphere).
copilot::GroundHeight world_ground_height(const AppState& s, double lat, double lon);

// The four side planes (left, right, bottom, top) of a camera's view for a picture of the
// given aspect (width / height); they pass through the eye.
world::Frustum view_planes(const render::CameraView& cam, double aspect);
}  // namespace vz::main
