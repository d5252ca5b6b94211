#pragma once
// Looking up and checking the parts of a built aircraft model in the tests.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airframe/model.h"
#include "airframe/poses.h"

namespace vz::test {

inline const airframe::ModelPart& named(const std::vector<airframe::ModelPart>& parts, const std::string& name) {
    for (const airframe::ModelPart& p : parts)
        if (p.name == name) return p;
    throw std::runtime_error("no part " + name);
}

inline std::size_t index_of(const std::vector<airframe::ModelPart>& parts, const std::string& name) {
    return static_cast<std::size_t>(&named(parts, name) - parts.data());
}

inline void expect_near3(airframe::Vec3 got, airframe::Vec3 want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

inline bool is_identity(const airframe::Mat4& m, float tol = 1e-5f) {
    airframe::Mat4 id = airframe::mat_identity();
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - id[i]) > tol) return false;
    return true;
}

// The sum over triangles of how far the face's turn agrees with its vertex normals: a
// positive share means faces wind counter-clockwise seen from where their normals point.
inline double winding_agreement(const airframe::PartMesh& m) {
    double agree = 0;
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const auto& a = m.vertices[m.indices[t]];
        const auto& b = m.vertices[m.indices[t + 1]];
        const auto& c = m.vertices[m.indices[t + 2]];
        airframe::Vec3 face = airframe::cross(b.pos - a.pos, c.pos - a.pos);
        float d = airframe::dot(face, a.nrm + b.nrm + c.nrm);
        if (d > 0) agree += 1;
        else if (d < 0) agree -= 1;
    }
    return agree / static_cast<double>(m.indices.size() / 3);
}

}  // namespace vz::test
