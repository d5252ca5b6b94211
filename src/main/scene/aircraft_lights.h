#pragma once
// The flown aircraft's own lamps as light sprites: navigation lights, the flashing beacon and
// strobes, and the landing lights by their switch.
#include <array>
#include <span>
#include <vector>

#include "airfield/pavement.h"
#include "render/meshes.h"
#include "render/globals.h"
#include "render/view.h"
#include "core/vec3.h"

namespace vz::main {

struct AppState;

struct LampSwitches {
    bool powered = false;  // the electrical bus: every lamp is dark without it
    bool landing = false;  // the landing-light switch
};

// The aircraft's body axes in the world and its position relative to the camera.
struct LampFrame {
    std::array<V3, 3> axes{};     // body x, y, z
    V3 offset;                 // aircraft minus camera (m)
};

// One sprite per lamp of the model (kind 3, camera-relative), at sim time t: the beacon and
// the strobes lit while their flashes are (the lenses on the model flash with the same
// clock); a lamp that is off is left out.
std::vector<airfield::Light> lamp_lights(std::span<const render::AircraftLight> lamps, const LampFrame& f,
                                         LampSwitches on, double t);

// This frame's list for the flown aircraft seen from `cam` (empty on the start screen, after
// a crash or without a model).
std::vector<airfield::Light> aircraft_lights(const AppState& s, const render::CameraView& cam);

// The light the first two landing lamps of the model throw on what lies ahead (the globals'
// `spot`), while they are switched on and powered: their positions relative to the camera
// with their intensity, and the beam's axis, a little below the nose. Left at zero otherwise.
void landing_light_globals(std::span<const render::AircraftLight> lamps, const LampFrame& f, LampSwitches on,
                           render::Globals& g);
void landing_light_globals(const AppState& s, const render::CameraView& cam, render::Globals& g);

}  // namespace vz::main
