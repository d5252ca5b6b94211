#pragma once
// The mesh primitives every procedural aircraft, cockpit and instrument is modelled with.
// Each appends vertices and triangles to a mesh in a fixed order, so the same calls always
// build the same mesh.
#include <functional>
#include <span>
#include <vector>

#include "airframe/mesh.h"

namespace vz::airframe {

// A unit quaternion (x, y, z, w).
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
};
Quat quat_mul(Quat a, Quat b);
Vec3 rotate(Quat q, Vec3 v);
// Rotation by `angle` radians about a unit axis.
Quat quat_axis_angle(Vec3 axis, float angle);

// Two unit vectors t, w at right angles to the unit vector n (w = n x t).
struct PerpPair {
    Vec3 t, w;
};
PerpPair perpendicular_pair(Vec3 n);

// The ring angle of j of n steps: (j / n) * 2 pi in single precision.
float ring_angle(std::uint32_t j, std::uint32_t n);

// Maps a fraction of a path (0 start, 1 end) to a radius in metres.
using RadiusFn = std::function<float(float)>;
float wire_radius(float);
float rod_radius(float);

void fan(PartMesh& mesh, const Finish& f, Vec3 centre, std::span<const Vec3> rim, Vec3 normal);
void disc(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 normal, Vec3 reference, float radius, std::uint32_t segments);
void dome(PartMesh& mesh, const Finish& f, Vec3 base_centre, Vec3 axis, float base_radius, float height,
          std::uint32_t segments, float roll);
void loft(PartMesh& mesh, const Finish& f, const std::vector<std::vector<LoftPoint>>& rows, bool closed, bool flip);
void quad(PartMesh& mesh, const Finish& f, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3);
void rounded_box(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 half_extents, float corner_radius, Quat orientation);
void extruded_polygon(PartMesh& mesh, const Finish& f, std::span<const Vec2> outline,
                      const std::vector<std::vector<Vec2>>& holes, Vec3 origin, Vec3 u_axis, Vec3 v_axis,
                      float thickness);
void sweep_tube(PartMesh& mesh, const Finish& f, std::span<const Vec3> path, const RadiusFn& radius,
                std::uint32_t segments, bool caps);
// Profile points are (radius, axial distance).
void lathe(PartMesh& mesh, const Finish& f, Vec3 origin, Vec3 axis, std::span<const Vec2> profile,
           std::uint32_t segments, bool smooth);

}  // namespace vz::airframe
