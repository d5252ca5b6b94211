/*
 * Builds the list of meshes that instanced objects name by index, and generates the stalk rows
 * itself. stalk_row_model takes random numbers from a seeded generator, bends each stalk through
 * four points and sweeps a triangle along them. build_object_models sizes the list for the fixed
 * slots, fills them in place and only then appends the airport models, so that order sets every
 * index.
 */
#include "main/scene/object_models.h"

#include <cmath>

#include "destruct/destruct.h"
#include "roads/car_models.h"
#include "core/random.h"

namespace vz::main {

namespace {

struct Xorshift64 {
    // Must not be zero: a xorshift state of zero stays zero.
    std::uint64_t x;
    void step() {
        xorshift64(x);
    }
    float draw() {
        step();
        // The top 24 bits over 2^24 give 0 up to just below 1, each value exact in a float.
        return static_cast<float>(x >> 40) / 16777216.0f;
    }
};

using F3 = airmodels::F3;

F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 unit(F3 a) {
    float l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // A vector of no length becomes +z, which avoids dividing by zero.
    return l > 0 ? F3{a[0] / l, a[1] / l, a[2] / l} : F3{0, 0, 1};
}

// The branch-free orthonormal basis around a unit vector (Duff et al. 2017).
std::pair<F3, F3> basis(F3 n) {
    // copysign gives 1 or -1 even for a zero n[2], so the divisor below is never smaller than 1 in
    // size.
    const float sign = std::copysign(1.0f, n[2]);
    const float a = -1.0f / (sign + n[2]);
    const float b = n[0] * n[1] * a;
    return {F3{1.0f + sign * n[0] * n[0] * a, sign * b, -sign * n[0]}, F3{b, sign + n[1] * n[1] * a, -n[1]}};
}

}  // namespace

airmodels::ModelMesh stalk_row_model(std::uint64_t seed) {
    Xorshift64 g{seed};
    for (int i = 0; i < 4; ++i) g.step();
    airmodels::ModelMesh m;
    for (float r : {-0.045f, 0.045f})
        for (int i = 0; i < 10; ++i) {
            // About three places in ten stay empty. An empty place uses one draw and a filled one
            // seven, so changing the draws alters every later stalk.
            if (g.draw() < 0.3f) continue;
            const float u2 = g.draw(), u3 = g.draw(), u4 = g.draw(), u5 = g.draw(), u6 = g.draw(), u7 = g.draw();
            // Places run from -0.9 to 0.9 in steps of 0.2, each shifted by up to 0.04, so
            // neighbours cannot meet at the base.
            const float x = 0.2f * static_cast<float>(i) - 0.9f + (0.08f * u2 - 0.04f);
            // A quarter are stubs 0.08 to 0.2 long, the others 0.25 to 0.75.
            const float h = u3 < 0.25f ? 0.08f + 0.12f * u4 : 0.25f + 0.5f * u4;
            const float a = 0.75f * u5 - 0.6f, b = 0.5f * u6 - 0.25f;
            const std::array<F3, 4> pts{{{-0.35f, r, x},
                                         {0.12f * u7, r + 0.1f * h * a, x + 0.1f * h * b},
                                         {0.6f * h, r + 0.45f * h * a, x + 0.5f * h * b},
                                         {h, r + h * a, x + h * b}}};
            std::array<std::array<airmodels::SceneVertex, 3>, 4> sec{};
            for (int k = 0; k < 4; ++k) {
                // The last point has no successor and reuses the direction of the final segment.
                const F3 t = unit(k < 3 ? sub(pts[k + 1], pts[k]) : sub(pts[3], pts[2]));
                const auto [u, v] = basis(t);
                for (int j = 0; j < 3; ++j) {
                    const float th = 2.0f * 3.14159265358979f * static_cast<float>(j) / 3.0f;
                    const F3 n{std::cos(th) * u[0] + std::sin(th) * v[0], std::cos(th) * u[1] + std::sin(th) * v[1],
                               std::cos(th) * u[2] + std::sin(th) * v[2]};
                    sec[k][j] = {{pts[k][0] + 0.02f * n[0], pts[k][1] + 0.02f * n[1], pts[k][2] + 0.02f * n[2]}, n, {1, 1, 1, 2}};
                }
            }
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j) {
                    const int j2 = (j + 1) % 3;
                    // Taken before the insert, so the indices count from this quad's first vertex.
                    const auto v0 = static_cast<std::uint32_t>(m.vertices.size());
                    m.vertices.insert(m.vertices.end(), {sec[k][j], sec[k][j2], sec[k + 1][j2], sec[k + 1][j]});
                    m.indices.insert(m.indices.end(), {v0, v0 + 1, v0 + 2, v0, v0 + 2, v0 + 3});
                }
        }
    return m;
}

std::vector<airmodels::ModelMesh> build_object_models() {
    std::vector<airmodels::ModelMesh> out(first_airport_model);
    // 0-7 the street vehicles; 8-23 the destruction's box, rocks and fracture patterns.
    std::vector<airmodels::ModelMesh> vehicles = cars::build_car_models();
    std::move(vehicles.begin(), vehicles.end(), out.begin());
    out[destruct::box_mesh] = destruct::box_model();
    for (std::uint32_t r = 0; r < 3; ++r) out[destruct::first_rock_mesh + r] = destruct::rock_model(r);
    for (std::uint32_t n = 0; n < 12; ++n) {
        destruct::PatternMesh p = destruct::fracture_pattern(n);
        out[destruct::first_pattern_mesh + n] = {std::move(p.vertices), std::move(p.indices)};
    }
    out[24] = stalk_row_model(0x53d528d3cc2e4699ull);
    out[25] = stalk_row_model(0xf1eab10a4d74c2a3ull);
    // Appended after the 26 fixed slots, so the first of these gets index 26.
    for (airmodels::ModelMesh& m : airmodels::build_models()) out.push_back(std::move(m));
    return out;
}

}  // namespace vz::main
