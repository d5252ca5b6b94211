#include "airframe/bake.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "airframe/primitives.h"
#include "core/num.h"

namespace vz::airframe {
namespace {

constexpr float two_pi = 6.2831855f;

bool is_occluder(const ModelPart& p) {
    return p.occludes && !p.apart && p.damage_role != ROLE_WING_STRUCTURE && p.damage_role != ROLE_TAIL_STRUCTURE;
}

void check_indices(const ModelPart& p) {
    if (p.mesh.indices.size() % 3 != 0)
        throw Fault(fmt::format("part \"{}\": {} indices do not make whole triangles", p.name, p.mesh.indices.size()));
    for (std::uint32_t i : p.mesh.indices)
        if (i >= p.mesh.vertices.size())
            throw Fault(fmt::format("part \"{}\": index out of bounds: the len is {} but the index is {}", p.name,
                                    p.mesh.vertices.size(), i));
}

std::int64_t grid_dim(float lo, float hi, float cell) {
    float q = (hi - lo + 4.0f * cell) / cell;
    if (!(q >= 0.0f)) return 1;
    if (q > 1e9f) throw Fault(fmt::format("occlusion grid of {} cells along one axis", q));
    return static_cast<std::int64_t>(q) + 1;
}

// Voxel coordinates of a point, or false when it lies outside the grid.
bool voxel_of(const BakeGrid& g, Vec3 p, std::int64_t& x, std::int64_t& y, std::int64_t& z, Vec3& c) {
    c = {(p.x - g.origin.x) / g.cell, (p.y - g.origin.y) / g.cell, (p.z - g.origin.z) / g.cell};
    if (!(c.x >= 0.0f) || !(c.y >= 0.0f) || !(c.z >= 0.0f)) return false;
    if (c.x >= static_cast<float>(g.nx) || c.y >= static_cast<float>(g.ny) || c.z >= static_cast<float>(g.nz))
        return false;
    x = static_cast<std::int64_t>(c.x);
    y = static_cast<std::int64_t>(c.y);
    z = static_cast<std::int64_t>(c.z);
    return x < g.nx && y < g.ny && z < g.nz;
}

std::size_t block_of(const BakeGrid& g, std::int64_t x, std::int64_t y, std::int64_t z) {
    return static_cast<std::size_t>(((z / 8) * g.by + (y / 8)) * g.bx + (x / 8));
}

std::size_t bit_of(const BakeGrid& g, std::int64_t x, std::int64_t y, std::int64_t z) {
    return static_cast<std::size_t>((z * g.ny + y) * g.nx + x);
}

BakeGrid make_grid(std::vector<ModelPart>& parts, const BakeSettings& s) {
    BakeGrid g;
    g.cell = s.cell;
    g.reach = s.reach;
    g.rays = s.rays;
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (const ModelPart& p : parts) {
        if (p.apart) continue;
        for (const ModelVertex& v : p.mesh.vertices) {
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v.pos[a]);
                hi[a] = std::max(hi[a], v.pos[a]);
            }
        }
    }
    const float c = s.cell;
    g.origin = {lo.x - 2.0f * c, lo.y - 2.0f * c, lo.z - 2.0f * c};
    g.nx = grid_dim(lo.x, hi.x, c);
    g.ny = grid_dim(lo.y, hi.y, c);
    g.nz = grid_dim(lo.z, hi.z, c);
    const double voxels = static_cast<double>(g.nx) * static_cast<double>(g.ny) * static_cast<double>(g.nz);
    if (voxels > 17179869184.0) throw Fault(fmt::format("occlusion grid of {} voxels is too large", voxels));
    g.bits.assign(static_cast<std::size_t>(g.nx * g.ny * g.nz / 64 + 1), 0);
    g.bx = (g.nx + 7) / 8;
    g.by = (g.ny + 7) / 8;
    g.bz = (g.nz + 7) / 8;
    g.blocks.assign(static_cast<std::size_t>(g.bx * g.by * g.bz), 0);

    for (const ModelPart& p : parts) {
        if (!is_occluder(p)) continue;
        const auto& vs = p.mesh.vertices;
        const auto& ix = p.mesh.indices;
        for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
            const ModelVertex& v0 = vs[ix[t]];
            Vec3 T0 = v0.pos, T1 = vs[ix[t + 1]].pos, T2 = vs[ix[t + 2]].pos;
            float L = std::max({length(T1 - T0), length(T2 - T1), length(T0 - T2)});
            float nf = std::max(std::ceil(L / (0.5f * c)), 1.0f);
            if (!(nf <= 1e6f)) throw Fault(fmt::format("part \"{}\": a triangle of edge {} m cannot be sampled", p.name, L));
            auto n = static_cast<std::uint32_t>(nf);
            const float pattern = v0.mat.y;
            const bool cut_skin = is_cut_skin_pattern(pattern);
            Vec3 e1 = T1 - T0, e2 = T2 - T0;
            for (std::uint32_t i = 0; i <= n; ++i) {
                float fi = static_cast<float>(i) / static_cast<float>(n);
                for (std::uint32_t j = 0; j <= n - i; ++j) {
                    float fj = static_cast<float>(j) / static_cast<float>(n);
                    Vec3 P = T0 + e1 * fi + e2 * fj;
                    if (cut_skin && s.cut(P, pattern)) continue;
                    std::int64_t x, y, z;
                    Vec3 cc;
                    if (!voxel_of(g, P, x, y, z, cc)) continue;
                    std::size_t b = bit_of(g, x, y, z);
                    g.bits[b >> 6] |= std::uint64_t{1} << (b & 63);
                    g.blocks[block_of(g, x, y, z)] = 1;
                }
            }
        }
    }

    g.directions.reserve(s.rays);
    for (std::uint32_t k = 0; k < s.rays; ++k) {
        float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(s.rays);
        float r = std::sqrt(t);
        float phi = static_cast<float>(k) * 2.399963f;
        g.directions.push_back({r * std::cos(phi), r * std::sin(phi), std::sqrt(1.0f - t)});
    }
    return g;
}

