#pragma once
// Ambient occlusion baked into the vertex colours' alpha: the open fraction of the
// hemisphere above each vertex, found by marching rays through a voxel grid of the
// occluding parts, then smoothed over nearby vertices of the same part. The work of all
// parts is shared out in small batches over a fixed set of worker threads; every vertex's
// rays and sums run in the same order whatever the batching, so the result does not depend
// on the number of workers.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "airframe/cell_key.h"

#include "airframe/model.h"

namespace vz::airframe {

struct BakeSettings {
    // True when a point of a window-cut skin lies in a hole and must not block rays.
    std::function<bool(Vec3, float)> cut = [](Vec3, float) { return false; };
    std::uint32_t rays = 24;
    float cell = 0.06f;
    float reach = 3.0f;
};

// The logical processors this program may run on (4 when the system does not say): a
// program pinned to two cores gets two workers, not one per core of the machine.
unsigned processor_workers();

// The bake with one worker per logical processor (4 when the system does not say).
void bake_occlusion(std::vector<ModelPart>& parts, const BakeSettings& settings);
// The same with a given number of workers (at least 1).
void bake_occlusion(std::vector<ModelPart>& parts, const BakeSettings& settings, unsigned workers);
// The same with parts that only cast occlusion: they block rays and count in the grid's
// bounds exactly as if they were in the list, but their own vertices are not baked (a
// cockpit's skin occluders, whose shading nobody draws).
void bake_occlusion(std::vector<ModelPart>& parts, std::span<const ModelPart> shade_only, const BakeSettings& settings);
void bake_occlusion(std::vector<ModelPart>& parts, std::span<const ModelPart> shade_only, const BakeSettings& settings,
                    unsigned workers);

// Where the results of bakes are kept between runs: `load` gives the bytes kept under a name
// and key when there are exactly `bytes` of them, `store` keeps bytes under a name and key
// (replacing what the name held) and says whether it could.
struct BakeKeeping {
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view name, std::string_view key,
                                                           std::size_t bytes)>
        load;
    std::function<bool(std::string_view name, std::string_view key, std::span<const std::uint8_t> data)> store;
};

// Has this process's bakes kept and reused (none, the default: every bake is made). A kept
// result is reused only for a bake of the same program build (its build ID: the cut test and the
// bake's own code are in it) whose parts' positions, normals, patterns, triangles and roles and
// whose settings are the same bit for bit; it is named after the program's and the parts' names,
// so that the next build's bake of the same parts replaces it.
void keep_bakes(std::optional<BakeKeeping> keeping);
// How many bakes the calling thread has made, not read back, since it started.
std::uint64_t bakes_made_here();

// Shared read-only data of one bake. The voxels are kept by block of 8x8x8: a block with
// any voxel set owns a brick of 8 words (one per z layer, one bit per x, y), so that a ray
// stepping through a block reads one cache line.
struct BakeGrid {
    Vec3 origin;
    std::int64_t nx = 1, ny = 1, nz = 1;
    std::int64_t bx = 1, by = 1, bz = 1;
    std::vector<std::int32_t> brick;   // per block: its brick, or -1 when the block is empty
    std::vector<std::uint64_t> bricks;  // 8 words per brick
    std::vector<Vec3> directions;  // around +z
    float cell = 0;
    float reach = 0;
    std::uint32_t rays = 0;

    bool block_empty(std::int64_t x, std::int64_t y, std::int64_t z) const {
        return brick[block_index(x, y, z)] < 0;
    }
    bool voxel_set(std::int64_t x, std::int64_t y, std::int64_t z) const {
        std::int32_t b = brick[block_index(x, y, z)];
        if (b < 0) return false;
        std::uint64_t word = bricks[static_cast<std::size_t>(b) * 8 + static_cast<std::size_t>(z & 7)];
        return (word >> ((y & 7) * 8 + (x & 7))) & 1u;
    }
    std::size_t block_index(std::int64_t x, std::int64_t y, std::int64_t z) const {
        return static_cast<std::size_t>(((z >> 3) * by + (y >> 3)) * bx + (x >> 3));
    }
};

// A part's vertices by cell of edge h: for each occupied cell, the numbers of the vertices in
// it in ascending order, found through an open-addressed table.
class VertexHash {
public:
    VertexHash() = default;
    VertexHash(std::span<const ModelVertex> vertices, float h);
    // The vertices in the cell of key k, none when the cell is empty.
    std::span<const std::uint32_t> find(CellKey k) const;
    std::size_t cells() const { return keys_.size(); }
    CellKey key(std::size_t cell) const { return keys_[cell]; }
    std::span<const std::uint32_t> members(std::size_t cell) const {
        return std::span<const std::uint32_t>(order_).subspan(start_[cell], start_[cell + 1] - start_[cell]);
    }

private:
    std::size_t slot_of(CellKey k) const;
    std::vector<CellKey> keys_;
    std::vector<std::uint32_t> start_{0};
    std::vector<std::uint32_t> order_;
    std::vector<std::uint32_t> slots_;  // cell + 1, or 0 when free
};
CellKey cell_key(Vec3 p, float h);

// Writes each vertex's raw open fraction into its colour alpha.
void bake_rays_worker(std::span<ModelVertex> chunk, const BakeGrid& grid);
// The smoothed values of vertices first .. first + count - 1, in vertex order.
std::vector<float> bake_neighbours_worker(std::span<const ModelVertex> vertices, const VertexHash& hash,
                                          std::size_t first, std::size_t count, float h);

}  // namespace vz::airframe
