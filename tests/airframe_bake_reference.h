/*
 * Computes how open each vertex is to its surroundings and writes it to col.w. make_grid() turns
 * the blocking triangles of all parts into voxels and lays out one set of ray directions; after
 * that the grid is only read. For each vertex, open_fraction() turns those directions to the
 * normal and lets blocked() march them through the grid. bake() then smooths the raw values within
 * each part, which needs all of the part's raw values in place first.
 */
#pragma once
// The occlusion bake done the plain way, one vertex after another on one thread with a
// dense voxel grid and a map of cells: the yardstick the bake's faster layout, batching and
// workers must match bit for bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

#include "airframe/bake.h"
#include "airframe/primitives.h"
#include "core/num.h"

namespace vz::airframe::reference {

struct Grid {
    Vec3 origin;
    std::int64_t nx = 1, ny = 1, nz = 1, bx = 1, by = 1;
    std::vector<std::uint64_t> bits;
    std::vector<std::uint8_t> blocks;
    std::vector<Vec3> directions;
    float cell = 0, reach = 0;
    std::uint32_t rays = 0;
};

// c is the position counted in cells from the origin, and x, y, z its whole part: 2.4 gives 2. The
// negated tests also turn away NaN, before any conversion to an integer.
inline bool voxel_of(const Grid& g, Vec3 p, std::int64_t& x, std::int64_t& y, std::int64_t& z, Vec3& c) {
    c = {(p.x - g.origin.x) / g.cell, (p.y - g.origin.y) / g.cell, (p.z - g.origin.z) / g.cell};
    if (!(c.x >= 0.0f) || !(c.y >= 0.0f) || !(c.z >= 0.0f)) return false;
    if (c.x >= float(g.nx) || c.y >= float(g.ny) || c.z >= float(g.nz)) return false;
    x = std::int64_t(c.x);
    y = std::int64_t(c.y);
    z = std::int64_t(c.z);
    return x < g.nx && y < g.ny && z < g.nz;
}
inline std::size_t block_of(const Grid& g, std::int64_t x, std::int64_t y, std::int64_t z) {
    return std::size_t(((z / 8) * g.by + (y / 8)) * g.bx + (x / 8));
}
inline std::size_t bit_of(const Grid& g, std::int64_t x, std::int64_t y, std::int64_t z) {
    return std::size_t((z * g.ny + y) * g.nx + x);
}
// Two cells of margin on either side: an extent of 1 with cells of 0.25 gives 2 / 0.25 + 1 = 9.
// With no vertices hi - lo is minus infinity, and the size falls back to 1.
inline std::int64_t dim(float lo, float hi, float cell) {
    float q = (hi - lo + 4.0f * cell) / cell;
    return q >= 0.0f ? std::int64_t(q) + 1 : 1;
}
inline bool occludes(const ModelPart& p) {
    return p.occludes && !p.apart && p.damage_role != ROLE_WING_STRUCTURE && p.damage_role != ROLE_TAIL_STRUCTURE;
}

inline Grid make_grid(const std::vector<ModelPart>& parts, const BakeSettings& s) {
    Grid g;
    g.cell = s.cell;
    g.reach = s.reach;
    g.rays = s.rays;
    constexpr float inf = std::numeric_limits<float>::infinity();
    Vec3 lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    for (const ModelPart& p : parts) {
        if (p.apart) continue;
        for (const ModelVertex& v : p.mesh.vertices)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v.pos[a]);
                hi[a] = std::max(hi[a], v.pos[a]);
            }
    }
    const float c = s.cell;
    g.origin = {lo.x - 2.0f * c, lo.y - 2.0f * c, lo.z - 2.0f * c};
    g.nx = dim(lo.x, hi.x, c);
    g.ny = dim(lo.y, hi.y, c);
    g.nz = dim(lo.z, hi.z, c);
    g.bits.assign(std::size_t(g.nx * g.ny * g.nz / 64 + 1), 0);
    g.bx = (g.nx + 7) / 8;
    g.by = (g.ny + 7) / 8;
    g.blocks.assign(std::size_t(g.bx * g.by * ((g.nz + 7) / 8)), 0);
    for (const ModelPart& p : parts) {
        if (!occludes(p)) continue;
        const auto& vs = p.mesh.vertices;
        const auto& ix = p.mesh.indices;
        for (std::size_t t = 0; t + 2 < ix.size(); t += 3) {
            Vec3 T0 = vs[ix[t]].pos, T1 = vs[ix[t + 1]].pos, T2 = vs[ix[t + 2]].pos;
            float L = std::max({length(T1 - T0), length(T2 - T1), length(T0 - T2)});
            // Steps of at most half a cell along the longest edge: length 1 with cells of 0.25
            // gives 8. At least 1, so a triangle shrunk to a point does not divide by zero.
            auto n = std::uint32_t(std::max(std::ceil(L / (0.5f * c)), 1.0f));
            const float pattern = vs[ix[t]].mat.y;
            Vec3 e1 = T1 - T0, e2 = T2 - T0;
            for (std::uint32_t i = 0; i <= n; ++i)
                for (std::uint32_t j = 0; j <= n - i; ++j) {
                    Vec3 P = T0 + e1 * (float(i) / float(n)) + e2 * (float(j) / float(n));
                    if (is_cut_skin_pattern(pattern) && s.cut(P, pattern)) continue;
                    std::int64_t x, y, z;
                    Vec3 cc;
                    if (!voxel_of(g, P, x, y, z, cc)) continue;
                    std::size_t b = bit_of(g, x, y, z);
                    g.bits[b >> 6] |= std::uint64_t{1} << (b & 63);
                    // Must be set along with the bit: blocked() jumps over a block marked 0
                    // without looking at its voxels.
                    g.blocks[block_of(g, x, y, z)] = 1;
                }
        }
    }
    for (std::uint32_t k = 0; k < s.rays; ++k) {
        float t = (float(k) + 0.5f) / float(s.rays);
        float r = std::sqrt(t);
        float phi = float(k) * 2.399963f;
        g.directions.push_back({r * std::cos(phi), r * std::sin(phi), std::sqrt(1.0f - t)});
    }
    return g;
}

