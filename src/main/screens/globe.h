#pragma once
// The start menu's globe: its camera, panning by a drag, what lies under a screen position,
// the projection of a geographic point for the overlay, and the names of clicked points.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "main/screens/menu_state.h"
#include "render/view.h"

namespace vz::main {

struct AppState;

// A city of the globe's labels and of the names of clicked points. Class 1 is shown at every
// distance, class 2 only closer in.
struct WorldCity {
    std::string_view name;  // English key
    double lat = 0, lon = 0;
    int cls = 1;
};
std::span<const WorldCity> world_cities();

// The school's home: the default start place and its airport.
inline constexpr double home_lat = 39.6453, home_lon = 27.8833;
inline constexpr std::string_view home_airport_code = "LTBF";

// The camera over the globe point, looking at the Earth's centre with north up (60 degrees).
render::CameraView globe_camera(const MenuState& m);
// The camera axes and the surface for one menu pass.
void set_globe_view(MenuFrameInputs& in, const MenuState& m, float width, float height);

// A drag by (dx, dy) pixels on a viewport of that height: north when dragging down.
void globe_pan(MenuState& m, double dx, double dy, double viewport_height);
// The point of the Earth seen at (x, y), or none when the ray passes beside it.
std::optional<LatLonDeg> globe_pick(const MenuState& m, double x, double y, double width, double height);
// The marker nearest to (x, y) within 14 pixels; on a tie the earlier one.
std::optional<std::uint32_t> globe_marker_at(std::span<const AirportMarker> markers, double x, double y);

// Pixel position of a point on the sphere, or none when it is behind the horizon, behind the
// camera or more than 50 pixels outside the surface.
struct ScreenPoint {
    float x = 0, y = 0;
};
std::optional<ScreenPoint> project(const MenuFrameInputs& in, double lat_deg, double lon_deg);

// The name of a clicked point from the nearest city: the city itself within 40 km, a distance
// sentence within 400 km, else empty.
std::string near_city_name(double lat, double lon);

// A click on the globe chooses the start point there and asks the geocoder for its name.
void globe_click(AppState& s, double lat, double lon);

// Eases the distance toward its target and turns an idle globe, once a frame.
void globe_frame(MenuState& m, double dt);

}  // namespace vz::main
