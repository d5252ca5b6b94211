/*
 * Pulls mesh vertices on roads and airport surfaces onto smooth fitted heights. pave_mesh drives
 * the work: it projects the vertices into a local east/north/up plane, draws the map's lines and
 * areas into a byte raster and lets the value under a vertex choose its group. grid_vertices fits
 * one height grid per group, using smooth_grid and estimate, and estimate reads the result back
 * when vertices move. Raster values double as priorities, 1 for roads, 2 and 3 for airport
 * surfaces, 4 for bridges, so where shapes overlap the higher one stays.
 */
#include "tiles3d/pave.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "core/geo.h"
#include "roads/network.h"

namespace vz::pave {

namespace {

// Relaxed order is enough because the flag guards no other data. pave_mesh does not read it, so a
// caller that wants the switch obeyed tests enabled() first.
std::atomic<bool> g_enabled{true};

constexpr double pi = 3.14159265358979323846;
constexpr std::int64_t zoom14 = 16384;

// Flat at both ends, so a fade built on it has no crease: 0.25 gives 0.156, 0.5 gives 0.5. The
// argument must already lie in 0 to 1.
float smoothstep01(float x) { return x * x * (3 - 2 * x); }
float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }

// Sorts by IEEE total order (NaN last), which a plain `<` would leave undefined.
bool total_less(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return !std::isnan(a) && std::isnan(b);
    return a < b;
}

std::int64_t tile_column(double lon) {
    // Longitude 0 gives column 8192. Exactly pi would give 16384, one past the end, and the clamp
    // brings it back to 16383.
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((lon + pi) / (2 * pi) * zoom14)), 0, zoom14 - 1);
}
std::int64_t tile_row(double lat) {
    // Web Mercator has no finite row at the poles, so latitude stops near 85.05 degrees, the edge
    // of the square map.
    lat = std::clamp(lat, -1.4844, 1.4844);
    return std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::floor((1 - std::asinh(std::tan(lat)) / pi) / 2 * zoom14)), 0, zoom14 - 1);
}

// A segment of half-width `half` drawn with `value` (the larger value stays).
void draw_segment(Raster& r, std::array<float, 2> a, std::array<float, 2> b, float half, std::uint8_t value, bool line) {
    const float ax = (a[0] - r.ox) / r.c, ay = (a[1] - r.oy) / r.c, bx = (b[0] - r.ox) / r.c, by = (b[1] - r.oy) / r.c;
    const float h = half / r.c;
    const auto x0 = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(std::min(ax, bx) - h)), 0);
    const auto x1 = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(std::max(ax, bx) + h)), r.nx - 1);
    const auto y0 = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(std::min(ay, by) - h)), 0);
    const auto y1 = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(std::max(ay, by) + h)), r.ny - 1);
    // The floor keeps the division for `t` defined when both ends coincide; `t` is then 0 and the
    // segment draws as a disc of radius `h`.
    const float dx = bx - ax, dy = by - ay, l2 = std::max(dx * dx + dy * dy, 0.000001f);
    for (std::int64_t j = y0; j <= y1; ++j)
        for (std::int64_t i = x0; i <= x1; ++i) {
            const float px = i + 0.5f, py = j + 0.5f;
            const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0f, 1.0f);
            const float ex = px - (ax + t * dx), ey = py - (ay + t * dy);
            if (!(ex * ex + ey * ey < h * h)) continue;
            std::uint8_t& cell = r.cells[static_cast<std::size_t>(i + j * r.nx)];
            // With `line` set, `value` is not used: cells below 3 become 3, while a bridge's 4
            // stays and keeps its vertices out of the paving.
            if (line) {
                if (cell <= 2) cell = 3;  // a paved aeroway line over anything but airport paving
            } else {
                cell = std::max(cell, value);
            }
        }
}

