// The stealth fighter: its record, fuselage sections, wing planform and body profile.
#include <cmath>

#include "aircraft/f22/pit.h"
#include "aircraft/types.h"

namespace vz::aircraft::f22 {
namespace {

// s (forward), half_width, top, middle, bottom, top_flat, top_exponent.
constexpr float rows[16][7] = {
    {9.9f, 0, -0.10f, -0.10f, -0.10f, 0, 1.6f},        {9.6f, 0.15f, 0.02f, -0.10f, -0.23f, 0.02f, 1.6f},
    {9.1f, 0.32f, 0.16f, -0.10f, -0.39f, 0.04f, 1.6f}, {8.4f, 0.50f, 0.31f, -0.09f, -0.55f, 0.07f, 1.6f},
    {7.6f, 0.68f, 0.45f, -0.07f, -0.69f, 0.12f, 1.6f}, {6.8f, 0.82f, 0.55f, -0.04f, -0.79f, 0.20f, 1.6f},
    {5.9f, 0.94f, 0.62f, 0, -0.86f, 0.28f, 1.6f},      {5.0f, 1.03f, 0.66f, 0.05f, -0.92f, 0.34f, 1.5f},
    {4.2f, 1.12f, 0.67f, 0.09f, -0.95f, 0.40f, 1.5f},  {3.2f, 1.50f, 0.66f, 0.14f, -0.98f, 0.55f, 1.4f},
    {2.0f, 1.86f, 0.64f, 0.18f, -1.00f, 0.75f, 1.3f},  {0.5f, 1.92f, 0.62f, 0.18f, -1.00f, 0.88f, 1.3f},
    {-1.5f, 1.92f, 0.58f, 0.16f, -0.98f, 0.92f, 1.3f}, {-3.5f, 1.92f, 0.52f, 0.12f, -0.92f, 0.95f, 1.3f},
    {-5.0f, 1.94f, 0.44f, 0.08f, -0.80f, 1.00f, 1.3f}, {-6.0f, 1.96f, 0.36f, 0.04f, -0.60f, 1.36f, 1.3f},
};

}  // namespace

BodySection body_section(float s) {
    auto v = lerp_table_desc<6>(rows, 16, s);
    return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

BodyProfile body_profile(float z) {
    BodySection b = body_section(-z);
    return {b.top, b.middle, b.bottom};
}

WingStation wing_station(float w) {
    float x = std::max(w, 0.0f);
    WingStation s;
    s.leading_edge = {x, 0.28f - 0.0568f * x, 0.9004f * x - 3.6f};
    s.chord = 9.85f - 1.2061f * std::min(x, 6.78f);
    s.up = {0.056708597f, 0.99839079f, 0};
    return s;
}

Spec make_spec() {
    Spec s;
    s.name = "F-22A Raptor";
    s.aliases = {"f22", "f-22", "f22a", "f-22a", "raptor"};
    s.description =
        "Twin-engine stealth fighter, 25 t. Fly-by-wire holds it to 9 g; supersonic without afterburner up high. Space for afterburner, / to brake. 145 kt approach.";
    s.id = 4;
    s.build = &build;
    s.view_blocked = &pit::view_blocked;
    s.eye_point = F3{pit::eye[0], pit::eye[1], pit::eye[2]};
    s.wing_station = &wing_station;
    s.body_profile = &body_profile;
    s.damage_zones = zones({"fuselage", "tail", "left wing", "right wing", "nose section", "radome", "gear"},
                           {11500, 1800, 2200, 2200, 1300, 90, 800});
    s.contact_points = {
        {{0, -0.1, -9.9}, 0},    {{0, -0.6, -8.0}, 0},    {{0, 0.4, -8.0}, 0},     {{-0.55, -0.09, -8.0}, 0},
        {{0.55, -0.09, -8.0}, 0}, {{0, -0.95, -4.2}, 3},  {{0, -1.0, 0}, 3},       {{0, -0.92, 3.5}, 3},
        {{-1.1, 0.1, -4.2}, 4},  {{1.1, 0.1, -4.2}, 4},   {{-1.9, 0.15, -1.0}, 4}, {{1.9, 0.15, -1.0}, 4},
        {{-1.92, 0.12, 2.5}, 4}, {{1.92, 0.12, 2.5}, 4},  {{-1.95, 0.05, 5.5}, 4}, {{1.95, 0.05, 5.5}, 4},
        {{0, 1.0, -5.5}, 5},     {{0, 0.58, 1.5}, 5},
    };
    s.hull_points = {{0, -0.5, 6.0}, {0, 0.04, 6.4}, {0, 0.36, 6.0}, {0, 0.5, 4.0}};
    s.gear_legs = {
        {"NOSE GEAR", {0, -2, -5}, 0.3, 0.3, 400000, 45000, 900000, 1, 90000, 0.8, {1500, 0.02}, {0, 0}, 4, {-0.2, 0, 0}, 0},
        {"LEFT MAIN GEAR", {-1.615, -2, 0.95}, 0.36, 0.35, 900000, 110000, 2.6e6, 0, 240000, 0.8, {3000, 0.02}, {80000, 0.6}, 4.5, {0.3, 0, 0.2}, 1},
        {"RIGHT MAIN GEAR", {1.615, -2, 0.95}, 0.36, 0.35, 900000, 110000, 2.6e6, 0, 240000, 0.8, {3000, 0.02}, {80000, 0.6}, 4.5, {0.3, 0, -0.2}, 1},
    };
    s.flap_detents = {0, 20, 35};
    s.flap_limit_speeds = limit_speeds({260, 240});
    s.powerplant = JetEngine{0.1882, 0.3782, 2, 115700, 0.62, 0.05, 10000, 1, 0.8, 0, 1, 1.346};
    s.engine_sound = 2;

    s.aileron_inner = 4.3f, s.aileron_outer = 6.4f, s.fuel_tank_station = 4.6f;
    s.tail_break_min = 3.0f, s.tail_break_max = 5.0f;
    s.tail_points = {{{0, 0.42, 4.5}, {0, 3.08, 6.0}}};
    s.stabiliser_tip = {3.4, 0.05, 6.0};
    s.fin_cut_base = 0.42f, s.fin_cut_height = 2.66f;
    s.rudder_cut_base = 0.5f, s.rudder_cut_height = 1.78f;
    s.stabiliser_cut = 1.75f, s.elevator_cut = 1.75f;
    s.impact_points = {{{0, -0.1, -10.0}, {-6.78, -0.1, 3.3}, {6.78, -0.1, 3.3}, {0, 0.04, 6.4}, {0, 3.08, 6.0},
                        {0, -1.0, 0}, {0, -2, -5}}};
    // Seen from ahead: the twin canted fins filled in as one widening fin, the engines inside the body.
    s.frontal_profile = {1.92f, 0.9f, -0.1f, 0.5f,
                         0.28f, -0.057f, 0.2f, 0.05f,
                         0.39f, 2.69f, 1.4f, 2.5f,
                         0, 0, 0, 0, 0, 0,
                         0.05f, 0.08f, 3.4f};

    s.contact_stiffness = 1.8e6, s.contact_damping = 240000, s.contact_max_force = 4e6, s.contact_drag = 70000;
    s.reference_mass = 25300, s.fuel_capacity = 8200;
    s.fuel_flow_idle = 0.35, s.fuel_flow_max = 5.2, s.fuel_flow_boost = 16.5;
    s.reference_payload = 100, s.payload_max = 100;
    s.cg_payload_arm = 0, s.mac = 6.73, s.cg_ref = 0.19, s.cg_fuel_arm = 0.4;
    // CG limits: no envelope is published; a band of 4 % MAC ahead of and 8 % behind the reference.
    s.cg_forward = 0.15, s.cg_aft = 0.27;
    s.inertia = {328000, 405000, 73000};

    s.wing_area = 78.04, s.wingspan = 13.56;
    s.cl0 = 0.03, s.cl_a = 3.3, s.cd0 = 0.017, s.k_ind = 0.17, s.cd_gear = 0.015, s.cd_flap = 0.02, s.cd_flap2 = 0.03;
    s.flap_cl = 0.35, s.stall_alpha = 0.65, s.stall_flap = 0.03, s.stall_slat = 0.05, s.max_trim_alpha = 0.45;
    s.mach_crit = 0.88, s.mach_drag = 0.0315, s.cd_spoiler = 0.04, s.cl_spoiler = 0;
    s.flap_rate = 0.4, s.gear_rate = 0.2;
    s.flutter_eas = 411.557, s.flutter_mach = 2.25, s.flutter_eas_max = 447.568;
    s.max_g = 9, s.steer_gain = 0.9, s.steer_fade_speed = 15, s.q_ref = 8000;
    s.ctrl_max = 4, s.damp_gain = 68, s.damp_min = 0.3, s.damp_max = 4;
    s.pitch_stab = 6, s.pitch_unstab = 2, s.pitch_rate_ctrl = 0.16, s.alpha_per_stick = 0.36, s.pitch_damp = 5;
    s.roll_ctrl = 5.5, s.roll_damp = 3, s.roll_beta = 0.3, s.roll_ctrl_clean = 1;
    s.yaw_ctrl = 0.9, s.yaw_beta = 3.2, s.yaw_damp = 2.8, s.roll_level = 0.04, s.yaw_adverse = 0.05;
    s.stall_pitch = 0.25, s.stall_roll_noise = 0.3, s.stall_roll_yaw = 0.5;
    s.cruise_speed = 240, s.approach_speed = 75, s.approach_flap_notch = 2, s.chase_distance = 29;

    s.semispan = 6.78f;
    s.limit_g = 10.5f, s.ultimate_g = 14;
    s.slat_notch = 1;
    return s;
}

}  // namespace vz::aircraft::f22
