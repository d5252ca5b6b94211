// The two-seat fighter: its record, wing planform (inner panel and 12° outer panel) and profile.
#include <cmath>

#include "aircraft/f4/pit.h"
#include "aircraft/types.h"

namespace vz::aircraft::f4 {
namespace {

constexpr float rows[23][4] = {
    {-9.8f, -0.33f, -0.33f, -0.33f}, {-9.55f, -0.20f, -0.32f, -0.44f}, {-9.1f, -0.06f, -0.31f, -0.55f},
    {-8.5f, 0.08f, -0.30f, -0.66f},  {-7.9f, 0.19f, -0.29f, -0.76f},   {-7.2f, 0.31f, -0.27f, -0.83f},
    {-6.5f, 0.42f, -0.25f, -0.88f},  {-5.8f, 0.52f, -0.22f, -0.92f},   {-5.0f, 0.60f, -0.20f, -0.95f},
    {-4.2f, 0.66f, -0.18f, -0.96f},  {-3.4f, 0.72f, -0.16f, -0.96f},   {-2.6f, 0.78f, -0.15f, -0.96f},
    {-1.8f, 0.84f, -0.15f, -0.96f},  {-0.8f, 0.90f, -0.15f, -0.96f},   {0.5f, 0.93f, -0.15f, -0.95f},
    {1.8f, 0.94f, -0.15f, -0.92f},   {3.0f, 0.95f, -0.12f, -0.86f},    {3.7f, 0.95f, -0.05f, -0.80f},
    {4.05f, 0.95f, 0.50f, 0.10f},    {5.0f, 0.95f, 0.54f, 0.16f},      {6.5f, 0.93f, 0.58f, 0.26f},
    {8.0f, 0.86f, 0.62f, 0.40f},     {8.9f, 0.66f, 0.64f, 0.62f},
};

}  // namespace

BodyProfile body_profile(float z) {
    auto v = lerp_table<3>(rows, 23, z);
    return {v[0], v[1], v[2]};
}

WingStation wing_station(float w) {
    float x = std::max(w, 0.0f);
    float c = 7.0f - 5.6f * std::min(x / 5.85f, 1.0f);
    WingStation s;
    if (x <= 4.05f) {
        s.leading_edge = {x, -0.78f, 1.2526f * x - 4.3f};
        s.chord = c;
        s.up = {0, 1, 0};
    } else {
        s.leading_edge = {x, -0.78f + 0.21255706f * (x - 4.05f), 1.2526f * x - 4.3f - 0.1f * c};
        s.chord = 1.1f * c;
        s.up = {-0.20791216f, 0.97814751f, 0};
    }
    return s;
}

Spec make_spec() {
    Spec s;
    s.name = "F-4E Phantom II";
    s.aliases = {"f4", "f-4", "f4e", "f-4e", "phantom"};
    s.description =
        "Twin-engine two-seat fighter, 17 t. No fly-by-wire: mind the g and the angle of attack; Space for afterburner, / speedbrakes. 150 kt approach.";
    s.id = 3;
    s.second_seat_eye = F3{0, 1.1f, -3.65f};
    s.build = &build;
    s.view_blocked = &pit::view_blocked;
    s.eye_point = F3{pit::eye[0], pit::eye[1], pit::eye[2]};
    s.wing_station = &wing_station;
    s.body_profile = &body_profile;
    s.damage_zones = zones({"fuselage", "tail", "left wing", "right wing", "nose section", "radome", "gear"},
                           {8000, 1000, 1500, 1500, 1100, 80, 600});
    s.contact_points = {
        {{0, -0.33, -9.8}, 0},   {{0, -0.8, -7.2}, 0},    {{0, 0.31, -7.2}, 0},    {{-0.45, -0.27, -7.2}, 0},
        {{0.45, -0.27, -7.2}, 0}, {{0, -0.95, -4}, 3},    {{0, -0.95, 0.5}, 3},    {{0, -0.86, 3.0}, 3},
        {{-0.9, -0.2, -4}, 4},   {{0.9, -0.2, -4}, 4},    {{-1.1, -0.3, 0}, 4},    {{1.1, -0.3, 0}, 4},
        {{-1.0, -0.2, 3}, 4},    {{1.0, -0.2, 3}, 4},     {{-0.8, 0.35, 6}, 4},    {{0.8, 0.35, 6}, 4},
        {{0, 0.75, -4.5}, 5},    {{0, 0.93, 1.5}, 5},
    };
    s.hull_points = {{0, 0.16, 5.0}, {0, 0.4, 8.0}, {0, 0.63, 8.9}, {0, 0.9, 7.0}};
    s.gear_legs = {
        {"NOSE GEAR", {0, -2.05, -6.3}, 0.23, 0.3, 250000, 30000, 600000, 1, 60000, 0.8, {1000, 0.02}, {0, 0}, 6.5, {-0.2, 0, 0}, 0},
        {"LEFT MAIN GEAR", {-2.72, -2.05, 0.8}, 0.38, 0.35, 550000, 70000, 1.6e6, 0, 160000, 0.8, {2000, 0.02}, {50000, 0.6}, 7.3, {0.3, 0, 0.2}, 1},
        {"RIGHT MAIN GEAR", {2.72, -2.05, 0.8}, 0.38, 0.35, 550000, 70000, 1.6e6, 0, 160000, 0.8, {2000, 0.02}, {50000, 0.6}, 7.3, {0.3, 0, -0.2}, 1},
    };
    s.flap_detents = {0, 30, 60};
    s.flap_limit_speeds = limit_speeds({250, 210});
    s.powerplant = JetEngine{0.4085, 0.6885, 2, 52960, 0.65, 0.05, 7460, 0.7, 0.6, 0, 1, 1.5};
    s.engine_sound = 3;

    s.aileron_inner = 2.82f, s.aileron_outer = 4.05f, s.fuel_tank_station = 4;
    s.tail_break_min = 4.5f, s.tail_break_max = 6.5f;
    s.tail_points = {{{0, 0.88, 7.5}, {0, 2.95, 8.5}}};
    s.stabiliser_tip = {2.6, 0.0, 8.5};
    s.fin_cut_base = 0.88f, s.fin_cut_height = 2.07f;
    s.rudder_cut_base = 0.88f, s.rudder_cut_height = 1.24f;
    s.stabiliser_cut = 0.3f, s.elevator_cut = 0.3f;
    s.impact_points = {{{0, -0.33, -9.9}, {-5.85, -0.4, 2.9}, {5.85, -0.4, 2.9}, {0, 0.64, 8.9}, {0, 2.95, 8.5},
                        {0, -0.95, 0.5}, {0, -2.05, -6.3}}};
    // Seen from ahead: the wing's cranked tips as one slope, the anhedral tailplane as a thick band.
    s.frontal_profile = {1.2f, 1.02f, 0.06f, 0.45f,
                         -0.85f, 0.07f, 0.18f, 0.05f,
                         0.88f, 2.07f, 0.09f, 0.04f,
                         0, 0, 0, 0, 0, 0,
                         0.3f, 0.32f, 2.6f};

    s.contact_stiffness = 1.4e6, s.contact_damping = 180000, s.contact_max_force = 3e6, s.contact_drag = 55000;
    s.reference_mass = 16900, s.fuel_capacity = 5879;
    s.fuel_flow_idle = 0.28, s.fuel_flow_max = 2.5, s.fuel_flow_boost = 8.8;
    s.reference_payload = 200, s.payload_max = 200;
    s.cg_payload_arm = 0, s.mac = 4.82, s.cg_ref = 0.3, s.cg_fuel_arm = 0.3;
    // CG limits: approximately the flight manual's envelope, 26 to 36 % MAC.
    s.cg_forward = 0.26, s.cg_aft = 0.36;
    s.inertia = {165700, 189500, 33900};

    s.wing_area = 49.2, s.wingspan = 11.7;
    s.cl0 = 0.02, s.cl_a = 2.8, s.cd0 = 0.0224, s.k_ind = 0.152, s.cd_gear = 0.02, s.cd_flap = 0.03, s.cd_flap2 = 0.05;
    s.flap_cl = 0.45, s.stall_alpha = 0.36, s.stall_flap = 0.04, s.stall_slat = 0.05, s.max_trim_alpha = 0.3;
    s.mach_crit = 0.85, s.mach_drag = 0.034, s.cd_spoiler = 0.035, s.cl_spoiler = 0;
    s.flap_rate = 0.3, s.gear_rate = 0.166667;
    s.flutter_eas = 385.834, s.flutter_mach = 2.23, s.flutter_eas_max = 421.845;
    s.max_g = 0, s.steer_gain = 0.9, s.steer_fade_speed = 15, s.q_ref = 9000;
    s.ctrl_max = 3.2, s.damp_gain = 68, s.damp_min = 0.3, s.damp_max = 3.2;
    s.pitch_stab = 5, s.pitch_unstab = 2, s.pitch_rate_ctrl = 0.15, s.alpha_per_stick = 0.24, s.pitch_damp = 4.5;
    s.roll_ctrl = 4, s.roll_damp = 2.8, s.roll_beta = 0.5, s.roll_ctrl_clean = 1;
    s.yaw_ctrl = 0.7, s.yaw_beta = 2.4, s.yaw_damp = 2, s.roll_level = 0.06, s.yaw_adverse = 0.35;
    s.stall_pitch = 0.5, s.stall_roll_noise = 1.2, s.stall_roll_yaw = 1.8;
    s.cruise_speed = 220, s.approach_speed = 77, s.approach_flap_notch = 2, s.chase_distance = 28;

    s.semispan = 5.85f;
    s.limit_g = 8.5f, s.ultimate_g = 12;
    s.slat_notch = 1;
    return s;
}

}  // namespace vz::aircraft::f4
