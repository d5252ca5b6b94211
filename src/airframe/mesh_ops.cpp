/*
 * Joins, mirrors and turns meshes in memory, and computes the rotations and small values that
 * place pieces on them. Joining and mirroring change the indices along with the vertices, since an
 * edit to one alone would leave triangles naming wrong vertices or facing inward. Quaternions are
 * written x, y, z, w, and no state is kept between calls.
 */
#include "airframe/mesh_ops.h"

#include <array>
#include <cmath>
#include <utility>

namespace vz::airframe {

void append_mesh(PartMesh& to, const PartMesh& from) {
    // Taken before the insert, as it must be the old vertex count: with 10 vertices present, index
    // 2 of the second mesh becomes 12. The two meshes must be different objects, because a vector
    // cannot insert a range of itself.
    std::uint32_t base = to.base();
    to.vertices.insert(to.vertices.end(), from.vertices.begin(), from.vertices.end());
    to.indices.reserve(to.indices.size() + from.indices.size());
    for (std::uint32_t i : from.indices) to.indices.push_back(base + i);
}

PartMesh mirror_x(const PartMesh& right, bool flip_v) {
    PartMesh m = right;
    for (ModelVertex& v : m.vertices) {
        v.pos.x = -v.pos.x;
        v.nrm.x = -v.nrm.x;
        if (flip_v) v.uv.y = -v.uv.y;
    }
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) std::swap(m.indices[t + 1], m.indices[t + 2]);
    return m;
}

void turn_mesh(PartMesh& mesh, Vec3 origin, Vec3 axis, float angle) {
    Quat q = quat_axis_angle(axis, angle);
    for (ModelVertex& v : mesh.vertices) {
        v.pos = origin + rotate(q, v.pos - origin);
        v.nrm = normal_rule(rotate(q, v.nrm));
    }
}

float hash_angle(float k) {
    float v = std::sin(k * 127.1f + 311.7f) * 43758.547f;
    return 6.2831855f * std::fabs(v - std::trunc(v));
}

void bolt_head(PartMesh& mesh, Vec3 at, Vec3 n, float k) {
    const std::array<Vec2, 3> washer{{{0.006f * k, 0}, {0.006f * k, 0.0006f * k}, {0, 0.0006f * k}}};
    lathe(mesh, STEEL, at, n, washer, 12, false);
    const std::array<Vec2, 4> nut{{{0.004f * k, 0}, {0.004f * k, 0.0026f * k}, {0.0034f * k, 0.003f * k}, {0, 0.003f * k}}};
    lathe(mesh, STEEL, at + n * (0.0006f * k), n, nut, 6, false);
}

Quat turn_from_x(Vec3 n) {
    if (n.x > 0.99999976f) return Quat{};
    // Opposite to +x both the cross product and 1 + n.x vanish and the scaling below would divide
    // by zero, so a half turn about y is chosen.
    if (n.x < -0.99999976f) return Quat{0, 1, 0, 0};
    float x = 0, y = -n.z, z = n.y, w = 1.0f + n.x;
    float r = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
    return {x * r, y * r, z * r, w * r};
}

Quat turn_from_y(Vec3 n) {
    if (n.y > 0.9999998f) return Quat{};
    if (n.y < -0.9999998f) return Quat{0, 0, -1, 0};
    // (0, 1, 0) x n = (n.z, 0, -n.x)
    float x = n.z, y = 0, z = -n.x, w = 1.0f + n.y;
    float r = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
    return {x * r, y * r, z * r, w * r};
}

Quat quat_from_columns(Vec3 X, Vec3 Y, Vec3 Z) {
    float tr = X.x + Y.y + Z.z;
    if (tr > 0) {
        float r = std::sqrt(1.0f + tr) * 2.0f;
        return {(Y.z - Z.y) / r, (Z.x - X.z) / r, (X.y - Y.x) / r, 0.25f * r};
    }
    // With the trace at zero or below, w may be near zero; starting from the largest diagonal term
    // keeps the divisor at about 2 or more. A half turn about x has the diagonal 1, -1, -1, so r =
    // 4 and the result is (1, 0, 0, 0).
    if (X.x > Y.y && X.x > Z.z) {
        float r = std::sqrt(1.0f + X.x - Y.y - Z.z) * 2.0f;
        return {0.25f * r, (Y.x + X.y) / r, (Z.x + X.z) / r, (Y.z - Z.y) / r};
    }
    if (Y.y > Z.z) {
        float r = std::sqrt(1.0f + Y.y - X.x - Z.z) * 2.0f;
        return {(Y.x + X.y) / r, 0.25f * r, (Z.y + Y.z) / r, (Z.x - X.z) / r};
    }
    float r = std::sqrt(1.0f + Z.z - X.x - Y.y) * 2.0f;
    return {(Z.x + X.z) / r, (Z.y + Y.z) / r, 0.25f * r, (X.y - Y.x) / r};
}

ControlTerm linear_drive(std::uint8_t channel, float gain, float offset, std::uint8_t index, float side) {
    ControlTerm t;
    t.channel = channel;
    t.gain = gain;
    t.offset = offset;
    t.index = index;
    t.k = side;
    return t;
}

}  // namespace vz::airframe
