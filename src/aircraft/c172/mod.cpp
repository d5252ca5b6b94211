// The light single: its record, fuselage sections, wing planform, body profile, section
// functions and skin openings.
#include "aircraft/c172/mod.h"

#include <array>
#include <cmath>

#include "aircraft/light_kit.h"
#include "airframe/detail.h"

namespace vz::aircraft::c172 {
namespace {

// Sections from nose to tail: station, half width, top, waist, bottom, then the exponents of the
// curve above and below the waist, where 2 is an ellipse and more is squarer. Keep the stations
// ascending and the count of 20 in step with the table below.
constexpr float rows[20][7] = {
    {-3.17f, 0.215f, 0.175f, -0.035f, -0.245f, 2, 2},   {-3.14f, 0.3f, 0.215f, -0.04f, -0.33f, 2.2f, 2.2f},
    {-3.08f, 0.385f, 0.245f, -0.05f, -0.44f, 2.4f, 2.4f}, {-2.98f, 0.445f, 0.268f, -0.06f, -0.54f, 2.6f, 2.7f},
    {-2.75f, 0.505f, 0.292f, -0.07f, -0.61f, 2.8f, 3},   {-2.4f, 0.538f, 0.31f, -0.075f, -0.65f, 3, 3.2f},
    {-2.05f, 0.556f, 0.322f, -0.075f, -0.68f, 3.2f, 3.4f}, {-1.72f, 0.57f, 0.335f, -0.065f, -0.705f, 3.4f, 3.6f},
    {-1.35f, 0.58f, 0.5f, -0.05f, -0.72f, 3.7f, 3.6f},    {-0.97f, 0.585f, 0.655f, -0.04f, -0.73f, 4.2f, 3.6f},
    {-0.6f, 0.585f, 0.64f, -0.04f, -0.73f, 4.4f, 3.6f},   {0.5f, 0.585f, 0.64f, -0.04f, -0.73f, 4.4f, 3.6f},
    {0.85f, 0.565f, 0.625f, -0.045f, -0.725f, 4, 3.5f},   {1.3f, 0.52f, 0.56f, -0.05f, -0.715f, 3.4f, 3.2f},
    {1.8f, 0.45f, 0.48f, -0.045f, -0.62f, 3, 2.9f},       {2.4f, 0.36f, 0.405f, -0.02f, -0.45f, 2.6f, 2.6f},
    {3.2f, 0.245f, 0.335f, 0.04f, -0.22f, 2.4f, 2.4f},    {4.0f, 0.135f, 0.3f, 0.1f, -0.04f, 2.2f, 2.2f},
    {4.45f, 0.065f, 0.28f, 0.15f, 0.06f, 2, 2},          {4.62f, 0.02f, 0.262f, 0.17f, 0.12f, 2, 2},
};
constexpr SectionTable table{rows, 20};

}  // namespace

float section_at(int column, float station) { return table.section_at(column, station); }
float station_slope(int column, int k) { return table.station_slope(column, k); }

// Gives the wing's section at distance s from the centre line: a constant chord to 2.55, a
// straight taper to 5.5, then the tip shaping laid over it.
WingStation wing_station(float s) {
    float c = 1.65f, le = -0.97f;
    if (s > 2.55f) {
        // The chord falls from 1.65 to 1.15 at 5.5. Setting the leading edge to 0.68 less the
        // chord keeps the trailing edge straight, as inboard -0.97 + 1.65 is 0.68 too.
        c = 1.65f + 0.5f * (s - 2.55f) / -2.95f;
        le = 0.68f - c;
    }
    float y = 0.0302f * s + 0.7f;
    float kt = 1.0f;
    if (s > 5.3f) {
        float u = std::min((s - 5.3f) / (5.5f - 5.3f), 1.0f);
        float r = std::sqrt(std::max(1.0f - u * u, 0.0f));
        float k = 1.0f - r;
        // Must come before the chord is reduced, so that both lines use the same chord and the
        // trailing edge stays put. At 5.5 the edge moves back 0.345 and the chord shrinks by 0.345
        // to 0.805.
        le += 0.3f * c * k;
        c -= 0.3f * c * k;
        kt = r;
    }
    if (s > 5.0f) {
        // Droops the last half metre of the tip, by 5 cm at 5.5.
        float d = 2.0f * (s - 5.0f);
        y -= 0.05f * d * d;
    }
    // Twist in radians: 1.5 degrees nose up at the centre, none at 2.75 and 1.5 nose down at 5.5.
    float tau = (-3.0f * s / 5.5f + 1.5f) * 0.017453292f;
    float st = std::sin(tau), ct = std::cos(tau);
    // The constant is 0.0302 squared, the slope of the wing used for y above. A new slope has to
    // be entered there, here and in the up vector, or up loses its unit length.
    float len = std::sqrt(ct * ct + 0.000912040065f + st * st);
    WingStation w;
    w.leading_edge = {s, y, le};
    w.chord = c;
    w.chord_dir = {0, -st, ct};
    w.up = {-0.0302f / len, ct / len, st / len};
    w.thickness_scale = kt;
    return w;
}

BodyProfile body_profile(float z) { return {section_at(2, z), section_at(3, z), section_at(4, z)}; }

namespace {

using light::Section;
using light::outline;
using light::angle_at_height;
using light::pi;

Section section(float z) { return light::section_of(section_at, z); }

}  // namespace

float section_angle(float z, float y) { return angle_at_height(section(z), y); }

std::pair<Vec3, Vec3> surface_point(float z, float y, float side, float offset) {
    return light::skin_point(section_at, z, y, side, offset);
}

// Finds the height by halving the angle range between crown, 0, and side, pi / 2, where x grows
// with the angle. Thirty halvings leave about 1.5e-9 rad, finer than a float can use.
float upper_surface_height(float z, float x) {
    Section c = section(z);
    // The sign of x is dropped because the section is symmetric. An x beyond the body is held at
    // 99.9 percent of the half width, so it gets the height near the side.
    float a = std::min(std::fabs(x), 0.999f * c.half_width);
    float lo = 0.0f, hi = pi / 2.0f;
    for (int i = 0; i < 30; ++i) {
        float m = (lo + hi) / 2.0f;
        if (a > outline(c, m).x) lo = m;
        else hi = m;
    }
    return outline(c, (lo + hi) / 2.0f).y;
}

// The same search from side to keel. Here x shrinks as the angle grows, hence the reversed test.
// Gear wells and doors take their shape from this height.
float lower_surface_height(float z, float x) {
    Section c = section(z);
    float a = std::min(std::fabs(x), 0.999f * c.half_width);
    float lo = pi / 2.0f, hi = pi;
    for (int i = 0; i < 30; ++i) {
        float m = (lo + hi) / 2.0f;
        if (outline(c, m).x > a) lo = m;
        else hi = m;
    }
    return outline(c, (lo + hi) / 2.0f).y;
}

// Signed distance to the nearest glass edge, negative inside it. skin_mask cuts where it is
// negative, and cabin_fasteners uses it to keep screws clear.
float window(Vec3 p) {
    using airframe::sd_poly;
    static constexpr std::array<Vec2, 5> front{{{-1.72f, 0.31f}, {-1.52f, 0.07f}, {-1.03f, 0.64f}, {-1.0f, 0.8f}, {-1.75f, 0.8f}}};
    static constexpr std::array<Vec2, 4> side1{{{-1.36f, 0.12f}, {-0.6f, 0.12f}, {-0.6f, 0.48f}, {-0.98f, 0.48f}}};
    static constexpr std::array<Vec2, 4> side2{{{-0.42f, 0.12f}, {0.62f, 0.12f}, {0.42f, 0.48f}, {-0.42f, 0.48f}}};
    static constexpr std::array<Vec2, 4> roof{{{0.84f, -0.3f}, {1.48f, -0.17f}, {1.48f, 0.17f}, {0.84f, 0.3f}}};
    Vec2 side_view{p.z, p.y};
    // Adding 0.01 shrinks the pane by 1 cm, while subtracting 0.04 below grows the others and
    // rounds their corners: the side windows' top edge at 0.48 becomes 0.52.
    float d = sd_poly(side_view, front) + 0.01f;
    // The side windows are drawn in side view, which ignores x, so this keeps them from cutting
    // skin near the centre plane.
    if (p.y < 0.6f && std::fabs(p.x) > 0.3f)
        d = std::min({d, sd_poly(side_view, side1) - 0.04f, sd_poly(side_view, side2) - 0.04f});
    // The roof pane is drawn in plan, so the height test keeps it from cutting the belly as well.
    if (p.y > 0.35f) d = std::min(d, sd_poly(Vec2{p.z, p.x}, roof) - 0.04f);
    return d;
}

// True where the skin is to be left out. Glass is cut whatever the pattern; the gear openings are
// cut in patterns 1 and 4 alone, and below -0.4, so the plan outlines do not pierce the roof.
bool skin_mask(Vec3 p, float pattern) {
    using airframe::sd_poly;
    if (window(p) < 0.0f) return true;
    if ((pattern != 1.0f && pattern != 4.0f) || !(p.y < -0.4f)) return false;
    static constexpr std::array<Vec2, 4> nose{{{-3.0f, -0.135f}, {-1.915f, -0.135f}, {-1.915f, 0.135f}, {-3.0f, 0.135f}}};
    static constexpr std::array<Vec2, 4> trough{{{0.215f, 0.37f}, {1.15f, 0.183f}, {1.15f, 0.427f}, {0.215f, 0.55f}}};
    static constexpr std::array<Vec2, 5> bay{{{1.14f, 0.03f}, {1.545f, 0.03f}, {1.545f, 0.43f}, {1.27f, 0.505f}, {1.14f, 0.44f}}};
    // Adding 0.005 cuts the hole 5 mm inside the outline, leaving a lip over the well walls and
    // door edges. The same corners are written out in the well and door code and must agree.
    float n = std::min(sd_poly(Vec2{p.z, p.x}, nose) + 0.005f, 1.0f);
    // Folding x to its absolute value lets one outline serve both sides.
    Vec2 q{p.z, std::fabs(p.x)};
    float m = std::min(sd_poly(q, trough), sd_poly(q, bay)) + 0.005f;
    return std::min(m, n) < 0.0f;
}

airframe::WingStation model_wing_station(float s) { return airframe::to_wing_station(wing_station(s)); }

// Point and outward normal on the wing at chord fraction x, with side 1 for the upper surface and
// -1 for the lower. The normal comes from small steps along chord and span, so it includes taper,
// twist and the tip's rounding.
std::pair<Vec3, Vec3> wing_surface_point(const airframe::Wing& wing, float s, float x, float side) {
    auto q = [&](float span, float xc, float along) {
        airframe::WingStation w = wing.station(span);
        float yt = airframe::naca_half_thickness(wing.thickness, xc);
        float yc = airframe::naca_camber(wing.camber, xc);
        return w.leading_edge + w.chord_dir * (along * w.chord) + w.up * ((w.thickness_scale * side * yt + yc) * w.chord);
    };
    Vec3 p = q(s, x, x);
    Vec3 ts = q(s + 0.002f, x, x) - q(s - 0.002f, x, x);
    // Stops the forward step at the leading edge, since the thickness curve is not defined for a
    // negative chord fraction.
    float lo = std::max(x - 0.002f, 0.0f);
    Vec3 tc = q(s, x + 0.002f, x + 0.002f) - q(s, lo, lo);
    Vec3 n = airframe::normal_rule(airframe::cross(tc, ts)) * side;
    return {p, n};
}

// The numbers the type was first given; the imported propeller aircraft are scaled from them, so
// that tuning the light single belongs below, not here.
void set_base_numbers(Spec& s) {
    // The order matters: parts refer to a zone by its place here, 0 for the cabin skin, 1 for the
    // tail cone, 4 for the cowling and 6 for the legs.
    s.damage_zones = zones({"fuselage", "tail", "left wing", "right wing", "engine", "propeller", "gear"},
                           {420, 150, 170, 170, 260, 30, 60});
    // These follow the shell and do not update with it: the belly point at z 0, for instance, has
    // the -0.73 of the section table.
    s.contact_points = {
        {{0, -0.035, -3.17}, 0}, {{0, -0.6, -2.6}, 0},  {{0, 0.31, -2.45}, 0},   {{-0.5, -0.1, -2.6}, 0},
        {{0.5, -0.1, -2.6}, 0},  {{0, -0.72, -1.5}, 3}, {{0, -0.73, 0}, 3},      {{0, -0.7, 0.9}, 3},
        {{-0.58, 0.05, -1.2}, 4}, {{0.58, 0.05, -1.2}, 4}, {{-0.58, 0.05, 0.4}, 4}, {{0.58, 0.05, 0.4}, 4},
        {{0, 0.52, -1.35}, 5},   {{0, 0.5, 1.6}, 5},
    };
    s.hull_points = {{0, -0.45, 2.4}, {0, -0.12, 3.6}, {0, 0.19, 4.62}, {0, 0.34, 3.2}};
    // Nose, left, right, the numbering used by the gear's parts. The heights are the bottoms of
    // the wheels: -1.335 - 0.165 and -1.31 - 0.19 both give -1.5.
    s.gear_legs = {
        {"NOSE GEAR", {0, -1.5, -2.87}, 0.165, 0.12, 70000, 7000, 120000, 1, 5000, 0.9, {80, 0.025}, {2500, 0.55}, 4.5, {-0.6, 0, 0}, 1},
        {"LEFT MAIN GEAR", {-1.25, -1.5, 0.3}, 0.19, 0.1, 70000, 7000, 120000, 0, 5000, 0.9, {80, 0.025}, {2500, 0.55}, 6.5, {0.4, 0, 0.5}, 1},
        {"RIGHT MAIN GEAR", {1.25, -1.5, 0.3}, 0.19, 0.1, 70000, 7000, 120000, 0, 5000, 0.9, {80, 0.025}, {2500, 0.55}, 6.5, {0.4, 0, -0.5}, 1},
    };
    s.flap_detents = {0, 10, 20, 30};
    s.flap_limit_speeds = limit_speeds({110, 85, 85});
    s.powerplant = PropellerEngine{134000, 282.743, 1.93, 0.096, 0.059, 1.05, 1.5, 3, 2500, 15, 35, 0.39f};
    s.engine_sound = 0;

    s.aileron_inner = 3.07f;
    s.aileron_outer = 5.13f;
    s.fuel_tank_station = 2.55f;
    s.tail_break_min = 1.4f;
    s.tail_break_max = 2.7f;
    s.tail_points = {{{0, 0.27, 4.35}, {0, 1.8, 4.1}}};
    s.stabiliser_tip = {1.65, 0.11, 4.15};
    s.fin_cut_base = 0.27f, s.fin_cut_height = 1.53f;
    s.rudder_cut_base = 0.22f, s.rudder_cut_height = 1.57f;
    s.stabiliser_cut = 0.34f, s.elevator_cut = 0.12f;
    s.blade_cut_radius = 0.45f;  // the upper blade broken off at half its length
    // Extremities worked out by hand. The wing tips are 0.7 + 0.0302 * 5.5 - 0.05, about 0.82, and
    // the lowest blade tip is -0.03 - 0.965, about -1.
    s.impact_points = {{{0, -0.03, -3.62}, {-5.5, 0.82, -0.2}, {5.5, 0.82, -0.2}, {0, 0.19, 4.62}, {0, 1.83, 4.1},
                        {0, -0.73, 0}, {0, -1, -3.3}}};
    // Seen from ahead: high wing with its dihedral, the engine inside the cowling.
    s.frontal_profile = {0.585f, 0.69f, -0.04f, 0.3f,
                         0.74f, 0.0302f, 0.1f, 0.07f,
                         0.27f, 1.53f, 0.08f, 0.04f,
                         0, 0, 0, 0, 0, 0,
                         0.11f, 0.05f, 1.7f};

    s.contact_stiffness = 60000, s.contact_damping = 9000, s.contact_max_force = 120000, s.contact_drag = 3000;
    s.reference_mass = 1100, s.fuel_capacity = 169;
    s.fuel_flow_idle = 0.0015, s.fuel_flow_max = 0.0105, s.fuel_flow_boost = 0.0135;
    s.reference_payload = 160, s.payload_max = 420;
    s.cg_payload_arm = 0.95, s.mac = 1.49, s.cg_ref = 0.27, s.cg_fuel_arm = 0.2;
    // CG limits: type certificate data sheet 3A12 (35.0 to 47.3 in aft of the datum, MAC 58.8 in from 25.9 in).
    s.cg_forward = 0.155, s.cg_aft = 0.364;
    s.inertia = {1825, 2667, 1285};

    s.wing_area = 16.2, s.wingspan = 11;
    s.cl0 = 0.25, s.cl_a = 5, s.cd0 = 0.034, s.k_ind = 0.055, s.cd_gear = 0.009, s.cd_flap = 0.026, s.cd_flap2 = 0;
    s.flap_cl = 0.35, s.stall_alpha = 0.27, s.stall_flap = 0, s.stall_slat = 0, s.max_trim_alpha = 0.24;
    s.mach_crit = 0, s.mach_drag = 0, s.cd_spoiler = 0, s.cl_spoiler = 0;
    s.flap_rate = 0.142857, s.gear_rate = 0.166667;
    s.flutter_eas = 83.9, s.flutter_mach = 0, s.flutter_eas_max = 95, s.inlet_mach = 0, s.ram_mach = 0;
    s.max_g = 0, s.steer_gain = 0.45, s.steer_fade_speed = 0, s.q_ref = 2200;
    s.ctrl_max = 2.6, s.damp_gain = 68, s.damp_min = 0.3, s.damp_max = 2.6;
    s.pitch_stab = 7, s.pitch_unstab = 2, s.pitch_rate_ctrl = 0.6, s.alpha_per_stick = 0.26, s.pitch_damp = 3.2;
    s.roll_ctrl = 4, s.roll_damp = 4, s.roll_beta = 0.8, s.roll_ctrl_clean = 1;
    s.yaw_ctrl = 1.3, s.yaw_beta = 4.5, s.yaw_damp = 2.4, s.roll_level = 0.3, s.yaw_adverse = 0.35;
    s.stall_pitch = 0.9, s.stall_roll_noise = 1.8, s.stall_roll_yaw = 2.5;
    s.cruise_speed = 55, s.approach_speed = 36, s.approach_flap_notch = 2, s.chase_distance = 16;

    s.semispan = 5.5f;
    s.limit_g = 4.6f, s.ultimate_g = 6.6f;
}

namespace {

// The 172RG's handbook at 2,650 lb, sea level, standard day, over the numbers above.
void tune_to_handbook(Spec& s) {
    // Toe brakes on the main wheels only, with the friction for its 625 ft landing roll.
    s.gear_legs[0].has_brake = 0;
    for (GearLeg& leg : s.gear_legs) leg.braking[1] = 0.3;
    // With its gear up the airframe is clean (145 KTAS flat out); the constant-speed propeller's
    // thrust holds up with speed where a fixed pitch's falls away, and gives less at the start of
    // the roll: 800 ft/min and 1,775 ft to 50 ft.
    s.cd0 = 0.022;
    // Throws std::bad_variant_access if the powerplant holds another kind of engine.
    auto& prop = std::get<PropellerEngine>(s.powerplant);
    prop.prop_thrust_coeff = 0.085, prop.prop_thrust_advance = 1.1;
    // Full flap steepens the glide (1,340 ft over 50 ft to the stop) and brings the stall from
    // 50 to 42 KIAS.
    s.cd_flap2 = 0.03, s.flap_cl = 0.7;
    // The elevator lifts the nose wheel at 55 KIAS; in the air the same reference quickens the
    // answer to the controls but leaves what a stick position holds.
    s.q_ref = 1200;
}

}  // namespace

Spec make_spec() {
    Spec s;
    s.name = "Cessna 172RG";
    s.aliases = {"c172", "172", "cessna"};
    s.description = "Four-seat single, 180 hp, retractable gear. Forgiving and slow: 125 kt flat out.";
    s.id = 0;
    s.build = &build;
    s.wing_station = &wing_station;
    s.body_profile = &body_profile;
    s.view_blocked = &cabin::view_blocked;
    s.eye_point = F3{cabin::pilot_eye.x, cabin::pilot_eye.y, cabin::pilot_eye.z};
    // Base numbers first, then the handbook's changes; the other way round, the base would wipe
    // out the tuning.
    set_base_numbers(s);
    tune_to_handbook(s);
    return s;
}

}  // namespace vz::aircraft::c172
