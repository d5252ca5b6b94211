#pragma once
// Vertex clustering, the coarse levels of a mesh: the vertices of one cube meet in the one
// nearest their middle, and the triangles that lose a corner so are left out; no vertex moves by
// more than the cube's diagonal. `cluster_triangles` keeps apart the vertices of different
// classes (the way they face, their material) and indexes the mesh's own vertices, so its level
// costs only its indices; `cluster_mesh` makes the vertices of a cube meet whatever their class,
// with vertices of its own.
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

// A coarse level with vertices of its own, for meshes whose hard edges are split vertices: the
// vertices of a cube meet in one point whatever their class, so the faces on either side of an
// edge stay joined, and each class there keeps its own vertex at that point (made by place(v, p):
// v's attributes at position p). Triangles with two corners in one cube are left out.
template <class V>
struct ClusteredMesh {
    std::vector<V> vertices;
    std::vector<std::uint32_t> indices;  // into `vertices`
};
template <class V, class Pos, class Klass, class Place>
ClusteredMesh<V> cluster_mesh(std::span<const V> vertices, std::span<const std::uint32_t> indices, float cell, Pos pos,
                              Klass klass, Place place) {
    ClusteredMesh<V> out;
    if (!(cell > 0)) return out;
    auto cube_of = [&](const std::array<float, 3>& p) {
        std::array<std::int64_t, 3> c{};
        for (int a = 0; a < 3; ++a)
            c[a] = static_cast<std::int64_t>(std::clamp(std::floor(static_cast<double>(p[a]) / cell), -1e15, 1e15));
        return c;
    };
    auto hash = [](std::uint64_t k, std::uint64_t x) { return (k ^ x) * 1099511628211ull; };
    // Each used vertex's cube, and the point where a cube's vertices meet: the one nearest its middle.
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    const Clusters cl = assign_clusters(vertices, indices, 0, static_cast<std::uint32_t>(indices.size()), pos,
                                        [&](const std::array<float, 3>& p, const V&) {
                                            std::uint64_t k = 1469598103934665603ull;
                                            for (const auto x : cube_of(p)) k = hash(k, static_cast<std::uint64_t>(x));
                                            return k;
                                        });
    const std::vector<std::uint32_t>& cube = cl.of;
    std::vector<std::array<float, 3>> point(cl.sum.size());
    const std::vector<std::uint32_t> best = nearest_to_middles(vertices, cube, cl.sum, cl.count, pos);
    for (std::size_t c = 0; c < point.size(); ++c) point[c] = pos(vertices[best[c]]);
    // One vertex per cube and class, the first of them in index order.
    std::unordered_map<std::uint64_t, std::uint32_t> made;
    auto vertex_of = [&](std::uint32_t v) {
        const std::uint64_t k = hash(hash(1469598103934665603ull, cube[v]), klass(vertices[v]));
        const auto [it, fresh] = made.try_emplace(k, static_cast<std::uint32_t>(out.vertices.size()));
        if (fresh) out.vertices.push_back(place(vertices[v], point[cube[v]]));
        return it->second;
    };
    for (std::size_t t = 0; t + 3 <= indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
        if (cube[a] == none || cube[b] == none || cube[c] == none) continue;
        if (cube[a] == cube[b] || cube[b] == cube[c] || cube[a] == cube[c]) continue;
        out.indices.insert(out.indices.end(), {vertex_of(a), vertex_of(b), vertex_of(c)});
    }
    return out;
}

}  // namespace vz::render
