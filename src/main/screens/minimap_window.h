#pragma once
// The minimap window: a small map around the aircraft, north up or heading up, over the
// satellite imagery (downloaded by a thread of its own) or as a plain plan with the route.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "minimap.h"
#include "scenery/image.h"
#include "scenery/tile_id.h"

struct ImGuiContext;
namespace vz::sources {
struct Sources;
}

namespace vz::minimap {

// The Web Mercator position of a point (degrees) in tiles of zoom z.
struct TilePoint {
    double x = 0, y = 0;
};
TilePoint tile_point(double lat_deg, double lon_deg, int z);
// The tiles that cover a circle of `radius_px` (256-pixel tiles) around a tile point, nearest
// first; rows beyond the poles are left out and columns wrap around the date line.
std::vector<TileId> tiles_around(TilePoint centre, int z, double radius_px);

// The imagery of the window: tiles wanted by the frame, fetched by the worker thread, and
// uploaded as textures by the frame.
std::shared_ptr<Imagery> make_imagery(std::shared_ptr<sources::Sources> sources);
// Asks for a tile (nothing when it is wanted, failed or there already); takes the tiles the
// worker has fetched since the last call.
void want(Imagery& im, TileId t);
std::vector<std::pair<TileId, sources::RgbaImage>> take_fetched(Imagery& im);

// An airport of the database that the window marks.
struct AirportMark {
    double lat = 0, lon = 0;  // degrees
    std::uint8_t size = 0;    // 0 small, 1 medium, 2 large
    std::string ident;
    struct Runway {
        double lat0, lon0, lat1, lon1;
    };
    std::vector<Runway> runways;  // those with both ends known
};

// An aircraft of the airfields' traffic or of the live traffic.
struct TrafficMark {
    double lat = 0, lon = 0;  // degrees
    double heading = 0;       // degrees true
    bool airborne = false;
    bool live = false;        // reported by the live service, not simulated
    std::string label;        // callsign, or the class of a simulated aircraft
};

// The airports around the last place they were looked up for.
struct AirportsInView {
    double lat = 0, lon = 0, radius_px = 0;
    int zoom = -1;
    std::vector<AirportMark> marks;
};

struct RoutePoint {
    double lat = 0, lon = 0;  // degrees
};

// The airports of the database within `radius_px` of a point at zoom z, nearest first: every
// one close up, from zoom 9 out only the medium and large ones, from zoom 7 out only the large;
// at most 300 km and 150 airports.
std::vector<AirportMark> airports_in_view(double lat_deg, double lon_deg, int z, double radius_px);
// The marks the window draws, looked up again only once the aircraft has moved a quarter of
// the view or the zoom or size has changed.
const std::vector<AirportMark>& airports_around(AirportsInView& cache, double lat_deg, double lon_deg, int z,
                                                double radius_px);

// The landing guide as the map shows it: the final approach's centre line from its start to
// the runway's threshold, with the runway's name at the start.
struct ApproachMark {
    double start_lat = 0, start_lon = 0, threshold_lat = 0, threshold_lon = 0;  // degrees
    std::string label;
};

// Fill colours of the marks, so that a picture of the window can be read back.
inline constexpr unsigned airport_rgb[3] = {40, 90, 210};
inline constexpr unsigned live_traffic_rgb[3] = {40, 230, 230};
inline constexpr unsigned airfield_traffic_rgb[3] = {255, 140, 40};
inline constexpr unsigned approach_rgb[3] = {255, 145, 50};

// Draws the window for one frame. Needs a current GL context for the tiles' textures.
void show(MinimapState& m, ImGuiContext* gui, double lat_deg, double lon_deg, bool moving, double heading_rad,
          bool flight_panel_open, const ApproachMark* approach, std::span<const RoutePoint> route, std::size_t active_leg,
          std::span<const TrafficMark> traffic);

}  // namespace vz::minimap

namespace vz::main {
struct AppState;
// The aircraft the minimap shows: the moving aircraft of the airfields' traffic and the
// tracked live traffic.
std::vector<minimap::TrafficMark> minimap_traffic(const AppState& s);
struct ApproachGuide;
// The guide's final approach on the map: from 10 km out to the threshold.
minimap::ApproachMark approach_mark(const ApproachGuide& g);
// The minimap over the flight screen while a flight runs and the window is switched on.
void minimap_frame(AppState& s);
}  // namespace vz::main
