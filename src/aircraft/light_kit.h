#pragma once
// What the two light aircraft's builders share: the superellipse section outline and its
// section functions over a type's table, the fuselage station list, the mirrored skin band,
// the part and drive helpers and the common finishes. Internal to the two types' modules.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "airframe/detail.h"
#include "airframe/mesh_ops.h"
#include "airframe/model.h"
#include "airframe/primitives.h"
#include "airframe/wing.h"

namespace vz::aircraft::light {

using airframe::ChordFn;
using airframe::ControlTerm;
using airframe::Driven;
using airframe::Finish;
using airframe::ModelPart;
using airframe::ModelVertex;
using airframe::PartMesh;
using airframe::RadiusFn;
using airframe::Vec2;
using airframe::Vec3;

inline constexpr float pi = 3.1415927f;

// t clamped to [0, 1], then t^2 (3 - 2t).
inline float smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline ChordFn constant(float f) {
    return [f](float) { return f; };
}

inline RadiusFn fixed_radius(float r) {
    return [r](float) { return r; };
}

inline ModelPart part(const char* name, PartMesh mesh, std::uint8_t group, std::uint8_t role = airframe::ROLE_NONE,
                      std::uint8_t index = 0) {
    ModelPart p;
    p.name = name;
    p.mesh = std::move(mesh);
    p.zone = group;
    p.damage_role = role;
    p.role_index = index;
    return p;
}

inline Driven turning(ControlTerm t, ControlTerm t2 = {}) {
    Driven d;
    d.swing = t;
    d.swing2 = t2;
    return d;
}

// The six columns of a table at one station, evaluated once.
struct Section {
    float half_width, top, waist, bottom, upper_n, lower_n;
};

template <class At>
Section section_of(At at, float z) {
    return {at(1, z), at(2, z), at(3, z), at(4, z), at(5, z), at(6, z)};
}

inline float sign1(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

// The right-side outline point (x, y) at section angle th (0 top, pi bottom); negative
// angles give the left side.
inline Vec2 outline(const Section& c, float th) {
    float s = std::sin(th), co = std::cos(th);
    bool upper = co > 0.0f;
    float n = upper ? c.upper_n : c.lower_n;
    float a = upper ? c.top - c.waist : c.waist - c.bottom;
    return {c.half_width * sign1(s) * std::pow(std::fabs(s), 2.0f / n),
            c.waist + sign1(co) * std::pow(std::fabs(co), 2.0f / n) * a};
}

// 30 halvings of [lo, hi] towards the angle whose outline height is y.
inline float angle_at_height(const Section& c, float y, float lo = 0.0f, float hi = pi) {
    for (int i = 0; i < 30; ++i) {
        float m = (lo + hi) / 2.0f;
        if (outline(c, m).y > y) lo = m;
        else hi = m;
    }
    return (lo + hi) / 2.0f;
}

// The outward unit normal of the right half at station z and angle th, from central
// differences along the body and around the section.
template <class At>
Vec3 outline_normal(At at, float z, float th) {
    auto P = [&](float zz, float t) {
        Vec2 p = outline(section_of(at, zz), t);
        return Vec3{p.x, p.y, zz};
    };
    Vec3 v = P(z + 0.001f, th) - P(z - 0.001f, th);
    Vec3 u = P(z, th + 0.001f) - P(z, th - 0.001f);
    return airframe::normal_rule(airframe::cross(v, u));
}

// The skin point at station z and height y on a side (+1 right, -1 left), moved `offset`
// along the outward normal, and that normal.
template <class At>
std::pair<Vec3, Vec3> skin_point(At at, float z, float y, float side, float offset) {
    Section c = section_of(at, z);
    float th = angle_at_height(c, y);
    Vec2 o = outline(c, th);
    Vec3 n = outline_normal(at, z, th);
    n.x *= side;
    return {Vec3{side * o.x, o.y, z} + n * offset, n};
}

// Fuselage stations from `first`: fine steps ahead of `fine_below`, coarse behind
// `coarse_above`, `step` between, accumulated in single precision while below `stop`; then
// `last`, and each seam snapped onto the station just ahead of the first one beyond it (that
// one moved half way on to the next where it lies within a twentieth of that gap of the seam).
std::vector<float> body_stations(float first, float stop, float last, float fine_below, float fine_step,
                                 float coarse_above, float coarse_step, float step, std::span<const float> seams);

// The row of the station list that is the seam z.
std::size_t seam_row(const std::vector<float>& stations, float z);

// A band of the half skin (rows first..last of `points` vertices each) in the pattern, with
// its mirror image after it (x, normal x and the arc length negated; winding reversed so
// both halves face out of the body).
PartMesh skin_band(const std::vector<ModelVertex>& half, std::size_t points, std::size_t first, std::size_t last,
                   float pattern);

// A right-side moving part and its left twin, left first, the left hinge mirrored so that one
// drive value moves both alike; `sided` gives the drives the side signs of the aileron channel.
void append_mirrored(std::vector<ModelPart>& parts, const char* left, const char* right, const PartMesh& mesh,
                     std::uint8_t left_group, std::uint8_t right_group, Vec3 pivot, Vec3 axis, ControlTerm drive,
                     std::uint8_t role, std::uint8_t left_index, std::uint8_t right_index, bool sided);

inline constexpr Finish WING_SKIN{airframe::M_LIVERY, airframe::P_WING, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish CONTROL_SKIN{airframe::M_LIVERY, airframe::P_CTRL, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish TAIL_SKIN{airframe::M_LIVERY, airframe::P_TAIL, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish PLAIN{airframe::M_LIVERY, 0, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish BAY{airframe::M_SATIN, 0, {0.2f, 0.23f, 0.19f}, 0};
inline constexpr Finish BRACKET{airframe::M_SATIN, 0, {0.18f, 0.18f, 0.18f}, 0};
inline constexpr Finish WHITE{airframe::M_PAINT, 0, {0.8f, 0.8f, 0.78f}, 0};
inline constexpr Finish POSITION_LIGHT{airframe::M_LAMP, 0, {0.9f, 0.9f, 0.9f}, 3};
inline constexpr Finish NAV_LIGHT{airframe::M_LAMP, 0, {0.1f, 0.9f, 0.2f}, 1};
inline constexpr Finish LANDING_LIGHT{airframe::M_LAMP, 0, {0.95f, 0.92f, 0.85f}, 5};
inline constexpr Finish BEACON{airframe::M_LAMP, 0, {0.9f, 0.06f, 0.03f}, 4};
inline constexpr Finish TAIL_LIGHT{airframe::M_LAMP, 0, {0.95f, 0.95f, 0.95f}, 2};
inline constexpr Finish EXHAUST{airframe::M_EXHAUST, 0, {0.3f, 0.28f, 0.26f}, 0};
inline constexpr Finish MOUTH{airframe::M_BLACK, 0, {0.01f, 0.01f, 0.01f}, 0};
inline constexpr Finish BLADE{airframe::M_PROP, 0, {0.5f, 0.5f, 0.5f}, 0};
inline constexpr Finish PROP_DISC{airframe::M_PROPDISC, 0, {0.1f, 0.1f, 0.1f}, 0};
inline constexpr Finish SKIN{airframe::M_LIVERY, 0, {0.8f, 0.8f, 0.78f}, 0};

// The wings and their inner structure, left before right: the left wing is the mirror of
// the right one's mesh followed by the mirror of what only the left one carries, its green
// navigation light turned red.
void append_wings(std::vector<ModelPart>& parts, PartMesh right, const PartMesh& left_only, PartMesh structure);

// The turning propeller: spinner, blades drawn at low speed, and the disc drawn by itself at
// high speed; all turn with the propeller angle about z through the hub.
void append_propeller(std::vector<ModelPart>& parts, PartMesh spinner, PartMesh blades, PartMesh disc, Vec3 hub);

}  // namespace vz::aircraft::light
