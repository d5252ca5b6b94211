#pragma once
// The road network of one zoom-14 building tile: which transportation lines become roads, the
// class table behind their widths, lanes and speeds, the lines hidden under a wider road, and
// the records and junctions the street cars drive on. Built on a scenery worker, read-only after.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scenery/features.h"
#include "scenery/tile_id.h"

namespace vz::sources { struct ElevationGrid; struct TileFeatures; }
namespace vz::buildings { struct TileFrame; }

namespace vz::roads {

using F3 = std::array<float, 3>;

inline F3 cross3(F3 a, F3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
inline float dot3(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Unit vector, or zero when the length is not a positive finite number.
F3 unit3(F3 a);

// A broken invariant of the road data (an index the caller made wrong): the uncaught exception
// reaches the fatal-error report with the place.
[[noreturn]] void programming_error(std::string_view what, std::source_location loc = std::source_location::current());
using NodeKey = std::uint64_t;

// What one line's class gives it; widths in metres, speed in m/s.
struct RoadShape {
    float width = 0, half = 0, speed = 0, lane_width = 0, parking_offset = 0;
    std::uint8_t lanes = 0;      // total lanes of the carriageway
    std::uint8_t lanes_dir = 1;  // lanes per direction for cars
    bool cars = false, sidewalk = false, parking = false, lit = false, bridge_deck = false;
};
RoadShape road_shape(const sources::TransportLine& l, bool dense);
// Carriageway width of the line's class (sparse or dense city cross-section).
float road_width(const sources::TransportLine& l, bool dense);

// Traffic keeps left in the place (degrees).
bool keeps_left(double lat_deg, double lon_deg);

// The global grid key of a tile point: the same ground point gives the same key in every tile.
NodeKey node_key(TileId tile, float x, float y, float extent);

// Edge code of a tile point: 0 inside, 1 west, 2 east, 3 north, 4 south.
std::uint8_t edge_code(float x, float y, float extent);

struct RoadRecord {
    std::vector<F3> points;  // tile-local, lifted over the ground
    std::vector<float> dist;
    std::vector<std::pair<float, NodeKey>> through_nodes;  // in order along the road
    std::vector<std::pair<float, float>> stops;  // (distance along, clearance)
    NodeKey start_node = 0, end_node = 0;
    float length = 0, lane_width = 3, parking_offset = 0, speed = 0;
    std::uint8_t start_edge = 0, end_edge = 0, oneway = 0, tunnel = 0, road_class = 0, lanes = 1;
};

struct JunctionEntry {
    std::uint32_t road = 0;
    float distance = 0;
    std::uint8_t kind = 0;  // 0 road starts here, 1 ends here, 2 passes through
};

// A key hash seeded once per process, so a crafted tile cannot aim at one bucket.
struct NodeHash {
    std::size_t operator()(NodeKey k) const noexcept;
};
using JunctionMap = std::unordered_map<NodeKey, std::vector<JunctionEntry>, NodeHash>;

struct RoadNetwork {
    std::vector<RoadRecord> roads;
    JunctionMap junctions;
    float total_length = 0;
    bool keep_left = false;
};

// What one tile's cover and crossing tests may read: a crafted tile of a few long, tangled
// lines would otherwise cost hours. Past the limit the cover test leaves the remaining lines
// drawn and the crossing search keeps what it has found.
inline constexpr std::uint64_t max_road_pair_tests = std::uint64_t{1} << 26;
inline constexpr std::size_t max_road_crossings = std::size_t{1} << 18;

// One byte per line: 1 when the line lies on a wider or more important road of its layer.
std::vector<std::uint8_t> covered_roads(std::span<const sources::TransportLine> lines, bool dense, float mpu);

// An interior vertex of a record before densification, for the crossings along it.
struct InteriorNode {
    NodeKey key;
    std::uint32_t road;
    float distance;
};
// Fills the junction map from the records' ends and then their interior vertices.
void link_junctions(RoadNetwork& n, std::span<const InteriorNode> interior);

struct PointAlong {
    F3 position{}, direction{};
};
// Position and direction (change per metre) at distance s along the record, s clamped to it.
PointAlong point_along(const RoadRecord& r, float s);

// A point where another main line meets this one; `other` indexes the transportation list.
struct RoadCrossing {
    float x = 0, y = 0;
    std::uint64_t other = 0;
    std::uint8_t kind = 2;  // 1 within 2.1 m of an end of the other line, else 2
    std::uint8_t other_class = 0;
    float other_half = 0;
};
// Crossings of one line gathered into junctions: arms counts the roads meeting (a road that
// passes through counts twice, one that ends there once).
struct JunctionCluster {
    float x = 0, y = 0, half = 0;
    std::uint8_t arms = 0, min_class = 0, max_class = 0;
};
// Lines that take part in junctions: class 5 or lower, no ramp, bridge or tunnel, two points.
bool main_line(const sources::TransportLine& l);
// The crossings of every line with the other main lines (empty for the rest).
std::vector<std::vector<RoadCrossing>> find_crossings(std::span<const sources::TransportLine> lines, bool dense, float mpu,
                                                      float extent);
std::vector<JunctionCluster> junction_clusters(const sources::TransportLine& l, std::span<const RoadCrossing> crossings,
                                               float own_half, float mpu);
// Whether a junction makes traffic on a line of this class stop (give way or wait at a signal).
bool controls(const JunctionCluster& c, std::uint8_t road_class, bool dense);
// Whether a controlled junction carries traffic signals rather than a give-way line.
bool signalled(const JunctionCluster& c);

// Bridge lines of a tile (class below 10 but not a path) clipped to it, in line order.
std::vector<std::vector<mvt::Point>> bridge_pieces(std::span<const sources::TransportLine> lines, float extent);

// Neighbouring tiles, for bridges that run on past the tile's edge; an empty answer is a tile
// that cannot be had.
struct TileNeighbours {
    std::function<std::shared_ptr<const sources::TileFeatures>(TileId)> features;
    std::function<std::shared_ptr<const sources::ElevationGrid>(TileId)> elevation;
};
struct BridgeEnd {
    float extra = 0;   // metres of bridge beyond the start point
    float ground = 0;  // ground height at its far end, never below 0
};
// Walks along the bridge from `start` (through the neighbouring tiles when given), skipping
// piece `skip` of the own tile.
BridgeEnd follow_bridge(const TileNeighbours* n, const buildings::TileFrame& f,
                        std::span<const std::vector<mvt::Point>> pieces, mvt::Point start, std::size_t skip);

}  // namespace vz::roads
