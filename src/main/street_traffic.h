#pragma once
// The building tiles' street cars in the frame: moved along their roads each simulated step
// near the focus, then turned, with the parked cars, into the frame's object instances, thinned
// by the local time of day.
#include <array>
#include <optional>
#include <vector>

#include "core/vec3.h"
#include "object_instance.h"
#include "world/world.h"

namespace vz::main {

struct AppState;

// Share of the street cars out at a local solar hour: rush hours and a midday bump, 0.1 at night.
float street_day_profile(double local_hours);

// Pushes one instance of a model facing `forward` with `up` as its up, unless it lies 8 m or
// more outside one of the view's side planes.
void frustum_test(V3 camera, const std::optional<world::Frustum>& planes, V3 position, std::array<float, 3> forward,
                  std::array<float, 3> up, std::uint32_t kind, std::array<float, 3> tint, std::vector<ObjectInstance>& out);

// The street cars and parked cars of the visible tiles near the camera, appended to `out`.
void push_street_instances(const world::World& w, V3 camera, double utc_hours, std::vector<ObjectInstance>& out);

// The frame step's part: moves the cars, then appends them to the frame's instance list.
void street_traffic_frame(AppState& s);

}  // namespace vz::main
