#pragma once
// A crash site on the equator at lon 0 on flat ground, with a fire box of 96 x 96 cells of
// `cell` metres round it whose floor lies 14 m below the site (east is +y, north +z, up +x),
// the grid running. Shared by the fire grid's tests and benchmark.
#include "core/geo.h"
#include "fluid/fire.h"

namespace vz::test {

inline crash::Crash crash_with_box(double cell = 1.0) {
    crash::Crash c;
    c.site = {geo::earth_radius, 0, 0};
    c.up = {1, 0, 0};
    crash::FireDomain& d = c.domain;
    d.state = crash::FireDomain::Heights::uncached;
    d.site = c.site;
    d.up = {1, 0, 0};
    d.east = {0, 1, 0};
    d.north = {0, 0, 1};
    d.cell = cell;
    d.grid_scale = 1;
    d.ground = 14;
    d.corner = d.site - d.east * (48 * cell) - d.north * (48 * cell) - d.up * 14.0;
    d.clear = true;
    c.grid_running = true;
    return c;
}

}  // namespace vz::test
