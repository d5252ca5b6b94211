#pragma once
// The start menu's record in the running state, and what the frame step hands each menu pass.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/channel.h"
#include "core/vec3.h"
#include "gpu/gpu.h"
#include "main/screens/places.h"

namespace vz::main {

// One airport marker drawn on the globe in the last menu frame (physical pixels).
struct AirportMarker {
    std::uint32_t airport = 0;
    float x = 0, y = 0;
};

// A point picked on the globe or in a list: latitude and longitude in degrees.
using LatLonDeg = std::pair<double, double>;

struct MenuState {
    std::optional<LatLonDeg> start_point;          // where the next flight starts
    std::optional<std::pair<double, double>> drag;  // press position of a globe drag
    std::vector<AirportMarker> airport_markers;
    std::optional<std::uint32_t> chosen_airport;   // the start airport, when the start is at one
    double globe_lat = 0, globe_lon = 0;           // the point under the globe camera
    double globe_distance = 15'000'000;            // camera height above that point (m)
    double target_distance = 11'000'000;           // the height the frame eases toward
    double drag_travel = 0;                        // pixels moved in the current drag
    double spin_rate = 1;                          // idle turn of the globe: 2 degrees a second a unit
    std::size_t aircraft_index = 0;                // into aircraft::all_specs()
    bool settings_open = false;
    std::uint8_t hangar_page = 2;                  // 2: the hangar is closed
    std::string search_text;                       // the Search field, kept as typed
    std::string destination_query;
    std::optional<std::string> runway_choice;      // none: into the wind
    std::uint8_t start_mode = 0;                   // 0 runway, 1 final approach, 2 in the air
    double time_of_day = 12;                       // local solar hours at the start point
    double air_start_height = 450;                 // m above the ground
    double air_start_heading = 0;                  // radians true
    std::optional<double> fuel_fraction;           // of the capacity; none: the type's usual load
    std::optional<double> payload_fraction;        // of the maximum; none: the reference payload
    bool cold_start = false;                       // a ground start with the engine off
    // The place search asked for from the Search field, and the reverse geocoding of a globe
    // click; a newer request replaces the receiver, so an older answer is never taken.
    std::optional<Channel<std::optional<FoundPlace>>::Receiver> place_search;
    std::optional<Channel<std::string>::Receiver> geocode;
    // The last click that hit a marker (for double clicks on it).
    std::optional<std::uint32_t> last_clicked_marker;
    // What the start-location panel took besides its sections and the notice, as the last frame
    // measured it (points).
    float start_panel_rest = 200;
    // Each type's thumbnail, uploaded the first time the card shows it (none: it has none).
    std::map<std::string, std::optional<gpu::Texture>> thumbnails;
};

// A place picked from a list: where it is and the English key of its name.
struct PlaceRequest {
    double lat = 0, lon = 0;
    std::string name_key;
};

// The globe camera of this frame and the request slots that one menu pass fills.
struct MenuFrameInputs {
    float surface_width = 0, surface_height = 0;  // physical pixels
    V3 eye;                                       // Earth-centred metres
    V3 forward, right, up;                        // the camera's axes
    double tan_half_fov = 0.5773502691896257;
    double globe_distance = 0;
    std::optional<std::string> search_request;
    std::optional<std::uint32_t> airport_request;
    std::optional<PlaceRequest> place_request;
    bool start_request = false;
};

}  // namespace vz::main
