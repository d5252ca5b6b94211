#pragma once
// The simulated vehicle between two fixed steps, the pilot's controls for one step, and the
// records the step hands to the rest of the program (crash report, detached pieces, damage).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "plane/vec.h"
#include "core/random.h"

namespace vz::plane {

using F3 = std::array<float, 3>;

inline constexpr double earth_radius = geo::earth_radius;
inline constexpr double gravity = 9.81;

// The plane of a wing's broken tip (all zero while the wing is whole).
struct WingCut {
    F3 normal{};
    float offset = 0;
    std::array<float, 2> shape{};
};

// An outer wing piece that buckled and hangs from its skin, swinging about a hinge.
struct HangingWing {
    F3 pivot{};
    F3 axis{};
    float angle = 0;
    float rate = 0;
    WingCut cut;
    WingCut previous_cut;
    float break_station = 0;
    float span_before = 0;
    float fatigue = 0;
    float strength = 0;
    std::uint8_t pending = 0;
};

struct TailBreak {
    F3 normal{};      // the cut plane through the fuselage
    float offset = 0;
    float station = 0;
    std::uint8_t flag = 0;
    float size = 0;
    float raggedness = 0.14f;  // of the torn edge, shared by the stump and the piece (m)
};

// Structural damage of the airframe. Values are 1 intact .. 0 gone unless stated.
struct DamageState {
    const aircraft::Spec* spec = nullptr;
    std::array<float, 2> span{};  // remaining span of each wing, m from the root
    std::array<float, 2> aileron{1, 1}, flap{1, 1}, elevator{1, 1}, stabiliser{1, 1};
    float rudder = 1, fin = 1;
    std::array<float, 7> zone_strength{};
    float engine = 1, propeller = 1;
    float tail_loss = 0;  // non-zero once the tail is gone
    TailBreak tail_break;
    bool engine_hit = false, engine_seized = false;
    float oil = 0;
    float dent_total = 0;
    std::array<float, 5> dents{};  // 0 fuselage, 1 tail, 2 left wing, 3 right wing, 4 nose
    F3 crack_position{};  // the windshield crack's centre, across and up in the body frame (m)
    float crack_size = 0;  // 0 = windshield whole
    float buffet = 0;
    float smoke = 0;
    float over_g = 0, flutter = 0, flap_overspeed = 0;
    std::array<WingCut, 2> cut{};
    std::array<HangingWing, 2> hanging{};
    std::array<bool, 6> gear_present{true, true, true, true, true, true};
    float breakup = 0;  // rocket: aerodynamic breakup accumulator
    // Scrape marks 0..1 per damage group (0 fuselage, 1 tail, 2 left wing, 3 right wing, then
    // the type's own three), grown where the airframe slid on the ground or a wing tip struck.
    std::array<float, 7> scrapes{};
    bool tip_struck = false;  // a wing tip has struck the ground
};

DamageState intact_damage(const aircraft::Spec& spec);

// Which model parts a detached piece is made of.
struct PartSelector {
    // 1 wing (group 2 left, 3 right); 2 part group (1 aileron, 2 flap, 3 elevator, 4 rudder,
    // 5 fin, 6 propeller) with a side; 3 group list; 4 gear leg (group = leg index); 5 booster;
    // 6 tail (group list of the tail parts).
    std::uint8_t tag = 0;
    std::uint64_t group = 0;
    std::uint8_t side = 0;
    std::vector<std::uint16_t> groups;
};

struct DetachedPart {
    std::array<float, 16> pose{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // four columns
    F3 cut_normal{};
    float cut_offset = 0;
    std::array<float, 2> cut_shape{};
    WingCut previous_cut;
    PartSelector selector;
    F3 throw_velocity{};
    float tumble_rate = 0;
    std::uint8_t split_by_cut = 0;
    std::uint8_t split_flag2 = 0;
    std::uint8_t spare = 0;
};

struct TreeKey {
    std::int64_t a = 0;
    std::int32_t b = 0, c = 0;
    std::uint8_t d = 0;
    bool operator==(const TreeKey&) const = default;
};

struct TreeHit {
    TreeKey key;
    V3 base;  // Earth-centred
    double trunk_radius = 0, trunk_top = 0, crown_radius = 0, crown_top = 0;  // heights above the base
};

struct StruckTree {
    TreeKey key;
    std::uint8_t level = 0;  // 1 crown, 2 trunk
};

struct DustPuff {
    V3 position, velocity;
    float size = 1;
};

struct Particle {
    V3 position, velocity;
};

// A tyre on the ground in one step: the contact point, its velocity over the ground, that
// speed, and how much its tread slides (0 rolling freely, 1 all sliding: a wheel spinning up
// at touchdown, a tyre past its side grip). 56 bytes.
struct WheelContact {
    V3 position, velocity;
    float speed = 0;
    float skid = 0;
};

struct ContactProbe {
    V3 point;  // body frame
    std::uint32_t kind = 0;
    float station = 0;
    std::uint64_t side = 0;
};

// The damage a contact probe list was made for; the list is made again when it changes.
struct ContactProbeSource {
    const aircraft::Spec* spec = nullptr;
    bool fixed = false;  // false: make the list again at the next step
    bool propeller = false;
    std::array<float, 2> span{};
    std::array<bool, 2> stabiliser{};
    float tail_loss = 0, fin = 0, tail_offset = 0, tail_normal = 0;
    bool operator==(const ContactProbeSource&) const = default;
};

struct CrashReport {
    std::uint64_t surface = 0;  // 0 ground, water, tree or airstream; 1 building
    std::array<std::uint64_t, 3> building{};  // the building's tile (x, y, zoom); its index there is `building_index`
    std::uint64_t building_index = 0;
    V3 position, velocity;
    double height = 0;
    bool water = false;
};

struct ControlInputs {
    std::uint32_t throttle_mode = 0;  // 1 absolute, else rate
    double throttle = 0;
    double pitch = 0, roll = 0, yaw = 0;
    double throttle_rate = 0;
    bool brakes = false, boost = false, reversers = false, starter = false;
};

struct AircraftState {
    const aircraft::Spec* spec = nullptr;

