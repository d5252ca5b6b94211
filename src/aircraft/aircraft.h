#pragma once
// The aircraft type records and their registry: the nine built-in types first, in their
// fixed order, then the imported types in the order they were registered.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vz::airframe { struct AircraftModel; }
namespace vz::hangar { struct FgModelRef; }

namespace vz::aircraft {

using F3 = std::array<float, 3>;
using D3 = std::array<double, 3>;

struct DamageZone {
    std::string name;
    float strength = 0;
};

// The chord line of the wing at one span station, body frame (right wing).
struct WingStation {
    F3 leading_edge{};
    float chord = 0;
    F3 chord_dir{0, 0, 1};
    F3 up{0, 1, 0};
    float thickness_scale = 1;
};

// Heights of the fuselage's top, widest line and bottom at one body station.
struct BodyProfile {
    float top = 0, middle = 0, bottom = 0;
};

using WingStationFn = WingStation (*)(float span);
using BodyProfileFn = BodyProfile (*)(float z);
using ViewBlockedFn = bool (*)(F3 eye, F3 dir);
using BuildFn = airframe::AircraftModel (*)();

// Body point tested against the ground. Kinds: 0 nose, 2 engine pod, 3 belly, 4 side and wing
// root, 5 roof. Side is only meaningful for engine pods (0 left, 1 right).
struct ContactPoint {
    D3 pos{};
    std::uint32_t kind = 0;
    std::uint64_t side = 0;
};

struct GearLeg {
    const char* name = "";
    D3 pos{};
    double wheel_radius = 0;
    double max_travel = 0;
    double spring = 0;
    double damping = 0;
    double max_force = 0;
    double steering = 0;
    double cornering_stiffness = 0;
    double side_friction = 0;
    std::array<double, 2> rolling{};
    std::array<double, 2> braking{};
    double sink_rate_limit = 0;
    D3 kick{};
    std::uint8_t has_brake = 0;
};

struct PropellerEngine {
    double rated_power = 0;          // W
    double rated_speed = 0;          // rad/s
    double prop_diameter = 0;        // m
    double prop_thrust_coeff = 0;
    double prop_torque_coeff = 0;
    double prop_thrust_advance = 0;
    double prop_torque_advance = 0;
    double shaft_inertia = 0;        // kg m^2
    double torque_effect = 0;
    double friction_const = 0;       // N m
    double friction_quad = 0;        // N m at rated speed
    float visual = 0;                // only the model reads it
};

struct JetEngine {
    double mach_lapse_lin = 0;
    double mach_lapse_quad = 0;
    std::uint64_t engine_count = 0;
    double rated_thrust = 0;         // N per engine
    double idle_spool = 0;
    double idle_thrust = 0;
    double max_rpm = 0;
    double spool_up_rate = 0;
    double spool_down_rate = 0;
    double reverse_fraction = 0;
    double reverser_time = 1;
    double reheat_factor = 1;
};

struct EngineGroup {
    const char* name = "";
    std::uint32_t engines = 0;
    std::uint32_t steering_engines = 0;
};

struct RocketStage {
    const char* name = "";
    std::vector<EngineGroup> engine_groups;
    double dry_mass = 0;
    double fuel_capacity = 0;
    double max_thrust = 0;
    double isp_sea_level = 0;
    double isp_vacuum = 0;
    double forward_station = 0;
    double aft_station = 0;
    double cp_fraction = 0;
    double fin_area = 0;
    double q_alpha_limit = 0;
    std::uint64_t engine_count = 0;
};

struct RocketData {
    std::array<RocketStage, 2> stages;
    double radius = 0;
    double min_throttle = 0;
    double gimbal_angle = 0;
    double forward_flap_area = 0;
    double forward_flap_lever = 0;
    double forward_flap_station = 0;
    double aft_flap_area = 0;
    double aft_flap_lever = 0;
    double aft_flap_station = 0;
    double pad_height = 0;
};

using Powerplant = std::variant<PropellerEngine, JetEngine, RocketData>;

struct DragChute {
    double area = 0;
    double tear_eas = 0;
    double release_eas = 0;
};

// The type's outline seen from ahead, in the body frame (x to the right, y up, metres): what a
// crash into a wall cuts out of it. Engines sit at +-lateral; a zero radius means none.
struct FrontalProfile {
    float body_half_width = 0, body_half_height = 0, body_centre_height = 0, body_corner_radius = 0;
    float wing_root_height = 0, wing_dihedral = 0, wing_root_half_thickness = 0, wing_tip_half_thickness = 0;
    float fin_base = 0, fin_height = 0, fin_base_half_width = 0, fin_top_half_width = 0;
    float engine1_lateral = 0, engine1_height = 0, engine1_radius = 0;
    float engine2_lateral = 0, engine2_height = 0, engine2_radius = 0;
    float tailplane_height = 0, tailplane_half_thickness = 0, tailplane_half_span = 0;
};

struct Paint {
    std::vector<std::uint8_t> picture;
    double across = 0, fore_aft = 0, ahead = 0, below = 0;
    std::uint32_t count = 0;
    float relief = 0, sheen = 0;
};

// The aircraft type record. Built-in records are static; registered records are copied to
// the heap once and never freed, so a reference to a Spec stays valid for the whole run.
struct Spec {
    // Identity and texts.
    std::string name;
    std::vector<std::string> aliases;  // lower case; the first is the short name
    std::string description;
    std::uint32_t id = 0;
    std::vector<std::uint8_t> thumbnail;
    std::optional<F3> second_seat_eye;