// Convex hull by Andrew's monotone chain over points sorted by e, then n.
std::vector<std::array<float, 2>> outline_of(std::vector<std::array<float, 2>> pts) {
    std::sort(pts.begin(), pts.end(), [](const auto& a, const auto& b) {
        if (total_less(a[0], b[0])) return true;
        if (total_less(b[0], a[0])) return false;
        return total_less(a[1], b[1]);
    });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() <= 2) return pts;
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
    };
    std::vector<std::array<float, 2>> hull;
    // Lower chain, left to right. A point that makes no strict left turn is dropped, so points
    // along a straight edge vanish and the hull runs anticlockwise.
    for (const auto& p : pts) {
        while (hull.size() >= 2 && !(cross(hull[hull.size() - 2], hull.back(), p) > 0)) hull.pop_back();
        hull.push_back(p);
    }
    // The upper chain may pop its own points but not the lower chain's. With three points in the
    // lower one, `lower` is 4, so popping waits until an upper point has been added.
    const std::size_t lower = hull.size() + 1;
    for (std::size_t i = pts.size() - 1; i-- > 0;) {
        while (hull.size() >= lower && !(cross(hull[hull.size() - 2], hull.back(), pts[i]) > 0)) hull.pop_back();
        hull.push_back(pts[i]);
    }
    hull.pop_back();
    return hull;
}

// Unsigned distance to the nearest edge, with the last point joined back to the first. An empty
// outline gives 0, which pave_mesh turns into no movement.
float distance_to_outline(const std::vector<std::array<float, 2>>& o, float e, float n) {
    if (o.empty()) return 0;
    if (o.size() == 1) return std::hypot(e - o[0][0], n - o[0][1]);
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < o.size(); ++i) {
        const auto& a = o[i];
        const auto& b = o[(i + 1) % o.size()];
        const float dx = b[0] - a[0], dy = b[1] - a[1], l2 = dx * dx + dy * dy;
        const float t = l2 > 0 ? std::clamp(((e - a[0]) * dx + (n - a[1]) * dy) / l2, 0.0f, 1.0f) : 0.0f;
        best = std::min(best, std::hypot(e - (a[0] + t * dx), n - (a[1] + t * dy)));
    }
    return best;
}

}  // namespace

bool enabled() { return g_enabled.load(std::memory_order_relaxed); }
void set_enabled(bool on) { g_enabled.store(on, std::memory_order_relaxed); }

// Scanline fill: each row of cell centres is cut with the edges of all rings at once, the
// crossings are sorted and the cells between successive pairs are filled. A hole's crossings fall
// between those of its outer ring and leave a gap.
void rasterize_cells(Raster& r, std::span<const Ring> rings, std::uint8_t value) {
    float lo = std::numeric_limits<float>::infinity(), hi = -lo;
    for (const Ring& ring : rings)
        for (const auto& p : ring) {
            const float y = (p[1] - r.oy) / r.c;
            lo = std::min(lo, y), hi = std::max(hi, y);
        }
    if (!(lo <= hi)) return;
    const auto j0 = std::max<std::int64_t>(static_cast<std::int64_t>(std::floor(lo)), 0);
    const auto j1 = std::min<std::int64_t>(static_cast<std::int64_t>(std::ceil(hi)), r.ny) - 1;
    std::vector<float> xs;
    for (std::int64_t j = j0; j <= j1; ++j) {
        const float y = static_cast<float>(j) + 0.5f;
        xs.clear();
        for (const Ring& ring : rings)
            for (std::size_t k = 0; k < ring.size(); ++k) {
                const auto& a = ring[k];
                const auto& b = ring[(k + 1) % ring.size()];
                const float ax = (a[0] - r.ox) / r.c, ay = (a[1] - r.oy) / r.c;
                const float bx = (b[0] - r.ox) / r.c, by = (b[1] - r.oy) / r.c;
                // An end exactly on the scanline counts as below it, so an outline passing through
                // a shared corner is cut once, not twice. Level edges are skipped too, which keeps
                // `by - ay` from being 0.
                if ((ay > y) == (by > y)) continue;
                xs.push_back(ax + (bx - ax) * (y - ay) / (by - ay));
            }
        std::sort(xs.begin(), xs.end(), total_less);
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Picks the cells whose centres lie between two crossings: 2.2 and 5.7 give cells 2 to
            // 5, with centres 2.5 to 5.5.
            const auto i0 = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(xs[k] - 0.5f)), 0);
            const auto i1 = std::min<std::int64_t>(static_cast<std::int64_t>(std::floor(xs[k + 1] - 0.5f)) + 1, r.nx) - 1;
            for (std::int64_t i = i0; i <= i1; ++i) {
                std::uint8_t& cell = r.cells[static_cast<std::size_t>(i + j * r.nx)];
                cell = std::max(cell, value);
            }
        }
    }
}

