// The touring aircraft: its record, fuselage sections (design frame, 0.55 m ahead of the body
// frame), wing planform, body profile, section functions and view test.
#include "aircraft/dr400/mod.h"

#include <cmath>

#include "aircraft/light_kit.h"

namespace vz::aircraft::dr400 {
namespace {

constexpr float rows[17][7] = {
    {-2.4f, 0.2f, 0.08f, -0.05f, -0.2f, 2, 2},      {-2.36f, 0.3f, 0.13f, -0.06f, -0.31f, 2.3f, 2.3f},
    {-2.28f, 0.38f, 0.18f, -0.08f, -0.42f, 2.6f, 2.6f}, {-2.1f, 0.45f, 0.22f, -0.1f, -0.52f, 2.9f, 3},
    {-1.8f, 0.5f, 0.26f, -0.12f, -0.58f, 3.2f, 3.4f},  {-1.5f, 0.53f, 0.28f, -0.14f, -0.63f, 3.6f, 3.8f},
    {-1.25f, 0.55f, 0.2f, -0.18f, -0.7f, 5, 4},       {-0.8f, 0.56f, 0.1f, -0.2f, -0.74f, 7, 4},
    {0.6f, 0.56f, 0.1f, -0.2f, -0.74f, 7, 4},         {1.0f, 0.54f, 0.24f, -0.19f, -0.71f, 4, 3.8f},
    {1.5f, 0.45f, 0.24f, -0.15f, -0.58f, 3, 3.3f},     {2.2f, 0.33f, 0.18f, -0.09f, -0.42f, 2.6f, 2.8f},
    {2.9f, 0.22f, 0.12f, -0.04f, -0.27f, 2.4f, 2.5f},  {3.6f, 0.13f, 0.08f, -0.01f, -0.14f, 2.2f, 2.2f},
    {4.1f, 0.06f, 0.055f, 0.01f, -0.06f, 2, 2},       {4.3f, 0.03f, 0.045f, 0.01f, -0.03f, 2, 2},
    {4.35f, 0.015f, 0.04f, 0.01f, -0.01f, 2, 2},
};
constexpr SectionTable table{rows, 17};

}  // namespace

float section_at(int column, float station) { return table.section_at(column, station); }
float station_slope(int column, int k) { return table.station_slope(column, k); }

WingStation wing_station(float s) {
    float o = std::max(s - 1.95f, 0.0f);
    float f = o / 2.49f;
    float le = -1.0f + 0.06f * f;
    float c = 1.71f - 0.56f * f;
    float kt = 1.0f - 0.15f * f;
    if (s > 4.26f) {
        float u = std::min((s - 4.26f) / (4.44f - 4.26f), 1.0f);
        float r = std::sqrt(std::max(1.0f - u * u, 0.0f));
        float k = 1.0f - r;
        float c0 = c;
        le += 0.35f * c0 * k;
        c -= 0.45f * c0 * k;
        kt *= r;
    }
    float delta = s > 1.95f ? 0.2493f : 0.0f;
    float tau = (3.0f - 2.0f * f) * 0.017453292f;
    float st = std::sin(tau), ct = std::cos(tau), sd = std::sin(delta), cd = std::cos(delta);
    float len = std::sqrt((cd * ct) * (cd * ct) + sd * sd + st * st);
    WingStation w;
    w.leading_edge = {std::min(s, 1.95f) + 0.969085395f * o, -0.66f + 0.246725664f * o, le};
    w.chord = c;
    w.chord_dir = {0, -st, ct};
    w.up = {-sd / len, cd * ct / len, st / len};
    w.thickness_scale = kt;
    return w;
}

WingStation body_wing_station(float s) {
    WingStation w = wing_station(s);
    w.leading_edge[2] += 0.55f;
    return w;
}

BodyProfile body_profile(float z) {
    float d = z - design_shift;
    return {section_at(2, d), section_at(3, d), section_at(4, d)};
}

airframe::WingStation model_wing_station(float s) { return airframe::to_wing_station(wing_station(s)); }

Vec3 surface_normal(float z, float th) { return light::outline_normal(section_at, z, th); }

std::pair<Vec3, Vec3> surface_point(float z, float y, float side, float offset) {
    return light::skin_point(section_at, z, y, side, offset);
}

float nose_station(float x, float y) {
    float ax = std::fabs(x) / 0.2f, ay = std::fabs(y + 0.05f) / (y > -0.05f ? 0.13f : 0.15f);
    if (ax * ax + ay * ay - 1.0f < 0.0f) return -2.4f;
    float lo = -2.4f, hi = -2.0f;
    for (int i = 0; i < 32; ++i) {
        float m = (lo + hi) / 2.0f;
        light::Section c = light::section_of(section_at, m);
        bool upper = y > c.waist;
        float n = upper ? c.upper_n : c.lower_n;
        float a = upper ? c.top - c.waist : c.waist - c.bottom;
        float g = std::pow(std::fabs(x) / c.half_width, n) + std::pow(std::fabs(y - c.waist) / a, n) - 1.0f;
        if (g > 0.0f) lo = m;
        else hi = m;
    }
    return (lo + hi) / 2.0f;
}

bool view_blocked(F3 eye, F3 dir) {
    const Vec3 e{eye[0], eye[1], eye[2] - design_shift};
    const Vec3 d{dir[0], dir[1], dir[2]};
    for (float t = 0.02f; t < 3.0f; t += 0.01f * t + 0.015f) {
        Vec3 p = e + d * t;
        if (p.y < -0.51f) return true;  // the floor
        if (p.z < -1.07f && 0.13f + 0.6f * std::max(-1.08f - p.z, 0.0f) > p.y) return true;  // the panel
        float top = section_at(2, p.z);
        if (p.z < -1.3f || p.z > 1.05f) return top > p.y;  // ahead of or behind the canopy
        float sill = cabin::sill_height(p.z);
        if (p.y < sill) {
            if (std::fabs(p.x) > cabin::canopy_point(p.z, p.y)) return true;  // the cabin wall
            continue;
        }
        // Over the sill the bubble is taken as an ellipse over the sill's width.
        float v = cabin::crown_height(p.z);
        if (p.y > v) return false;  // over the canopy's top
        float r = std::clamp((p.y - sill) / std::max(v - sill, 0.001f), 0.0f, 1.0f);
        if (std::fabs(p.x) > cabin::sill_half_width(p.z) * std::sqrt(std::max(1.0f - r * r, 0.0f)))
            return false;  // out through the canopy's side
    }
    // Still inside the cabin after 3 m: counted as blocked.
    return true;
}

Spec make_spec() {
    Spec s;
    s.name = "Robin DR 400/180";
    s.aliases = {"dr400", "robin", "regent"};
    s.description =
        "French four-seat wooden tourer and glider tug, 180 hp, fixed gear. Light on the controls; 60° flaps for steep, short landings.";
    s.id = 8;
    s.build = &build;
    s.view_blocked = &view_blocked;
    s.eye_point = F3{cabin::pilot_eye.x, cabin::pilot_eye.y, cabin::pilot_eye.z};
    s.wing_station = &body_wing_station;
    s.body_profile = &body_profile;
    s.damage_zones = zones({"fuselage", "tail", "left wing", "right wing", "engine", "propeller", "gear"},
                           {230, 45, 105, 105, 160, 22, 45});
    // Body frame: the design-frame table stations plus 0.55 m.
    s.contact_points = {
        {{0, -0.05, -1.85}, 0},  {{0, -0.55, -1.5}, 0},  {{0, 0.26, -1.25}, 0},  {{-0.45, -0.1, -1.5}, 0},
        {{0.45, -0.1, -1.5}, 0}, {{0, -0.74, -0.5}, 3},  {{0, -0.74, 0.8}, 3},   {{0, -0.68, 1.7}, 3},
        {{-0.56, -0.2, -0.6}, 4}, {{0.56, -0.2, -0.6}, 4}, {{-0.56, -0.2, 1.0}, 4}, {{0.56, -0.2, 1.0}, 4},
        {{0, 0.6, 0.2}, 5},      {{0, 0.24, 1.8}, 5},
    };
    s.hull_points = {{0, -0.3, 3.3}, {0, -0.08, 4.3}, {0, 0.04, 4.9}, {0, 0.18, 3.6}};
    // Brakes on the main wheels only: full brakes after a short-field landing stop it in about
    // the flight manual's 250 m.
    s.gear_legs = {
        {"NOSE GEAR", {0, -1.2, -1.43}, 0.165, 0.1, 45000, 4500, 110000, 1, 5000, 0.9, {80, 0.025}, {2400, 0.2}, 1e9, {0, 0, 0}, 0},
        {"LEFT MAIN GEAR", {-1.3, -1.2, 0.15}, 0.19, 0.08, 120000, 12000, 110000, 0, 5000, 0.9, {80, 0.025}, {2400, 0.2}, 1e9, {0, 0, 0}, 1},
        {"RIGHT MAIN GEAR", {1.3, -1.2, 0.15}, 0.19, 0.08, 120000, 12000, 110000, 0, 5000, 0.9, {80, 0.025}, {2400, 0.2}, 1e9, {0, 0, 0}, 1},
    };
    s.flap_detents = {0, 15, 60};
    s.flap_limit_speeds = limit_speeds({92, 92});
    s.powerplant = PropellerEngine{134000, 282.743, 1.83, 0.109, 0.072, 1.25, 1.97, 2.6, 2400, 15, 35, 0.35f};
    s.engine_sound = 0;

    s.aileron_inner = 2.1f, s.aileron_outer = 4.05f, s.fuel_tank_station = 1.6f;
    s.tail_break_min = 1.8f, s.tail_break_max = 3.2f;
    s.tail_points = {{{0, 0.1, 4.55}, {0, 1.03, 4.5}}};
    s.stabiliser_tip = {1.6, 0.06, 4.6};
    s.fin_cut_base = 0.06f, s.fin_cut_height = 0.97f;
    s.rudder_cut_base = 0.0f, s.rudder_cut_height = 1.0f;
    s.stabiliser_cut = 0.8f, s.elevator_cut = 0.8f;
    s.blade_cut_radius = 0.4f;  // the upper blade broken off at half its length
    s.impact_points = {{{0, -0.05, -2.05}, {-4.36, -0.05, 0.3}, {4.36, -0.05, 0.3}, {0, 0.04, 4.9}, {0, 1.03, 4.5},
                        {0, -0.74, 0.8}, {0, -0.96, -2.0}}};
    // Seen from ahead: low wing whose cranked outer panels are taken as one slope.
    s.frontal_profile = {0.53f, 0.645f, -0.035f, 0.3f,
                         -0.7f, 0.14f, 0.16f, 0.07f,
                         0.06f, 0.97f, 0.06f, 0.03f,
                         0, 0, 0, 0, 0, 0,
                         0.06f, 0.04f, 1.6f};

    s.contact_stiffness = 50000, s.contact_damping = 7500, s.contact_max_force = 100000, s.contact_drag = 2600;
    s.reference_mass = 900, s.fuel_capacity = 137;
    s.fuel_flow_idle = 0.0015, s.fuel_flow_max = 0.0105, s.fuel_flow_boost = 0.0135;
    s.reference_payload = 160, s.payload_max = 400;
    s.cg_payload_arm = 0.75, s.mac = 1.71, s.cg_ref = 0.25, s.cg_fuel_arm = -0.45;
    // CG limits: the flight manual's 0.205 to 0.564 m aft of the wing's leading edge, over this chord.
    s.cg_forward = 0.12, s.cg_aft = 0.33;
    s.inertia = {1150, 1750, 950};

    s.wing_area = 13.6, s.wingspan = 8.72;
    s.cl0 = 0.3, s.cl_a = 5, s.cd0 = 0.0225, s.k_ind = 0.073, s.cd_gear = 0.006, s.cd_flap = 0.03, s.cd_flap2 = 0.07;
    s.flap_cl = 0.55, s.stall_alpha = 0.27, s.stall_flap = 0.03, s.stall_slat = 0, s.max_trim_alpha = 0.24;
    s.flap_rate = 0.333333, s.gear_rate = 0;
    s.flutter_eas = 85.6, s.flutter_mach = 0, s.flutter_eas_max = 95;
    s.steer_gain = 0.45, s.steer_fade_speed = 0, s.q_ref = 2200;
    s.ctrl_max = 2.6, s.damp_gain = 68, s.damp_min = 0.3, s.damp_max = 2.6;
    s.pitch_stab = 7.5, s.pitch_unstab = 2, s.pitch_rate_ctrl = 0.65, s.alpha_per_stick = 0.27, s.pitch_damp = 3;
    s.roll_ctrl = 5.2, s.roll_damp = 4, s.roll_beta = 0.9, s.roll_ctrl_clean = 1;
    s.yaw_ctrl = 1.4, s.yaw_beta = 4.2, s.yaw_damp = 2.3, s.roll_level = 0.45, s.yaw_adverse = 0.3;
    s.stall_pitch = 0.9, s.stall_roll_noise = 1.5, s.stall_roll_yaw = 2.4;
    s.cruise_speed = 62, s.approach_speed = 34, s.approach_flap_notch = 2, s.chase_distance = 13;

    s.semispan = 4.44f;
    s.limit_g = 3.9f, s.ultimate_g = 5.8f;
    return s;
}

}  // namespace vz::aircraft::dr400
