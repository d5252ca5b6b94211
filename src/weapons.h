#pragma once
// The carrier fighter's two heat-seeking missiles: the stations on its wing tips, the master
// arm, the lock on a target among the traffic, and the missile's own guidance and flight. The
// frame step runs the engagement (main/frame/weapons_frame.h); what is here keeps no clock of its own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "airframe/model.h"
#include "plane/state.h"
#include "plane/vec.h"

namespace vz::aircraft { struct Spec; }

namespace vz::weapons {

using plane::V3;

constexpr double step_seconds = 1.0 / 180.0;
constexpr double lock_gain = 1.0 / 198.0;   // a full lock in 1.1 s
constexpr double lock_fade = 1.0 / 72.0;    // lost in 0.4 s out of the envelope
constexpr double max_off_boresight = 0.7853981633974483;
constexpr double min_range = 150;
constexpr double boost_seconds = 2.8;
constexpr double life_seconds = 32;
constexpr double max_speed = 1000;

// One missile station.
struct Hardpoint {
    bool present = false;   // the model has the station's part
    std::size_t part = 0;   // the model part that shows the missile
    const char* part_name = "";
    const char* label = "";
    std::uint64_t side = 0; // 0 left, 1 right
    V3 pivot;               // body axes, m
    bool loaded = false;
};

// A traffic contact's identity: a live contact's hex id, or a simulated aircraft's number.
struct TargetId {
    std::string text;
    std::uint64_t number = 0;
    bool operator==(const TargetId&) const = default;
};

// One aircraft that can be targeted this frame.
struct Target {
    TargetId id;
    std::string name;
    V3 position, velocity;  // Earth-centred
    std::uint8_t size_class = 0;  // 0 light single .. 4 wide-body
    bool live = false;            // a live contact (it can be brought down)
};

struct Missile {
    std::optional<TargetId> target;  // none once the lock is lost: it flies on ballistically
    V3 position, velocity;           // Earth-centred
    plane::Quat attitude;            // nose (-z) along the velocity
    double time = 0;                 // since launch, s
    bool active = true;
    std::size_t station = 0;         // the hardpoint it left, whose model part draws it
};

struct LockTarget {
    std::string name;
    V3 position;
    double range = 0;
    double range_rate = 0;  // positive while opening
};

struct WeaponsState {
    std::vector<Hardpoint> hardpoints;
    std::vector<Missile> missiles;
    std::optional<LockTarget> lock;
    std::optional<TargetId> candidate;
    double lock_progress = 0;
    bool master_arm = false;
    bool lock_request = false;
    bool fire_request = false;
    bool lock_announced = false;
    float seeker_tone = 0;
    const airframe::AircraftModel* model = nullptr;  // the model the stations were taken from
};

// The span of a size class's wings, m.
double class_wingspan(std::uint8_t size_class);
// The farthest a target of that class can be locked, m.
double lock_range(std::uint8_t size_class);

// Rebuilds the stations for the flown type: only the carrier fighter has them, each present when
// the model has a part of the station's name. Everything else starts over.
void reset_for_aircraft(WeaponsState& w, const aircraft::Spec* spec, const airframe::AircraftModel* model);
// Whether a model part is a missile that has been fired off its station (it is not drawn).
bool fired_store(const WeaponsState& w, std::size_t part);
// Flips the master arm; off also drops the lock. Returns the new state.
bool toggle_master_arm(WeaponsState& w);

struct Geometry {
    double range = 0;          // m
    double off_boresight = 0;  // rad between the nose and the line of sight
};
Geometry target_geometry(const plane::AircraftState& a, const Target& t);
bool in_envelope(const Geometry& g, std::uint8_t size_class);
void update_lock(LockTarget& lock, const Target& t, const plane::AircraftState& a);

// One step of flight (1/180 s): lead pursuit while it has its target, else ballistic.
void step_missile(Missile& m, const Target* target);

// What one engagement step did, for the frame step to report.
enum class Refusal : std::uint8_t { MasterArmOff = 0, NoPower, NoLock, NoMissiles, NoWeapons, NoTarget };
struct Detonation {
    V3 position;
    double intensity = 0;
    std::optional<TargetId> target;  // the target it hit
    std::string target_name;
};
struct StepEvents {
    bool locked = false, lost = false;
    std::optional<std::size_t> launched;  // the hardpoint a missile left
    std::vector<Refusal> refusals;
    std::vector<Detonation> detonations;
};

// A blast shakes an aircraft within this distance (m) to at least 1.5 times its intensity.
constexpr double blast_shake_reach = 800;
void shake_from_blast(plane::AircraftState& a, const Detonation& d);

// Whether the weapons have power: the bus above 18 V with the master switch on.
bool powered(const plane::AircraftState& a);

// Ground height under an Earth-centred point (m above the sphere), or none where not known.
using GroundHeight = std::function<std::optional<double>(V3 position)>;

// One fixed step of the engagement after the aircraft's step: the requests, the lock, the
// missiles and their fuses, and the seeker tone.
void step(WeaponsState& w, const plane::AircraftState& a, const std::vector<Target>& targets, const GroundHeight& ground,
          StepEvents& ev);

}  // namespace vz::weapons
