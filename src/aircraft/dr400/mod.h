#pragma once
// The touring aircraft built in code: its section functions, view test and model builders.
// The table, the planform and the builders work in the design frame, whose z is the body
// frame's minus 0.55 m; the finished model and the type record's slots are in the body frame.
#include <utility>
#include <vector>

#include "aircraft/dr400/cabin.h"
#include "aircraft/types.h"
#include "airframe/bake.h"
#include "airframe/model.h"
#include "airframe/wing.h"

namespace vz::aircraft::dr400 {

using airframe::LoftPoint;
using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Vec2;
using airframe::Vec3;

// How far the design frame lies ahead of the body frame.
inline constexpr float design_shift = 0.55f;

// The outward unit normal of the right half of the outline at station z and angle th.
Vec3 surface_normal(float z, float th);
// The skin point at station z and height y on a side (+1 right, -1 left), moved `offset`
// along the outward normal, and that normal.
std::pair<Vec3, Vec3> surface_point(float z, float y, float side, float offset);
// The station between -2.4 and -2.0 where the nose's outline passes through (x, y).
float nose_station(float x, float y);
// True when the sight line from the eye (body frame) is stopped by the floor, the panel, the
// cabin wall or the fuselage before it leaves through the canopy.
bool view_blocked(F3 eye, F3 dir);

// The planform as the wing primitives take it (design frame).
airframe::WingStation model_wing_station(float s);
airframe::WingStation stabilator_station(float s);
airframe::WingStation fin_station(float s);
airframe::WingStation blade_station(float r);
// The lip of the cooling-air outlet under the cowling at station z and section angle th.
Vec3 outlet_point(float z, float th);
// The whip antenna's radius at a fraction of its length.
float whip_taper(float f);
// The angle below the top centre line where the skin rows start, leaving the canopy slot.
float canopy_cut_angle(float z);
// The fuselage station list of the skin loft.
std::vector<float> fuselage_stations();

// A streamlined spat around a wheel, open underneath.
void wheel_fairing(PartMesh& mesh, Vec3 centre, float length, float width, float height);
// The loft rows of a strut fairing from B up to T.
std::vector<std::vector<LoftPoint>> leg_fairing_rows(Vec3 bottom, Vec3 top);
// A hinge bracket with its bolt under the wing at span s and chord fraction x.
void hinge_fitting(const airframe::Wing& wing, PartMesh& mesh, float s, float x);

// The builders, each appending its parts in a fixed order, all in the design frame.
void build_parts(std::vector<ModelPart>& parts);  // cowling, cabin skin, tail cone
void build_wings(std::vector<ModelPart>& parts);
void build_tail(std::vector<ModelPart>& parts);
void build_propeller(std::vector<ModelPart>& parts);
void build_gear(std::vector<ModelPart>& parts);

// Every part before the bake, moved into the body frame.
std::vector<ModelPart> airframe_parts();
// The bake's settings: nothing of this airframe is see-through to the rays.
airframe::BakeSettings bake_settings();
// The whole model, baked and finished: the type's build slot.
airframe::AircraftModel build();

}  // namespace vz::aircraft::dr400
