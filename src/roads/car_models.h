#pragma once
// The eight street-vehicle models (six car bodies, a bus and a truck), lofted once at start-up
// from a table of stations and heights and drawn as instanced objects with their own paint.
#include <array>
#include <span>
#include <vector>

#include "airports/models.h"

namespace vz::cars {

using Rgbm = std::array<float, 4>;  // colour and material code

// One flat face of 3 to 10 corners with their common normal, fanned from the first corner.
void add_face(airmodels::ModelMesh& m, std::span<const airmodels::F3> corners, Rgbm colour);
// The six faces of the axis-aligned box between two corners.
void add_box(airmodels::ModelMesh& m, airmodels::F3 a, airmodels::F3 b, Rgbm colour);
// Normals shared by coinciding corners (a 2 mm grid) of one material whose faces meet at less
// than the threshold's angle; sharper edges stay sharp.
void smooth_normals(std::vector<airmodels::SceneVertex>& v, float threshold);

// The eight models in kind order: saloon, small car, estate, pickup, van, sports car, bus, truck.
std::vector<airmodels::ModelMesh> build_car_models();

}  // namespace vz::cars
