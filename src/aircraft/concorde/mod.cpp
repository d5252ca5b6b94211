// The supersonic airliner: its record, ogival wing planform and body profile.
#include <cmath>

#include "aircraft/concorde/pit.h"
#include "aircraft/types.h"

namespace vz::aircraft::concorde {
namespace {

constexpr float rows[27][4] = {
    {-33.0f, -0.80f, -0.80f, -0.80f}, {-32.6f, -0.74f, -0.80f, -0.87f}, {-32.0f, -0.65f, -0.80f, -0.95f},
    {-31.0f, -0.50f, -0.79f, -1.06f}, {-30.0f, -0.35f, -0.77f, -1.15f}, {-29.0f, -0.19f, -0.74f, -1.23f},
    {-28.0f, -0.03f, -0.70f, -1.30f}, {-27.0f, 0.14f, -0.65f, -1.37f},  {-26.0f, 0.32f, -0.59f, -1.43f},
    {-25.0f, 0.52f, -0.52f, -1.48f},  {-24.0f, 0.76f, -0.44f, -1.53f},  {-23.0f, 1.02f, -0.35f, -1.57f},
    {-22.0f, 1.27f, -0.25f, -1.60f},  {-21.0f, 1.46f, -0.15f, -1.63f},  {-20.0f, 1.58f, -0.07f, -1.65f},
    {-18.0f, 1.66f, 0, -1.66f},       {11.0f, 1.66f, 0, -1.66f},        {13.0f, 1.66f, 0.04f, -1.60f},
    {15.0f, 1.65f, 0.14f, -1.46f},    {17.0f, 1.63f, 0.28f, -1.24f},    {19.0f, 1.60f, 0.44f, -0.96f},
    {21.0f, 1.55f, 0.60f, -0.64f},    {23.0f, 1.48f, 0.76f, -0.28f},    {25.0f, 1.39f, 0.90f, 0.12f},
    {27.0f, 1.26f, 1.00f, 0.56f},     {28.0f, 1.16f, 1.03f, 0.82f},     {28.66f, 1.05f, 1.05f, 1.05f},
};

constexpr int knots = 11;
constexpr float kq[knots] = {0.9f, 1.44f, 2.0f, 3.0f, 4.0f, 5.5f, 7.0f, 9.0f, 11.0f, 12.2f, 12.8f};
constexpr float kf[knots] = {19.8f, 15.0f, 10.0f, 3.5f, -0.5f, -4.3f, -7.2f, -10.5f, -13.6f, -15.6f, -16.8f};

float tangent(int k) {
    if (k == 0) return (kf[1] - kf[0]) / (kq[1] - kq[0]);
    if (k == knots - 1) return (kf[k] - kf[k - 1]) / (kq[k] - kq[k - 1]);
    return (kf[k + 1] - kf[k - 1]) / (kq[k + 1] - kq[k - 1]);
}

}  // namespace

float leading_edge_law(float q) {
    if (q <= kq[0]) return kf[0];
    if (q >= kq[knots - 1]) return kf[knots - 1];
    int k = 0;
    while (k < knots - 2 && kq[k + 1] <= q) ++k;
    float h = kq[k + 1] - kq[k];
    float t = (q - kq[k]) / h;
    float t2 = t * t, t3 = t2 * t;
    return kf[k] * (2 * t3 - 3 * t2 + 1) + tangent(k) * h * (t3 - 2 * t2 + t) + kf[k + 1] * (3 * t2 - 2 * t3) +
           tangent(k + 1) * h * (t3 - t2);
}

BodyProfile body_profile(float z) {
    auto v = lerp_table<3>(rows, 27, z);
    return {v[0], v[1], v[2]};
}

WingStation wing_station(float w) {
    float x = std::max(w, 0.0f);
    float q = std::min(std::max(x, 0.9f), 12.8f);
    float f = leading_edge_law(q);
    WingStation s;
    s.leading_edge = {x, -1.05f - 0.03f * std::max(x - 1.44f, 0.0f), -f};
    s.chord = f + 19.0f - 0.11f * std::min(x, 12.8f);
    s.up = {0.029986508f, 0.99955028f, 0};
    return s;
}

Spec make_spec() {
    Spec s;
    s.name = "Concorde";
    s.aliases = {"concorde"};
    s.description =
        "Four-engine supersonic airliner, 137 t. Mach 2 at 55,000 ft without reheat; Space for reheat to take off. No flaps: F droops the nose (5° to take off, 12.5° to land). Rotate at 200 kt to 10° and no more until it is off (the tail touches at 11.5°); 160 kt approach, 10° nose up. Z reversers.";
    s.id = 6;
    s.build = &build;
    s.view_blocked = &pit::view_blocked;
    s.eye_point = F3{pit::eye[0], pit::eye[1], pit::eye[2]};
    s.wing_station = &wing_station;
    s.body_profile = &body_profile;
    s.damage_zones = zones({"fuselage", "tail", "left wing", "right wing", "flight deck", "nose", "gear"},
                           {34000, 4500, 15000, 15000, 3500, 700, 6000});
    s.contact_points = {
        {{0, -0.8, -33}, 0},      {{0, -1.3, -28}, 0},      {{0, 0.3, -26}, 0},      {{-0.9, -0.7, -28}, 0},
        {{0.9, -0.7, -28}, 0},    {{0, -1.66, -15}, 3},     {{0, -1.66, 0}, 3},      {{0, -1.66, 10}, 3},
        {{0, -1.46, 15}, 3},      {{-1.45, 0, -15}, 4},     {{1.45, 0, -15}, 4},     {{-1.45, 0, 0}, 4},
        {{1.45, 0, 0}, 4},        {{-1.45, 0, 12}, 4},      {{1.45, 0, 12}, 4},      {{0, 1.66, -18}, 5},
        {{0, 1.66, 8}, 5},        {{-5.43, -2.5, 8}, 2, 0}, {{-5.43, -2.5, 14}, 2, 0}, {{5.43, -2.5, 8}, 2, 1},
        {{5.43, -2.5, 14}, 2, 1},
    };
    s.hull_points = {{0, -0.64, 21}, {0, 0.56, 27}, {0, 1.05, 28.66}, {0, 1.4, 24}};
    s.gear_legs = {
        {"NOSE GEAR", {0, -5.6, -15.3}, 0.4, 0.4, 700000, 120000, 2.5e6, 1, 200000, 0.8, {6000, 0.015}, {0, 0}, 3.8, {-0.4, 0, 0}, 0},
        {"LEFT MAIN GEAR", {-3.86, -5.6, 2.6}, 0.6, 0.5, 3.4e6, 550000, 1e7, 0, 1e6, 0.8, {18000, 0.015}, {500000, 0.55}, 4.5, {0.3, 0, 0.3}, 1},
        {"RIGHT MAIN GEAR", {3.86, -5.6, 2.6}, 0.6, 0.5, 3.4e6, 550000, 1e7, 0, 1e6, 0.8, {18000, 0.015}, {500000, 0.55}, 4.5, {0.3, 0, -0.3}, 1},
    };
    s.flap_detents = {0, 3.75, 7.54, 12.5};
    s.flap_limit_speeds = limit_speeds({325, 325, 270});
    s.flap_names = std::array<const char*, 2>{"DROOP NOSE", "DROOP NOSE"};
    s.powerplant = JetEngine{0.28, 0.35, 4, 140000, 0.6, 0.05, 6500, 0.8, 0.6, 0.3, 2, 1.2093};
    s.engine_sound = 3;

    s.aileron_inner = 6.75f, s.aileron_outer = 12.3f, s.fuel_tank_station = 9;
    s.tail_break_min = 18, s.tail_break_max = 25;
    s.tail_points = {{{0, 1.45, 24}, {0, 6.6, 27.5}}};
    s.stabiliser_tip = {12.5, -1.4, 17.5};
    s.fin_cut_base = 1.45f, s.fin_cut_height = 5.15f;
    s.rudder_cut_base = 1.71f, s.rudder_cut_height = 4.58f;
    s.stabiliser_cut = 1.5f, s.elevator_cut = 1.5f;
    s.impact_points = {{{0, -0.8, -33.1}, {-12.8, -1.43, 17.3}, {12.8, -1.43, 17.3}, {0, 1.05, 28.66}, {0, 6.6, 27.5},
                        {0, -1.66, 0}, {0, -5.6, -15.3}}};
    // Seen from ahead: the delta's thick root, each pair of engines as two pods under it; no tailplane.
    s.frontal_profile = {1.45f, 1.66f, 0, 1.3f,
                         -1.03f, -0.028f, 0.55f, 0.05f,
                         1.45f, 5.15f, 0.2f, 0.05f,
                         3.15f, -1.95f, 0.7f, 4.65f, -1.95f, 0.7f,
                         0, 0, 0};

    s.contact_stiffness = 8e6, s.contact_damping = 1.2e6, s.contact_max_force = 1.6e7, s.contact_drag = 400000;
    s.reference_mass = 136500, s.fuel_capacity = 95680;
    s.fuel_flow_idle = 0.6, s.fuel_flow_max = 18, s.fuel_flow_boost = 26;
    s.reference_payload = 10000, s.payload_max = 13000;
    s.cg_payload_arm = 0, s.mac = 27.66, s.cg_ref = 0.535, s.cg_fuel_arm = 0;
    // CG limits: the flight manual's corridor, 51 % (subsonic, forward) to 59.5 % MAC (supersonic, aft).
    s.cg_forward = 0.51, s.cg_aft = 0.595;
    s.inertia = {1.9e7, 2.05e7, 1.5e6};

    s.wing_area = 358.25, s.wingspan = 25.6;
    s.cl0 = 0.05, s.cl_a = 3, s.cd0 = 0.008, s.k_ind = 0.19, s.cd_gear = 0.035;
    s.stall_alpha = 0.45, s.max_trim_alpha = 0.3;
    s.mach_crit = 0.93, s.mach_drag = 0.0073;
    s.flap_rate = 0.1, s.gear_rate = 0.0833333;
    s.flutter_eas = 272.656, s.flutter_mach = 2.04, s.flutter_eas_max = 313.812, s.inlet_mach = 2.02;
    s.steer_gain = 1, s.steer_fade_speed = 12, s.q_ref = 11000;
    s.ctrl_max = 1.8, s.damp_gain = 68, s.damp_min = 0.3, s.damp_max = 1.8;
    s.pitch_stab = 3, s.pitch_unstab = 1, s.pitch_rate_ctrl = 0.25, s.alpha_per_stick = 0.2, s.pitch_damp = 5.5;
    s.roll_ctrl = 1.5, s.roll_damp = 2.75, s.roll_beta = 0.25, s.roll_ctrl_clean = 0.7;
    s.yaw_ctrl = 0.2, s.yaw_beta = 1.4, s.yaw_damp = 2.5, s.roll_level = 0.06, s.yaw_adverse = 0.1;
    s.stall_pitch = 0.15, s.stall_roll_noise = 0.2, s.stall_roll_yaw = 0.4;
    s.cruise_speed = 180, s.approach_speed = 82, s.approach_flap_notch = 3, s.chase_distance = 76;

    s.semispan = 12.8f;
    s.limit_g = 2.6f, s.ultimate_g = 3.8f;
    return s;
}

}  // namespace vz::aircraft::concorde
