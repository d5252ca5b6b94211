#pragma once
// Vertex clustering, the coarse levels of a mesh: the vertices of one cube meet in the one
// nearest their middle, and the triangles that lose a corner so are left out; no vertex moves by
// more than the cube's diagonal. `cluster_triangles` keeps apart the vertices of different
// classes (the way they face, their material) and indexes the mesh's own vertices, so its level
// costs only its indices.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <unordered_map>
#include <vector>

namespace vz::render {

// The facing class of a normal's axis: -1, 0 or 1 (some 45 degrees each side).
inline std::uint32_t facing_bucket(float n) { return n > 0.38f ? 2u : n < -0.38f ? 0u : 1u; }

// The clusters of the vertices indices[first, end) name: each vertex's (none for one not named
// or not finite), and each cluster's sum and count of positions. key(p, v) names a cluster.
struct Clusters {
    std::vector<std::uint32_t> of;
    std::vector<std::array<double, 3>> sum;
    std::vector<std::uint32_t> count;
};
template <class V, class Pos, class Key>
Clusters assign_clusters(std::span<const V> vertices, std::span<const std::uint32_t> indices, std::uint32_t first,
                         std::uint32_t end, Pos pos, Key key) {
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    Clusters out;
    out.of.assign(vertices.size(), none);
    std::unordered_map<std::uint64_t, std::uint32_t> ids;
    ids.reserve((end - first) / 4);
    for (std::uint32_t i = first; i < end; ++i) {
        const std::uint32_t v = indices[i];
        if (v >= vertices.size() || out.of[v] != none) continue;
        const std::array<float, 3> p = pos(vertices[v]);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
        const auto [it, fresh] = ids.try_emplace(key(p, vertices[v]), static_cast<std::uint32_t>(out.sum.size()));
        if (fresh) {
            out.sum.push_back({});
            out.count.push_back(0);
        }
        out.of[v] = it->second;
        for (int a = 0; a < 3; ++a) out.sum[it->second][a] += p[a];
        out.count[it->second] += 1;
    }
    return out;
}

// For each cluster (cluster_of per vertex, none for a vertex in none; the sum and count of its
// members' positions), the member nearest the members' middle.
template <class V, class Pos>
std::vector<std::uint32_t> nearest_to_middles(std::span<const V> vertices, const std::vector<std::uint32_t>& cluster_of,
                                              const std::vector<std::array<double, 3>>& sum,
                                              const std::vector<std::uint32_t>& count, Pos pos) {
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> best(sum.size(), none);
    std::vector<double> best_d(sum.size(), std::numeric_limits<double>::infinity());
    for (std::uint32_t v = 0; v < cluster_of.size(); ++v) {
        const std::uint32_t c = cluster_of[v];
        if (c == none) continue;
        const std::array<float, 3> p = pos(vertices[v]);
        double d = 0;
        for (int a = 0; a < 3; ++a) {
            const double e = p[a] - sum[c][a] / count[c];
            d += e * e;
        }
        if (d < best_d[c]) {
            best_d[c] = d;
            best[c] = v;
        }
    }
    return best;
}

// The triangles of indices[first, end) of `vertices` clustered in cubes of `cell` metres.
// pos(v) gives a vertex's position as three floats; klass(v) a number that vertices must share
// to meet. Vertices that are not finite stay as they are.
template <class V, class Pos, class Klass>
std::vector<std::uint32_t> cluster_triangles(std::span<const V> vertices, std::span<const std::uint32_t> indices,
                                             std::uint32_t first, std::uint32_t end, float cell, Pos pos, Klass klass) {
    std::vector<std::uint32_t> out;
    end = static_cast<std::uint32_t>(std::min<std::size_t>(end, indices.size()));
    if (!(cell > 0) || first >= end) return out;
    auto key_of = [&](const std::array<float, 3>& p, std::uint64_t k2) -> std::uint64_t {
        std::uint64_t k = 1469598103934665603ull;
        auto mix = [&](std::uint64_t x) { k = (k ^ x) * 1099511628211ull; };
        // A far-off vertex lands in the last cube rather than past the integers.
        for (int a = 0; a < 3; ++a)
            mix(static_cast<std::uint64_t>(static_cast<std::int64_t>(std::clamp(std::floor(static_cast<double>(p[a]) / cell), -4e18, 4e18))));
        mix(k2);
        return k;
    };
    // Each vertex the range uses: its cluster; each cluster: the vertex nearest its middle.
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    const Clusters cl = assign_clusters(vertices, indices, first, end, pos,
                                        [&](const std::array<float, 3>& p, const V& v) { return key_of(p, klass(v)); });
    const std::vector<std::uint32_t>& cluster_of = cl.of;
    const std::vector<std::uint32_t> best = nearest_to_middles(vertices, cluster_of, cl.sum, cl.count, pos);
    auto rep = [&](std::uint32_t v) { return v < cluster_of.size() && cluster_of[v] != none ? best[cluster_of[v]] : v; };
    out.reserve((end - first) / 2);
    for (std::uint32_t t = first; t + 3 <= end; t += 3) {
        const std::uint32_t a = rep(indices[t]), b = rep(indices[t + 1]), c = rep(indices[t + 2]);
        if (a == b || b == c || a == c) continue;
        out.insert(out.end(), {a, b, c});
    }
    return out;
}

}  // namespace vz::render
