#pragma once
// Where a ray first meets a mesh: for the cockpit tests that check what the eye sees.
#include <array>
#include <cmath>
#include <limits>

#include "airframe/mesh.h"

namespace vz::test {

// The distance along the ray from o in the unit direction d to the nearest triangle of the mesh
// farther than `nearest`, infinite when it meets none (Moller-Trumbore). A `slack` above 0 lets
// a ray through the edge two triangles share meet one of them.
inline float ray_distance(const airframe::PartMesh& m, airframe::Vec3 o, airframe::Vec3 d, float nearest = 0,
                          float slack = 0) {
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const airframe::Vec3 a = m.vertices[m.indices[t]].pos, b = m.vertices[m.indices[t + 1]].pos,
                             c = m.vertices[m.indices[t + 2]].pos;
        const airframe::Vec3 e1 = b - a, e2 = c - a, p = airframe::cross(d, e2);
        const float det = airframe::dot(e1, p);
        if (std::fabs(det) < 1e-12f) continue;
        const airframe::Vec3 s = o - a;
        const float u = airframe::dot(s, p) / det;
        if (u < -slack || u > 1 + slack) continue;
        const airframe::Vec3 q = airframe::cross(s, e1);
        const float v = airframe::dot(d, q) / det;
        if (v < -slack || u + v > 1 + slack) continue;
        const float dist = airframe::dot(e2, q) / det;
        if (dist > nearest && dist < best) best = dist;
    }
    return best;
}

// A unit direction from a cockpit's eye: `az` degrees right of straight ahead (-z), `el`
// degrees up.
inline std::array<float, 3> look(float az, float el) {
    const float deg = 3.14159265f / 180;
    return {std::cos(el * deg) * std::sin(az * deg), std::sin(el * deg), -std::cos(el * deg) * std::cos(az * deg)};
}

// A direction a view test is asked about, and whether it should find the airframe there.
struct SightCase {
    const char* what;
    std::array<float, 3> d;
    bool blocked;
};

}  // namespace vz::test
