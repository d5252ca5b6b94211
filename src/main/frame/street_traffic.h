#pragma once
// The building tiles' street cars in the frame: moved along their roads each simulated step
// near the focus, then turned, with the parked cars, into the frame's object instances, thinned
// by the local time of day.
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "airfield/pavement.h"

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

// One pair of car lamps (head or tail) as light sprites: p the pair's base point, q forward, r
// to the side, s up; one sprite of double strength beyond 500 m, two within.
void push_car_lights(std::array<float, 3> p, std::array<float, 3> q, std::array<float, 3> r, std::array<float, 3> s,
                     float fade, double distance, std::vector<airfield::Light>& out, float w, float a, float h, float c,
                     std::array<std::uint8_t, 3> colour, std::array<float, 3> v);

// Where the car lamps shine as sprites: the photo tiles hide the cars' own lamps, so inside
// their zone at dusk and night the lamps are drawn over the photo surface.
struct CarLampSetting {
    bool sun_low = false;
    std::function<bool(V3)> in_zone;                        // a tile origin inside the photo zone
    std::function<std::optional<double>(V3)> surface;      // photo surface height above the sphere
};
// The street cars' head and tail lamps of the visible tiles, camera-relative, appended to `out`
// (which stays at most 7165 long).
void push_car_lamps(world::World& w, V3 camera, double utc_hours, const CarLampSetting& setting,
                    std::vector<airfield::Light>& out);
// The setting of this frame from the world's photo tiles and the sun.
CarLampSetting car_lamp_setting(const world::World& w, V3 camera, double utc_hours, double day_of_year);

// Moves the street cars of the tiles near the focus by dt seconds of simulated time (a long
// step in pieces of at most 0.25 s).
void step_street_cars(world::World& w, V3 focus, float dt);

// The frame step's part: moves the cars, then appends them to the frame's instance list.
void street_traffic_frame(AppState& s);

}  // namespace vz::main
