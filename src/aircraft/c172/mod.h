#pragma once
// The light single built in code: its section functions, skin openings and model builders.
// Model frame: x right, y up, z aft (nose at -z), metres; the section table is in it.
#include <utility>
#include <vector>

#include "aircraft/types.h"
#include "airframe/bake.h"
#include "airframe/model.h"
#include "airframe/wing.h"
#include "aircraft/c172/cabin.h"

namespace vz::aircraft::c172 {

using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Vec2;
using airframe::Vec3;

// The section angle (0 top, pi bottom) at which the outline at station z has height y.
float section_angle(float z, float y);
// The skin point at station z and height y on a side (+1 right, -1 left), moved `offset`
// along the outward unit normal, and that normal.
std::pair<Vec3, Vec3> surface_point(float z, float y, float side, float offset);
// Heights of the upper and lower outline halves where the half-width is |x| (at most 0.999
// of the section's).
float upper_surface_height(float z, float x);
float lower_surface_height(float z, float x);

// Signed distance to the window openings, negative inside.
float window(Vec3 p);
// True where the skin is open (a window, or a gear well on cowling and fuselage skin).
bool skin_mask(Vec3 p, float pattern);

// The wing planform as the wing primitives take it.
airframe::WingStation model_wing_station(float s);
// The skin point of a wing at span s, chord fraction x and side (+1 upper, -1 lower, 0 mean
// line) and its outward normal (zero on the mean line).
std::pair<Vec3, Vec3> wing_surface_point(const airframe::Wing& wing, float s, float x, float side);

airframe::WingStation stabiliser_station(float s);
airframe::WingStation fin_station(float h);
airframe::WingStation blade_station(float s);

// The builders, each appending its parts in a fixed order.
void build_fuselage(std::vector<ModelPart>& parts);
void build_wings(std::vector<ModelPart>& parts);
void build_tail(std::vector<ModelPart>& parts);
void build_propeller(std::vector<ModelPart>& parts);
void build_main_gear(std::vector<ModelPart>& parts);
void build_nose_gear(std::vector<ModelPart>& parts);

// A door shell under the belly inside an outline of (z, x) points between two stations.
PartMesh gear_door_panel(const std::vector<Vec2>& outline, float z0, float z1);
// The fuselage station list of the skin loft.
std::vector<float> fuselage_stations();

// The whole model, baked and finished: the type's build slot.
airframe::AircraftModel build();
// The same before the bake, for the tools and tests that look at the raw parts.
std::vector<ModelPart> build_parts();
// The bake's opening test and tuning.
airframe::BakeSettings bake_settings();

}  // namespace vz::aircraft::c172