// Whether a ray from s0 along w meets a set voxel before it has gone `reach`.
bool ray_blocked(const BakeGrid& g, Vec3 s0, Vec3 w) {
    const float cell = g.cell;
    float t = 1.2f * cell;
    while (t < g.reach) {
        Vec3 Q = s0 + w * t;
        std::int64_t x, y, z;
        Vec3 c;
        if (!voxel_of(g, Q, x, y, z, c)) return false;
        if (g.blocks[block_of(g, x, y, z)] == 0) {
            float best = std::numeric_limits<float>::infinity();
            for (int a = 0; a < 3; ++a) {
                float wa = w[a], ca = c[a];
                float d;
                if (wa > 1e-6f) {
                    d = (8.0f * std::floor(ca / 8.0f) + 8.0f - ca) / wa;
                } else if (wa < -1e-6f) {
                    d = (8.0f * std::floor(ca / 8.0f) - ca) / wa;
                } else {
                    continue;
                }
                best = std::min(best, d);
            }
            t += std::max(best, 0.0f) * cell + 0.05f * cell;
        } else {
            std::size_t b = bit_of(g, x, y, z);
            if ((g.bits[b >> 6] >> (b & 63)) & 1u) return true;
            t += 0.7f * cell + 0.03f * t;
        }
    }
    return false;
}

// Runs fn(first, count) on consecutive chunks of `chunk` items, one scoped thread each.
template <class Fn>
void run_chunks(std::size_t total, std::size_t chunk, Fn fn) {
    std::vector<std::exception_ptr> errors((total + chunk - 1) / chunk);
    {
        std::vector<std::jthread> threads;
        threads.reserve(errors.size());
        for (std::size_t first = 0, k = 0; first < total; first += chunk, ++k) {
            std::size_t count = std::min(chunk, total - first);
            try {
                threads.emplace_back([&, first, count, k] {
                    try {
                        fn(first, count);
                    } catch (...) {
                        errors[k] = std::current_exception();
                    }
                });
            } catch (const std::system_error& e) {
                for (auto& th : threads) th.join();
                throw Fault(fmt::format("occlusion bake: a worker thread could not be started: {}", e.what()));
            }
        }
    }
    for (auto& e : errors)
        if (e) std::rethrow_exception(e);
}

std::size_t chunk_size(std::size_t count, unsigned workers, std::size_t at_least) {
    return std::max((count + workers - 1) / workers, at_least);
}

}  // namespace

CellKey cell_key(Vec3 p, float h) {
    return {num::sat_cast<std::int32_t>(std::floor(p.x / h)), num::sat_cast<std::int32_t>(std::floor(p.y / h)),
            num::sat_cast<std::int32_t>(std::floor(p.z / h))};
}

void bake_rays_worker(std::span<ModelVertex> chunk, const BakeGrid& g) {
    for (ModelVertex& v : chunk) {
        Vec3 n = v.nrm / length(v.nrm);
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = {};
        if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
            v.col.w = 1.0f;
            continue;
        }
        Vec3 p = v.pos;
        float gs = std::sin((p.x * 71.3f + p.y * 113.9f + p.z * 37.1f) * 127.1f + 311.7f) * 43758.55f;
        float theta = two_pi * std::fabs(gs - std::trunc(gs));
        Quat qn;
        if (n.z > 0.9999998f) {
            qn = Quat{};
        } else if (n.z < -0.9999998f) {
            qn = Quat{0, 1, 0, 0};
        } else {
            float x = -n.y, y = n.x, w = 1.0f + n.z;
            float inv = 1.0f / std::sqrt(x * x + y * y + w * w);
            qn = Quat{x * inv, y * inv, 0.0f, w * inv};
        }
        Quat q = quat_mul(qn, Quat{0, 0, std::sin(theta * 0.5f), std::cos(theta * 0.5f)});
        Vec3 s0 = p + n * (1.1f * g.cell);
        std::uint32_t blocked = 0;
        if (g.reach > 1.2f * g.cell) {
            for (Vec3 d : g.directions)
                if (ray_blocked(g, s0, rotate(q, d))) ++blocked;
        }
        v.col.w = 1.0f - static_cast<float>(blocked) / static_cast<float>(g.rays);
    }
}