std::pair<float, float> estimate(const PaveGrid& g, float e, float n) {
    // Heights belong to cell centres, hence the half: with 2 m cells and the origin at 0, e = 3
    // gives gx = 1, the centre of cell 1.
    const float gx = (e - g.origin[0]) / g.cell - 0.5f, gy = (n - g.origin[1]) / g.cell - 0.5f;
    const float fi = std::floor(gx), fj = std::floor(gy);
    if (!std::isfinite(fi) || !std::isfinite(fj)) return {0, 0};
    const auto i = static_cast<std::int64_t>(fi), j = static_cast<std::int64_t>(fj);
    const float tx = gx - fi, ty = gy - fj;
    const std::array<std::int64_t, 4> ci = {i, i + 1, i, i + 1}, cj = {j, j, j + 1, j + 1};
    const std::array<float, 4> w = {(1 - tx) * (1 - ty), tx * (1 - ty), (1 - tx) * ty, tx * ty};
    float sum = 0, wsum = 0;
    for (int k = 0; k < 4; ++k) {
        // Cells outside the grid or without weight are left out and the rest is rescaled by
        // `wsum`, so a gap does not drag the height toward 0. The returned weight drops instead,
        // and callers reject it at 0.05 or less.
        if (ci[k] < 0 || cj[k] < 0 || ci[k] >= g.nx || cj[k] >= g.ny) continue;
        const std::size_t c = static_cast<std::size_t>(ci[k] + cj[k] * g.nx);
        if (!(g.weights[c] > 0.0001f)) continue;
        sum += w[k] * g.heights[c];
        wsum += w[k];
    }
    return {wsum > 0 ? sum / wsum : 0.0f, wsum};
}

