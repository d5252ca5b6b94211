#pragma once
// The touring aircraft's cabin: the interior, the controls and the sliding canopy seen from the
// cockpit camera, built once with the model in the design frame (z is the section table's
// station; the model build moves everything 0.55 m aft afterwards).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "airframe/model.h"
#include "airframe/primitives.h"

namespace vz::aircraft::dr400::cabin {

using airframe::Finish;
using airframe::ModelPart;
using airframe::PartMesh;
using airframe::Vec2;
using airframe::Vec3;

inline constexpr std::size_t part_count = 20;
// The pilot's eye in the body frame, on the left seat line.
inline constexpr Vec3 pilot_eye{-0.27f, 0.30f, 0.19f};

// Appends the cabin's 20 parts: the fixed cabin, both seats' sticks on their gimbals, boots,
// rudder bars and pedals, the throttle, trim wheel and flap lever, the windscreen, the canopy
// glass, its frame and the rails.
void build(std::vector<ModelPart>& parts);

// The canopy sill's height and the skin's half-width there, at station z.
float sill_height(float z);
float sill_half_width(float z);
// The bubble's crown height at station z.
float crown_height(float z);
// The half-width of the cabin wall (the skin 0.02 m inward) at station z and height y.
float canopy_point(float z, float y);
// The bubble's point at station z, u from 0 (right sill) over the crown (1) to 2 (left sill).
Vec3 canopy_surface(float z, float u);
// Glass over the bubble from z0 to z1 in count + 1 rows of 49 points, widened by `scale`.
PartMesh canopy_glass(float z0, float z1, std::uint32_t count, float scale);
// A flat-sided bar along a path: corner (p, q) of the section at point k lies at
// path[k] + p across[k] + q out[k]; open ends.
void sweep_section(PartMesh& mesh, const Finish& f, std::span<const Vec3> path, std::span<const Vec3> across,
                   std::span<const Vec3> out, const std::array<Vec2, 4>& corners);
// One canopy bow at station z with its two seals.
void canopy_bow(PartMesh& mesh, float z, float width, float thickness);
// A seat at its base point: cushion turned 0.1 rad, backrest reclined about its hinge.
void seat(PartMesh& mesh, Vec3 base, float half_width, float depth, float recline, bool headrest);

}  // namespace vz::aircraft::dr400::cabin
