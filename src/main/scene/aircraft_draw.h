#pragma once
// The flown aircraft as the renderer draws it: its meshes uploaded when the model changes,
// and each frame one draw per visible part in its animated pose.
#include <array>
#include <vector>

#include "airframe/poses.h"
#include "plane/state.h"
#include "render/meshes.h"
#include "render/render.h"
#include "render/view.h"
#include "weapons.h"
#include "world/world.h"

namespace vz::main {

struct AppState;

// Uploads the flown aircraft's model when it is new; the earlier aircraft's slots stay valid.
void refresh_aircraft_meshes(AppState& s);

// The propeller disc's opacity from the engine's speed (rad/s): 0 stopped, 1 a full blur.
float propeller_disc(double engine_speed);
// How hard a jet's engines run dry, from its spool: 0 at idle (and below it, starting or
// winding down) to 1 at full dry power; 0 for every other powerplant.
float dry_power(const plane::AircraftState& a, const aircraft::Spec& spec);
// What the rocket's plumes and bells are drawn from: how hard its engines burn (0 out .. 1),
// the stage code (the stage burning, 0 the booster, 1 the ship, 2 both while staging, plus
// 0.9 x the share of its engines that burn) and how thin the air is (0 at sea level .. 1 in
// vacuum).
struct RocketPlume {
    float burn = 0, stage = 0, thin = 0;
};
// For a rocket; all zero for any other powerplant.
RocketPlume rocket_plume(const plane::AircraftState& a, const aircraft::Spec& spec);
// Whether a part whose bounding sphere (body frame at rest) the draw's matrix `m` puts
// relative to the camera may show inside the view's side planes.
bool part_in_view(const world::Frustum& planes, const render::Mat4& m, const std::array<float, 4>& sphere);
// Whether the eye (the camera-relative origin) lies outside a part's sphere placed by `m`.
bool eye_outside(const render::Mat4& m, const std::array<float, 4>& sphere);
// Whether a part of this visibility kind is drawn for its control value and the chute.
bool part_drawn(std::uint8_t visibility, float control, double drag_device);

// What moves the aircraft's parts this moment: controls, flaps, gear, engine, canopy, the air
// (its density and Mach number, which drive the buffet and the inlets) and the ailerons' hinges.
airframe::PoseInputs pose_inputs(const plane::AircraftState& a, const aircraft::Spec& spec);

// The draws of the flown aircraft this frame, relative to the camera (none when it is not
// drawn: no model uploaded, no aircraft, the start screen or a crash).
std::vector<render::ObjDraw> aircraft_draws(const AppState& s, const render::CameraView& cam);

// The missiles in flight, each drawn as the missile part of the station it left, placed where
// the missile is with its nose along its flight (relative to the camera). None when the
// meshes are not those of the model the stations were taken from.
std::vector<render::ObjDraw> missile_draws(const weapons::WeaponsState& w, const render::AircraftMeshes& meshes,
                                           const render::CameraView& cam);

// The frame's shadow matrices and their globals entries: the sun cascades around the
// aircraft (around the camera without one) and the aircraft's own map, on while a flight
// runs with shadows not Off (the aircraft's own map also not after a crash).
void aircraft_shadows(const AppState& s, const render::CameraView& cam, render::FrameInputs& in);

}  // namespace vz::main
