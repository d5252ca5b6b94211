#pragma once
// The ground as the program holds it in memory: the terrain tiles of the Web Mercator quadtree,
// the zoom-14 building tiles, the airfields around the aircraft, the ocean's CPU state and the
// craters, with the per-frame lists that the renderer and the frame step read. Made once at
// the start over the scenery worker pool and used on the main thread only.
#include <array>
#include <chrono>
#include <complex>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "roads/cars.h"
#include "traffic.h"
#include "core/retry.h"
#include "core/vec3.h"
#include "scenery/pool.h"
#include "scenery/terrain_tile.h"
#include "scenery/tile_id.h"
#include "tiles3d/tileset.h"
#include "world/ocean.h"

namespace vz::maptiles { struct MapTilesState; }

namespace vz::world {

inline constexpr std::uint64_t max_in_flight = 28;
// Off line a job only reads the disk cache, or fails at once where nothing is cached: there is no
// service to spare, and a start with nothing cached learns from one round of answers that
// nothing of its view will come (the sixteen roots, the building ring and the airfields at once).
inline constexpr std::uint64_t max_in_flight_offline = 64;

// A side plane of the view: a point p is on the inner side when normal·(p − eye) + offset > 0.
struct Plane {
    V3 normal;
    double offset = 0;
};
using Frustum = std::array<Plane, 4>;

struct TileRequest {
    float priority = 0;  // smaller is more urgent
    std::uint32_t x = 0, y = 0;
    // Bits 0..5 the zoom; bit 6 a refresh of a ready terrain tile; bit 7 a building tile.
    std::uint8_t packed_zoom = 0;
};
inline constexpr std::uint8_t refresh_bit = 0x40;
inline constexpr std::uint8_t building_bit = 0x80;

enum class SlotState : std::uint8_t { Pending, Ready, Failed };

struct TerrainEntry {
    std::vector<float> heights;       // 65 x 65, row 0 at the northern edge
    std::vector<std::uint8_t> water;  // 1 on water
    std::vector<float> waves;         // long-wave weight
    V3 origin;                        // bounding sphere
    double radius = 0;
    std::uint64_t last_used = 0;  // the step that last wanted it, and that step's time
    std::chrono::steady_clock::time_point used_at{};
    std::uint32_t imagery_generation = 0;
    bool has_water = false;
    bool refresh_pending = false;
    // Built without map features or heights that failed to come and may come later: it is built
    // again when they can be had.
    bool incomplete = false;
    // The wait after a refresh or a completion that failed, and the imagery generation that try
    // was for (new imagery is asked for at once).
    retry::Backoff again;
    std::uint32_t again_generation = 0;
    // Each draw block's lowest and highest sample, worked out by the draw list the first time it
    // needs them: the heights never change once the entry is made.
    mutable std::vector<std::pair<float, float>> block_range;
};

struct TerrainSlot {
    SlotState state = SlotState::Pending;
    std::unique_ptr<TerrainEntry> entry;  // only when Ready
    // Failed because the service has no imagery there: kept (not asked again) until the
    // imagery generation changes, its parent covering the ground instead.
    bool absent = false;
    std::uint32_t failed_generation = 0;
    retry::Backoff backoff{};  // kept while the slot is asked again, forgotten once it is Ready
};

struct BuildingEntry {
    std::shared_ptr<buildings::BuildingTile> tile;
    V3 origin;
    double radius = 0;
    bool has_geometry = false;
    std::uint64_t last_used = 0;  // the step that last wanted it, and that step's time
    std::chrono::steady_clock::time_point used_at{};
    float age = 0, mid_fade = 0, fine_fade = 0;
    float lod_scale = 1;
    std::vector<cars::Car> cars;  // moved by the frame step
};

// The five GPU buffers of a building tile, in the order the intake writes them: the building
// mesh's vertices and indices, the street ribbons' vertices and indices, the tree instances.
enum class TileBuffer : std::uint8_t { Vertices, Indices, RoadVertices, RoadIndices, Trees };
inline constexpr std::size_t tile_buffers = 5;

// The GPU's side of the building-tile intake. The World decides what is copied when; without
// one (no renderer) the slices are still measured out, and a tile still waits for its last.
class TileUploads {
public:
    virtual ~TileUploads() = default;
    // The tile's records and its roof atlas with its mips. Its buffers are made as they are
    // written: a buffer with nothing to write gets a placeholder of 64 bytes (the street and tree
    // buffers only when it has streets or trees). The atlas may be made later, off the caller's
    // thread, as the writes may be copied (`owner` holds its levels).
    virtual void create(TileId key, const buildings::BuildingTile& tile, std::shared_ptr<const void> owner) = 0;
    // Bytes [offset, offset + data.size()) of one of those buffers, `size` bytes in all; the
    // write at offset 0 makes it. The bytes may be copied later, off the caller's thread:
    // `owner` (what holds them) is kept until they are, and the bytes stay as they are while
    // `copying` says so.
    virtual void write(TileId key, TileBuffer buffer, std::uint64_t offset, std::uint64_t size,
                       std::span<const std::uint8_t> data, std::shared_ptr<const void> owner) = 0;
    // Whether bytes written for the tile are still being copied: it is not taken in, and its
    // lists are not let go of, until they are.
    virtual bool copying(TileId) { return false; }
};

// A finished building tile on its way to the GPU: its key holds no entry in `buildings` until
// the last slice of its last buffer is written.
struct BuildingUpload {
    std::shared_ptr<buildings::BuildingTile> tile;
    TileId key;
    std::uint8_t stage = 0;    // the buffer being written (TileBuffer order)
    std::uint64_t offset = 0;  // bytes of it written
    bool has_geometry = false;  // its indices may be let go before it is taken in
};

// Bytes handed to the GPU in one streaming step, the share of them the building uploads always
// get, and the largest single write.
inline constexpr std::uint64_t upload_budget = 25165824;
inline constexpr std::uint64_t upload_floor = 12582912;
inline constexpr std::uint64_t upload_slice = 8388608;
inline constexpr std::uint64_t upload_least_room = 1048576;
inline constexpr double upload_rate = 4.0 * static_cast<double>(upload_budget);  // bytes a second
inline constexpr std::uint64_t upload_least_budget = 2097152;

// The bytes of one of a tile's buffers; empty when the tile does not have that buffer.
std::span<const std::uint8_t> tile_buffer_bytes(const buildings::BuildingTile& t, TileBuffer b);

struct AirfieldEntry {
    std::shared_ptr<const airports::AirportLayout> layout;
    std::shared_ptr<const airfield::AirfieldMeshes> mesh;
    std::optional<traffic::AirfieldTraffic> traffic;  // parked and moved by the frame step
    std::uint64_t last_used = 0;  // the step that last wanted it, and that step's time
    std::chrono::steady_clock::time_point used_at{};
};

struct AirfieldSlot {
    SlotState state = SlotState::Pending;
    std::unique_ptr<AirfieldEntry> entry;
    retry::Backoff backoff;
};

struct Crater {
    V3 centre;
    float radius = 0;
};

// A finished terrain tile handed to the renderer's terrain upload; the list holds only this
// step's tiles and is emptied at the start of the next step, taken or not.
struct TerrainUpload {
    TileId key;
    std::shared_ptr<const sources::TerrainTile> tile;
};

struct OceanFrame {
    V3 origin;
    V3 axis1{1, 0, 0}, axis2{0, 1, 0};
    double offset1 = 0, offset2 = 0;
};

struct World {
    // Pool and requests.
    sources::TilePool pool;
    std::shared_ptr<maptiles::MapTilesState> map_tiles;
    std::shared_ptr<sources::Sources> sources;
    std::uint64_t in_flight = 0;
    std::vector<TileRequest> requests;
    std::uint64_t frame = 0;
    std::optional<std::chrono::steady_clock::time_point> last_step;
    // The clock of the step (the frame's own in the program; none: the computer's), and the time
    // the current step read from it. Every failed job is asked again by it.
    retry::TimeSource clock;
    std::chrono::steady_clock::time_point now{};
    std::chrono::steady_clock::time_point last_sweep{}, last_airfield_check{};
    // How the terrain jobs, their completions (map features and heights), the building tiles and
    // the airfields are faring.
    retry::Health terrain_health, completion_health, building_health, airfield_health;