void smooth_grid(PaveGrid& g, float width) {
    // `width` is the Gaussian's deviation, cut off at 2.5 deviations. Width 6 on 2 m cells gives
    // sigma 3 and R 8, a kernel of 17 entries.
    const float sigma = width / g.cell;
    if (!(sigma > 0) || g.nx <= 0 || g.ny <= 0) return;
    const auto R = static_cast<std::int64_t>(std::ceil(2.5f * sigma));
    std::vector<float> K(static_cast<std::size_t>(2 * R + 1));
    for (std::int64_t i = -R; i <= R; ++i) K[static_cast<std::size_t>(i + R)] = std::exp(-float(i * i) / (2 * sigma * sigma));
    const std::size_t cells = static_cast<std::size_t>(g.nx * g.ny);
    std::vector<float> A(cells), B(cells), A2(cells, 0), B2(cells, 0);
    // Height times weight and weight are smoothed separately and divided at the end. Empty cells
    // thus take their height from neighbours, and the kernel need not sum to 1 because its scale
    // cancels in the ratio.
    for (std::size_t c = 0; c < cells; ++c) A[c] = g.heights[c] * g.weights[c], B[c] = g.weights[c];
    for (std::int64_t y = 0; y < g.ny; ++y)
        for (std::int64_t x = 0; x < g.nx; ++x) {
            float a = 0, b = 0;
            for (std::int64_t i = std::max(-R, -x); i <= std::min(R, g.nx - 1 - x); ++i) {
                const std::size_t c = static_cast<std::size_t>(x + i + y * g.nx);
                a += K[static_cast<std::size_t>(i + R)] * A[c];
                b += K[static_cast<std::size_t>(i + R)] * B[c];
            }
            A2[static_cast<std::size_t>(x + y * g.nx)] = a, B2[static_cast<std::size_t>(x + y * g.nx)] = b;
        }
    for (std::int64_t y = 0; y < g.ny; ++y)
        for (std::int64_t x = 0; x < g.nx; ++x) {
            float a = 0, b = 0;
            for (std::int64_t i = std::max(-R, -y); i <= std::min(R, g.ny - 1 - y); ++i) {
                const std::size_t c = static_cast<std::size_t>(x + (y + i) * g.nx);
                a += K[static_cast<std::size_t>(i + R)] * A2[c];
                b += K[static_cast<std::size_t>(i + R)] * B2[c];
            }
            const std::size_t c = static_cast<std::size_t>(x + y * g.nx);
            g.weights[c] = b;
            g.heights[c] = b > 0.000001f ? a / b : 0.0f;
        }
}

// Starts from a widely smoothed median per cell, then averages the samples close to that surface
// in up to two passes. `p` holds the limits below and above for the passes in 0 to 3, the cell
// size in 4, the first smoothing width in 5 and the passes' widths in 6 and 7.
std::optional<PaveGrid> grid_vertices(std::span<const std::array<float, 3>> samples, const Params& p) {
    if (samples.size() < 8) return std::nullopt;
    float min_e = std::numeric_limits<float>::infinity(), min_n = min_e, max_e = -min_e, max_n = -min_e;
    for (const auto& s : samples) {
        min_e = std::min(min_e, s[0]), max_e = std::max(max_e, s[0]);
        min_n = std::min(min_n, s[1]), max_n = std::max(max_n, s[1]);
    }
    if (!(min_e <= max_e) || !(min_n <= max_n)) return std::nullopt;
    PaveGrid g;
    g.cell = p[4];
    // Leaves a spare cell on both sides so that estimate finds neighbours at the rim: samples from
    // 0 to 10 on 2 m cells give origin -2 and 8 cells, of which 0 and 7 are empty.
    g.origin = {min_e - p[4], min_n - p[4]};
    g.nx = static_cast<std::int64_t>(std::floor((max_e - g.origin[0]) / g.cell)) + 2;
    g.ny = static_cast<std::int64_t>(std::floor((max_n - g.origin[1]) / g.cell)) + 2;
    const std::size_t cells = static_cast<std::size_t>(g.nx * g.ny);
    auto cell_of = [&](const std::array<float, 3>& s) {
        auto ix = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::max(std::floor((s[0] - g.origin[0]) / g.cell), 0.0f)), 0, g.nx - 1);
        auto iy = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::max(std::floor((s[1] - g.origin[1]) / g.cell), 0.0f)), 0, g.ny - 1);
        return static_cast<std::size_t>(ix + iy * g.nx);
    };
    std::vector<std::vector<float>> bins(cells);
    for (const auto& s : samples) bins[cell_of(s)].push_back(s[2]);
    g.heights.assign(cells, 0);
    g.weights.assign(cells, 0);
    for (std::size_t c = 0; c < cells; ++c) {
        auto& b = bins[c];
        if (b.empty()) continue;
        std::sort(b.begin(), b.end(), total_less);
        // The median shrugs off a few high samples in a cell; for an even count it is the upper of
        // the middle two.
        g.heights[c] = b[b.size() / 2];
        g.weights[c] = 1;
    }
    smooth_grid(g, p[5]);
    // Two passes keep only the samples near the surface (a car roof, a lamp post fall out).
    const std::array<std::array<float, 3>, 2> passes = {{{p[0], p[1], p[6]}, {p[2], p[3], p[7]}}};
    for (const auto& [below, above, width] : passes) {
        std::vector<double> sum(cells, 0);
        std::vector<std::uint32_t> count(cells, 0);
        std::uint64_t total = 0;
        for (const auto& s : samples) {
            // Reads the surface of the round before, as `g` changes only after this loop. Road
            // samples must lie within 1.0 m below and 0.8 m above it in the first pass, and within
            // 0.4 m in the second.
            const auto [e, w] = estimate(g, s[0], s[1]);
            if (!(w > 0.05f)) continue;
            const float r = s[2] - e;
            if (!(-below < r && r < above)) continue;
            const std::size_t c = cell_of(s);
            sum[c] += s[2];
            ++count[c];
            ++total;
        }
        // Too few samples survive for another fit, so the surface of the round before is returned.
        if (total < 8) break;
        for (std::size_t c = 0; c < cells; ++c) {
            // The cap keeps a densely sampled cell from outweighing its neighbours; a cell that
            // lost its samples gets weight 0 and is filled from around it.
            g.weights[c] = static_cast<float>(std::min<std::uint32_t>(count[c], 4));
            g.heights[c] = count[c] ? static_cast<float>(sum[c] / count[c]) : 0.0f;
        }
        smooth_grid(g, width);
    }
    return g;
}