    // Events for the rest of the program.
    const char* crash_cause = "";
    std::vector<std::string> messages;
    std::vector<DetachedPart> detached_parts;
    std::vector<TreeHit> broken_trees;
    std::vector<TreeHit> nearby_trees;
    std::vector<StruckTree> struck_trees;
    std::vector<DustPuff> dust_puffs;
    std::vector<ContactProbe> contact_probes;
    ContactProbeSource contact_probe_source;
    std::vector<Particle> sparks;
    std::vector<Particle> spray;
    std::vector<WheelContact> wheel_contacts;  // the skidding tyres of each step

    // Electrics and failures.
    double battery_charge = 0.95;
    double bus_volts = 28.0;
    double battery_amps = 0;
    bool master_switch = true;
    bool fail_engine = false, fail_alternator = false, fail_battery = false, fail_vacuum = false;
    bool fail_pitot = false, fail_static = false, fail_fuel_leak = false;

    DamageState damage;
    DamageState damage_prev;

    // Motion.
    V3 position, velocity, wind;
    std::array<double, 2> turbulence_intensity{0, 0};
    std::array<double, 2> turbulence_scale{300, 300};
    V3 turb_large, turb_large_smooth, turb_rot, turb_rot_smooth, turb_small;
    double turb_patch = 0;
    V3 gust, gust_rates;
    V3 head_offset;
    V3 specific_force{0, gravity, 0};
    V3 head_velocity;
    Quat attitude;
    V3 body_rates;
    double alpha = 0;
    double load_factor = 1.0;
    double age = 0;
    // How hard the airframe shakes the pilot's view (0 still; the camera reads it up to 2): the
    // step's own buffet and jolts, or more while a nearby blast's shake dies away.
    float shake = 0;
    std::uint64_t rng = 1;

    // Controls, engine, fuel.
    double throttle_lever = 0, throttle = 0;
    double engine_output = 0.7;
    double fuel = 0, fuel_flow = 0;
    double mixture = 1.0;
    double starter_timer = 0;
    double payload = 0;
    double spool = 0, reheat = 0;
    double aero_noise = 0;
    double engine_angle = 0, engine_speed = 0;
    double pitch_cmd = 0, yaw_cmd = 0, roll_cmd = 0;
    double trim_alpha = 0;
    double flaps = 0, slats = 0;
    std::uint8_t flap_notch = 0;
    double drag_device_cmd = 0, drag_device = 0;
    bool chute_spent = false;
    double reverser = 0;
    double gear = 0;
    bool gear_down_cmd = false;
    double canopy = 0;
    bool canopy_cmd = false;
    std::array<double, 6> gear_compression{};
    std::array<double, 6> wheel_angle{};
    std::array<double, 6> wheel_speed{};
    std::array<double, 6> tread_skid{};  // each leg's spin-up skid, fading once the wheel turns with the ground
    bool engine_on = true, engine_running = true, starter_engaged = false;
    bool on_ground = false, stalled = false, held = false, airframe_contact = false;
    double water_settle = 0;
    double tree_strikes = 0;
    std::array<double, 4> impact_cooldown{};
    std::array<bool, 2> tip_down{};  // each wing tip touched the ground in the last step
    std::array<double, 2> hanging_wing_torque{};
    std::uint32_t step_counter = 0;
    V3 start_position;

    // Rocket.
    std::uint64_t stage = 0, engine_group = 0;
    bool stage_request = false;
    double staging_timer = 0;
    bool auto_land_armed = false;
    // The ship's landing: falling belly first, to turn upright on its engines once the ground is
    // near (a start as the ship alone sets it); then the seconds since that turn and its landing
    // burn began, 0 before.
    bool landing_fall = false;
    double landing_burn = 0;
    V3 rocket_cmd, rocket_control_integrals;
    double com_offset = 0;  // body z of the rocket's centre of mass from the reference point, m
    // The stack's station (body z, m) at the reference point: 0 for the whole stack (and every
    // other type), the ship's centre once the ship flies alone.
    double reference_station = 0;
};

// Uniform fraction in [0, 1) from the state's xorshift64 generator.
inline double next_uniform(std::uint64_t& x) {
    xorshift64(x);
    return static_cast<double>(x >> 40) * (1.0 / 16777216.0);
}

}  // namespace vz::plane