    // Terrain.
    std::unordered_map<TileId, TerrainSlot> terrain;
    std::uint8_t max_zoom = 17;
    double split_threshold = 0.62;
    std::vector<TileId> visible_tiles;
    std::vector<TileId> near_tiles;
    // Listed tiles drawn only in some quadrants (bit 0 north-west, 1 north-east, 2 south-west,
    // 3 south-east): those whose children there could not be built while the others are drawn.
    std::unordered_map<TileId, std::uint8_t> partial_tiles;
    std::optional<Frustum> frustum;
    std::optional<double> fallback_height;
    std::vector<Crater> craters;
    std::vector<TerrainUpload> terrain_uploads;
    std::string last_failure;  // the text of the last terrain job that failed

    // Building tiles (zoom 14).
    std::unordered_map<TileId, std::unique_ptr<BuildingEntry>> buildings;  // null: requested
    std::deque<BuildingUpload> uploads;  // finished tiles being copied, oldest first
    // Whether a tile taken in through the GPU's intake lets go of its CPU copies of what the GPU
    // now holds (its mesh's vertices, its roof atlas). The program does; a caller that lends the
    // World its own tiles and reads them afterwards does not.
    bool release_uploaded_copies = false;
    // The building tiles that failed, each asked for again after its wait, so that an unreachable
    // feature source does not keep the workers busy failing.
    std::unordered_map<TileId, retry::Backoff> building_failures;
    std::vector<TileId> drawn_buildings;
    std::vector<bool> building_visible;
    bool buildings_enabled = true;
    double building_range = 1.0;
    float city_detail = 1.0f;
    // Trees removed since the renderer last took them: (tile, index), drained every frame.
    std::vector<std::pair<TileId, std::uint64_t>> removed_trees;
    std::vector<float> tree_dimensions;  // per species: trunk radius, trunk top, crown radius, crown top

