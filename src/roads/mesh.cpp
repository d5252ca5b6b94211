#include "roads/mesh.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "buildings/frame.h"
#include "roads/clip.h"
#include "scenery/elevation.h"

namespace vz::roads {

namespace {
constexpr float densify_m = 9.0f, short_segment_m = 0.05f, min_piece_m = 0.5f;
constexpr float ribbon_lift = 0.12f, car_lift = 0.14f, no_junction = 10000.0f;

int rank_of(std::uint8_t c) {
    static constexpr int r[10] = {12, 11, 10, 9, 8, 7, 6, 1, 0, 2};
    return c < 10 ? r[c] : 2;
}

struct P2 {
    float x, y;
};
P2 sub(mvt::Point a, mvt::Point b) { return {a.x - b.x, a.y - b.y}; }
P2 unit(P2 v) {
    float l = std::hypot(v.x, v.y);
    return l > 0 ? P2{v.x / l, v.y / l} : P2{0, 0};
}

// The piece split into parts of at most 9 m, tiny segments dropped; distances in metres.
struct Dense {
    std::vector<mvt::Point> pts;
    std::vector<float> dist;
    std::vector<std::pair<std::size_t, float>> interior;  // input vertex: densified index, distance
};
Dense densify(const std::vector<mvt::Point>& piece, float mpu) {
    Dense d;
    d.pts.push_back(piece[0]);
    d.dist.push_back(0);
    const float step = densify_m / mpu;
    for (std::size_t i = 0; i + 1 < piece.size(); ++i) {
        const mvt::Point a = d.pts.back(), b = piece[i + 1];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        const bool last = i + 2 == piece.size();
        if (len * mpu < short_segment_m) {
            // The last point keeps the line's true end, so the junction keys still meet.
            if (last && d.pts.size() > 1) {
                d.pts.back() = b;
                const mvt::Point p = d.pts[d.pts.size() - 2];
                d.dist.back() = d.dist[d.dist.size() - 2] + std::hypot(b.x - p.x, b.y - p.y) * mpu;
            }
            continue;
        }
        if (i > 0) d.interior.emplace_back(d.pts.size() - 1, d.dist.back());
        const int n = std::max(1, static_cast<int>(std::ceil(len / step)));
        const float base = d.dist.back();
        for (int k = 1; k <= n; ++k) {
            const float t = static_cast<float>(k) / n;
            d.pts.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
            d.dist.push_back(base + t * len * mpu);
        }
    }
    return d;
}

// Miter normals (tile units, pointing left of travel) scaled to keep the width at bends.
std::vector<P2> miter_normals(const std::vector<mvt::Point>& p) {
    const std::size_t n = p.size();
    std::vector<P2> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const P2 prev = unit(i > 0 ? sub(p[i], p[i - 1]) : sub(p[1], p[0]));
        const P2 next = unit(i + 1 < n ? sub(p[i + 1], p[i]) : prev);
        P2 m = unit({prev.x + next.x, prev.y + next.y});
        if (m.x == 0 && m.y == 0) m = prev;
        const float k = std::max(m.x * prev.x + m.y * prev.y, 0.55f);
        out[i] = {m.y / k, -m.x / k};
    }
    return out;
}
}  // namespace

std::uint32_t surface_code(const sources::TransportLine& l, const RoadShape& s, bool yellow, bool keep_left) {
    std::uint32_t k = std::min<std::uint32_t>(l.road_class, 15) | (std::uint32_t(std::min<std::uint8_t>(s.lanes, 15)) << 8);
    if (l.oneway) k |= surface_oneway;
    if (yellow) k |= surface_yellow;
    if (s.sidewalk) k |= surface_sidewalk;
    if (s.parking) k |= surface_parking;
    if (keep_left) k |= surface_keep_left;
    if (s.lit) k |= surface_lit;
    return k;
}

std::vector<sources::TransportLine> screen_lines(std::span<const sources::TransportLine> in, LineScreening& out) {
    std::vector<sources::TransportLine> kept;
    kept.reserve(in.size());
    for (const auto& l : in) {
        if (l.points.size() > max_line_points) {
            ++out.too_many_points;
            continue;
        }
        if (!std::all_of(l.points.begin(), l.points.end(), [](mvt::Point p) { return std::isfinite(p.x) && std::isfinite(p.y); })) {
            ++out.not_finite;
            continue;
        }
        sources::TransportLine c;
        c.oneway = l.oneway;
        c.ramp = l.ramp;
        c.road_class = l.road_class;
        c.brunnel = l.brunnel;
        c.layer = l.layer;
        c.variant = l.variant;
        c.points.reserve(l.points.size());
        for (const mvt::Point& p : l.points) {
            if (!c.points.empty() && c.points.back() == p) {
                ++out.repeated_points;
                continue;
            }
            c.points.push_back(p);
        }
        if (c.points.size() < 2) {
            ++out.degenerate;
            continue;
        }
        kept.push_back(std::move(c));
    }
    return kept;
}

