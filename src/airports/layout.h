#pragma once
// What the program knows about the ground of one airport: a flat frame tangent to the Earth at
// its reference point, the ground heights under it, the runways rebuilt from the map and the
// database, taxiways, paved areas, gates, helipads, the taxi graph with its holding positions
// and the parking stands. Built once on a background thread, cached, then shared read-only.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "airports/db.h"
#include "core/vec3.h"
#include "object_instance.h"

namespace vz::sources {
struct Sources;
struct TileFeatures;
struct ElevationGrid;
}  // namespace vz::sources

namespace vz::airports {

// Metres east (x) and north (y) in the plane tangent at the airport.
struct LocalPoint {
    float x = 0, y = 0;
    friend bool operator==(const LocalPoint&, const LocalPoint&) = default;
};
inline LocalPoint operator+(LocalPoint a, LocalPoint b) { return {a.x + b.x, a.y + b.y}; }
inline LocalPoint operator-(LocalPoint a, LocalPoint b) { return {a.x - b.x, a.y - b.y}; }
inline LocalPoint operator*(LocalPoint a, float k) { return {a.x * k, a.y * k}; }
inline float dot(LocalPoint a, LocalPoint b) { return a.x * b.x + a.y * b.y; }
inline float len(LocalPoint a) { return std::sqrt(a.x * a.x + a.y * a.y); }

struct LayoutRunway {
    std::string ident_a, ident_b;
    LocalPoint end_a, end_b;
    LocalPoint direction;  // unit, end A to end B
    float displaced_a = 0, displaced_b = 0;
    float length = 0;
    float width = 0;
    bool paved = false, concrete = false, lighted = false;
    std::uint8_t marking_class = 0;
};

struct TaxiwayLine {
    std::vector<LocalPoint> points;
    float width = 10;
};

struct PavedArea {
    std::vector<std::vector<LocalPoint>> rings;  // ring 0 the outer one
};

struct Gate {
    LocalPoint position;
    std::string ref;
};

struct Helipad {
    LocalPoint position;
    float radius = 0;
};

struct TaxiNode {
    std::vector<std::uint32_t> edges;
    LocalPoint position;
};
struct TaxiEdge {
    std::uint16_t kind = 0;    // 0 taxiway, 1 runway centre line
    std::uint16_t runway = 0;  // kind 1 only
    std::uint32_t a = 0, b = 0;
    float length = 0;
};
struct TaxiGraph {
    std::vector<TaxiNode> nodes;
    std::vector<TaxiEdge> edges;
};

struct Stand {
    std::string name;
    LocalPoint position;  // where the nose stops
    LocalPoint heading;   // unit, the way the parked aircraft faces
    std::uint32_t node = 0;
    bool at_gate = false;
    std::uint8_t size_class = 0;  // 0 light single .. 4 wide-body
};

struct HoldLine {
    LocalPoint position;
    LocalPoint direction;  // along the taxiway, towards the runway
    float half_width = 0;
    std::uint16_t runway = 0;
};

struct AirportLayout {
    std::vector<LayoutRunway> runways;  // at most 12, paved first, then longest first
    std::vector<TaxiwayLine> taxiways;
    std::vector<PavedArea> paved_areas;
    std::vector<Gate> gates;
    std::vector<Helipad> helipads;
    TaxiGraph taxi_graph;
    std::vector<Stand> stands;  // at most 220
    std::vector<HoldLine> hold_lines;
    std::vector<float> heights;  // grid_cols x grid_rows, rows from the south, metres
    V3 origin, east, north, up;
    V3 anchor;  // origin at the reference height: what pavement positions are relative to
    LocalPoint grid_origin;
    std::uint64_t grid_cols = 2, grid_rows = 2;
    std::uint32_t airport = 0;
    float ref_height = 0;
    float radius = 0;
    float cell_size = 8;
};

// --- Frame ---

// The tangent frame at a latitude and longitude (degrees), on the sphere.
struct LayoutFrame {
    V3 origin, east, north, up;
};
LayoutFrame layout_frame(double lat_deg, double lon_deg);
// An Earth-centred point on the sphere into the plane by central projection.
LocalPoint to_local(const LayoutFrame& f, V3 p);
LocalPoint to_local(const AirportLayout& l, V3 p);
// A point of a vector tile (tile units) into the plane.
LocalPoint tile_point_to_local(const LayoutFrame& f, float px, float py, float extent, std::uint32_t tx,
                               std::uint32_t ty, std::uint8_t z);
// A local point back to latitude and longitude (degrees).
std::pair<double, double> local_to_lat_lon(const LayoutFrame& f, LocalPoint p);
// The Earth-centred ground point of a local point at a height above the sphere.
V3 local_to_ecef(const AirportLayout& l, float x, float y, double height);

// --- Plane geometry shared by the builds ---

// Distance from p to the segment a-b (projection clamped to its ends).
float segment_distance(LocalPoint p, LocalPoint a, LocalPoint b);
// The even-odd rule over one ring (a ray towards +x), toggling `inside`.
bool even_odd(std::span<const LocalPoint> ring, LocalPoint p, bool inside);
// Within the runway's rectangle grown by `margin` lengthwise and across (strictly).
bool in_runway_rect(const LayoutRunway& r, LocalPoint p, float margin);

// --- Queries ---

// Ground height (m above the sphere) at a local point: bilinear in the grid, clamped to it.
float layout_height_at(const AirportLayout& l, float x, float y);

// The shortest route from one node to another (both included), runway edges counting three
// times their length; none when `to` cannot be reached. Throws std::out_of_range for an index
// that is not a node of the graph.
std::optional<std::vector<std::uint32_t>> taxi_path(const TaxiGraph& g, std::uint32_t from, std::uint32_t to);
// The node with a taxiway edge nearest to the point; none when no node has one.
std::optional<std::uint32_t> nearest_taxi_node(const TaxiGraph& g, float x, float y);
// How far past the threshold a 3° approach aims (m), by the runway's length: where the landing
// lights, the approach guidance, the copilot and the placement on final all put the touchdown.
double aim_point_distance(double runway_length);
// (runway index, true for end A) to take off and land on for the wind; needs a runway.
std::pair<std::uint32_t, bool> best_runway_end(const AirportLayout& l, float wind_from_deg, float wind_kt);
// How well a runway end, facing `heading_deg`, suits a take-off for the wind: into the wind
// first, then the longer runway (an unpaved one counts half); the larger the better.
double runway_end_score(double heading_deg, float wind_from_deg, float wind_kt, double length_m, bool paved, bool end_a);

// Appends one instanced object standing on the layout's ground at (x, y), its model's -z
// along the heading (hx, hy): model coordinates x right, y up, z backwards.
void push_model_instance(const AirportLayout& l, V3 camera, std::vector<ObjectInstance>& out, std::uint32_t model,
                         float x, float y, float hx, float hy, std::array<float, 3> tint);

// --- The build, in its steps (exposed for the tests) ---

// Zoom-14 tiles around the airport: west to east (across the antimeridian), north to south.
std::vector<std::array<std::uint32_t, 2>> layout_tile_list(double lat_deg, double lon_deg, double r);

struct RunwayLine {
    std::vector<LocalPoint> points;
    std::string ref;
};
struct BuildingOutline {
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
    std::vector<LocalPoint> points;
};

// The working lists of one build.
struct LayoutWork {
    std::vector<RunwayLine> runway_lines;
    std::vector<TaxiwayLine> taxiways;
    std::vector<PavedArea> paved_areas;
    std::vector<Gate> gates;
    std::vector<Helipad> helipads;
    std::vector<BuildingOutline> buildings;
};

// The context of one build: the database, the airport, its frame and the area limits.
struct LayoutContext {
    const AirportDb& db;
    std::uint32_t index;
    const Airport& airport;
    LayoutFrame frame;
    double area_r;
    float taxi_width;
};
LayoutContext layout_context(const AirportDb& db, std::uint32_t index);

// Classifies the aeroway lines, aeroway areas, buildings and gates of one tile.
void classify_tile(const LayoutContext& c, const sources::TileFeatures& f, std::uint32_t tx, std::uint32_t ty,
                   LayoutWork& w);
// Sutherland-Hodgman against the tile square; none when fewer than 3 points survive a pass.
std::optional<std::vector<std::array<float, 2>>> clip_ring_to_tile(std::span<const std::array<float, 2>> ring,
                                                                    float extent);

bool longer_chord_first(const RunwayLine& a, const RunwayLine& b);
std::vector<LayoutRunway> reconstruct_runways(const LayoutContext& c, std::vector<RunwayLine> lines);

// The ground grid from the elevation tiles (each asked once; none keeps the database elevation),
// then the reference height, anchor and radius.
using ElevationSource = std::function<std::shared_ptr<const sources::ElevationGrid>(std::uint32_t x, std::uint32_t y)>;
void build_height_grid(const LayoutContext& c, AirportLayout& l, const ElevationSource& elevation);

// Nodes where the lines meet, cross or end (points within 2 m are one node), edges along them.
TaxiGraph build_taxi_graph(std::span<const TaxiwayLine> taxiways, std::span<const LayoutRunway> runways);
std::vector<HoldLine> place_hold_lines(const TaxiGraph& g, std::span<const LayoutRunway> runways, float taxi_width);

// Inside some area (even-odd over its rings) or within `margin` of an outer ring's segment.
bool point_in_polygons(std::span<const PavedArea> areas, LocalPoint p, float margin);
// The largest aircraft class the airport takes.
std::uint8_t largest_class(const Airport& a);
bool stand_clear(const AirportLayout& l, std::span<const BuildingOutline> buildings, const Stand& s);
std::vector<Stand> find_stands(const Airport& a, const AirportLayout& l, std::span<const BuildingOutline> buildings);

// Everything after the tiles were read: runways, grid, graph, hold lines, stands.
AirportLayout finish_layout(const LayoutContext& c, LayoutWork w, const ElevationSource& elevation);

// The layout of the airport of that index (a valid one), or "no map tiles for {ident}".
std::expected<AirportLayout, std::string> build_layout(sources::Sources& s, std::uint32_t index);

// The cached layout, built on a miss outside the lock; a failure is not kept.
std::expected<std::shared_ptr<const AirportLayout>, std::string> layout_cached(sources::Sources& s,
                                                                                std::uint32_t index);
// The cache's work with the build given (for the tests).
std::expected<std::shared_ptr<const AirportLayout>, std::string> layout_cached_with(
    sources::Sources& s, std::uint32_t index,
    const std::function<std::expected<AirportLayout, std::string>()>& build);

}  // namespace vz::airports
