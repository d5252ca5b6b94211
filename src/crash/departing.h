#pragma once
// Parts that break off the flying aircraft: the break announcements of the aircraft step, the
// pieces they cut out of the aircraft model, and their fall, tumble, bounces and rest.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "airframe/model.h"
#include "airframe/poses.h"
#include "crash/random.h"
#include "crash/tear.h"
#include "plane/plane.h"

namespace vz::damage {

// Which model parts leave with a break.
struct PartSelection {
    std::uint8_t form = 0;    // 0 a damage group, 1 a group with its damage parts, 2 a kind and side, 3 a list
    std::uint64_t group = 0;  // forms 0 and 1
    std::uint8_t kind = 0, side = 0;                        // form 2
    std::vector<std::pair<std::uint8_t, std::uint8_t>> list;  // form 3: (kind, side)
};

// One break announced by the aircraft step.
struct BreakEvent {
    airframe::Mat4 transform = airframe::mat_identity();  // extra placement of the leaving parts
    std::array<TearPlane, 2> tears{};                      // with the piece's sign
    PartSelection selection;
    std::array<float, 3> push{};  // separation velocity, model frame (m/s)
    float spin = 0;               // rad/s
    bool rigid = false;           // all pieces leave as one body
    bool own_second_tear = false; // else each part's own pose cut is the second plane
    bool full_speed = false;      // else the pieces keep 0.97 of the aircraft's velocity
};

// The break event of one of the flight model's detached-part records.
BreakEvent break_event(const plane::DetachedPart& p);

// Whether the selection takes a model part (before the presence tests).
bool selects(const PartSelection& sel, const airframe::ModelPart& part);

struct DepartingPart {
    airframe::Mat4 matrix = airframe::mat_identity();  // the part's model matrix times the event's transform
    plane::Quat rotation;                               // model frame to planet frame
    std::array<TearPlane, 2> tears{};
    std::uint64_t mesh = 0;  // index of the aircraft model's part
    V3 pos, vel, omega;      // Earth-centred position of the pivot, velocity, angular velocity
    double size = 0.1;       // the piece rests 0.3 x size above the ground
    airframe::Vec3 pivot;    // the piece's centre in the model frame
    float raggedness = 0.14f;
    float extent = 0;
    float scuff = 0.4f;
    float phase = 0;
    float shader_kind = 0;
    float age = 0;
    std::uint8_t contacts = 0;
    bool cut = false, resting = false, gone = false;
};

// What the creation reads of the aircraft at the break.
struct BreakSource {
    const aircraft::Spec* spec = nullptr;
    const airframe::AircraftModel* model = nullptr;
    std::span<const airframe::Mat4> poses;  // per part; none: every part at rest
    const std::vector<bool>* cut_parts = nullptr;  // per part: drawn with the cutting pipelines
    const plane::DamageState* previous = nullptr;  // the damage before the step that broke it
    V3 position, velocity;
    plane::Quat attitude;
};

// Turns each event into departing parts, appended to `parts` (the list then loses its oldest
// 50 whenever it holds 201 or more), and throws the first piece's burst of fragments and dust
// into `debris`. Draws from `rng`.
void create_parts(std::span<const BreakEvent> events, const BreakSource& src, std::uint64_t& rng,
                  std::vector<DepartingPart>& parts, std::vector<crash::DebrisParticle>& debris);

// One frame of every part: flutter, fall, tumble, bounces, slides and rest on the ground or a
// roof; parts that reached the water or are 300 s old are removed. Nothing happens for dt <= 0.
void step_parts(std::vector<DepartingPart>& parts, double dt, const plane::World& world);

}  // namespace vz::damage