RoadMeshes build_road_meshes(const buildings::TileFrame& f, std::span<const sources::TransportLine> lines, bool dense) {
    RoadMeshes out;
    out.raster.assign(raster_side * raster_side, 0);
    RoadNetwork& net = out.network;
    net.keep_left = keeps_left(f.lat_deg, f.lon_deg);
    const bool yellow = f.lon_deg < -30;
    const float mpu = f.metres_per_unit, ext = f.extent;
    const std::vector<std::uint8_t> covered = covered_roads(lines, dense, mpu);

    std::vector<std::uint32_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return rank_of(lines[a].road_class) < rank_of(lines[b].road_class); });

    const sources::ElevationGrid* grid = f.elevation.get();
    auto ground = [&](mvt::Point p) { return grid ? sources::sample_elevation(*grid, p.x / ext, p.y / ext) : 0.0f; };
    auto local = [&](mvt::Point p, float h) {
        V3 q = buildings::tile_point(f.key, p.x / ext, p.y / ext, h) - f.origin;
        return F3{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.z)};
    };
    const float rs = raster_side / ext;
    std::vector<InteriorNode> interior;
    for (std::uint32_t li : order) {
        if (covered[li]) continue;
        const sources::TransportLine& l = lines[li];
        const RoadShape shape = road_shape(l, dense);
        const float kind = static_cast<float>(surface_code(l, shape, yellow, net.keep_left));
        const float half_u = shape.half / mpu;
        for (const auto& piece : clip_polyline(l.points, ext)) {
            const Dense d = densify(piece, mpu);
            if (d.pts.size() < 2 || d.dist.back() < min_piece_m) continue;
            if (l.brunnel != 2) {
                const std::vector<P2> n = miter_normals(d.pts);
                const auto b0 = static_cast<std::uint32_t>(out.vertices.size());
                for (std::size_t i = 0; i < d.pts.size(); ++i) {
                    const mvt::Point p = d.pts[i];
                    for (float side : {1.0f, -1.0f}) {
                        const mvt::Point e{p.x + side * n[i].x * half_u, p.y + side * n[i].y * half_u};
                        RoadVertex v;
                        v.pos = local(e, ground(e) + ribbon_lift);
                        v.q = {-side * shape.half, d.dist[i], shape.half, no_junction};
                        v.kind = kind;
                        out.radius = std::max(out.radius, std::hypot(v.pos[0], v.pos[1], v.pos[2]));
                        out.vertices.push_back(v);
                    }
                }
                for (std::uint32_t i = 0; i + 1 < d.pts.size(); ++i) {
                    const std::uint32_t b = b0 + 2 * i;
                    out.indices.insert(out.indices.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
                }
                // The road body a metre wider than the ribbon.
                const float r = (shape.half + 1.0f) / mpu * rs;
                for (std::size_t i = 0; i + 1 < d.pts.size(); ++i) {
                    const P2 u = unit(sub(d.pts[i + 1], d.pts[i]));
                    const P2 nn{u.y * r, -u.x * r};
                    const float ax = d.pts[i].x * rs, ay = d.pts[i].y * rs, bx = d.pts[i + 1].x * rs, by = d.pts[i + 1].y * rs;
                    const mvt::Part quad{{ax + nn.x, ay + nn.y}, {bx + nn.x, by + nn.y}, {bx - nn.x, by - nn.y}, {ax - nn.x, ay - nn.y}};
                    mvt::rasterize_polygons(out.raster, raster_side, raster_side, std::span(&quad, 1), 1);
                }
            }
            if (!shape.cars) continue;
            RoadRecord rec;
            rec.points.reserve(d.pts.size());
            for (const mvt::Point& p : d.pts) rec.points.push_back(local(p, ground(p) + car_lift));
            rec.dist = d.dist;
            rec.length = d.dist.back();
            rec.start_node = node_key(f.key, d.pts.front().x, d.pts.front().y, ext);
            rec.end_node = node_key(f.key, d.pts.back().x, d.pts.back().y, ext);
            rec.start_edge = edge_code(d.pts.front().x, d.pts.front().y, ext);
            rec.end_edge = edge_code(d.pts.back().x, d.pts.back().y, ext);
            rec.lane_width = shape.lane_width;
            rec.parking_offset = shape.parking_offset;
            rec.speed = shape.speed;
            rec.oneway = l.oneway;
            rec.tunnel = l.brunnel == 2;
            rec.road_class = l.road_class;
            rec.lanes = shape.lanes_dir;
            const auto index = static_cast<std::uint32_t>(net.roads.size());
            for (auto [at, s] : d.interior) interior.push_back({node_key(f.key, d.pts[at].x, d.pts[at].y, ext), index, s});
            net.total_length += rec.length;
            net.roads.push_back(std::move(rec));
        }
    }
    link_junctions(net, interior);
    return out;
}

}  // namespace vz::roads
