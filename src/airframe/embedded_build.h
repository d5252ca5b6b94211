#pragma once
// The build shared by the types whose exterior comes from an embedded model file: the pieces
// taken in the order of the type's table, their motions from rules on their names, the
// occlusion bake, the cockpit with the skin over it, and the finished model.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "airframe/bake.h"
#include "airframe/model.h"

namespace vz::airframe {

// One part of a type's model: the piece of that name, its damage zone and role, and the
// earlier piece it moves with.
struct PieceRow {
    const char* name = "";
    std::uint8_t zone = 0;
    std::uint8_t damage_role = ROLE_NONE;
    std::uint8_t role_index = 0;
    const char* parent = nullptr;
};

// Control terms: curve(channel) * gain + offset.
ControlTerm raw_term(std::uint8_t channel, float gain, float offset = 0, float k = 0, std::uint8_t index = 0);
ControlTerm ramp_term(std::uint8_t channel, float a, float b, float gain, float offset);
ControlTerm window_term(std::uint8_t channel, float a, float b, float c, float d, float gain, float offset);
// The term of a part that does not need one: raw channel 10, gain 0, offset 0.
ControlTerm idle_term();
// A driven part that only turns (no second swing, no slide).
Driven swing_only(ControlTerm swing);

// -1 for a piece whose name begins with "left", else +1.
float side_sign(std::string_view name);
// The gear leg a piece belongs to: 1 "left...", 0 "nose...", else 2.
std::uint8_t leg_index(std::string_view name);

// The gear and door rules, which differ a little between the types.
struct GearRules {
    bool main_strut_swings = false;   // the main strut folds like a leg
    bool bogie = false;               // main struts stand still, bogies ride the compression
    bool strut_door_on_leg = false;   // strut doors are fixed to their legs
    bool main_door_window = false;    // main doors open only in the middle of the travel
};
// The motion of a gear or door piece, none when no rule matches. d is the piece's travel.
std::optional<PartMotion> gear_motion(std::string_view name, float d, const GearRules& rules);

// Motion of a piece from its name, its travel and its unit hinge axis.
using MotionRule = std::function<PartMotion(std::string_view name, float d, Vec3 axis)>;
using CockpitBuilder = std::function<void(std::vector<ModelPart>&)>;

// The hole in the skin over an open cockpit tub: from station z_front to z_back the skin lying
// wholly above the tub's floor within half_width(z) of the centre line is cut away, so that
// the eye under the canopy sees down into the tub. The edge follows half_width between
// stations `step` apart.
struct SkinOpening {
    float z_front = 0, z_back = 0, step = 0.05f;
    float floor = 0;
    std::function<float(float z)> half_width;
};
// The mesh with the part of its triangles inside the opening cut away; the triangles that cross
// the edge are split along it, their vertices' attributes interpolated.
PartMesh cut_opening(const PartMesh& mesh, const SkinOpening& opening);

struct EmbeddedBuild {
    std::string_view short_name;        // "f4" ...; names the model in failure messages
    std::span<const std::uint8_t> member;  // the gzip member held in the program
    std::span<const PieceRow> table;
    MotionRule motion;
    BakeSettings bake;
    float shift_z = 0;                  // moves the whole model along z (the SR-71's frame)
    bool drag_chute_last = false;       // the last row is the drag chute: unbaked, drawn when out
    // The cockpit and the band of z in which the nose skin and canopy frame shade it.
    CockpitBuilder cockpit;
    float occluder_z_lo = 0, occluder_z_hi = 0;
    // Where the nose skin is open over the cockpit tub (none: the skin is drawn whole). The
    // cockpit's bake still takes the whole skin as its occluder.
    std::optional<SkinOpening> opening;
};

// A type's build settings: its short name, the embedded member (bytes and size as the
// embedding gives them), the piece table, the motion rules and the exterior bake.
EmbeddedBuild embedded_model(std::string_view short_name, const unsigned char* member, unsigned long long size,
                             std::span<const PieceRow> table, MotionRule motion, std::uint32_t rays, float cell,
                             float reach);

// The model: loads the pieces, makes the parts in table order, bakes, adds the cockpit.
// Throws Fault on a missing piece, a parent that is not an earlier row, or a misplaced chute.
AircraftModel build_embedded(const EmbeddedBuild& b);

// The parts of the same build before the bake (and without the cockpit), for the tests and
// tools that look at them raw.
std::vector<ModelPart> embedded_parts(const EmbeddedBuild& b);

// The exterior settings of the cockpit bake.
BakeSettings cockpit_bake_settings();

}  // namespace vz::airframe
