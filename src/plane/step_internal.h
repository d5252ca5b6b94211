#pragma once
// What the sub-steps of one aircraft step share.
#include <optional>

#include "plane/plane.h"

namespace vz::plane::detail {

struct StepContext {
    double dt = 0;
    const ControlInputs* in = nullptr;
    const World* world = nullptr;
    double mass = 0;
    double lat = 0, lon = 0, alt = 0;
    V3 up;
    double sigma = 0, rho = 0, sound_speed = 0;
    std::optional<GroundSample> ground;
    V3 air_velocity;
    double airspeed = 0;
    V3 air_body;
    double mach = 0, eas = 0, q = 0;
    double ground_speed = 0;
    // Outputs of the sub-steps.
    V3 aero_force;   // body axes, N
    V3 ang_acc;      // about body X (pitch), Y (yaw), Z (roll), rad/s^2
    V3 engine_force; // body axes, N
    V3 force;        // Earth frame, N
    V3 contact_torque;  // body axes, N m
};

void aerodynamics(AircraftState& s, StepContext& c);
void engine_step(AircraftState& s, StepContext& c);
// Returns true when the step ended in a crash (the report is in `result`).
bool contacts(AircraftState& s, StepContext& c, std::optional<CrashReport>& result);
void wheels(AircraftState& s, StepContext& c);
void hanging_wings(AircraftState& s, StepContext& c);
void structural_limits(AircraftState& s, StepContext& c);
std::optional<CrashReport> rocket_step(AircraftState& s, StepContext& c);

// Helpers shared by the contact and damage code.
const char* side_word(int side);
void engine_damage(AircraftState& s, float amount, std::string_view cause);
void propeller_strike(AircraftState& s, std::string_view cause);
void windshield_crack(AircraftState& s, std::string_view cause);
void gear_leg_torn_off(AircraftState& s, int leg, std::string_view cause);
void tail_break(AircraftState& s, float station, std::string_view cause);
void body_kick(AircraftState& s, V3 impulse);
double c3_of(const aircraft::Spec& sp);
inline double uniform(AircraftState& s) { return next_uniform(s.rng); }
// The throttle lever: set outright, or moved at the input's rate; always within 0 to 1.
inline void move_throttle_lever(AircraftState& s, const ControlInputs& in, double dt) {
    if (in.throttle_mode == 1)
        s.throttle_lever = in.throttle;
    else
        s.throttle_lever += in.throttle_rate * dt * 0.6;
    s.throttle_lever = clamp(s.throttle_lever, 0.0, 1.0);
}

}  // namespace vz::plane::detail
