#pragma once
// The fire-and-smoke grid's CPU side: what the frame step does with the crash's box (the
// containment test, the ground, building and tree columns, the frame the renderer runs) and
// with the totals read back from the GPU.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/vec3.h"
#include "crash/crash.h"
#include "fluid/frame.h"

namespace vz::plane { class World; }

namespace vz::fluid {

// Whether a site-relative point lies inside the box, `margin` metres in from its sides and top
// (the floor counts from 0).
bool contains(const crash::FireDomain& d, std::array<float, 3> point, float margin);

// A building's footprint for the columns: its ring in the planet frame at its base, base and top
// heights above the sphere, and whether it is a deck (open below).
struct Footprint {
    std::vector<V3> ring;
    double base = 0, top = 0;
    bool deck = false;
};
struct Columns {
    std::vector<Vec4> obstacles, trees;  // one per column (row y, column x)
};
// The ground, building and tree columns of the box: `heights` the ground over the floor of each
// column, `floor_elevation` the floor's height above the sphere.
Columns update_domain(const crash::FireDomain& d, const plane::World& world, std::span<const float> heights,
                      double floor_elevation, std::span<const Footprint> buildings);

// The box's centre in the planet frame (where the columns look for buildings and trees).
V3 box_centre(const crash::FireDomain& d);

// Before the crash update: where soot leaves the box, from the last totals.
void fill_soot_exit(crash::Crash& c, const std::optional<FireStats>& stats);

// After this frame's particles are made: hot gas and dust inside the box become sources; the
// others stay in `fresh` in their order. Returns how many were taken.
std::size_t absorb_particles(crash::Crash& c, std::vector<crash::DebrisParticle>& fresh, double dt);

// Whether the grid runs this frame: a box, and a fire that is not out.
bool grid_runs(const crash::Crash& c, const std::optional<FireStats>& stats);

// The ground heights of the box's columns over its floor, from the world's terrain and photoreal
// surface; `complete` when every column had one.
struct Heights {
    std::vector<float> values;
    bool complete = false;
};
Heights column_heights(const crash::FireDomain& d, const plane::World& world, double floor_elevation);

// The frame's inputs besides the crash: its time step, the weather's wind (m/s and the
// direction it blows from, degrees), the direction to the sun and the camera (planet frame).
struct FrameContext {
    double dt = 0;
    double wind_speed = 0, wind_from_deg = 0;
    V3 sun{0, 0, 1};
    V3 camera{};
};
// The frame of a running grid: substeps, columns when due, sources and bins, and the uniform;
// resets the domain's clear flag. `buildings` is asked only when the columns are rebuilt.
using BuildingsNear = std::function<std::vector<Footprint>(const crash::FireDomain&)>;
FireFrame build_frame(crash::Crash& c, const plane::World& world, const FrameContext& in, const BuildingsNear& buildings);

// The fire's point light from the last totals: camera-relative centre with its radius, and its
// colour; none without totals or in a grid too small to light.
struct FireLight {
    Vec4 pos{}, colour{};
};
std::optional<FireLight> fire_light(const crash::Crash& c, const std::optional<FireStats>& stats, V3 camera);

}  // namespace vz::fluid