    // Model and geometry.
    BuildFn build = nullptr;
    std::shared_ptr<const void> imported_source;
    std::shared_ptr<const hangar::FgModelRef> imported_model;  // an imported type's own 3D model
    std::optional<Paint> paint;
    WingStationFn wing_station = nullptr;
    BodyProfileFn body_profile = nullptr;
    ViewBlockedFn view_blocked = nullptr;
    // The pilot's eye in the body frame, set by the types whose cockpit interior is built
    // round it: the cockpit camera sits there and the sky-visibility table looks from it.
    std::optional<F3> eye_point;

    // Damage, contacts, gear, flaps.
    std::vector<DamageZone> damage_zones;  // exactly seven
    std::vector<ContactPoint> contact_points;
    std::vector<D3> hull_points;
    std::vector<GearLeg> gear_legs;        // at most six
    std::vector<double> flap_detents;       // degrees, notch 0 = 0
    std::vector<double> flap_limit_speeds;  // m/s, notch 0 unlimited (1e9)
    std::optional<std::array<const char*, 2>> flap_names;

    // Powerplant and chute.
    Powerplant powerplant;
    // The engine's voice: 0 piston and propeller, 1 airliner turbine, 2 fighter jet, 3 loud jet,
    // 4 rocket. An imported type keeps its base type's.
    std::uint8_t engine_sound = 0;
    std::optional<DragChute> drag_chute;

    // Structural stations and cuts.
    float aileron_inner = 0, aileron_outer = 0;
    float fuel_tank_station = 0;
    float tail_break_min = 0, tail_break_max = 0;
    std::array<D3, 2> tail_points{};
    D3 stabiliser_tip{};
    float fin_cut_base = 0, fin_cut_height = 0;
    float rudder_cut_base = 0, rudder_cut_height = 0;
    float stabiliser_cut = 0, elevator_cut = 0;
    // A broken propeller blade ends at this height in the model frame (its blades stand
    // upright at rest); 0 on types without a propeller.
    float blade_cut_radius = 0;
    std::array<D3, 7> impact_points{};
    FrontalProfile frontal_profile;

    // Contact, mass and balance.
    double contact_stiffness = 0, contact_damping = 0, contact_max_force = 0, contact_drag = 0;
    double reference_mass = 0;
    double fuel_capacity = 0;
    double fuel_flow_idle = 0, fuel_flow_max = 0, fuel_flow_boost = 0;
    double reference_payload = 0;
    double payload_max = 0;
    double cg_payload_arm = 0, mac = 1, cg_ref = 0, cg_fuel_arm = 0;
    // The forward and aft limits of the centre of gravity, fractions of the mean aerodynamic
    // chord from its leading edge, after the type's published loading envelope.
    double cg_forward = 0, cg_aft = 1;
    D3 inertia{1, 1, 1};

    // Aerodynamics.
    double wing_area = 1, wingspan = 1;
    double cl0 = 0, cl_a = 1, cd0 = 0, k_ind = 0, cd_gear = 0, cd_flap = 0, cd_flap2 = 0, flap_cl = 0;
    double stall_alpha = 0, stall_flap = 0, stall_slat = 0, max_trim_alpha = 0;
    double mach_crit = 0, mach_drag = 0, cd_spoiler = 0, cl_spoiler = 0;
    double flap_rate = 0, gear_rate = 0;
    // The never-exceed speed (m/s EAS, where the airframe starts to buffet; 1e9: none) and Mach
    // limit (0: none); structural flutter sets in at the dive speed `flutter_eas_max`.
    double flutter_eas = 1e9, flutter_mach = 0, flutter_eas_max = 1e9;
    double inlet_mach = 0, ram_mach = 0;
    double max_g = 0, steer_gain = 0, steer_fade_speed = 0;
    double q_ref = 1;
    double ctrl_max = 0, damp_gain = 0, damp_min = 0, damp_max = 0;
    double pitch_stab = 0, pitch_unstab = 0, pitch_rate_ctrl = 0, alpha_per_stick = 0, pitch_damp = 0;
    double roll_ctrl = 0, roll_damp = 0, roll_beta = 0, roll_ctrl_clean = 1;
    double yaw_ctrl = 0, yaw_beta = 0, yaw_damp = 0, roll_level = 0, yaw_adverse = 0;
    double stall_pitch = 0, stall_roll_noise = 0, stall_roll_yaw = 0;
    double cruise_speed = 0, approach_speed = 0;
    std::uint8_t approach_flap_notch = 0;
    double chase_distance = 20;

