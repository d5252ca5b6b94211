#pragma once
// Part poses: one transform per model part from the aircraft's control, gear, flap, engine
// and canopy values, with the airframe's buffet shaking the control surfaces.
#include <array>
#include <span>
#include <vector>

#include "airframe/model.h"

namespace vz::airframe {

// The values of the aircraft state and its type that the poses read; the frame fills it
// from the flown aircraft once per frame.
struct PoseInputs {
    // Smoothed control commands, -1..1.
    double roll_cmd = 0, pitch_cmd = 0, yaw_cmd = 0;
    double flaps = 0;                // fraction
    unsigned flap_notch = 0;         // selected detent
    std::size_t flap_detents = 0;    // number of detents of the type
    double slats = 0;
    double drag_device = 0;          // deployment fraction
    bool roll_spoilers = false;      // the type's spoiler drag is above 0
    double gear = 0;                 // 0 up .. 1 down
    bool gear_down_cmd = false;
    std::array<double, 6> gear_compression{};  // m
    std::array<double, 6> wheel_angle{};       // rad
    double steer_gain = 0;
    double steer_fade_speed = 0;     // m/s; 0 or less: no fade
    double ground_speed = 0;         // |velocity|, m/s
    double engine_angle = 0;         // accumulated rotation, rad
    double throttle_lever = 0;
    double trim_alpha = 0;           // rad
    double reverser = 0;
    double canopy = 0;
    double age = 0;                  // s since the state was made
    double air_density = 1.225;      // kg/m3 at the aircraft
    double air_speed = 0;            // |velocity relative to the air|, m/s
    double mach = 0;
    double flutter_eas = 1e9;        // m/s
    double flutter_mach = 0;         // 0: none
    std::array<double, 2> aileron_health{1, 1};  // left, right; 1 intact, 0 gone
};

// A column-major 4x4 matrix (m[col * 4 + row]), as the renderer uploads it.
using Mat4 = std::array<float, 16>;
Mat4 mat_identity();
Mat4 mat_mul(const Mat4& a, const Mat4& b);
Vec3 mat_apply(const Mat4& m, Vec3 p);

// What one pose evaluation shares between the terms.
struct PoseContext {
    const PoseInputs& in;
    float t;       // age, s
    float buffet;  // 0 .. 0.12
    std::array<float, 4> compression;
};
PoseContext make_pose_context(const PoseInputs& in);
float buffet_amount(const PoseInputs& in);

float control_term_value(const PoseContext& ctx, const ControlTerm& term);
// One matrix per part, in part order; a part's matrix includes its parent's.
std::vector<Mat4> part_poses(const PoseInputs& in, std::span<const ModelPart> parts);

}  // namespace vz::airframe
