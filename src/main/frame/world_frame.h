#pragma once
// The World in the running state: the map-tiles state, the sources and the scenery workers made
// at the start, the streaming in the frame, the ground the flight model stands on, and the
// close that never waits on a download.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "copilot/blocks.h"
#include "plane/state.h"
#include "render/airfield.h"
#include "render/buildings.h"
#include "render/roads.h"
#include "render/terrain.h"
#include "render/trees.h"
#include "render/view.h"
#include "settings.h"
#include "world/world.h"

namespace vz::maptiles { struct MapTilesState; }
namespace vz::net { class CredentialStore; }

namespace vz::main {

struct AppState;
struct LoadingOverlay;
struct StartConfig;

inline constexpr int scenery_workers = 14;
// The builders of the scenery jobs that this version has (terrain tiles are the pool's own
// default): buildings with their roads and trees, and airfield layouts with their pavement.
sources::TileJobRunners job_runners();

// A tree of the World as the flight model knows it (key: index, tile column, row, zoom).
plane::TreeHit plane_tree(const world::TreeHit& h);
// The trees the aircraft broke are taken out of the World; the ones that still stood there are
// returned.
std::vector<world::TreeHit> fell_trees(world::World& w, const std::vector<plane::TreeHit>& broken);

// The map-tiles state of the start: "google_maps.json" and the key kept in the credential store
// (or its key file), with the command line's key, switches and detail level in force for this
// run only.
std::shared_ptr<maptiles::MapTilesState> start_map_tiles(const StartConfig& config, const std::filesystem::path& cache_root,
                                                          std::string base_url,
                                                          std::shared_ptr<net::CredentialStore> credentials);

// Start steps 8, 9 and 11: the map-tiles state with the command line applied, the sources over
// their own HTTP client, the 14 scenery workers and the World; the flight model's ground
// becomes the World's.
void start_world(AppState& s, const StartConfig& config);

// The start point of --place: the geocoder is asked (the start waits for it) and the message
// line names the place found, or says it was not found and the configured point stays.
StartConfig place_start(AppState& s, const StartConfig& config);
// The ground height at a start point (degrees) from the zoom-11 elevation; 0 when unknown.
double start_ground_height(AppState& s, double lat, double lon);

// An aircraft placed on the ground stands held where it is until the terrain under it is fine
// enough (at most 30 s), then is set down on it and released to roll. Every ground placement
// goes through it; without a World it is released at once.
void settle_on_ground(AppState& s);
// The command line's start on the ground (--agl 0 without --alt) settles the same way.
void hold_start_for_terrain(AppState& s, const StartConfig& config);
// Phase 2: ends the terrain hold when its tiles have come or its time is up.
void terrain_hold_frame(AppState& s);
// Phase 2, after the tiles' upload: a standing aircraft whose ground a finer tile changes (the
// hold may have ended on a coarser one) is held again and set down on the finer ground, instead
// of falling onto the lower ground or being buried in the higher.
void follow_refined_ground(AppState& s);

// Enter on the start screen: the ground height at the start point is asked of a thread, and the
// flight begins when it arrives. False when there is no World to ask (the flight begins at once).
bool request_start_elevation(AppState& s);
// Phase 2: the ground-height answer starts the flight over the ground with the loading overlay;
// then the overlay's progress, which holds the simulation until the scenery has caught up.
void start_requests_frame(AppState& s);
// One frame of the loading overlay with the scenery backlog and whether the ground under the
// aircraft is known; false once the overlay has gone (0.6 s after the load finished).
bool step_loading_overlay(LoadingOverlay& o, double now, std::uint64_t backlog, bool ready);
// A flight begins: the loading overlay starts over, holding the simulation until the scenery
// around the aircraft has come.
void begin_loading(AppState& s);
// Whether every root tile of the terrain has failed: no terrain can be had (offline, or a
// service that answers nothing).
bool no_terrain_to_be_had(const world::World& w);
// Whether the loading overlay holds the simulation.
bool loading_holds(const AppState& s);

// What the city and tree levels give the frame: the building level-of-detail distance factor
// (the city level), the tree impostor distance factor and how far out trees are drawn (m), both
// by the trees level.
struct DetailFactors {
    float city = 1.0f;
    float tree_impostor = 1.0f;
    float tree_range = 3200.0f;
    double terrain = 0.62;        // a tile splits when its size over its distance passes this
    double scenery = 1.0;         // the building ring's reach, as a share of its full range
    double car_distance = 1100;   // cars drawn one by one within this (m)
    float car_share = 1.0f;       // of the street cars a tile could hold
    double car_range = 2200;      // no car beyond this (m)
};
DetailFactors detail_factors(const settings::GraphicsSettings& g);
// Those factors written into the World for its terrain splits, building ring and levels, the
// frame's tree lists and its street cars.
void apply_detail_levels(world::World& w, const settings::GraphicsSettings& g);
// The frame's streaming step for this frame's camera.
void world_frame(AppState& s);
// The camera the frame's streaming and instances are placed for.
render::CameraView frame_camera(const AppState& s);

// The tiles the World finished this frame go to the GPU; those it dropped leave it.
void upload_world_tiles(AppState& s);

// The frame's terrain draw list (one record per listed tile that is ready and uploaded, in
// the World's order), the far list of the tiles out of view, and the light-cover raster.
struct TerrainFrame {
    std::vector<render::TerrainDraw> draws;
    std::vector<render::TerrainDraw> far;  // ready tiles out of view (the World's near tiles)
    std::vector<std::uint8_t> cover;
};
// The blocks of a tile's grid (render::terrain_blocks across) whose bounding spheres reach the
// view's four side planes; every block without planes or heights. With `nearest`, how far
// each block's sphere lies from the camera (m; 0 where unknown or around the camera).
using BlockDistances = std::array<float, render::terrain_blocks * render::terrain_blocks>;
std::uint16_t blocks_in_view(TileId key, const world::TerrainEntry& e, V3 camera,
                             const std::optional<world::Frustum>& planes, BlockDistances* nearest = nullptr);
using GpuTileLookup = std::function<std::shared_ptr<const render::TerrainTileGpu>(TileId)>;
TerrainFrame terrain_frame(const world::World& w, const GpuTileLookup& gpu_tile, V3 camera);

// The frame's airfield draws: the ready airfields within 40 km of the camera whose pavement is
// on the GPU, nearest first, at most render::max_airfield_draws.
std::vector<render::AirfieldDraw> airfield_draws(const world::World& w, const render::Renderer& r, V3 camera);

// The sun cascades' runs of one cell's trees of a species, the cell nearest..farthest (m) from
// the camera: the nearest and widest cascades a run for every level a tree there may need,
// the middle one a single run with one simple model.
void tree_shadow_runs(std::uint32_t species, std::uint32_t first, std::uint32_t count, double nearest, double farthest,
                      std::vector<render::TreeShadowRun>& out);
// The frame's building tiles: those the streaming listed in view and on the GPU, nearest first,
// with the detail levels their distance calls for, at most render::max_building_draws.
std::vector<render::BuildingDraw> building_draws(const world::World& w, const render::Renderer& r, V3 camera);
// The trees of the drawn building tiles, per cell with the level its distance calls for and
// leaf cards close up, nearest tile first, at most render::max_tree_tiles.
std::vector<render::TreeDraw> tree_draws(const world::World& w, const render::Renderer& r, V3 camera);
// A tile's tree runs in order of cut (or cascades), model and first tree, before neighbouring
// runs of one model are joined.
void order_runs(std::vector<render::TreeRunDraw>& runs);
void order_runs(std::vector<render::TreeShadowRun>& runs);
// The undergrowth of one tile near the camera (`offset`: the tile origin minus the camera)
// appended to the draw's plants, at most `room` of them: each plant within its kind's drawing
// distance (75 m for the low scrub kind, 95 m for the bushes, 125 m for the rest) and clear of
// the craters (Earth-centred centres, `camera` the camera), grouped into one solid and one
// leaf-card run per model and distance band. With a card distance, the standing trees of the
// same clusters within it (each scaled by its own jitter) join them with a leaf-card run alone:
// their solid models come with the tile's runs. With the view's side planes, what lies outside
// them is left out: a cluster more than its radius + 20 m out, a tree 26 times its height scale
// out or more, a plant 8 m out or more.
void near_plants(const trees::TreePlacement& tp, V3 offset, V3 camera, std::span<const world::Crater> craters,
                 std::size_t room, render::TreeDraw& out, double card_distance = 0,
                 const std::optional<world::Frustum>& planes = std::nullopt);
// A tree's own factor on the level and hand-over distances, from the bits of its tile-local x
// and z (as the tree shader takes it).
float tree_jitter(float x, float z);
// The visible building tiles' streets, nearest first.
std::vector<render::RoadDraw> road_draws(const world::World& w, const render::Renderer& r, V3 camera);

// The close: the map-tiles state is saved and the workers are let go without waiting.
void close_world(AppState& s);
// For a close, everything that may keep it waiting is let go of: the hub gets its last word (a
// moment at most), the World is closed, the live-data threads and the aircraft models still
// being built are left to end by themselves.
void let_go_for_close(AppState& s);
// The start's error when a close was asked for during it: no failure, the program just ends.
inline constexpr std::string_view closed_during_start = "closed during the start";

// The ground the copilot reports and places on: the World's terrain where it is loaded, else
// not known (without a World, the sea-level sphere).
copilot::GroundHeight world_ground_height(const AppState& s, double lat, double lon);

// The four side planes (left, right, bottom, top) of a camera's view for a picture of the
// given aspect (width / height); they pass through the eye.
world::Frustum view_planes(const render::CameraView& cam, double aspect);
}  // namespace vz::main
