// The surface the aircraft touches where the photoreal tiles replace the ground: the finest
// loaded meshes near the zone centre, read along the vertical through one grid cell each.
#include <algorithm>
#include <cmath>
#include <limits>

#include "tiles3d/geodesy.h"
#include "tiles3d/tileset.h"

namespace vz::tiles3d {

namespace {
// Seconds over which a newly loaded mesh gains full weight in ground_height; one second after
// loaded_at the weight is 1 / 2.5 = 0.4.
constexpr double fade_in_time = 2.5;
constexpr float largest_f32 = std::numeric_limits<float>::max();
constexpr double largest_f64 = std::numeric_limits<double>::max();

struct Hit {
    double height, weight;
};
}  // namespace

// Drops p onto the mesh's east/north plane, so p's own height has no influence, then tests the
// triangles of the one grid cell under it. Results are heights over sphere_radius; a side with no
// surface stays empty.
VerticalHits mesh_vertical_hits(const LoadedPhotoMesh& m, V3 p, double below_limit, double above_limit) {
    VerticalHits out;
    const V3 d = p - m.centre;
    const float u = static_cast<float>(dot(m.east, d)), v = static_cast<float>(dot(m.north, d));
    if (u < m.grid_min[0] || v < m.grid_min[1] || u > m.grid_max[0] || v > m.grid_max[1]) return out;
    const V3 q = m.centre + m.east * u + m.north * v;
    // Triangle heights are measured from the tangent plane, the limits from the sphere, so the
    // limits are shifted by the plane's height at q. An unbounded limit skips the shift and is
    // clamped to the float maximum, which keeps the cast in range.
    const double base = below_limit < largest_f64 ? length(q) - sphere_radius : 0.0;
    const float lo = static_cast<float>(std::min(below_limit - base, static_cast<double>(largest_f32)));
    const float hi = static_cast<float>(std::min(above_limit - base, static_cast<double>(largest_f32)));
    const auto cell_index = [&](float x, float lo_edge, std::uint64_t cells) -> std::uint64_t {
        const float c = std::floor((x - lo_edge) / m.grid_cell);
        // The negated test also sends NaN to cell 0.
        if (!(c > 0)) return 0;
        // A point on the far edge gives c equal to cells, so with 10 cells index 10 becomes 9.
        // Huge values are caught before the conversion, which would be undefined for them.
        return std::min<std::uint64_t>(c >= 1e18f ? cells - 1 : static_cast<std::uint64_t>(c), cells - 1);
    };
    const std::uint64_t cx = cell_index(u, m.grid_min[0], m.grid_nx), cy = cell_index(v, m.grid_min[1], m.grid_ny);
    const std::uint64_t cell = cy * m.grid_nx + cx;
    if (cell + 1 >= m.cell_starts.size()) return out;
    std::optional<float> below, above;
    for (std::uint32_t i = m.cell_starts[cell]; i < m.cell_starts[cell + 1]; ++i) {
        const auto& t = m.triangles[m.cell_triangles[i]];
        const auto& a = m.local_positions[t[0]];
        const auto& b = m.local_positions[t[1]];
        const auto& c = m.local_positions[t[2]];
        const float det = (c[0] - b[0]) * (a[1] - c[1]) + (a[0] - c[0]) * (b[1] - c[1]);
        // The determinant is twice the triangle's area seen from above; near zero the triangle
        // stands upright and has no single height here.
        if (std::fabs(det) < 1e-6f) continue;
        const float l1 = ((b[1] - c[1]) * (u - c[0]) + (c[0] - b[0]) * (v - c[1])) / det;
        const float l2 = ((c[1] - a[1]) * (u - c[0]) + (a[0] - c[0]) * (v - c[1])) / det;
        const float l3 = 1 - l1 - l2;
        // The small tolerance keeps a vertical through a shared edge from slipping between both
        // triangles.
        if (!(l1 >= -1e-4f && l2 >= -1e-4f && l3 >= -1e-4f)) continue;
        const float h = l1 * a[2] + l2 * b[2] + l3 * c[2];
        // With lo 10 and hi 50, surfaces at 4, 8, 20 and 30 give below 8 and above 20.
        if (h <= lo) {
            if (!below || h > *below) below = h;
        } else if (h <= hi) {
            if (!above || h < *above) above = h;
        }
    }
    if (below) out.below = length(q + m.up * static_cast<double>(*below)) - sphere_radius;
    if (above) out.above = length(q + m.up * static_cast<double>(*above)) - sphere_radius;
    return out;
}

bool cut_contains(const Cut& cut, V3 p) {
    const V3 d = p - cut.floor_middle;
    const float e = static_cast<float>(dot(cut.east, d)), n = static_cast<float>(dot(cut.north, d));
    if (e * e + n * n > cut.radius * cut.radius) return false;
    bool inside = false;
    const std::size_t m = cut.outline.size();
    for (std::size_t i = 0, j = m - 1; i < m; j = i++) {
        const auto& pi = cut.outline[i];
        const auto& pj = cut.outline[j];
        // The strict comparison on both ends counts a shared corner once and rules out level
        // edges, so the division below never has a zero divisor.
        if ((n < pi[1]) != (n < pj[1])) {
            const float x = (n - pi[1]) * (pj[0] - pi[0]) / (pj[1] - pi[1]) + pi[0];
            if (x > e) inside = !inside;
        }
    }
    return inside;
}

// Takes radians. The order of ground_nodes decides: the first mesh hit gives the height, the next
// one only what it fades in from.
std::optional<double> ground_height(const PhotorealTileset& s, double lat, double lon, bool use_hint, double hint) {
    if (s.zone_radius <= 0 || s.ground_nodes.empty()) return std::nullopt;
    const V3 p = V3{std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)} * sphere_radius;
    const V3 u = s.zone_centre / length(s.zone_centre);
    const V3 v = p - s.zone_centre;
    const double d = length(v - u * dot(v, u));
    if (d > s.zone_radius - 0.5 * dissolve_share * s.detail_radius) return std::nullopt;
    if (!s.datum) return std::nullopt;
    for (const Cut& c : s.cuts)
        if (cut_contains(c, p)) return std::nullopt;
    const double now = seconds(s);
    Hit hits[3];
    int n = 0;
    for (std::uint32_t id : s.ground_nodes) {
        if (n == 3) break;
        if (id >= s.nodes.size()) continue;
        const PhotoNode& node = s.nodes[id];
        if (node.state != NodeState::Loaded || !node.loaded) continue;
        // With both limits unbounded every surface counts as below, so this yields the topmost
        // one.
        VerticalHits h = mesh_vertical_hits(*node.loaded, p, largest_f64, largest_f64);
        if (h.below)
            hits[n++] = {*h.below + *s.datum, std::clamp((now - node.loaded->loaded_at) / fade_in_time, 0.0, 1.0)};
    }
    if (n == 0) return std::nullopt;
    const auto [h1, w1] = hits[0];
    if (w1 >= 1) return h1;
    const double fallback = n > 1 ? hits[1].height : (use_hint ? hint : h1);
    // For h1 100, weight 0.4 and fallback 90 the result is 94, so the ground does not jump when a
    // mesh arrives. A hint must already include the datum.
    return fallback + w1 * (h1 - fallback);
}

