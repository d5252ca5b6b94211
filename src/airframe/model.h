#pragma once
// A built aircraft: named parts with their motion and damage data, and one merged mesh per
// damage zone of everything that is drawn with the zone.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "airframe/mesh.h"

namespace vz::airframe {

inline constexpr std::size_t zone_count = 7;

// One value of the aircraft driving a part: curve(channel value) * gain + offset.
struct ControlTerm {
    std::uint32_t curve = 0;  // 0 as is, 1 smoothstep a..b, 2 window a..b up, c..d down
    float a = 0, b = 0, c = 0, d = 0;
    std::uint8_t channel = 0;
    std::uint8_t index = 0;  // engine or gear leg for the per-leg channels
    float k = 0;
    float gain = 0;
    float offset = 0;
};

struct Fixed {};
struct Driven {
    ControlTerm swing;
    ControlTerm swing2;
    ControlTerm slide;
    Vec3 slide_axis;
};
// A fixed mechanism: 5 steered retracting nose leg, 6 and 7 the torque link's arms,
// 8 a retracting main leg whose value is its side sign.
struct Mechanism {
    std::uint8_t kind = 5;
    float value = 0;
};
using PartMotion = std::variant<Fixed, Driven, Mechanism>;

enum DamageRole : std::uint8_t {
    ROLE_NONE = 0, ROLE_AILERON = 1, ROLE_FLAP = 2, ROLE_STABILISER = 3, ROLE_RUDDER = 4, ROLE_FIN = 5,
    ROLE_PROPELLER = 6, ROLE_WING_STRUCTURE = 7, ROLE_TAIL_STRUCTURE = 8, ROLE_TAIL_CONE = 9, ROLE_GEAR = 10,
};

enum Visibility : std::uint8_t {
    VIS_ALWAYS = 0, VIS_SLOW_PROP = 1, VIS_FAST_PROP = 2, VIS_DRAG_DEVICE = 3,
};

struct ModelPart {
    std::string name;
    PartMesh mesh;
    std::optional<std::size_t> parent;  // always an earlier part
    PartMotion motion = Fixed{};
    Vec3 pivot;
    Vec3 axis{1, 0, 0};  // unit, or zero
    std::uint8_t zone = 0;  // damage zone 0..6
    std::uint8_t damage_role = ROLE_NONE;
    std::uint8_t role_index = 0;
    bool apart = false;
    bool occludes = true;
    std::uint8_t visibility = VIS_ALWAYS;
};

// The imported-model builder's own textures; no layout here.
struct TextureSet;

// The zone meshes are not kept: only a crash reads them, and they would hold a second copy of
// nearly every vertex of the parts; `zone_meshes_of` makes them when it comes.
struct AircraftModel {
    std::vector<ModelPart> parts;
    std::shared_ptr<const TextureSet> textures;
};

// The builder's last step: splits window-cut skin triangles off the other triangles of
// fixed parts (the rest go to a new part at the end).
// Throws Fault on a zone of 7 or more or an index that names no vertex of its part.
AircraftModel finish_model(std::vector<ModelPart> parts);
// The zone meshes of finished parts: every part not apart and not a drag device, merged by zone.
std::array<PartMesh, zone_count> zone_meshes_of(const std::vector<ModelPart>& parts);

}  // namespace vz::airframe