    // Airfields, by airport index. Asked for only while an airfield builder exists.
    std::unordered_map<std::uint32_t, AirfieldSlot> airfields;
    bool airfields_enabled = true;

    // Ocean.
    std::vector<std::complex<float>> ocean_noise;  // cascade 0 of the spectrum noise
    // The long waves at the sea state's last step, 64 x 64: made by the first query over the sea
    // after each step (`long_waves`), not every frame; a flight over land never needs them.
    mutable std::vector<ocean::WaveSample> wave_grid;
    mutable bool wave_grid_stale = false;
    mutable ocean::WaveModes wave_grid_modes;
    std::shared_ptr<std::mutex> wave_grid_lock = std::make_shared<std::mutex>();
    ocean::SeaState sea_state;
    OceanFrame ocean_frame;
    bool ocean_active = false;
    ocean::State ocean;  // the sea state the frame step keeps current

    // Held for the frame step's own drawing of cars and trees.
    double car_range = 2200;
    float car_density = 1.0f;
    std::uint32_t car_frame = 0;  // the street cars' frame counter
    double car_range_near = 1100;
    float tree_distance = 3200;
    float tree_factor = 1.0f;
    V3 cached_a{NAN, NAN, NAN}, cached_b{NAN, NAN, NAN};
    // Counters for the interface, copied at the end of every streaming step.
    std::size_t shown_tiles = 0, shown_in_flight = 0, shown_buildings = 0;
    // What the last streaming step saw still coming for the view besides the jobs: a building
    // tile of the ring fading in, an airfield nearby not asked for (the workers were all busy).
    bool buildings_fading = false, airfields_skipped = false;

