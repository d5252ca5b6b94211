#pragma once
// The streamed tree of photoreal tiles around the aircraft: the nodes read from the service's
// tileset documents with the loading state of each, the uploaded meshes, the zone inside which
// they replace our own ground, the vertical datum that seats them on the terrain, the sun of
// the photographs, and what is drawn this frame. Touched by the main thread only; the fetch
// threads meet it through the shared queue and the reply channel.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/channel.h"
#include "core/retry.h"
#include "core/vec3.h"
#include "tiles3d/fetch.h"
#include "tiles3d/mesh.h"
#include "tiles3d/tileset_json.h"

namespace vz::tiles3d {

struct DetailLevel {
    double detail_radius;
    std::uint64_t memory_budget;
    double error_target;
    std::uint64_t max_active;
};
inline constexpr std::array<DetailLevel, 4> detail_levels{{
    {4000, 268435456ull, 32, 3},
    {6000, 419430400ull, 24, 5},
    {9000, 671088640ull, 16, 8},
    {9000, 1073741824ull, 11, 12},
}};
inline const DetailLevel& detail_level(std::uint8_t value) { return detail_levels[value > 3 ? 3 : value]; }

inline constexpr std::size_t fetch_threads = 12;
// A node failed this often counts as ready (it no longer holds its parent on the screen); it is
// still asked for again after its wait, unless its content was refused.
inline constexpr std::uint8_t give_up_failures = 4;
inline constexpr double dissolve_share = 0.17777777777777778;  // of the detail radius

// The GPU side of one mesh, made by the renderer; the tile set only holds it.
using GpuMesh = std::shared_ptr<const void>;
using GpuUpload = std::function<GpuMesh(const PhotoMesh&)>;

struct Thumbnail {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

struct LoadedPhotoMesh {
    std::vector<std::array<float, 3>> local_positions;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<std::uint32_t> cell_starts, cell_triangles;
    V3 centre, east, north, up;
    std::array<float, 2> grid_min{}, grid_max{};
    std::uint64_t grid_nx = 1, grid_ny = 1;
    float grid_cell = 0.5f;
    std::vector<std::string> attributions;
    std::array<float, 4> sun_hint{};
    std::vector<RoofLight> roof_lights;
    std::vector<std::array<float, 2>> uvs;
    GpuMesh gpu;
    std::uint32_t index_count = 0;
    float mesh_radius = 0;
    std::shared_ptr<const Thumbnail> thumbnail;
    std::uint64_t bytes = 0;
    double loaded_at = 0;
    // The ground samples (latitude, longitude, ellipsoidal height) of a mesh uploaded before
    // our terrain under it was ready, kept to be measured once it is.
    std::vector<std::array<double, 3>> unsampled;
};

enum class NodeState : std::uint8_t { Unrequested, Queued, Decoded, Loaded, Expanded, Failed };

struct PhotoNode {
    std::uint64_t content_kind = content_none;
    std::string content_url;
    NodeState state = NodeState::Unrequested;
    std::unique_ptr<PhotoMesh> decoded;         // while Decoded
    std::unique_ptr<LoadedPhotoMesh> loaded;    // while Loaded
    retry::Backoff retry;                       // while Failed: when it is asked for again
    std::vector<std::uint32_t> children;
    std::array<double, 12> bounds{};
    V3 centre;
    double radius = 0;
    double geometric_error = 0;
    std::uint64_t visited_frame = 0;
    std::uint64_t drawn_frame = ~0ull;
    std::uint64_t selected_stamp = ~0ull, above_drawn_stamp = ~0ull, above_fading_stamp = ~0ull,
                  above_leaving_stamp = ~0ull, hold_stamp = ~0ull;
    std::uint32_t parent = root_node;
    float fade = 0;
    std::uint8_t leaving = 0;
    std::uint8_t failures = 0;
    bool refused = false;  // its content can never be taken: not asked for again
};

struct PhotoDrawItem {
    std::uint32_t node = 0;
    float fade = 0;
    std::uint8_t leaving = 0;
};

struct DatumSample {
    V3 position;
    float offset = 0;
    float geometric_error = 0;
};

struct Cut {
    std::vector<std::array<float, 2>> outline;
    V3 floor_middle, east, north;
    float radius = 0;
};

struct PhotorealTileset {
    PhotorealTileset() = default;
    PhotorealTileset(const PhotorealTileset&) = delete;
    PhotorealTileset& operator=(const PhotorealTileset&) = delete;
    ~PhotorealTileset();

    // Tree.
    std::vector<PhotoNode> nodes;
    bool tree_ready = false;
    std::optional<double> root_fetched_at;
    std::uint32_t root_failures = 0;
    bool root_waiting = false;  // the root failed and waits to be asked again
    // The root was refused for what it is (or cannot come off line): not asked for again this
    // run, through resets too.
    bool root_refused = false;
    std::uint32_t generation = 0;
    std::uint64_t compact_above = 60000;

    // Fetching and uploading.
    std::shared_ptr<PhotoFetchQueue> fetch_queue;
    ReplySender reply_sender;
    Channel<PhotoReply>::Receiver replies;
    std::shared_ptr<maptiles::MapTilesState> maptiles;
    std::shared_ptr<sources::Sources> sources;
    bool offline = false;
    bool workers_started = false;
    std::deque<std::uint32_t> upload_queue;
    std::vector<std::pair<float, std::uint32_t>> candidates;
    std::uint64_t bytes_in_memory = 0;
    std::uint32_t tile_warnings = 0;

