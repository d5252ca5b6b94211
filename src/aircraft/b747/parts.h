#pragma once
// Small pieces the airliner's builders share: part records, drives and common finishes.
#include <cstdint>
#include <utility>

#include "airframe/mesh_ops.h"
#include "airframe/model.h"
#include "airframe/wing.h"

namespace vz::aircraft::b747 {

inline constexpr float pi = 3.1415927f;

inline constexpr airframe::Finish SATIN_CUT{airframe::M_SATIN, 0, {0.17f, 0.19f, 0.17f}, 0};
inline constexpr airframe::Finish FLAT_BLACK{airframe::M_BLACK, 0, {0.02f, 0.02f, 0.022f}, 0};

inline airframe::ModelPart part(const char* name, airframe::PartMesh mesh, std::uint8_t group,
                                std::uint8_t role = airframe::ROLE_NONE, std::uint8_t index = 0) {
    airframe::ModelPart p;
    p.name = name;
    p.mesh = std::move(mesh);
    p.zone = group;
    p.damage_role = role;
    p.role_index = index;
    return p;
}

// A drive that gives nothing: linear on the gear channel with every number 0.
inline airframe::ControlTerm inactive() {
    airframe::ControlTerm t;
    t.channel = 10;
    return t;
}

inline airframe::Driven driven(airframe::ControlTerm a, airframe::ControlTerm b = inactive(),
                               airframe::ControlTerm slide = inactive(), airframe::Vec3 slide_axis = {}) {
    return airframe::Driven{a, b, slide, slide_axis};
}

inline airframe::ChordFn constant(float f) {
    return [f](float) { return f; };
}

inline airframe::Vec3 trailing_edge(const airframe::WingStation& s) { return s.leading_edge + s.chord_dir * s.chord; }

}  // namespace vz::aircraft::b747
