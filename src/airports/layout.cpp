// The layout's frame and the queries other parts of the program ask of a built layout: ground
// height, taxi routes, the nearest taxi node, the runway end for the wind and placed models.
#include "airports/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <stdexcept>
#include <string>

#include "core/geo.h"

namespace vz::airports {

namespace {
constexpr double R = geo::earth_radius;
using geo::pi;

double heading_deg(double dx, double dy) {
    double h = std::fmod(std::atan2(dx, dy) * 180.0 / pi, 360.0);
    return h < 0 ? h + 360.0 : h;
}
}  // namespace

LayoutFrame layout_frame(double lat_deg, double lon_deg) {
    LayoutFrame f;
    f.origin = geo::ecef_deg(lat_deg, lon_deg, 0);
    f.up = f.origin / length(f.origin);
    V3 e{-f.up.y, f.up.x, 0};
    f.east = length2(e) < 1e-12 ? V3{0, 1, 0} : normalize(e);
    f.north = cross(f.up, f.east);
    return f;
}

LocalPoint to_local(const LayoutFrame& f, V3 p) {
    V3 q = p * (R / std::max(dot(f.up, p), 1.0)) - f.origin;
    return {static_cast<float>(dot(f.east, q)), static_cast<float>(dot(f.north, q))};
}

LocalPoint to_local(const AirportLayout& l, V3 p) { return to_local(LayoutFrame{l.origin, l.east, l.north, l.up}, p); }

LocalPoint tile_point_to_local(const LayoutFrame& f, float px, float py, float extent, std::uint32_t tx,
                               std::uint32_t ty, std::uint8_t z) {
    double n = std::ldexp(1.0, z);
    double yf = (static_cast<double>(py) / extent + ty) / n;
    double lat = yf <= 1e-9 ? pi / 2 : yf >= 0.999999999 ? -pi / 2 : std::atan(std::sinh(pi * (1 - 2 * yf)));
    double lon = (static_cast<double>(px) / extent + tx) / n * 2 * pi - pi;
    return to_local(f, geo::ecef(lat, lon, 0));
}

std::pair<double, double> local_to_lat_lon(const LayoutFrame& f, LocalPoint p) {
    V3 q = f.origin + f.east * p.x + f.north * p.y;
    double s = std::clamp(q.z / length(q), -1.0, 1.0);
    return {std::asin(s) * 180.0 / pi, std::atan2(q.y, q.x) * 180.0 / pi};
}

V3 local_to_ecef(const AirportLayout& l, float x, float y, double height) {
    V3 q = l.origin + l.east * static_cast<double>(x) + l.north * static_cast<double>(y);
    return q * ((R + height) / length(q));
}

float segment_distance(LocalPoint p, LocalPoint a, LocalPoint b) {
    LocalPoint d = b - a;
    float t = std::clamp(dot(p - a, d) / std::max(dot(d, d), 1e-6f), 0.0f, 1.0f);
    return len(p - (a + d * t));
}

bool even_odd(std::span<const LocalPoint> ring, LocalPoint p, bool inside) {
    for (std::size_t i = 0, k = ring.size() - 1; i < ring.size(); k = i++) {
        LocalPoint a = ring[k], b = ring[i];
        if ((p.y < a.y) != (p.y < b.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

bool in_runway_rect(const LayoutRunway& r, LocalPoint p, float margin) {
    LocalPoint q = p - r.end_a;
    float t = dot(r.direction, q), c = std::abs(q.x * r.direction.y - q.y * r.direction.x);
    return t > -margin && t < r.length + margin && c < r.width * 0.5f + margin;
}

float layout_height_at(const AirportLayout& l, float x, float y) {
    float gx = std::clamp((x - l.grid_origin.x) / l.cell_size, 0.0f, static_cast<float>(l.grid_cols) - 1.001f);
    float gy = std::clamp((y - l.grid_origin.y) / l.cell_size, 0.0f, static_cast<float>(l.grid_rows) - 1.001f);
    // NaN coordinates read the south-west node rather than past the grid.
    if (!(gx >= 0)) gx = 0;
    if (!(gy >= 0)) gy = 0;
    auto i = static_cast<std::size_t>(gx), j = static_cast<std::size_t>(gy);
    float fx = gx - static_cast<float>(i), fy = gy - static_cast<float>(j);
    auto h = [&](std::size_t a, std::size_t b) { return l.heights[b * l.grid_cols + a]; };
    return (1 - fy) * ((1 - fx) * h(i, j) + fx * h(i + 1, j)) + fy * ((1 - fx) * h(i, j + 1) + fx * h(i + 1, j + 1));
}

double aim_point_distance(double length) {
    return length >= 2400 ? 400.0 : length >= 1200 ? 300.0 : std::max(0.22 * length, 120.0);
}

std::optional<std::vector<std::uint32_t>> taxi_path(const TaxiGraph& g, std::uint32_t from, std::uint32_t to) {
    const std::size_t n = g.nodes.size();
    if (from >= n || to >= n)
        throw std::out_of_range("taxi path: node " + std::to_string(from >= n ? from : to) + " is not in a graph of " +
                                std::to_string(n) + " nodes");
    std::vector<float> dist(n, std::numeric_limits<float>::infinity());
    std::vector<std::optional<std::uint32_t>> prev(n);
    auto key = [](float d) -> std::uint32_t {
        float k = d * 10.0f;
        if (!(k > 0)) return 0;
        if (k > 4294967040.0f) return 4294967295u;
        return static_cast<std::uint32_t>(k);
    };
    // Smallest key first; among equal keys the larger node index first.
    using Entry = std::pair<std::uint32_t, std::uint32_t>;
    auto later = [](const Entry& a, const Entry& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> heap(later);
    dist[from] = 0;
    heap.push({0, from});
    while (!heap.empty()) {
        auto [k, v] = heap.top();
        heap.pop();
        if (v == to) break;
        if (static_cast<float>(k) > dist[v] * 10.0f + 1.0f) continue;
        for (std::uint32_t e : g.nodes[v].edges) {
            const TaxiEdge& edge = g.edges[e];
            std::uint32_t w = edge.a == v ? edge.b : edge.a;
            float cost = dist[v] + edge.length * (edge.kind == 1 ? 3.0f : 1.0f);
            if (cost < dist[w]) {
                dist[w] = cost;
                prev[w] = v;
                heap.push({key(cost), w});
            }
        }
    }
    if (!std::isfinite(dist[to])) return std::nullopt;
    std::vector<std::uint32_t> path{to};
    while (path.back() != from) path.push_back(*prev[path.back()]);
    std::reverse(path.begin(), path.end());
    return path;
}

std::optional<std::uint32_t> nearest_taxi_node(const TaxiGraph& g, float x, float y) {
    std::optional<std::uint32_t> best;
    float best_d = 0;
    for (std::uint32_t i = 0; i < g.nodes.size(); ++i) {
        const TaxiNode& n = g.nodes[i];
        bool taxiway = std::any_of(n.edges.begin(), n.edges.end(), [&](std::uint32_t e) { return g.edges[e].kind == 0; });
        if (!taxiway) continue;
        float dx = n.position.x - x, dy = n.position.y - y, d = dx * dx + dy * dy;
        if (!best || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

double runway_end_score(double heading, float wind_from_deg, float wind_kt, double length_m, bool paved, bool end_a) {
    const double wind = std::max(static_cast<double>(wind_kt), 0.5);
    return std::cos((heading - wind_from_deg) * pi / 180.0) * wind * 600.0 + length_m * (paved ? 1.0 : 0.5) +
           (end_a ? 1.0 : 0.0);
}

std::pair<std::uint32_t, bool> best_runway_end(const AirportLayout& l, float wind_from_deg, float wind_kt) {
    std::pair<std::uint32_t, bool> best{0, true};
    double best_score = -std::numeric_limits<double>::infinity();
    for (std::uint32_t i = 0; i < l.runways.size(); ++i) {
        const LayoutRunway& r = l.runways[i];
        for (bool end_a : {true, false}) {
            double dx = end_a ? r.direction.x : -r.direction.x, dy = end_a ? r.direction.y : -r.direction.y;
            double score = runway_end_score(heading_deg(dx, dy), wind_from_deg, wind_kt, r.length, r.paved, end_a);
            if (score >= best_score) {
                best_score = score;
                best = {i, end_a};
            }
        }
    }
    return best;
}

void push_model_instance(const AirportLayout& l, V3 camera, std::vector<ObjectInstance>& out, std::uint32_t model,
                         float x, float y, float hx, float hy, std::array<float, 3> tint) {
    float h = layout_height_at(l, x, y);
    V3 pos = local_to_ecef(l, x, y, h) - camera;
    V3 f = l.east * static_cast<double>(hx) + l.north * static_cast<double>(hy);
    V3 u = l.up;
    V3 s = cross(f, u);
    auto c = [](double v) { return static_cast<float>(v); };
    ObjectInstance o;
    o.kind = model;
    o.rows[0] = {c(s.x), c(u.x), c(-f.x), c(pos.x)};
    o.rows[1] = {c(s.y), c(u.y), c(-f.y), c(pos.y)};
    o.rows[2] = {c(s.z), c(u.z), c(-f.z), c(pos.z)};
    o.tint = {tint[0], tint[1], tint[2], 0};
    out.push_back(o);
}

}  // namespace vz::airports
