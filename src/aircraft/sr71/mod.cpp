// The reconnaissance jet: its record, wing planform and body profile.
#include <cmath>

#include "aircraft/sr71/pit.h"
#include "aircraft/types.h"

namespace vz::aircraft::sr71 {
namespace {

// s (station in the model file's frame, forward), top, bottom.
constexpr float rows[22][3] = {
    {16.7f, -0.10f, -0.10f}, {16.4f, -0.02f, -0.17f}, {15.8f, 0.10f, -0.27f}, {15.0f, 0.24f, -0.38f},
    {14.0f, 0.38f, -0.48f},  {13.0f, 0.50f, -0.56f},  {12.0f, 0.60f, -0.63f}, {11.0f, 0.68f, -0.69f},
    {10.0f, 0.74f, -0.74f},  {9.0f, 0.78f, -0.78f},   {8.0f, 0.80f, -0.80f},  {6.5f, 0.81f, -0.81f},
    {5.0f, 0.81f, -0.81f},   {3.2f, 0.81f, -0.81f},   {1.2f, 0.81f, -0.81f},  {-2.0f, 0.81f, -0.83f},
    {-4.2f, 0.82f, -0.86f},  {-6.4f, 0.81f, -0.83f},  {-9.0f, 0.72f, -0.70f}, {-11.0f, 0.54f, -0.48f},
    {-13.0f, 0.28f, -0.28f}, {-14.74f, -0.07f, -0.13f},
};

}  // namespace

BodyProfile body_profile(float z) {
    float s = -3.3f - z;
    if (s >= 16.7f) return {-0.1f, -0.1f, -0.1f};
    if (s < -14.74f) return {-0.07f, -0.1f, -0.13f};
    auto v = lerp_table_desc<2>(rows, 22, s);
    return {v[0], -0.1f, v[1]};
}

WingStation wing_station(float w) {
    float x = std::min(std::max(w, 0.0f), 8.47f);
    float a = 4.2f - 1.732f * x;
    WingStation s;
    s.leading_edge = {x, -0.1f, -3.3f - a};
    s.chord = x <= 4.95f ? a + 11.6f : a + 11.6f - (x - 4.95f) * 0.70000076f / 3.5200005f;
    s.up = {0, 1, 0};
    return s;
}

Spec make_spec() {
    Spec s;
    s.name = "SR-71A Blackbird";
    s.aliases = {"sr71", "sr-71", "sr71a", "sr-71a", "blackbird", "habu"};
    s.description =
        "Two-seat Mach 3 reconnaissance aircraft, 50 t. Hold Space: it cruises in afterburner, Mach 3.2 at 80,000 ft. Keep under 450 kt indicated on the way up and 3 g always. No flaps; / streams the drag chute once it is down. 175 kt approach.";
    s.id = 7;
    s.second_seat_eye = F3{0, 0.95f, -12.95f};
    s.build = &build;
    s.view_blocked = &pit::view_blocked;
    s.eye_point = F3{pit::eye[0], pit::eye[1], pit::eye[2]};
    s.wing_station = &wing_station;
    s.body_profile = &body_profile;
    s.damage_zones = zones({"fuselage", "tail", "left wing", "right wing", "nose section", "radome", "gear"},
                           {12000, 600, 7500, 7500, 1800, 400, 1800});
    s.contact_points = {
        {{0, -0.1, -20}, 0},     {{0, -0.45, -16}, 0},    {{0, 0.35, -16.3}, 0},   {{-0.45, -0.1, -16}, 0},
        {{0.45, -0.1, -16}, 0},  {{0, -0.78, -12}, 3},    {{0, -0.81, -5}, 3},     {{0, -0.86, 1}, 3},
        {{0, -0.7, 6}, 3},       {{-0.9, -0.1, -10}, 4},  {{0.9, -0.1, -10}, 4},   {{-0.9, -0.1, 2}, 4},
        {{0.9, -0.1, 2}, 4},     {{0, 0.9, -13}, 5},      {{0, 0.82, 1}, 5},       {{-4.12, -1.0, -3}, 2, 0},
        {{-4.12, -1.0, 3}, 2, 0}, {{4.12, -1.0, -3}, 2, 1}, {{4.12, -1.0, 3}, 2, 1},
    };
    s.hull_points = {{0, -0.48, 8}, {0, -0.13, 11.44}, {0, 0.28, 9.7}};
    s.gear_legs = {
        {"NOSE GEAR", {0, -2.3, -10.75}, 0.24, 0.3, 1.2e6, 130000, 2.4e6, 1, 200000, 0.8, {3000, 0.02}, {0, 0}, 3, {-0.2, 0, 0}, 0},
        {"LEFT MAIN GEAR", {-2.55, -2.3, 0.9}, 0.35, 0.35, 1.8e6, 220000, 5e6, 0, 450000, 0.8, {6000, 0.02}, {150000, 0.3}, 3.5, {0.3, 0, 0.2}, 1},
        {"RIGHT MAIN GEAR", {2.55, -2.3, 0.9}, 0.35, 0.35, 1.8e6, 220000, 5e6, 0, 450000, 0.8, {6000, 0.02}, {150000, 0.3}, 3.5, {0.3, 0, -0.2}, 1},
    };
    s.flap_detents = {0};
    s.flap_limit_speeds = {1e9};
    s.powerplant = JetEngine{0.25, 0.6064, 2, 80070, 0.65, 0.05, 7400, 0.6, 0.5, 0, 1, 1.4167};
    s.engine_sound = 3;
    s.drag_chute = DragChute{60, 210 * kt, 55 * kt};

    s.aileron_inner = 5.02f, s.aileron_outer = 8.2f, s.fuel_tank_station = 3.2f;
    s.tail_break_min = 5, s.tail_break_max = 9;
    s.tail_points = {{{0, 0.66, 9}, {0, 3.34, 10}}};
    s.stabiliser_tip = {5.0, -0.1, 8.0};
    s.fin_cut_base = 0.66f, s.fin_cut_height = 2.68f;
    s.rudder_cut_base = 1.09f, s.rudder_cut_height = 2.25f;
    s.stabiliser_cut = 1.76f, s.elevator_cut = 1.76f;
    s.impact_points = {{{0, -0.1, -20.1}, {-8.47, -0.1, 7.0}, {8.47, -0.1, 7.0}, {0, -0.13, 11.44}, {0, 3.34, 10},
                        {0, -0.81, -5}, {0, -2.3, -10.75}}};
    // Seen from ahead: the nacelles as the engines; the fins stand on them, so no centre fin, and no tailplane.
    s.frontal_profile = {0.95f, 0.84f, -0.02f, 0.4f,
                         -0.1f, 0, 0.22f, 0.05f,
                         0.48f, 2.44f, 0, 0,
                         4.12f, -0.25f, 0.78f, 0, 0, 0,
                         0, 0, 0};

    s.contact_stiffness = 3.5e6, s.contact_damping = 450000, s.contact_max_force = 8e6, s.contact_drag = 140000;
    s.reference_mass = 50500, s.fuel_capacity = 36500;
    s.fuel_flow_idle = 0.5, s.fuel_flow_max = 3.6, s.fuel_flow_boost = 12.2;
    s.reference_payload = 200, s.payload_max = 200;
    s.cg_payload_arm = 0, s.mac = 11.5, s.cg_ref = 0.22, s.cg_fuel_arm = 0.5;
    // CG limits: approximately the flight manual's range, 16 to 26 % MAC (the aft end at Mach 3).
    s.cg_forward = 0.16, s.cg_aft = 0.26;
    s.inertia = {1.6e6, 1.9e6, 340000};

    s.wing_area = 170, s.wingspan = 16.94;
    s.cl0 = 0, s.cl_a = 2.5, s.cd0 = 0.01, s.k_ind = 0.25, s.cd_gear = 0.012;
    s.stall_alpha = 0.42, s.max_trim_alpha = 0.24;
    s.mach_crit = 0.92, s.mach_drag = 0.008;
    s.flap_rate = 0.3, s.gear_rate = 0.166667;
    s.flutter_eas = 257.223, s.flutter_mach = 3.3, s.flutter_eas_max = 288.09, s.inlet_mach = 3.2, s.ram_mach = 2.6;
    s.steer_gain = 0.8, s.steer_fade_speed = 15, s.q_ref = 6000;
    s.ctrl_max = 0.85, s.damp_gain = 68, s.damp_min = 0.8, s.damp_max = 2.2;
    s.pitch_stab = 4, s.pitch_unstab = 2, s.pitch_rate_ctrl = 0.1, s.alpha_per_stick = 0.11, s.pitch_damp = 4.5;
    s.roll_ctrl = 1.4, s.roll_damp = 3, s.roll_beta = 0.4, s.roll_ctrl_clean = 1;
    s.yaw_ctrl = 0.5, s.yaw_beta = 2.6, s.yaw_damp = 2.2, s.roll_level = 0.05, s.yaw_adverse = 0.12;
    s.stall_pitch = 0.4, s.stall_roll_noise = 0.6, s.stall_roll_yaw = 1.2;
    s.cruise_speed = 200, s.approach_speed = 90, s.approach_flap_notch = 0, s.chase_distance = 46;

    s.semispan = 8.47f;
    s.limit_g = 3.5f, s.ultimate_g = 6;
    return s;
}

}  // namespace vz::aircraft::sr71
