#pragma once
// Edits the procedural builders make to finished meshes: joining, mirroring to the left side,
// turning about an axis, and the small shared pieces (bolt heads, hash roll angles, drives).
#include <cstdint>

#include "airframe/model.h"
#include "airframe/primitives.h"

namespace vz::airframe {

// Appends the second mesh's vertices and its triangles renumbered after the first's.
void append_mesh(PartMesh& to, const PartMesh& from);

// The left twin of a right-side mesh: x of every position and normal negated (and the
// texture v with `flip_v`). The winding is reversed with it, so the left faces point out of
// the body as their right twins do and face culling treats both alike.
PartMesh mirror_x(const PartMesh& right, bool flip_v = false);
// A hinge point and axis of the left twin: the same turn value moves both sides alike.
inline Vec3 mirror_point(Vec3 p) { return {-p.x, p.y, p.z}; }
inline Vec3 mirror_axis(Vec3 a) { return {a.x, -a.y, -a.z}; }

// Every vertex turned by `angle` about the unit axis through `origin` (normals renormalised,
// zero normals kept).
void turn_mesh(PartMesh& mesh, Vec3 origin, Vec3 axis, float angle);

// The pseudo-random roll of fastener heads: 2 pi |v - trunc(v)| with
// v = sin(127.1 k + 311.7) * 43758.547, all in single precision.
float hash_angle(float k);

// A washer and a six-sided nut on a face point, along the outward direction, scaled from
// the standard 6 mm washer.
void bolt_head(PartMesh& mesh, Vec3 at, Vec3 outward, float scale);

// The shortest turn taking +x (or +y) onto a unit direction.
Quat turn_from_x(Vec3 n);
Quat turn_from_y(Vec3 n);

// The rotation whose matrix has the unit columns x, y, z (a right-handed frame).
Quat quat_from_columns(Vec3 x, Vec3 y, Vec3 z);
// A drive linear in one channel.
ControlTerm linear_drive(std::uint8_t channel, float gain, float offset = 0, std::uint8_t index = 0, float side = 0);

// Unit direction of a, or zero when a has no usable length.
inline Vec3 unit_or_zero(Vec3 a) {
    float r = 1.0f / length(a);
    if (std::isfinite(r) && r > 0.0f) return a * r;
    return {0, 0, 0};
}

}  // namespace vz::airframe