std::array<float, 2> map_point_local(TileId t, float extent, float x, float y, V3 centre, V3 east, V3 north, V3 up) {
    (void)centre;
    const double n = static_cast<double>(std::int64_t{1} << t.z);
    const double lat = std::atan(std::sinh((1 - 2 * (y / extent + t.y) / n) * pi));
    const double lon = (x / extent + t.x) / n * 2 * pi - pi;
    // Subtracted in double because both vectors are an earth radius long, where float steps are
    // about half a metre. The point straight along `up` maps to (0, 0).
    const V3 p = geo::unit_at(lat, lon) * geo::earth_radius - up * geo::earth_radius;
    return {static_cast<float>(dot(p, east)), static_cast<float>(dot(p, north))};
}

// `m` is a copy, but its spans point at the caller's vertices. The early returns all come before
// step 7, the only one that writes, and leave the mesh as it was.
std::size_t pave_mesh(MeshView m, const FeatureSource& features) {
    const std::size_t nv = std::min(m.positions.size(), m.geodetic.size());
    if (nv == 0 || !features) return 0;
    // 1. The local plane.
    const std::array<float, 3> e32{float(m.east.x), float(m.east.y), float(m.east.z)};
    const std::array<float, 3> n32{float(m.north.x), float(m.north.y), float(m.north.z)};
    const std::array<float, 3> u32{float(m.up.x), float(m.up.y), float(m.up.z)};
    auto dot32 = [](const std::array<float, 3>& a, const std::array<float, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    std::vector<std::array<float, 3>> local(nv);
    float min_e = std::numeric_limits<float>::infinity(), min_n = min_e, max_e = -min_e, max_n = -min_e;
    for (std::size_t i = 0; i < nv; ++i) {
        local[i] = {dot32(m.positions[i], e32), dot32(m.positions[i], n32), dot32(m.positions[i], u32)};
        min_e = std::min(min_e, local[i][0]), max_e = std::max(max_e, local[i][0]);
        min_n = std::min(min_n, local[i][1]), max_n = std::max(max_n, local[i][1]);
    }
    if (!(min_e <= max_e) || !(min_n <= max_n)) return 0;
    const float extent = std::max(max_e - min_e, max_n - min_n);
    if (extent > 3000) return 0;
    // 2. The map tiles under the mesh.
    std::int64_t c0 = zoom14, c1 = -1, r0 = zoom14, r1 = -1;
    for (std::size_t i = 0; i < nv; ++i) {
        const std::int64_t c = tile_column(m.geodetic[i].lon), r = tile_row(m.geodetic[i].lat);
        c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
    }
    // At most nine map tiles, such as 3 by 3. A mesh across the 180th meridian touches columns 0
    // and 16383 and so stays unpaved.
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > 9) return 0;
    // 3. The raster of roads, bridges and airport surfaces.
    Raster ras;
    // Cells grow with the mesh to bound the raster: 300 m across gives 1 m cells, 3000 m gives 2 m
    // cells and nx = 1531.
    ras.c = std::max(extent / 1500.0f, 1.0f);
    ras.ox = min_e - 30, ras.oy = min_n - 30;
    ras.nx = static_cast<std::int64_t>(std::ceil((max_e - min_e + 60) / ras.c)) + 1;
    ras.ny = static_cast<std::int64_t>(std::ceil((max_n - min_n + 60) / ras.c)) + 1;
    ras.cells.assign(static_cast<std::size_t>(ras.nx * ras.ny), 0);
    bool drawable = false;
    for (std::int64_t r = r0; r <= r1; ++r)
        for (std::int64_t c = c0; c <= c1; ++c) {
            const TileId t{14, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)};
            auto f = features(t);
            if (!f) continue;
            const float E = f->extent;
            auto local_of = [&](const mvt::Point& p) { return map_point_local(t, E, p.x, p.y, m.centre, m.east, m.north, m.up); };
            const bool urban = f->buildings.size() > 150;
            for (const sources::TransportLine& l : f->transport) {
                if (l.brunnel == 2) continue;
                const bool bridge = l.brunnel == 1;
                if (!bridge && l.road_class > 6) continue;
                drawable = true;
                const float w = roads::road_width(l, urban);
                // Bridges are drawn 3 m wider on both sides so that their surroundings are left
                // alone too, roads slightly narrow: a width of 7 gives halves of 6.5 and 3.2.
                const float half = bridge ? (l.road_class == 9 ? 4.0f : w / 2 + 3) : w / 2 - 0.3f;
                for (std::size_t k = 0; k + 1 < l.points.size(); ++k)
                    draw_segment(ras, local_of(l.points[k]), local_of(l.points[k + 1]), half, bridge ? 4 : 1, false);
            }
            for (const sources::AerowayLine& l : f->aeroway_lines) {
                if (!l.paved) continue;
                drawable = true;
                for (std::size_t k = 0; k + 1 < l.points.size(); ++k)
                    draw_segment(ras, local_of(l.points[k]), local_of(l.points[k + 1]), l.width / 2, 3, true);
            }
            for (const sources::AerowayArea& a : f->aeroway_areas) {
                if (a.kind < 1 || a.kind > 4) continue;
                drawable = true;
                std::vector<Ring> rings;
                for (const auto& part : a.rings) {
                    Ring ring;
                    for (const auto& p : part) ring.push_back(local_of(p));
                    rings.push_back(std::move(ring));
                }
                rasterize_cells(ras, rings, a.kind <= 2 ? 2 : 3);
            }
        }
    if (!drawable) return 0;
    // 4. Samples: vertices well inside a road or an airport surface.
    const std::int64_t k = std::max<std::int64_t>(static_cast<std::int64_t>(std::ceil(2 / ras.c)), 1);
    auto group_of = [](std::uint8_t v) { return v == 1 ? 0 : (v == 2 || v == 3) ? 1 : -1; };
    struct Move {
        std::size_t vertex;
        std::uint8_t value;
        float weight;
    };
    std::vector<Move> moves;
    std::array<std::vector<std::array<float, 3>>, 2> samples;
    for (std::size_t i = 0; i < nv; ++i) {
        const float fx = std::floor((local[i][0] - ras.ox) / ras.c), fy = std::floor((local[i][1] - ras.oy) / ras.c);
        if (!(fx >= 0 && fy >= 0 && fx < ras.nx && fy < ras.ny)) continue;
        const auto x = static_cast<std::int64_t>(fx), y = static_cast<std::int64_t>(fy);
        const std::uint8_t v = ras.cells[static_cast<std::size_t>(x + y * ras.nx)];
        const int g = group_of(v);
        if (g < 0) continue;
        std::int64_t same = 0;
        for (std::int64_t dy = -k; dy <= k; ++dy)
            for (std::int64_t dx = -k; dx <= k; ++dx) {
                const std::int64_t xx = x + dx, yy = y + dy;
                if (xx < 0 || yy < 0 || xx >= ras.nx || yy >= ras.ny) continue;
                same += group_of(ras.cells[static_cast<std::size_t>(xx + yy * ras.nx)]) == g;
            }
        // Neighbours off the raster count as not matching, since the divisor is the full square.
        // Weight rises from 0 at a share of 0.3 to 1 at 0.8: with 1 m cells, 14 of 25 give share
        // 0.56 and weight 0.52, just enough to become a sample.
        const float share = static_cast<float>(same) / static_cast<float>((2 * k + 1) * (2 * k + 1));
        const float weight = clamp01(2 * (share - 0.3f));
        if (!(weight > 0)) continue;
        moves.push_back({i, v, weight});
        if (weight > 0.5f) samples[static_cast<std::size_t>(g)].push_back(local[i]);
    }
    // 5. The two surfaces.
    const std::array<std::optional<PaveGrid>, 2> grids = {grid_vertices(samples[0], road_params),
                                                          grid_vertices(samples[1], airfield_params)};
    if (!grids[0] && !grids[1]) return 0;
    // 6. The mesh's outline, toward which every move fades (tile seams stay put).
    std::vector<std::array<float, 2>> pts(nv);
    for (std::size_t i = 0; i < nv; ++i) pts[i] = {local[i][0], local[i][1]};
    const auto outline = outline_of(std::move(pts));
    // 7. The moves.
    std::size_t moved = 0;
    for (const Move& mv : moves) {
        const int g = group_of(mv.value);
        const auto& grid = grids[static_cast<std::size_t>(g)];
        if (!grid) continue;
        const auto& p = local[mv.vertex];
        const auto [s, w] = estimate(*grid, p[0], p[1]);
        if (!(w > 0.05f)) continue;
        const float r = p[2] - s;
        const float l_up = mv.value == 1 ? 4.5f : mv.value == 2 ? 3.0f : 5.0f;
        if (!(-3 <= r && r <= l_up)) continue;
        const float d = distance_to_outline(outline, p[0], p[1]);
        // The pull fades over the last quarter of the height range, so neighbours on both sides of
        // the limit do not tear apart. On a road it is full up to 3.375 m above the surface and 0
        // at 4.5 m; below, it fades from -2.25 m to -3 m.
        const float t_top = clamp01((l_up - r) / (0.25f * l_up));
        const float t_edge = clamp01(d / (g == 0 ? 4.0f : 16.0f));
        const float t_bottom = clamp01((r + 3) / (0.25f * 3));
        // A road vertex 1 m above the surface, 2 m from the outline and of weight 1 has t_edge 0.5
        // and moves down by 0.5 m.
        const float delta = smoothstep01(t_edge) * t_bottom * mv.weight * t_top * (s - p[2]);
        if (delta == 0) continue;
        auto& q = m.positions[mv.vertex];
        // Movement is along `up` only and the tests read the unchanged `local`, so the order of
        // the moves does not matter. The geodetic height takes the same change to stay in step.
        for (int c = 0; c < 3; ++c) q[static_cast<std::size_t>(c)] += delta * u32[static_cast<std::size_t>(c)];
        m.geodetic[mv.vertex].h += delta;
        ++moved;
    }
    return moved;
}

}  // namespace vz::pave
