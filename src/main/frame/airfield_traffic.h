#pragma once
// The airfields' traffic in the frame: aircraft parked at the stands of every finished airfield,
// moved each simulated step with a density that follows the local time of day, and, with the
// airfields' placed objects and windsocks, turned into the frame's object instances.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/vec3.h"
#include "object_instance.h"
#include "traffic.h"
#include "world/world.h"

namespace vz::airports { struct AirportLayout; }
namespace vz::airfield {
struct AirfieldMeshes;
struct Light;
}  // namespace vz::airfield
namespace vz::world {
struct AirfieldEntry;
struct World;
}  // namespace vz::world

namespace vz::main {

struct AppState;

// Traffic density at a local solar hour: morning and evening peaks, a weaker midday bump,
// never below 0.25.
float traffic_density(double utc_hours, double lon_deg);

// The parking of a finished layout: its stands sized by their class, its runways by length.
traffic::Parking park_layout(const airports::AirportLayout& l);
std::vector<traffic::TrafficRunway> traffic_runways(const airports::AirportLayout& l);

struct InstanceView {
    V3 camera;
    double sim_seconds = 0;
    float wind_from_deg = 0, wind_kt = 0;
    // The view's side planes: placed objects more than 40 m outside one are left out. None: every
    // object in reach is listed, behind the camera too.
    std::optional<world::Frustum> frustum;
};
// One airfield's instances: its placed objects, windsocks, parked aircraft with the ground
// equipment round them and moving aircraft, each within its distance of the camera.
void push_airfield_instances(const world::AirfieldEntry& e, const InstanceView& v, std::vector<ObjectInstance>& out);

// The lights of one airfield's moving aircraft within their distance of the camera
// (camera-relative), appended while `lights` holds fewer than max_traffic_lights.
inline constexpr std::size_t max_traffic_lights = 8192;
void push_traffic_lights(const world::AirfieldEntry& e, V3 camera, std::vector<airfield::Light>& lights);
// Those of every ready airfield within the traffic's range, for the frame's light list.
void push_airfield_traffic_lights(const world::World& w, V3 camera, std::vector<airfield::Light>& lights);

// The frame step's part: parks traffic at airfields that became ready, moves it, and refills
// the frame's instance list (which the render hand-off takes each frame).
void airport_traffic_frame(AppState& s);

}  // namespace vz::main
