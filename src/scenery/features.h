#pragma once
// The map features of one vector tile in the OpenMapTiles layer schema, reduced to typed
// lists with the schema's class texts turned into small numbers. Built once, shared, never
// changed.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "airports/lookup.h"
#include "mvt/mvt.h"
#include "scenery/tile_id.h"

namespace vz::sources {

using mvt::Part;
using mvt::Point;

struct WaterArea {
    std::vector<Part> rings;
    std::uint8_t kind = 2;  // 1 sea, 2 lake, 3 river
};

struct BuildingShape {
    std::vector<Part> rings;  // the first one outer
    std::optional<std::array<std::uint8_t, 3>> colour;
    float render_height = 6.0f;
    float render_min_height = 0.0f;
};

struct TransportLine {
    std::vector<Point> points;
    bool oneway = false;
    bool ramp = false;
    std::uint8_t road_class = 0;
    std::uint8_t brunnel = 0;  // 0 ground, 1 bridge, 2 tunnel
    std::int8_t layer = 0;
    bool variant = false;
};

struct LandArea {
    std::uint8_t kind = 0;
    std::vector<Part> rings;
};

struct AerowayLine {
    std::vector<Point> points;
    std::string ref;
    float width = 0;
    bool runway = false;
    bool paved = true;
};

struct AerowayArea {
    std::uint8_t kind = 0;  // 1 apron, 2 runway, 3 taxiway, 4 helipad, 5 aerodrome
    std::vector<Part> rings;
};

struct Gate {
    Point point;
    std::string ref;
};

struct TileFeatures {
    std::vector<WaterArea> water;
    std::vector<BuildingShape> buildings;
    std::vector<TransportLine> transport;
    std::vector<LandArea> landcover;
    std::vector<LandArea> landuse;
    std::vector<AerowayLine> aeroway_lines;
    std::vector<AerowayArea> aeroway_areas;
    std::vector<Gate> gates;
    float extent = 4096.0f;
};

// What the map data asks of the airport database (airport_lookup.h has the database's own).
class AirportLookup {
public:
    virtual ~AirportLookup() = default;
    // Builds the database once; concurrent first callers wait for the one build.
    virtual void load_db() = 0;
    // The database runway a map runway line belongs to; unmatched lines still get a width
    // (by the size of the airport around them) and a paved flag.
    virtual airports::RunwayMatch match_runway_line(double lat_deg, double lon_deg, float heading_deg,
                                                    const std::string& ref) = 0;
    // The size class (0 small, 1 medium, 2 large) of the airport whose area holds the place.
    virtual std::optional<std::uint8_t> airport_size_at(double lat_deg, double lon_deg) = 0;
    // Whether an airport within the radius has a paved runway.
    virtual bool paved_runway_within(double lat_deg, double lon_deg, double radius_m) = 0;
};

inline constexpr std::array<std::string_view, 6> feature_layers = {"water", "building", "transportation",
                                                                   "landcover", "landuse", "aeroway"};

// Reduces a decoded tile (its layers are taken out) to the features of `tile`. Without an
// airport lookup, runways get the unmatched width and taxiways the width outside airports.
TileFeatures reduce_features(mvt::MvtTile& decoded, TileId tile, AirportLookup* airports);
// The aeroway layer's share of the reduction.
void reduce_aeroway(mvt::MvtLayer& layer, TileId tile, TileFeatures& out, AirportLookup* airports);

// A building colour text: "#rgb", "#rrggbb" or a name of the colour table.
std::optional<std::array<std::uint8_t, 3>> parse_colour(std::string_view text);

}  // namespace vz::sources