    // Photoreal cross-fade time (s), read from QUORL_LOD_FADE at creation.
    double photo_fade_time = 0.5;
    // The photorealistic tile set, made with the World and kept for its whole life.
    std::unique_ptr<tiles3d::PhotorealTileset> photoreal;
};

// The World over the pool, which it takes over. Nothing is requested until the first step.
World new_world(sources::TilePool pool, std::uint8_t max_zoom);
// The cross-fade time that a QUORL_LOD_FADE value gives (0.5 s when unset or not a number).
double lod_fade_time(const char* value);

// Lets go of the scenery workers without waiting for them: results are disconnected, idle
// workers stop, and a worker stuck in a download is left to the process's end.
void release_pool(World& w);

// --- Streaming (once per frame) ---
void update_streaming(World& w, V3 eye, const Frustum& planes, TileUploads* gpu = nullptr);
// Whether the world's client is off line: nothing is fetched, only the disk cache read.
bool offline(const World& w);
// The jobs in flight at most: `max_in_flight_offline` off line, else `max_in_flight`.
std::uint64_t in_flight_cap(const World& w);
// The first part of the step: results taken back from the workers within the step's budget,
// then the building tiles' buffers copied in slices within what the budget leaves. `byte_budget` is
// the step's bytes (`step_upload_budget`); the building uploads always get its upper half.
void take_results(World& w, TileUploads* gpu = nullptr, std::uint64_t byte_budget = upload_budget);
// The bytes a streaming step hands the GPU, by the time since the step before: the copies run
// on the main thread, where a quick frame has no room for a whole budget's worth of them. At
// `upload_rate` a second, all of `upload_budget` from a quarter of a second on (where the
// frames are that slow, every step gets all of it), at least `upload_least_budget`; the first
// step (no time since another) gets all of it.
std::uint64_t step_upload_budget(double seconds);
// Whether a building tile is on its way to the GPU.
bool uploading(const World& w, TileId key);

struct TerrainView {
    double lat = 0, lon = 0;
    double altitude = 1;
    double ground = 0;
};
struct NearestPoint {
    V3 point;
    bool culled = false;
};
NearestPoint tile_nearest_point(TileId key, V3 eye, const TerrainView& view);
void refine_terrain(World& w, TileId key, V3 eye, const TerrainView& view, const Frustum& planes);

// The long waves' grid at the sea state's last step, made now when that step has not yet been
// made into one.
std::span<const ocean::WaveSample> long_waves(const World& w);

// --- Queries ---
struct GroundSample {
    std::uint8_t kind = 2;  // 0 land, 1 water, 2 no terrain known here
    double height = 0;
};
GroundSample terrain_height(const World& w, double lat, double lon);
struct ZoomReady {
    bool ready = false;
    std::uint8_t z = 0;
};
ZoomReady tile_at_zoom(const World& w, double fx, double fy, std::uint8_t z);
struct ReadyAt {
    std::uint8_t code = 2;  // 2 no terrain, 1 final, 0 not final yet
    double height = 0;
};
ReadyAt terrain_ready_at(const World& w, std::uint8_t min_zoom, double lat, double lon);
// The finest ready terrain zoom covering a point, none when no ready tile covers it.
std::optional<std::uint8_t> finest_ready_zoom(const World& w, double lat, double lon);
// Whether the terrain at a point is as fine as it will get for now: ready at `wanted` or finer,
// or the next finer tile there has failed (the service has no such tile, or it could not be
// had), so that nothing finer is coming to wait for.
bool terrain_settled(const World& w, double lat, double lon, std::uint8_t wanted);
// Whether the segment is free of buildings, terrain and photorealistic ground.
bool line_of_sight(const World& w, V3 to, V3 from);
// The photo surface under a point (the terrain height as the hint when `use_hint`); none
// where the photoreal tiles do not decide the ground.
std::optional<double> photo_height(const World& w, double lat, double lon, bool use_hint, double hint);

struct BuildingHit {
    double base = 0, top = 0;
    std::uint64_t index = 0;
    TileId key;
    float size = 0;
    bool flagged = false;
};
// Footprint queries over the loaded building tiles; none while no tile has footprints.
std::optional<BuildingHit> building_at(const World& w, double lat, double lon);
// Where the photographed surface is the ground and stands 2.5 m or more above the terrain at
// `height` (the surface a point is below): the unflagged footprint there or within 1.5, 3 or 5 m
// of the point, its top set to `height`.
std::optional<BuildingHit> building_below(const World& w, double lat, double lon, double height);
std::optional<std::tuple<double, double, float>> building_heights(const World& w, TileId key, std::uint64_t index);

// Blast targets: the standing, unflagged footprints of the point's own building tile whose
// size is below `limit` and whose centre is within `radius`.
std::vector<std::pair<TileId, std::uint64_t>> buildings_near(const World& w, V3 point, double radius, float limit);

struct TreeHit {
    std::uint64_t index = 0;  // in its tile's tree list
    V3 position;              // Earth-centred base
    // The species' (trunk radius, trunk top, crown radius, crown top), scaled as the tree is
    // drawn: radii by size and width, heights by size.
    std::array<double, 4> dims{};
    TileId key;
    std::array<float, 9> instance{};  // as stored
    std::uint8_t species = 0;
};
// The standing trees whose base lies within `radius` of the vertical through the point,
// searched over the point's building tile and its eight neighbours; none where the
// photographed surface stands, which hides the map's trees.
void trees_within(const World& w, V3 point, double radius, std::vector<TreeHit>& out);
// The tree is removed (size 0) and never reported again; an unknown tree changes nothing.
void remove_tree(World& w, const TreeHit& hit);

// The nearest ready airfield whose layout's radius plus the margin reaches the point; none
// when no airfield does.
const AirfieldEntry* nearest_airfield(const World& w, V3 point, double margin);
// The airfield's levelled ground under a point, where an airfield's area holds it.
std::optional<double> airfield_height(const World& w, double lat, double lon);
// Whether a point lies on pavement: a paved runway, a taxiway or a paved area of the nearest
// airfield within 3000 m, less than 2 m above its levelled ground there.
bool on_pavement(const World& w, V3 point);

// The jobs waiting or running, for the loading overlay.
inline std::uint64_t pending_jobs(const World& w) { return w.in_flight; }

// A building tile fades in over its first second; its middle and fine dressings each over their
// own stretch once the camera is within their range (seconds of the tile's own clock).
inline constexpr float building_fade_end = 1.0f;
inline constexpr float mid_fade_start = 0.3f, mid_fade_length = 1.2f;
inline constexpr float fine_fade_start = 0.6f, fine_fade_length = 1.6f;

// Whether the last streaming step left nothing to come for its view: no tile wished for or on
// its way, no building tile being copied to the GPU or still fading in, every airfield nearby
// asked for. A picture taken then shows the scenery as it will stay while the view does.
bool view_complete(const World& w);

}  // namespace vz::world