    // After the id.
    float semispan = 1;
    std::array<float, 5> wing_probe_fractions{0.15f, 0.35f, 0.55f, 0.75f, 0.92f};
    float limit_g = 0, ultimate_g = 0;
    std::uint8_t slat_notch = 255;

    bool is_rocket() const { return std::holds_alternative<RocketData>(powerplant); }
    bool is_jet() const { return std::holds_alternative<JetEngine>(powerplant); }
    bool is_propeller() const { return std::holds_alternative<PropellerEngine>(powerplant); }
    const PropellerEngine* propeller() const { return std::get_if<PropellerEngine>(&powerplant); }
    const JetEngine* jet() const { return std::get_if<JetEngine>(&powerplant); }
    const RocketData* rocket() const { return std::get_if<RocketData>(&powerplant); }
};

// Every type: the nine built-in ones (c172, dr400, b747, fa18, f4, f22, starship, concorde,
// sr71), then the registered ones. A snapshot: later registrations are not in it.
std::vector<const Spec*> all_specs();

// The first type one of whose aliases equals the name, compared in ASCII lower case.
const Spec* find_spec(std::string_view name);

// Enters an imported type: it replaces the registered record with the same first alias
// (case-sensitive), or the first one without aliases when it has none; else it is appended.
const Spec* register_spec(Spec record);

// The built-in records in registry order.
const std::vector<Spec>& builtin_specs();

// Shared helpers of the type records.
inline constexpr double kt = 1852.0 / 3600.0;
std::vector<DamageZone> zones(std::initializer_list<const char*> names, std::initializer_list<float> strengths);
std::vector<double> limit_speeds(std::initializer_list<double> knots);

// A table of stations with values interpolated linearly, end rows held beyond the ends.
template <std::size_t N>
std::array<float, N> lerp_table(const float (*rows)[N + 1], std::size_t count, float x) {
    std::array<float, N> out{};
    if (!(x > rows[0][0])) {
        for (std::size_t j = 0; j < N; ++j) out[j] = rows[0][j + 1];
        return out;
    }
    if (x >= rows[count - 1][0]) {
        for (std::size_t j = 0; j < N; ++j) out[j] = rows[count - 1][j + 1];
        return out;
    }
    std::size_t i = 0;
    while (i + 2 < count && rows[i + 1][0] <= x) ++i;
    float t = (x - rows[i][0]) / (rows[i + 1][0] - rows[i][0]);
    for (std::size_t j = 0; j < N; ++j) out[j] = rows[i][j + 1] + (rows[i + 1][j + 1] - rows[i][j + 1]) * t;
    return out;
}

// Same, for tables whose stations fall (listed nose to tail with a falling argument).
template <std::size_t N>
std::array<float, N> lerp_table_desc(const float (*rows)[N + 1], std::size_t count, float x) {
    std::array<float, N> out{};
    if (!(x < rows[0][0])) {
        for (std::size_t j = 0; j < N; ++j) out[j] = rows[0][j + 1];
        return out;
    }
    if (x <= rows[count - 1][0]) {
        for (std::size_t j = 0; j < N; ++j) out[j] = rows[count - 1][j + 1];
        return out;
    }
    std::size_t i = 0;
    while (i + 2 < count && rows[i + 1][0] >= x) ++i;
    float t = (x - rows[i][0]) / (rows[i + 1][0] - rows[i][0]);
    for (std::size_t j = 0; j < N; ++j) out[j] = rows[i][j + 1] + (rows[i + 1][j + 1] - rows[i][j + 1]) * t;
    return out;
}

// Monotone cubic (Fritsch-Carlson interior, end secants) over a section table of seven columns.
struct SectionTable {
    const float (*rows)[7];
    int count;
    float station_slope(int column, int k) const;
    float section_at(int column, float station) const;
};

}  // namespace vz::aircraft