inline bool blocked(const Grid& g, Vec3 s0, Vec3 w) {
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
                // Distance in cells to the block's face ahead on this axis: from 10.5 it is (16 -
                // 10.5) / 0.5 = 11 at wa = 0.5, and (8 - 10.5) / -0.5 = 5 at wa = -0.5.
                if (wa > 1e-6f)
                    best = std::min(best, (8.0f * std::floor(ca / 8.0f) + 8.0f - ca) / wa);
                else if (wa < -1e-6f)
                    best = std::min(best, (8.0f * std::floor(ca / 8.0f) - ca) / wa);
            }
            // The extra 0.05 of a cell carries the ray over the face; without it, a ray standing
            // on a face and heading to lower coordinates would get a step of 0 and never end.
            t += std::max(best, 0.0f) * cell + 0.05f * cell;
        } else {
            std::size_t b = bit_of(g, x, y, z);
            if ((g.bits[b >> 6] >> (b & 63)) & 1u) return true;
            t += 0.7f * cell + 0.03f * t;
        }
    }
    return false;
}

inline float open_fraction(const Grid& g, const ModelVertex& v) {
    Vec3 n = v.nrm / length(v.nrm);
    // A zero normal divides to NaN and is set back to zero here, so the vertex counts as fully
    // open.
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) n = {};
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return 1.0f;
    Vec3 p = v.pos;
    // The turn about the normal comes from the position alone, so it does not depend on the order
    // vertices are baked in.
    float gs = std::sin((p.x * 71.3f + p.y * 113.9f + p.z * 37.1f) * 127.1f + 311.7f) * 43758.55f;
    float theta = 6.2831855f * std::fabs(gs - std::trunc(gs));
    Quat qn;
    if (n.z > 0.9999998f) {
        qn = Quat{};
    } else if (n.z < -0.9999998f) {
        // Half a turn about y. For a normal straight down, x, y and w below would all be near 0
        // and inv would blow up.
        qn = Quat{0, 1, 0, 0};
    } else {
        float x = -n.y, y = n.x, w = 1.0f + n.z;
        float inv = 1.0f / std::sqrt(x * x + y * y + w * w);
        qn = Quat{x * inv, y * inv, 0.0f, w * inv};
    }
    Quat q = quat_mul(qn, Quat{0, 0, std::sin(theta * 0.5f), std::cos(theta * 0.5f)});
    Vec3 s0 = p + n * (1.1f * g.cell);
    std::uint32_t b = 0;
    if (g.reach > 1.2f * g.cell)
        for (Vec3 d : g.directions)
            if (blocked(g, s0, rotate(q, d))) ++b;
    return 1.0f - float(b) / float(g.rays);
}

// The whole bake over `parts`, one part after another.
inline void bake(std::vector<ModelPart>& parts, const BakeSettings& s) {
    const Grid g = make_grid(parts, s);
    const float h = 1.6f * s.cell, h2 = h * h;
    for (ModelPart& p : parts) {
        if (p.apart) continue;
        auto& vs = p.mesh.vertices;
        if (p.damage_role == ROLE_WING_STRUCTURE || p.damage_role == ROLE_TAIL_STRUCTURE) {
            for (ModelVertex& v : vs) v.col.w = 0.6f;
            continue;
        }
        for (ModelVertex& v : vs) v.col.w = open_fraction(g, v);
        std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash> cells;
        // Indices go in ascending, and the cells below are visited in a fixed order, because float
        // sums change with their order and the results are compared bit for bit.
        for (std::size_t i = 0; i < vs.size(); ++i) cells[cell_key(vs[i].pos, h)].push_back(std::uint32_t(i));
        std::vector<float> out;
        for (std::size_t i = 0; i < vs.size(); ++i) {
            CellKey k = cell_key(vs[i].pos, h);
            float W = 0, S = 0;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dz = -1; dz <= 1; ++dz) {
                        // Unsigned sums wrap at the ends of the range, where signed ones would
                        // overflow.
                        CellKey nk{std::int32_t(std::uint32_t(k.x) + std::uint32_t(dx)),
                                   std::int32_t(std::uint32_t(k.y) + std::uint32_t(dy)),
                                   std::int32_t(std::uint32_t(k.z) + std::uint32_t(dz))};
                        auto it = cells.find(nk);
                        if (it == cells.end()) continue;
                        for (std::uint32_t j : it->second) {
                            float d2 = length_sq(vs[j].pos - vs[i].pos);
                            if (d2 > h2) continue;
                            float c = dot(vs[i].nrm, vs[j].nrm);
                            if (c < 0.8f) continue;
                            // The weight is 1 for a vertex with itself at a unit normal; a dot
                            // product of 0.9 halves it, and at distance h the exponential leaves
                            // about 0.06.
                            float w = std::exp(-d2 / (0.35f * h2)) * (c - 0.8f) * 5.0f;
                            W += w;
                            S += w * vs[j].col.w;
                        }
                    }
            // A zero normal matches nothing, not even itself, and keeps its raw value.
            out.push_back(W > 0.0f ? S / W : vs[i].col.w);
        }
        // Written back only now: done in place, later vertices would average values already
        // smoothed.
        for (std::size_t i = 0; i < vs.size(); ++i) vs[i].col.w = out[i];
    }
}

}  // namespace vz::airframe::reference
