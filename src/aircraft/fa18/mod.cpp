// The carrier fighter: its record, fuselage sections, wing planform and body profile.
#include <cmath>

#include "aircraft/fa18/pit.h"
#include "aircraft/types.h"

namespace vz::aircraft::fa18 {
namespace {

// s (forward), half_width, top, middle, bottom, exponent.
constexpr float rows[19][6] = {
    {8.9f, 0, -0.03f, -0.03f, -0.03f, 2.0f},      {8.65f, 0.12f, 0.07f, -0.04f, -0.15f, 2.0f},
    {8.2f, 0.24f, 0.17f, -0.05f, -0.27f, 2.0f},    {7.7f, 0.345f, 0.28f, -0.07f, -0.39f, 2.1f},
    {7.2f, 0.43f, 0.39f, -0.08f, -0.48f, 2.2f},    {6.5f, 0.515f, 0.51f, -0.09f, -0.56f, 2.3f},
    {5.8f, 0.575f, 0.60f, -0.09f, -0.61f, 2.4f},   {5.0f, 0.615f, 0.65f, -0.08f, -0.63f, 2.6f},
    {4.0f, 0.65f, 0.68f, -0.06f, -0.65f, 2.7f},    {3.0f, 0.70f, 0.70f, -0.06f, -0.67f, 2.8f},
    {2.0f, 0.80f, 0.70f, -0.08f, -0.70f, 3.0f},    {1.0f, 0.96f, 0.68f, -0.10f, -0.72f, 3.1f},
    {-0.5f, 1.06f, 0.64f, -0.11f, -0.74f, 3.2f},   {-2.0f, 1.10f, 0.60f, -0.12f, -0.74f, 3.2f},
    {-3.5f, 1.10f, 0.55f, -0.12f, -0.72f, 3.2f},   {-5.0f, 1.07f, 0.48f, -0.10f, -0.66f, 3.0f},
    {-6.2f, 1.02f, 0.40f, -0.08f, -0.58f, 2.8f},   {-7.0f, 0.95f, 0.33f, -0.06f, -0.50f, 2.6f},
    {-7.4f, 0.90f, 0.28f, -0.05f, -0.45f, 2.5f},
};

}  // namespace

BodySection body_section(float s) {
    auto v = lerp_table_desc<5>(rows, 19, s);
    return {v[0], v[1], v[2], v[3], v[4]};
}

BodyProfile body_profile(float z) {
    BodySection b = body_section(-z);
    return {b.top, b.middle, b.bottom};
}

WingStation wing_station(float w) {
    float x = std::max(w, 0.0f);
    float xp = std::max(x - 0.9f, 0.0f);
    WingStation s;
    s.leading_edge = {x, 0.12f - 0.052f * xp, 0.503f * xp - 1.0f};
    s.chord = 4.15f - 2.5f * std::min(xp / 4.85f, 1.0f);
    s.up = {0.051929839f, 0.99865073f, 0};
    return s;
}

Spec make_spec() {
    Spec s;
    s.name = "F/A-18C Hornet";
    s.aliases = {"fa18", "f18", "fa-18", "f/a-18", "hornet"};
    s.description =
        "Twin-engine carrier fighter, 15.5 t. Fly-by-wire holds it to 7.5 g; Space for afterburner, / speedbrake. 135 kt approach. 3 master arm, 4 lock, 5 fire.";
    s.id = 2;
    s.build = &build;
    s.view_blocked = &pit::view_blocked;
    s.eye_point = F3{pit::eye[0], pit::eye[1], pit::eye[2]};
    s.wing_station = &wing_station;
    s.body_profile = &body_profile;
    s.damage_zones = zones({"fuselage", "tail", "left wing", "right wing", "nose section", "radome", "gear"},
                           {6500, 900, 1200, 1200, 900, 60, 500});
    s.contact_points = {
        {{0, -0.03, -8.9}, 0},   {{0, -0.48, -7.2}, 0},   {{0, 0.39, -7.2}, 0},    {{-0.43, -0.08, -7.2}, 0},
        {{0.43, -0.08, -7.2}, 0}, {{0, -0.65, -4}, 3},    {{0, -0.74, 0.5}, 3},    {{0, -0.72, 3.5}, 3},
        {{-0.65, -0.06, -4}, 4}, {{0.65, -0.06, -4}, 4},  {{-1.1, -0.12, 0}, 4},   {{1.1, -0.12, 0}, 4},
        {{-1.1, -0.12, 3.5}, 4}, {{1.1, -0.12, 3.5}, 4},  {{-1.0, -0.08, 6.2}, 4}, {{1.0, -0.08, 6.2}, 4},
        {{0, 0.95, -4.6}, 5},    {{0, 0.6, 2}, 5},
    };
    s.hull_points = {{0, -0.45, 7.4}, {0, -0.1, 7.8}, {0, 0.28, 7.4}, {0, 0.45, 5.5}};
    s.gear_legs = {
        {"NOSE GEAR", {0, -1.95, -4.8}, 0.28, 0.3, 250000, 30000, 600000, 1, 60000, 0.8, {1000, 0.02}, {0, 0}, 7, {-0.2, 0, 0}, 0},
        {"LEFT MAIN GEAR", {-1.57, -1.95, 0.6}, 0.38, 0.35, 550000, 70000, 1.6e6, 0, 160000, 0.8, {2000, 0.02}, {50000, 0.6}, 7.5, {0.3, 0, 0.2}, 1},
        {"RIGHT MAIN GEAR", {1.57, -1.95, 0.6}, 0.38, 0.35, 550000, 70000, 1.6e6, 0, 160000, 0.8, {2000, 0.02}, {50000, 0.6}, 7.5, {0.3, 0, -0.2}, 1},
    };
    s.flap_detents = {0, 30, 45};
    s.flap_limit_speeds = limit_speeds({250, 230});
    s.powerplant = JetEngine{0.25, 0.45, 2, 44000, 0.62, 0.06, 13200, 1, 0.8, 0, 1, 1.8};
    s.engine_sound = 2;

    s.aileron_inner = 3.5f, s.aileron_outer = 5.6f, s.fuel_tank_station = 4.2f;
    s.tail_break_min = 3.5f, s.tail_break_max = 5.5f;
    s.tail_points = {{{0, 0.45, 6.0}, {0, 2.85, 7.0}}};
    s.stabiliser_tip = {3.3, -0.1, 7.2};
    s.fin_cut_base = 0.25f, s.fin_cut_height = 2.6f;
    s.rudder_cut_base = 0.25f, s.rudder_cut_height = 1.55f;
    s.stabiliser_cut = 0.9f, s.elevator_cut = 0.9f;
    s.impact_points = {{{0, -0.03, -9.0}, {-5.75, -0.13, 2.0}, {5.75, -0.13, 2.0}, {0, -0.1, 7.8}, {0, 2.85, 7.0},
                        {0, -0.74, 0.5}, {0, -1.95, -4.8}}};
    // Seen from ahead: the twin canted fins filled in as one widening fin, the engines inside the body.
    s.frontal_profile = {1.2f, 0.83f, 0.07f, 0.45f,
                         0.13f, -0.047f, 0.1f, 0.04f,
                         0.28f, 2.6f, 1, 1.72f,
                         0, 0, 0, 0, 0, 0,
                         -0.14f, 0.08f, 3.3f};

    s.contact_stiffness = 1.2e6, s.contact_damping = 160000, s.contact_max_force = 2.5e6, s.contact_drag = 50000;
    s.reference_mass = 15500, s.fuel_capacity = 4900;
    s.fuel_flow_idle = 0.2, s.fuel_flow_max = 2.4, s.fuel_flow_boost = 12;
    s.reference_payload = 100, s.payload_max = 100;
    s.cg_payload_arm = 0, s.mac = 3.51, s.cg_ref = 0.22, s.cg_fuel_arm = 0.4;
    // CG limits: approximately the flight manual's envelope, 16 to 30 % MAC.
    s.cg_forward = 0.16, s.cg_aft = 0.30;
    s.inertia = {165700, 205100, 31200};

    s.wing_area = 37.16, s.wingspan = 11.43;
    s.cl0 = 0.05, s.cl_a = 4.6, s.cd0 = 0.028, s.k_ind = 0.12, s.cd_gear = 0.02, s.cd_flap = 0.03, s.cd_flap2 = 0.04;
    s.flap_cl = 0.5, s.stall_alpha = 0.42, s.stall_flap = 0.04, s.stall_slat = 0.06, s.max_trim_alpha = 0.38;
    s.mach_crit = 0.85, s.mach_drag = 0.032, s.cd_spoiler = 0.045, s.cl_spoiler = 0;
    s.flap_rate = 0.3, s.gear_rate = 0.2;
    s.flutter_eas = 385.834, s.flutter_mach = 1.8, s.flutter_eas_max = 421.845;
    s.max_g = 7.5, s.steer_gain = 0.9, s.steer_fade_speed = 15, s.q_ref = 8000;
    s.ctrl_max = 3.5, s.damp_gain = 68, s.damp_min = 0.3, s.damp_max = 3.5;
    s.pitch_stab = 6, s.pitch_unstab = 2, s.pitch_rate_ctrl = 0.15, s.alpha_per_stick = 0.32, s.pitch_damp = 5;
    s.roll_ctrl = 5.5, s.roll_damp = 3, s.roll_beta = 0.3, s.roll_ctrl_clean = 1;
    s.yaw_ctrl = 0.8, s.yaw_beta = 3, s.yaw_damp = 2.5, s.roll_level = 0.05, s.yaw_adverse = 0.1;
    s.stall_pitch = 0.4, s.stall_roll_noise = 0.6, s.stall_roll_yaw = 1;
    s.cruise_speed = 180, s.approach_speed = 70, s.approach_flap_notch = 2, s.chase_distance = 26;

    s.semispan = 5.75f;
    s.limit_g = 9, s.ultimate_g = 12.5f;
    s.slat_notch = 1;
    return s;
}

}  // namespace vz::aircraft::fa18
