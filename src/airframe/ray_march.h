#pragma once
// The occlusion bake's rays, marched many at a time: a run of vertices' rays is laid out as
// plain arrays, and the marcher counts for each vertex the rays that meet a set voxel. Every
// ray takes exactly the sample points of the one-ray march (the same single-precision
// operations in the same order); only the order in which rays are taken differs, which a
// count cannot see.
#include <cstdint>
#include <span>
#include <vector>

#include "airframe/bake.h"
#include "airframe/primitives.h"

namespace vz::airframe {

class RayBatch {
public:
    void clear();
    void add(Vec3 start, Vec3 dir, std::uint32_t owner);
    // Adds a ray from `start` along each of `dirs` turned by q, as `rotate` turns them.
    void add_turned(Vec3 start, Quat q, std::span<const Vec3> dirs, std::uint32_t owner);
    std::size_t size() const { return owner_.size(); }

    // Counts the blocked rays of each owner into blocked[owner] (not cleared first).
    void march(const BakeGrid& grid, std::uint32_t* blocked);

private:
    friend struct RayLanes;
    std::vector<float> sx_, sy_, sz_, wx_, wy_, wz_;
    std::vector<std::uint32_t> owner_;
};

// Whether a ray from s0 along w meets a set voxel before it has gone `reach`, one sample
// point after another.
bool ray_blocked(const BakeGrid& g, Vec3 s0, Vec3 w);

}  // namespace vz::airframe