// Returns true when the node needs nothing more: it is out of range or fully covered by what was
// appended to out. False tells the parent that a gap remains.
bool loaded_nodes_near(const PhotorealTileset& s, std::uint32_t id, const NearQuery& q, std::vector<std::uint32_t>& out,
                       std::uint32_t depth) {
    const PhotoNode& node = s.nodes[id];
    const V3 v = node.centre + q.up * q.shift - q.point;
    const double h = dot(v, q.up);
    if (h < -node.radius) return true;
    if (length(v - q.up * h) > node.radius + q.radius + 10) return true;
    std::vector<std::uint32_t> found;
    if (depth <= 63 && !node.children.empty()) {
        bool all = true;
        // The recursive call stands before && so that the remaining children are still visited
        // after one fails.
        for (std::uint32_t c : node.children) all = loaded_nodes_near(s, c, q, found, depth + 1) && all;
        if (all) {
            out.insert(out.end(), found.begin(), found.end());
            return true;
        }
    }
    // A loaded parent replaces its incomplete children, whose partial finds are dropped so that
    // surfaces do not overlap.
    if (node.state == NodeState::Loaded && node.geometric_error <= 140) {
        out.push_back(id);
        return true;
    }
    // Partial finds are still passed up, and an ancestor that is loaded and fine enough may
    // discard them in favour of itself.
    out.insert(out.end(), found.begin(), found.end());
    return false;
}

}  // namespace vz::tiles3d
