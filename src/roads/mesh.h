#pragma once
// The streets of one building tile as drawn and driven: thin ribbons laid over the terrain whose
// lanes, markings, kerbs and sidewalks the road shader paints from a few per-vertex numbers, a
// raster of the road surface, and the road network the street cars use.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "roads/network.h"

namespace vz::buildings { struct TileFrame; struct BuildingMesh; struct BuildingFootprint; }

namespace vz::roads {

// 32 bytes, read as is by the road shader.
struct RoadVertex {
    F3 pos{};                   // tile-local, metres
    std::array<float, 4> q{};   // across (right positive), along, outer half width, distance to a junction
    float kind = 0;             // the surface code below, as a whole number
};
static_assert(sizeof(RoadVertex) == 32);

// Surface code bits.
enum SurfaceBits : std::uint32_t {
    surface_oneway = 1u << 4, surface_yellow = 1u << 5, surface_sidewalk = 1u << 6, surface_parking = 1u << 12,
    surface_keep_left = 1u << 13, surface_lit = 1u << 14,
};
std::uint32_t surface_code(const sources::TransportLine& l, const RoadShape& s, bool yellow, bool keep_left);

inline constexpr std::size_t raster_side = 1024;
// A line with more points than this is left out: no street of a tile needs them.
inline constexpr std::size_t max_line_points = 20000;

struct RoadMeshes {
    std::vector<RoadVertex> vertices;
    std::vector<std::uint32_t> indices;
    RoadNetwork network;
    std::vector<std::uint8_t> raster;  // raster_side², row = y, 1 under a road; for the trees only
    float radius = 0;                  // largest |pos|
};

// What the tile refused of its lines; one log line per tile says it.
struct LineScreening {
    std::size_t too_many_points = 0, not_finite = 0, repeated_points = 0, degenerate = 0;
    std::size_t refused() const { return too_many_points + not_finite + degenerate; }
};
// The lines that can be built, repeated points taken out; the others left out and counted.
std::vector<sources::TransportLine> screen_lines(std::span<const sources::TransportLine> in, LineScreening& out);

// Where a street lamp of a road class stands: every `spacing` metres, its light `height` above
// the base, its pole `pole_in` inside the outer edge, its arm reaching `arm` further in. The road
// shader's lamp pools assume the same places.
struct LampSpec {
    float spacing, height, pole_in, arm;
};
LampSpec lamp_spec(std::uint8_t road_class);
inline constexpr std::size_t max_lamps = 3000;

// A point along a plan polyline (tile units) with cumulative distances (metres) and a value per
// point: the point, the unit normal to the left of travel, the unit direction, the value there.
struct LineSample {
    mvt::Point point{}, left{}, direction{};
    float value = 0;
};
LineSample sample_line(std::span<const mvt::Point> pts, std::span<const float> dist, std::span<const float> value, float d);

// What the streets add to the rest of the tile: bridge decks, piers, lamps and signals into the
// building mesh, a footprint per deck segment, and the building mask (side 1024) that keeps
// lamps and signals out of buildings. All optional: without a mesh nothing is added.
struct StreetFurniture {
    buildings::BuildingMesh* mesh = nullptr;
    std::vector<buildings::BuildingFootprint>* footprints = nullptr;
    std::span<const std::uint8_t> building_mask;
    const TileNeighbours* neighbours = nullptr;
};
inline constexpr std::size_t building_mask_side = 1024;

// The tile's streets from lines already screened; `dense` is the city cross-section.
RoadMeshes build_road_meshes(const buildings::TileFrame& f, std::span<const sources::TransportLine> lines, bool dense,
                             const StreetFurniture& furniture = {});

}  // namespace vz::roads
