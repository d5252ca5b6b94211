#pragma once
// The frame's particles on their way to the GPU: the effects anchor they are stored near, the
// smoke of a damaged engine, the sparks and thrown water of the fixed steps, and the hand-off
// of the frame's new particles to the renderer's ring.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/vec3.h"
#include "crash/random.h"
#include "render/globals.h"
#include "render/particles.h"

namespace vz::plane { struct AircraftState; }
namespace vz::render { struct CameraView; struct FrameInputs; }

namespace vz::main {

using crash::DebrisParticle;

// What the effects keep from frame to frame.
struct EffectsState {
    V3 anchor{};          // Earth-centred; particle positions are stored relative to it
    bool anchor_set = false;
    V3 shift{};           // minus the anchor's moves since the last step that simulated
    bool held = false;    // a young crash site keeps the anchor where it is
    float smoke = 0;      // the engine smoke's accumulator (keeps its remainder)
    float dust = 0;       // the same for the dust that wheels and scrapes raise
    float tyre = 0;       // the same for skidding tyres
    std::uint64_t rng = 0x9E3779B97F4A7C15ull;
    std::vector<DebrisParticle> fresh;  // this frame's new particles
};

// xorshift64 draw in [0, 1) from the top 24 bits, and a random unit direction by rejection.
float uniform01(std::uint64_t& state);
V3 random_direction(std::uint64_t& state);

// Moves the anchor onto the aircraft when it is more than 800 m away (unless a young crash site
// holds it), adding the move's opposite to the shift.
void recentre_anchor(EffectsState& e, V3 aircraft);

// Engine smoke at the rate `rate` (0: none) over the frame's simulated time `sdt`: 22 puffs a
// second at full rate, from behind the engine; `dark` makes it burning soot instead of grey.
void emit_engine_smoke(EffectsState& e, const plane::AircraftState& a, float rate, bool dark, double sdt);
// The fixed steps' sparks (three in ten) and thrown water (one in four).
void emit_contact_particles(EffectsState& e, const plane::AircraftState& a);
// The dust the fixed steps' ground contacts raise: about one particle for every three rolling
// wheel contacts and one or two for a scrape of the airframe, scaled by the puff's size. On an
// airfield (`on_airfield`) rolling wheels raise none (its runways and taxiways are paved); a
// scrape still does.
void emit_dust(EffectsState& e, const plane::AircraftState& a, bool on_airfield);

// Skidding tyres: each wheel contact adds skid x min(max(0.125 speed, 0.3), 1.5) x 0.2 of a
// puff; on pavement (`paved` of the contact point) the puffs are white tyre smoke, elsewhere
// dust.
void emit_tyre_smoke(EffectsState& e, const plane::AircraftState& a, const std::function<bool(V3)>& paved);

// The frame's new particles as GPU records relative to the anchor, in order; `fresh` is
// emptied.
std::vector<render::Particle> hand_off(EffectsState& e);

// The simulation's uniform for this frame: the anchor relative to the camera with the ground
// plane under it (`anchor_height` above the ground; particles land there), the camera's axes,
// the wind, the time step and the accumulated shift, which is cleared once a step simulates it.
render::PSim particle_sim(EffectsState& e, V3 camera, V3 camera_right, V3 camera_up, double anchor_height,
                          V3 wind, double sdt, double clock);

// The smoke volume round the effects anchor, placed into the simulation's uniform (its axes,
// cell and floor for the splat) and the frame's globals (corner, axes and cell for the readers):
// 40 x 40 cells across centred on the anchor, 48 up from `floor` (m along up from the anchor).
// With no fire grid the cells are 8 m and the floor 24 m down; a running grid's own smoke goes
// in with cells of 8 times its scale, the floor that far under the site.
void place_smoke_volume(const EffectsState& e, V3 camera, double cell, double floor, render::PSim& sim,
                        render::Globals& g);

struct AppState;
// The flight's effects state.
EffectsState& effects_state(AppState& s);
// The render hand-off's share: the damaged engine's smoke of this frame, the frame's new
// particles into the renderer's ring, the step's uniform for the coming frame and the smoke
// volume's placement in it and in the frame's globals.
void particles_frame(AppState& s, const render::CameraView& cam, render::FrameInputs& in);

}  // namespace vz::main
