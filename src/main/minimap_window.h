#pragma once
// The minimap window: a small map around the aircraft, north up or heading up, over the
// satellite imagery (downloaded by a thread of its own) or as a plain plan with the route.
#include <cstdint>
#include <memory>
#include <span>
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

struct RoutePoint {
    double lat = 0, lon = 0;  // degrees
};

// Draws the window for one frame. Needs a current GL context for the tiles' textures.
void show(MinimapState& m, ImGuiContext* gui, double lat_deg, double lon_deg, bool moving, double heading_rad,
          bool flight_panel_open, std::span<const RoutePoint> route, std::size_t active_leg);

}  // namespace vz::minimap

namespace vz::main {
struct AppState;
// The minimap over the flight screen while a flight runs and the window is switched on.
void minimap_frame(AppState& s);
}  // namespace vz::main
