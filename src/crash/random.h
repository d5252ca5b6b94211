#pragma once
// The xorshift64 generator of the crash site and the departing parts, and the particle record
// that every producer of a frame appends to.
#include <array>
#include <cmath>
#include <cstdint>

#include "core/vec3.h"
#include "plane/state.h"

namespace vz::crash {

// A uniform draw in [0, 1) from the top 24 bits of the stepped state.
inline double uniform(std::uint64_t& x) { return plane::next_uniform(x); }
inline float uniform_f(std::uint64_t& x) { return static_cast<float>(plane::next_uniform(x)); }

// A random unit direction: three draws 2u - 1 until the squared length lies in (0.01, 1].
inline V3 direction(std::uint64_t& x) {
    while (true) {
        V3 v{2 * uniform(x) - 1, 2 * uniform(x) - 1, 2 * uniform(x) - 1};
        const double l2 = dot(v, v);
        if (l2 > 0.01 && l2 <= 1) return v / std::sqrt(l2);
    }
}

// A particle made on the CPU: an Earth-centred position, then the GPU record's fields.
struct DebrisParticle {
    std::array<double, 3> position{};
    float age = 0;
    std::array<float, 3> vel{};
    float life = 0, size0 = 0, size1 = 0, temp = 0, kind = 0, drag = 0, buoy = 0, seed = 0, alpha = 0;
};

inline std::array<float, 3> f3(V3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }
inline std::array<double, 3> d3(V3 v) { return {v.x, v.y, v.z}; }
inline V3 v3(const std::array<float, 3>& f) { return {f[0], f[1], f[2]}; }
// The direction of a vector, or zero where it has none.
inline V3 unit_or_zero(V3 v) {
    const double l = length(v);
    return l > 1e-12 && std::isfinite(l) ? v / l : V3{};
}

}  // namespace vz::crash
