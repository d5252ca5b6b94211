#include "buildings/chunks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "buildings/tile.h"

namespace vz::buildings {

std::uint8_t building_look(const BuildingVertex& v) {
    // As the shader rounds the class to its kind: surface / 50, to the nearest.
    constexpr std::uint8_t by_kind[6] = {0, 1, 3, 2, 4, 2};
    const std::uint32_t kind = ((v.col >> 24) + 25) / 50;
    return kind < 6 ? by_kind[kind] : 2;
}

std::vector<BuildingChunk> building_chunks(std::span<const BuildingVertex> vertices,
                                           std::span<const std::uint32_t> indices,
                                           std::span<const std::uint32_t> breaks) {
    std::vector<BuildingChunk> chunks;
    const auto end = static_cast<std::uint32_t>(indices.size() - indices.size() % 3);
    constexpr float inf = std::numeric_limits<float>::infinity();
    using P = std::array<float, 3>;
    P lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    BuildingChunk c{{}, 0, 0};
    auto close = [&] {
        if (c.count == 0) return;
        const P m{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
        float r2 = 0;
        for (std::uint32_t i = c.first; i < c.first + c.count; ++i) {
            if (indices[i] >= vertices.size()) continue;
            const P& q = vertices[indices[i]].pos;
            const float dx = q[0] - m[0], dy = q[1] - m[1], dz = q[2] - m[2];
            r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
        }
        c.sphere = {m[0], m[1], m[2], std::sqrt(r2)};
        chunks.push_back(c);
    };
    auto grow = [&](std::uint32_t t, P& l, P& h) {
        for (std::uint32_t k = t; k < t + 3; ++k) {
            if (indices[k] >= vertices.size()) continue;
            const P& q = vertices[indices[k]].pos;
            for (int a = 0; a < 3; ++a) {
                l[a] = std::min(l[a], q[a]);
                h[a] = std::max(h[a], q[a]);
            }
        }
    };
    std::size_t b = 0;
    for (std::uint32_t t = 0; t + 3 <= end; t += 3) {
        // Whether the chunk would reach across a break.
        bool at_break = false;
        for (; b < breaks.size() && breaks[b] <= t; ++b) at_break = at_break || breaks[b] > c.first;
        P l = lo, h = hi;
        grow(t, l, h);
        const float dx = h[0] - l[0], dy = h[1] - l[1], dz = h[2] - l[2];
        const bool full = c.count >= 3 * chunk_triangles;
        const bool far = dx * dx + dy * dy + dz * dz > 4 * chunk_reach * chunk_reach;
        const std::uint8_t look = indices[t] < vertices.size() ? building_look(vertices[indices[t]]) : 0;
        if (c.count == 0) c.look = look;
        if (c.count > 0 && (at_break || full || far || look != c.look)) {
            close();
            c = {{}, t, 0, look};
            l = {inf, inf, inf};
            h = {-inf, -inf, -inf};
            grow(t, l, h);
        }
        lo = l;
        hi = h;
        c.count += 3;
    }
    close();
    chunks.shrink_to_fit();  // kept with the tile for as long as it is loaded
    return chunks;
}

std::vector<std::uint32_t> tile_breaks(const BuildingTile& t) {
    const auto n = static_cast<std::uint32_t>(t.indices.size());
    std::vector<std::uint32_t> b = {0,
                                    t.base_building_end,
                                    t.middle_start,
                                    t.finest_start,
                                    t.far_start,
                                    t.far_tall_end,
                                    n};
    b.insert(b.end(), t.lod_ends.begin(), t.lod_ends.end());
    std::sort(b.begin(), b.end());
    b.erase(std::unique(b.begin(), b.end()), b.end());
    return b;
}

GroupedIndices group_by_look(std::span<const BuildingVertex> vertices, std::span<const std::uint32_t> indices,
                             std::span<const std::uint32_t> breaks) {
    GroupedIndices out;
    const auto size = static_cast<std::uint32_t>(indices.size());
    out.indices.assign(indices.begin(), indices.end());
    auto look_of = [&](std::uint32_t t) {
        return indices[t] < vertices.size() ? building_look(vertices[indices[t]]) : std::uint8_t{0};
    };
    bool any = false;
    std::vector<std::array<std::uint32_t, 3>> runs;  // this section's runs of one look: {first, count, look}
    for (std::size_t b = 0; b + 1 < breaks.size(); ++b) {
        const std::uint32_t from = breaks[b], to = std::min(breaks[b + 1], size);
        // Sections that do not hold whole triangles stay as they are.
        if (to <= from || from % 3 != 0 || (to - from) % 3 != 0) continue;
        runs.clear();
        for (std::uint32_t t = from; t < to; t += 3) {
            const std::uint32_t look = look_of(t);
            if (!runs.empty() && runs.back()[2] == look) runs.back()[1] += 3;
            else runs.push_back({t, 3, look});
        }
        std::uint32_t at = from;
        for (std::uint32_t look = 0; look < building_looks; ++look)
            for (const auto& [first, count, l] : runs) {
                if (l != look) continue;
                if (first != at) any = true;
                std::copy(indices.begin() + first, indices.begin() + first + count, out.indices.begin() + at);
                out.moved.push_back({first, at, count});
                at += count;
            }
    }
    if (!any) {
        out.moved.clear();
        return out;
    }
    std::sort(out.moved.begin(), out.moved.end());
    return out;
}

void group_and_cut(BuildingTile& t) {
    const std::vector<std::uint32_t> breaks = tile_breaks(t);
    GroupedIndices grouped = group_by_look(t.vertices, t.indices, breaks);
    t.chunks = building_chunks(t.vertices, grouped.indices, breaks);
    t.moved = std::move(grouped.moved);
    if (!t.moved.empty()) t.gpu_indices = std::move(grouped.indices);
}

}  // namespace vz::buildings
