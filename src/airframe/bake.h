#pragma once
// Ambient occlusion baked into the vertex colours' alpha: the open fraction of the
// hemisphere above each vertex, found by marching rays through a voxel grid of the
// occluding parts, then smoothed over nearby vertices of the same part. The work is spread
// over scoped threads; every vertex's rays and sums run in the same order whatever the
// chunking, so the result does not depend on the number of workers.
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <functional>
#include <span>
#include <unordered_map>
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

// The bake with one worker per logical processor (4 when the system does not say).
void bake_occlusion(std::vector<ModelPart>& parts, const BakeSettings& settings);
// The same with a given number of workers (at least 1).
void bake_occlusion(std::vector<ModelPart>& parts, const BakeSettings& settings, unsigned workers);

// Shared read-only data of one bake.
struct BakeGrid {
    Vec3 origin;
    std::int64_t nx = 1, ny = 1, nz = 1;
    std::vector<std::uint64_t> bits;   // one per voxel
    std::vector<std::uint8_t> blocks;  // one per 8x8x8 voxels
    std::int64_t bx = 1, by = 1, bz = 1;
    std::vector<Vec3> directions;  // around +z
    float cell = 0;
    float reach = 0;
    std::uint32_t rays = 0;
};

// A part's vertices by cell of edge h.
using VertexHash = std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash>;
CellKey cell_key(Vec3 p, float h);

// Writes each vertex's raw open fraction into its colour alpha.
void bake_rays_worker(std::span<ModelVertex> chunk, const BakeGrid& grid);
// The smoothed values of vertices first .. first + count - 1, in vertex order.
std::vector<float> bake_neighbours_worker(std::span<const ModelVertex> vertices, const VertexHash& hash,
                                          std::size_t first, std::size_t count, float h);

// A started smoothing worker; join_bake_workers collects them.
struct BakeWorker {
    std::vector<float> values;
    std::exception_ptr error;
    std::jthread thread;
};
using BakeWorkerHandle = std::unique_ptr<BakeWorker>;
BakeWorkerHandle start_neighbours_worker(std::span<const ModelVertex> vertices, const VertexHash& hash,
                                         std::size_t first, std::size_t count, float h);
// Waits for each worker in start order and returns their values one after another; a worker
// that failed is reported (Fault) once all have ended.
std::vector<float> join_bake_workers(std::vector<BakeWorkerHandle> workers);

}  // namespace vz::airframe
