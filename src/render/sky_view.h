#pragma once
// The sky seen from the camera (the "sky" table of every direction) is made again only when
// what it is made from has moved on by more than a step: the camera's place and height, the
// sun and the moon, the haze, the storm's shade and the cloud shadows the march reads. Within
// those steps the kept table and one made afresh differ by less than the picture can show.
#include <array>
#include <cstdint>
#include <vector>

#include "render/clouds.h"
#include "render/globals.h"

namespace vz::render {

struct SkyViewInputs {
    std::array<double, 3> camera{};  // from the planet's centre, m
    std::array<Vec4, 3> frame{};     // east, north, up
    Vec4 sun{}, moon{};              // directions, illuminances in w
    float radius = 0, haze = 0, storm_shade = 0, start = 0;
    // The cloud shadow lookups: the front map's geometry, the faded sun, the clouds' drift
    // since the maps were drawn, and the cross-fade last made.
    std::array<Vec4, 4> cs_geometry{};
    Vec4 cs_sun{};
    std::array<float, 3> drift{};
    CloudShadowMix mixing{};
};

// The steps past which the table is made again.
inline constexpr double sky_step_across = 500.0;       // m the camera moves
inline constexpr double sky_step_height = 0.02;        // of its height above the sphere, at least...
inline constexpr double sky_step_height_least = 5.0;   // ...this many metres
inline constexpr double sky_step_angle = 5e-4;         // rad the sun, the moon or the frame turn
inline constexpr double sky_step_drift = 100.0;        // m the cloud shadows drift
inline constexpr double sky_step_fade = 0.25;          // of the cross-fade between two maps
inline constexpr double sky_step_shade = 0.01;         // of the storm's shade

// `g` with its cloud shadow block filled in; `mixing` the cross-fade the lookups read.
SkyViewInputs sky_view_inputs(const Globals& g, const CloudShadowMix& mixing);
bool sky_view_stale(const SkyViewInputs& made, const SkyViewInputs& now);

struct Renderer;
// How many times the table has been made, and the table itself (RGBA floats by rows).
std::uint64_t sky_views_made(const Renderer& r);
std::vector<float> read_sky_view(Renderer& r);
// The next frame makes the table whatever it was made from.
void forget_sky_view(Renderer& r);

}  // namespace vz::render