std::vector<float> bake_neighbours_worker(std::span<const ModelVertex> vs, const VertexHash& hash, std::size_t first,
                                          std::size_t count, float h) {
    std::vector<float> out;
    out.reserve(count);
    const float h2 = h * h;
    for (std::size_t i = first; i < first + count; ++i) {
        const ModelVertex& vi = vs[i];
        CellKey k = cell_key(vi.pos, h);
        float W = 0.0f, S = 0.0f;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dz = -1; dz <= 1; ++dz) {
                    // Wrapping, as the keys at the ends of the range are neighbours of nothing real.
                    CellKey nk{static_cast<std::int32_t>(static_cast<std::uint32_t>(k.x) + static_cast<std::uint32_t>(dx)),
                               static_cast<std::int32_t>(static_cast<std::uint32_t>(k.y) + static_cast<std::uint32_t>(dy)),
                               static_cast<std::int32_t>(static_cast<std::uint32_t>(k.z) + static_cast<std::uint32_t>(dz))};
                    auto it = hash.find(nk);
                    if (it == hash.end()) continue;
                    for (std::uint32_t j : it->second) {
                        const ModelVertex& vj = vs[j];
                        float d2 = length_sq(vj.pos - vi.pos);
                        if (d2 > h2) continue;
                        float c = dot(vi.nrm, vj.nrm);
                        if (c < 0.8f) continue;
                        float w = std::exp(-d2 / (0.35f * h2)) * (c - 0.8f) * 5.0f;
                        W += w;
                        S += w * vj.col.w;
                    }
                }
            }
        }
        out.push_back(W > 0.0f ? S / W : vi.col.w);
    }
    return out;
}

BakeWorkerHandle start_neighbours_worker(std::span<const ModelVertex> vs, const VertexHash& hash, std::size_t first,
                                         std::size_t count, float h) {
    auto w = std::make_unique<BakeWorker>();
    BakeWorker* self = w.get();
    try {
        w->thread = std::jthread([self, vs, &hash, first, count, h] {
            try {
                self->values = bake_neighbours_worker(vs, hash, first, count, h);
            } catch (...) {
                self->error = std::current_exception();
            }
        });
    } catch (const std::system_error& e) {
        throw Fault(fmt::format("occlusion bake: a worker thread could not be started: {}", e.what()));
    }
    return w;
}

std::vector<float> join_bake_workers(std::vector<BakeWorkerHandle> workers) {
    for (auto& w : workers)
        if (w->thread.joinable()) w->thread.join();
    std::vector<float> out;
    for (auto& w : workers) {
        if (w->error) {
            try {
                std::rethrow_exception(w->error);
            } catch (const std::exception& e) {
                throw Fault(fmt::format("occlusion bake: a smoothing worker failed: {}", e.what()));
            } catch (...) {
                throw Fault("occlusion bake: a smoothing worker failed");
            }
        }
        out.insert(out.end(), w->values.begin(), w->values.end());
    }
    return out;
}

void bake_occlusion(std::vector<ModelPart>& parts, const BakeSettings& settings) {
    unsigned n = std::thread::hardware_concurrency();
    bake_occlusion(parts, settings, n == 0 ? 4 : n);
}

void bake_occlusion(std::vector<ModelPart>& parts, const BakeSettings& settings, unsigned workers) {
    if (workers == 0) workers = 1;
    for (const ModelPart& p : parts)
        if (!p.apart) check_indices(p);
    const BakeGrid grid = make_grid(parts, settings);
    const float h = 1.6f * settings.cell;
    for (ModelPart& p : parts) {
        if (p.apart) continue;
        auto& vs = p.mesh.vertices;
        if (p.damage_role == ROLE_WING_STRUCTURE || p.damage_role == ROLE_TAIL_STRUCTURE) {
            for (ModelVertex& v : vs) v.col.w = 0.6f;
            continue;
        }
        if (vs.empty()) continue;
        const std::size_t count = vs.size();
        try {
            run_chunks(count, chunk_size(count, workers, 64), [&](std::size_t first, std::size_t n) {
                bake_rays_worker(std::span<ModelVertex>(vs).subspan(first, n), grid);
            });
        } catch (const Fault&) {
            throw;
        } catch (const std::exception& e) {
            throw Fault(fmt::format("occlusion bake: a ray worker failed: {}", e.what()));
        }
        VertexHash hash;
        for (std::size_t i = 0; i < count; ++i) hash[cell_key(vs[i].pos, h)].push_back(static_cast<std::uint32_t>(i));
        std::vector<BakeWorkerHandle> handles;
        const std::size_t chunk = chunk_size(count, workers, 256);
        std::span<const ModelVertex> view(vs);
        for (std::size_t first = 0; first < count; first += chunk) {
            try {
                handles.push_back(start_neighbours_worker(view, hash, first, std::min(chunk, count - first), h));
            } catch (...) {
                for (auto& w : handles) w->thread.join();
                throw;
            }
        }
        std::vector<float> values = join_bake_workers(std::move(handles));
        for (std::size_t i = 0; i < count; ++i) vs[i].col.w = values[i];
    }
}

}  // namespace vz::airframe
