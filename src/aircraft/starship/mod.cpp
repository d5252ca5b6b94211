// The staged rocket: its record with both stages, body profile and its (empty) view test.
#include <cmath>

#include "aircraft/types.h"

namespace vz::aircraft::starship {

BodyProfile body_profile(float z) {
    float r;
    if (z < -72.95f || z > 48.0f)
        r = 0;
    else if (z >= -55.0f)
        r = 4.5f;
    else {
        float d = -55.0f - z;
        r = std::max(0.0f, std::sqrt(std::max(0.0f, 1463.0625f - d * d)) - 33.75f);
    }
    return {r, 0, -r};
}

WingStation wing_station(float w) {
    float x = std::max(w, 0.0f);
    WingStation s;
    s.leading_edge = {x, 0, -36};
    s.chord = 12;
    return s;
}

bool view_blocked(F3, F3) { return false; }

Spec make_spec() {
    Spec s;
    s.name = "SpaceX Starship";
    s.aliases = {"starship", "spacex", "rocket"};
    s.description =
        "Two-stage rocket, 121 m and 5,000 t on the pad. Throttle up to lift off on 33 engines, then hold W a few seconds to tip it over. 1 picks which engines burn, Backspace lights the ship and drops the booster, 2 has the ship land itself.";
    s.id = 5;
    s.build = &build;
    s.wing_station = &wing_station;
    s.body_profile = &body_profile;
    s.view_blocked = &view_blocked;
    s.damage_zones = zones({"ship", "booster", "left flaps", "right flaps", "ship engines", "nose", "skirt"},
                           {100000, 275000, 4000, 4000, 10000, 3000, 2000});
    s.contact_points = {
        {{0, 0, -72.95}, 0}, {{-4.5, 0, 48}, 3}, {{4.5, 0, 48}, 3}, {{0, -4.5, 48}, 3}, {{0, 4.5, 48}, 3},
    };
    s.hull_points = {{-4.5, 0, 40}, {4.5, 0, 40}, {0, -4.5, 40}, {0, 4.5, 40}};
    s.flap_detents = {0};
    s.flap_limit_speeds = {1e9};
    RocketData r;
    r.stages[0] = {"SUPER HEAVY", {{"ALL 33", 33, 13}, {"INNER 13", 13, 13}, {"CENTRE 3", 3, 3}},
                   275000, 3400000, 73500000, 327, 347, -23, 48, 0.53, 40, 9000, 33};
    r.stages[1] = {"STARSHIP", {{"ALL 6", 6, 3}, {"SEA LEVEL 3", 3, 3}},
                   100000, 1200000, 12250000, 327, 380, -72.95, -23.2, 0.6, 140, 90000, 6};
    r.radius = 4.5, r.min_throttle = 0.4, r.gimbal_angle = 0.26;
    r.forward_flap_area = 21.3, r.forward_flap_lever = 5.6, r.forward_flap_station = -62.6;
    r.aft_flap_area = 41.4, r.aft_flap_lever = 6.45, r.aft_flap_station = -29.0;
    r.pad_height = 48;  // the reference point stands this far above the base of the stack
    s.powerplant = r;
    s.engine_sound = 4;

    s.aileron_inner = 4.5f, s.aileron_outer = 9, s.fuel_tank_station = 4.5f;
    s.tail_break_min = 30, s.tail_break_max = 40;
    s.tail_points = {{{0, 0, 40}, {0, 4.5, 45}}};
    s.stabiliser_tip = {4.5, 0, 45};
    s.fin_cut_base = 0, s.fin_cut_height = 4.5f;
    s.rudder_cut_base = 0, s.rudder_cut_height = 4.5f;
    s.stabiliser_cut = 4.5f, s.elevator_cut = 4.5f;
    s.impact_points = {{{0, 0, -72.95}, {-9, 0, -30}, {9, 0, -30}, {0, 0, 48}, {0, 4.5, 45}, {0, -4.5, 0}, {0, 0, 48}}};
    // Seen from ahead: the round hull, its aft flaps as the wing and its forward flaps as the tailplane; no fin.
    s.frontal_profile = {4.5f, 4.5f, 0, 4.5f,
                         0.24f, 0, 0.12f, 0.12f,
                         0, 0, 0, 0,
                         0, 0, 0, 0, 0, 0,
                         0.24f, 0.12f, 6.5f};

    s.contact_stiffness = 5e7, s.contact_damping = 6e6, s.contact_max_force = 2e8, s.contact_drag = 2e6;
    s.reference_mass = 4.975e6, s.fuel_capacity = 3.4e6;
    s.fuel_flow_idle = 0, s.fuel_flow_max = 22900, s.fuel_flow_boost = 22900;
    s.reference_payload = 0, s.payload_max = 0;
    s.cg_payload_arm = 0, s.mac = 9, s.cg_ref = 0.5, s.cg_fuel_arm = 0;
    // CG limits: none for the stack, which flies by engine gimbal, not by wing.
    s.cg_forward = 0, s.cg_aft = 1;
    s.inertia = {4.2e9, 4.2e9, 5e7};

    s.wing_area = 63.6, s.wingspan = 9;
    s.cl0 = 0, s.cl_a = 2, s.cd0 = 0.3, s.k_ind = 0, s.stall_alpha = 1.5, s.max_trim_alpha = 0;
    s.flap_rate = 1, s.gear_rate = 1;
    s.flutter_eas = 1e9, s.flutter_mach = 0, s.flutter_eas_max = 1e9;
    s.q_ref = 8000, s.ctrl_max = 1, s.damp_gain = 68, s.damp_min = 0.3, s.damp_max = 1;
    s.roll_ctrl_clean = 1;
    s.cruise_speed = 100, s.approach_speed = 100, s.approach_flap_notch = 0, s.chase_distance = 230;

    s.semispan = 9;
    s.limit_g = 6, s.ultimate_g = 9;
    return s;
}

}  // namespace vz::aircraft::starship