    // This frame's selection.
    std::vector<std::uint32_t> draw_list;
    std::vector<PhotoDrawItem> draw_items;
    std::vector<std::uint32_t> drawn;
    std::vector<std::uint32_t> ground_nodes;

    // Zone.
    double zone_radius = 0;
    V3 zone_centre;
    std::vector<Cut> cuts;
    std::optional<V3> mask_centre;

    // Detail (the high row at creation).
    double error_target = 16;
    double detail_radius = 9000;
    std::uint64_t memory_budget = 671088640ull;
    std::uint64_t max_active = 8;

    // Vertical datum.
    std::optional<double> datum;
    std::optional<double> datum_lock;
    std::optional<double> datum_candidate;
    double candidate_since = 0;
    std::deque<DatumSample> datum_samples;
    std::size_t resample_cursor = 0;  // the node the next walk over unmeasured tiles starts at

    // Photographed sun.
    V3 photo_sun;
    double photo_sun_sure = 0;

    // Clock and counters. The clock reads `time_source` (the frame's time in the program; none:
    // the computer's); every failed fetch is asked again by it, as the service's health says.
    std::chrono::steady_clock::time_point clock = std::chrono::steady_clock::now();
    retry::TimeSource time_source;
    retry::Health health;
    std::uint64_t frame = 0;
    double fade_time = 0.5;
    double last_update = 0;

    // Published.
    std::string attribution;
    std::uint64_t drawn_count = 0, loaded_count = 0, loading_count = 0, memory_bytes = 0;
    bool active = false;
    bool relit = true;
};

// A new set with an empty queue and reply channel; nothing is fetched until it is active.
std::unique_ptr<PhotorealTileset> new_tileset(std::shared_ptr<maptiles::MapTilesState> maptiles,
                                              std::shared_ptr<sources::Sources> sources, double fade_time, bool relit);
// Seconds on the set's own clock.
double seconds(const PhotorealTileset& s);

void reset(PhotorealTileset& s);
std::uint32_t add_subtree(PhotorealTileset& s, const TilesetNode& tile, std::uint32_t parent);

// --- Selection ---
struct FramePlane {
    V3 normal;
    double offset = 0;
};
using FramePlanes = std::array<FramePlane, 4>;

struct SelectionView {
    FramePlanes planes{};
    V3 camera, camera_ecef, zone_centre_ecef;
    double pixel_scale = 1;
    double datum = 0;
    double radius = 0;  // the pass radius in force
};

double node_distance(const std::array<double, 12>& bounds, V3 p);
bool node_in_frustum(const SelectionView& view, const PhotoNode& node);
void traverse(PhotorealTileset& s, std::uint32_t n, const SelectionView& view);
void hold(PhotorealTileset& s, std::uint32_t n, const SelectionView& view, std::uint32_t depth);
bool is_ready(PhotorealTileset& s, std::uint32_t n, const SelectionView& view, std::uint32_t depth);
void request(PhotorealTileset& s, std::uint32_t n, const SelectionView& view);
bool subtree_recent(const PhotorealTileset& s, std::uint32_t n, std::uint64_t frame);
void selection_pass(PhotorealTileset& s, SelectionView& view);
void crossfade(PhotorealTileset& s, double now);
void build_ground_list(PhotorealTileset& s, const SelectionView& view);
void rebuild_requests(PhotorealTileset& s);
void evict(PhotorealTileset& s);
void compact(PhotorealTileset& s);

// --- The update, once per frame ---
struct TerrainReady {
    std::uint8_t code = 2;  // 2 no terrain, 1 final, 0 not final yet
    double height = 0;
};
using TerrainQuery = std::function<TerrainReady(double lat, double lon)>;

struct UpdateInput {
    GpuUpload upload;  // none: meshes load without GPU objects (tests, headless runs)
    V3 camera, focus;
    FramePlanes planes{};
    double pixel_scale = 1;
    double activity = 0;
    double dt = 0;
    TerrainQuery terrain;
};
void update(PhotorealTileset& s, const UpdateInput& in);
void apply_reply(PhotorealTileset& s, PhotoReply reply, double now);
void upload_meshes(PhotorealTileset& s, const UpdateInput& in, double now);
void estimate_datum(PhotorealTileset& s, double now, double dt);
// Measures again, for the datum, at most eight loaded tiles that came before our terrain under
// them, going round the nodes from where the last call stopped.
void resample_datum(PhotorealTileset& s, const UpdateInput& in);
void estimate_sun(PhotorealTileset& s, double dt);

// --- Ground queries (main thread, between updates) ---
std::optional<double> ground_height(const PhotorealTileset& s, double lat, double lon, bool use_hint, double hint);
struct VerticalHits {
    std::optional<double> below, above;
};
VerticalHits mesh_vertical_hits(const LoadedPhotoMesh& mesh, V3 point, double below_limit, double above_limit);
bool cut_contains(const Cut& cut, V3 point);
struct NearQuery {
    V3 up;
    double shift = 0;
    V3 point;
    float radius = 0;
};
bool loaded_nodes_near(const PhotorealTileset& s, std::uint32_t id, const NearQuery& q, std::vector<std::uint32_t>& out,
                       std::uint32_t depth);

}  // namespace vz::tiles3d
