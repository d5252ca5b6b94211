#include "roads/network.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>
#include <stdexcept>

#include "buildings/frame.h"
#include "roads/clip.h"
#include "scenery/elevation.h"
#include "scenery/features.h"

namespace vz::roads {

void programming_error(std::string_view what, std::source_location loc) {
    throw std::logic_error(fmt::format("{} ({}:{})", what, loc.file_name(), loc.line()));
}

F3 unit3(F3 a) {
    const float l = std::hypot(a[0], a[1], a[2]);
    return l > 0 && std::isfinite(l) ? F3{a[0] / l, a[1] / l, a[2] / l} : F3{};
}

float road_width(const sources::TransportLine& l, bool dense) {
    switch (l.road_class) {
        case 0: return l.ramp ? 5.5f : l.oneway ? 13.0f : 24.0f;
        case 1: return l.ramp ? 5.5f : l.oneway ? 8.6f : 15.0f;
        case 2: return l.oneway ? 10.2f : 13.6f;
        case 3: return dense ? 11.4f : 7.0f;
        case 4: return dense ? (l.oneway ? 8.4f : 11.0f) : (l.oneway ? 4.0f : 6.6f);
        case 5: return dense ? (l.oneway ? 8.0f : 10.0f) : (l.oneway ? 3.6f : 5.6f);
        case 6: return l.variant ? 2.8f : 3.6f;
        case 7: return 2.8f;
        case 8: return l.variant ? 4.0f : 1.7f;
        default: return 3.2f;
    }
}

RoadShape road_shape(const sources::TransportLine& l, bool dense) {
    RoadShape s;
    s.width = road_width(l, dense);
    const std::uint8_t c = l.road_class;
    switch (c) {
        case 0: s.lanes = l.ramp ? 1 : l.oneway ? 3 : 6; s.speed = l.ramp ? 16 : 29; break;
        case 1: s.lanes = l.ramp ? 1 : l.oneway ? 2 : 4; s.speed = l.ramp ? 16 : l.oneway ? 22 : 20; break;
        case 2: s.lanes = l.oneway ? 3 : 4; s.speed = 15; break;
        case 3: s.lanes = 2; s.speed = 13; break;
        case 4: s.lanes = l.oneway ? 1 : 2; s.speed = 11; break;
        case 5: s.lanes = l.oneway ? 1 : 2; s.speed = l.oneway ? 8.0f : 8.5f; break;
        case 6: s.lanes = 1; s.speed = 4; break;
        default: s.lanes = 0; s.speed = 0; break;
    }
    s.cars = c <= 5 || (c == 6 && !l.variant);
    const bool ground = l.brunnel == 0;
    s.sidewalk = dense && ground && c >= 2 && c <= 5;
    s.parking = dense && ground && c >= 3 && c <= 5;
    s.half = s.width / 2 + (s.sidewalk ? 1.9f : 0.0f);
    s.bridge_deck = l.brunnel == 1 && c != 7 && c != 8;
    s.lit = dense && l.brunnel != 2 && c <= 5 && (s.sidewalk || (c <= 1 && !l.ramp) || s.bridge_deck);
    s.lane_width = std::min((s.parking ? s.width - 4.4f : s.width) / std::max<float>(s.lanes, 1), 3.7f);
    s.parking_offset = s.parking ? (s.width - 4.4f) / 2 + 1.1f : 0.0f;
    s.lanes_dir = static_cast<std::uint8_t>(std::max(1, l.oneway ? int(s.lanes) : std::max(int(s.lanes), 1) / 2));
    return s;
}

bool keeps_left(double lat, double lon) {
    auto in = [&](double lo0, double lo1, double la0, double la1) { return lon >= lo0 && lon <= lo1 && lat >= la0 && lat <= la1; };
    if (in(-11, 2, 49.8, 61) || in(129, 146, 30, 46) || in(110, 180, -48, -9) || in(11, 41, -35, -8)) return true;
    if (lat >= 6 && lat < 30 && lon >= 68 && lon <= 92) return true;
    if (in(95, 120, -11, 20) && !(lon > 102 && lon < 110 && lat > 8)) return true;
    return lon >= 33 && lon <= 42 && std::abs(lat) <= 5;
}

NodeKey node_key(TileId t, float x, float y, float extent) {
    auto q = [&](std::uint32_t tile, float v) {
        double g = std::round(4096.0 * (tile + double(v) / extent));
        return static_cast<std::uint64_t>(std::max(g, 0.0));
    };
    return (q(t.x, x) << 32) + q(t.y, y);
}

std::uint8_t edge_code(float x, float y, float extent) {
    if (x <= 0.01f) return 1;
    if (x >= extent - 0.01f) return 2;
    if (y <= 0.01f) return 3;
    if (y >= extent - 0.01f) return 4;
    return 0;
}

std::size_t NodeHash::operator()(NodeKey k) const noexcept {
    static const std::uint64_t seed = std::random_device{}() * 0x9E3779B97F4A7C15ull | 1;
    std::uint64_t x = (k ^ seed) * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    return static_cast<std::size_t>(x ^ (x >> 29));
}

std::vector<std::uint8_t> covered_roads(std::span<const sources::TransportLine> lines, bool dense, float mpu) {
    struct Box {
        float x0, y0, x1, y1;
    };
    const std::size_t n = lines.size();
    std::vector<std::uint8_t> out(n, 0);
    std::vector<float> half(n);
    std::vector<Box> box(n);
    std::vector<std::uint8_t> tested(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& l = lines[i];
        half[i] = road_width(l, dense) * 0.5f / mpu;
        Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const auto& p : l.points) b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
        box[i] = b;
        tested[i] = l.brunnel == 0 && l.road_class <= 6 && l.points.size() >= 2;
    }
    auto seg_dist2 = [](mvt::Point p, mvt::Point a, mvt::Point b) {
        float dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        float t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0f, 1.0f) : 0.0f;
        float ex = p.x - a.x - t * dx, ey = p.y - a.y - t * dy;
        return ex * ex + ey * ey;
    };
    const float step = 3.0f / mpu;
    std::vector<std::size_t> cand;
    std::uint64_t work = 0;  // sample-to-segment distances measured
    for (std::size_t i = 0; i < n && work < max_road_pair_tests; ++i) {
        if (!tested[i]) continue;
        work += n / 4;  // the box tests, a quarter of a distance each
        cand.clear();
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || !tested[j] || lines[j].layer != lines[i].layer) continue;
            const bool more = lines[j].road_class < lines[i].road_class || (lines[j].road_class == lines[i].road_class && j < i);
            if (!more) continue;
            const Box& a = box[j];
            const Box& b = box[i];
            const float g = half[j];
            if (a.x0 - g > b.x1 || a.x1 + g < b.x0 || a.y0 - g > b.y1 || a.y1 + g < b.y0) continue;
            cand.push_back(j);
        }
        if (cand.empty()) continue;
        std::size_t samples = 0, covered = 0;
        const auto& pts = lines[i].points;
        for (std::size_t k = 0; k + 1 < pts.size() && work < max_road_pair_tests; ++k) {
            const mvt::Point a = pts[k], b = pts[k + 1];
            const float len = std::hypot(b.x - a.x, b.y - a.y);
            const int m = std::max(1, static_cast<int>(std::ceil(len / step)));
            for (int s = 0; s < m; ++s) {
                const float t = (s + 0.5f) / m;
                const mvt::Point p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
                ++samples;
                for (std::size_t j : cand) {
                    const float r = 0.6f * half[j];
                    const auto& q = lines[j].points;
                    bool hit = false;
                    for (std::size_t e = 0; e + 1 < q.size() && !hit; ++e, ++work) hit = seg_dist2(p, q[e], q[e + 1]) < r * r;
                    if (hit) {
                        ++covered;
                        break;
                    }
                }
            }
        }
        // A line whose test ran out of budget is left drawn.
        out[i] = work < max_road_pair_tests && samples > 2 && covered * 5 >= samples * 4;
    }
    return out;
}

void link_junctions(RoadNetwork& n, std::span<const InteriorNode> interior) {
    for (std::uint32_t i = 0; i < n.roads.size(); ++i) {
        const RoadRecord& r = n.roads[i];
        n.junctions[r.start_node].push_back({i, 0.0f, 0});
        n.junctions[r.end_node].push_back({i, r.length, 1});
    }
    for (const InteriorNode& p : interior) {
        auto it = n.junctions.find(p.key);
        if (it == n.junctions.end()) continue;
        const bool other = std::any_of(it->second.begin(), it->second.end(), [&](const JunctionEntry& e) { return e.road != p.road; });
        if (!other) continue;
        it->second.push_back({p.road, p.distance, 2});
        n.roads[p.road].through_nodes.emplace_back(p.distance, p.key);
    }
}

PointAlong point_along(const RoadRecord& r, float s) {
    if (r.points.size() < 2 || r.points.size() != r.dist.size() || !(r.length >= 0)) programming_error("road record without a shape");
    s = std::clamp(s, 0.0f, r.length);
    auto it = std::upper_bound(r.dist.begin(), r.dist.end(), s);
    std::size_t i = it == r.dist.begin() ? 0 : static_cast<std::size_t>(it - r.dist.begin()) - 1;
    i = std::min(i, r.points.size() - 2);
    const float span = std::max(r.dist[i + 1] - r.dist[i], 1e-4f);
    const float t = (s - r.dist[i]) / span;
    PointAlong out;
    for (int k = 0; k < 3; ++k) {
        const float d = r.points[i + 1][k] - r.points[i][k];
        out.position[k] = r.points[i][k] + t * d;
        out.direction[k] = d / span;
    }
    return out;
}

bool main_line(const sources::TransportLine& l) {
    return l.road_class <= 5 && !l.ramp && l.brunnel == 0 && l.points.size() >= 2;
}

std::vector<std::vector<RoadCrossing>> find_crossings(std::span<const sources::TransportLine> lines, bool dense, float mpu,
                                                      float extent) {
    struct Box {
        float x0, y0, x1, y1;
    };
    const std::size_t n = lines.size();
    std::vector<std::vector<RoadCrossing>> out(n);
    std::vector<Box> box(n);
    std::vector<float> half(n);
    std::vector<std::size_t> mains;
    for (std::size_t i = 0; i < n; ++i) {
        if (!main_line(lines[i])) continue;
        mains.push_back(i);
        Box b{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const auto& p : lines[i].points) b = {std::min(b.x0, p.x), std::min(b.y0, p.y), std::max(b.x1, p.x), std::max(b.y1, p.y)};
        box[i] = b;
        half[i] = road_shape(lines[i], dense).half;
    }
    const float tol = 0.7f / mpu, end_near = 2.1f / mpu;
    auto near_end = [&](const sources::TransportLine& l, float x, float y) {
        const mvt::Point a = l.points.front(), b = l.points.back();
        return std::hypot(x - a.x, y - a.y) <= end_near || std::hypot(x - b.x, y - b.y) <= end_near;
    };
    std::uint64_t work = 0;  // segment pairs intersected
    std::size_t found = 0;
    const auto spent = [&] { return work >= max_road_pair_tests || found >= max_road_crossings; };
    for (std::size_t ii = 0; ii < mains.size() && !spent(); ++ii) {
        const std::size_t i = mains[ii];
        work += (mains.size() - ii) / 4;  // the box tests
        for (std::size_t jj = ii + 1; jj < mains.size() && !spent(); ++jj) {
            const std::size_t j = mains[jj];
            const Box &a = box[i], &b = box[j];
            if (a.x0 - tol > b.x1 + tol || a.x1 + tol < b.x0 - tol || a.y0 - tol > b.y1 + tol || a.y1 + tol < b.y0 - tol) continue;
            const auto& P = lines[i].points;
            const auto& Q = lines[j].points;
            for (std::size_t s = 0; s + 1 < P.size() && !spent(); ++s) {
                const float d1x = P[s + 1].x - P[s].x, d1y = P[s + 1].y - P[s].y, l1 = std::hypot(d1x, d1y);
                if (l1 < 1e-4f) continue;
                work += Q.size() - 1;
                for (std::size_t t = 0; t + 1 < Q.size() && found < max_road_crossings; ++t) {
                    const float d2x = Q[t + 1].x - Q[t].x, d2y = Q[t + 1].y - Q[t].y, l2 = std::hypot(d2x, d2y);
                    if (l2 < 1e-4f) continue;
                    const float cr = d1x * d2y - d1y * d2x;
                    if (std::abs(cr) < 0.05f * l1 * l2) continue;
                    const float wx = Q[t].x - P[s].x, wy = Q[t].y - P[s].y;
                    const float u1 = (wx * d2y - wy * d2x) / cr, u2 = (wx * d1y - wy * d1x) / cr;
                    const float e1 = tol / l1, e2 = tol / l2;
                    if (u1 < -e1 || u1 > 1 + e1 || u2 < -e2 || u2 > 1 + e2) continue;
                    const float uc = std::clamp(u1, 0.0f, 1.0f);
                    const float x = P[s].x + uc * d1x, y = P[s].y + uc * d1y;
                    if (x < 0 || y < 0 || x > extent || y > extent) continue;
                    out[i].push_back({x, y, j, std::uint8_t(near_end(lines[j], x, y) ? 1 : 2), lines[j].road_class, half[j]});
                    out[j].push_back({x, y, i, std::uint8_t(near_end(lines[i], x, y) ? 1 : 2), lines[i].road_class, half[i]});
                    ++found;
                }
            }
        }
    }
    return out;
}

std::vector<JunctionCluster> junction_clusters(const sources::TransportLine& l, std::span<const RoadCrossing> crossings,
                                               float own_half, float mpu) {
    std::vector<JunctionCluster> out;
    if (l.points.empty()) return out;
    std::vector<std::uint8_t> visited(crossings.size(), 0);
    std::vector<std::uint64_t> seen;
    const mvt::Point a = l.points.front(), b = l.points.back();
    const float join = 4.0f / mpu, end_near = 2.1f / mpu;
    for (std::size_t c = 0; c < crossings.size(); ++c) {
        if (visited[c]) continue;
        const RoadCrossing& o = crossings[c];
        const bool at_end = std::hypot(o.x - a.x, o.y - a.y) <= end_near || std::hypot(o.x - b.x, o.y - b.y) <= end_near;
        JunctionCluster j{o.x, o.y, own_half, std::uint8_t(at_end ? 1 : 2), l.road_class, l.road_class};
        seen.clear();
        for (std::size_t k = c; k < crossings.size(); ++k) {
            const RoadCrossing& q = crossings[k];
            if (visited[k] || std::hypot(q.x - o.x, q.y - o.y) > join) continue;
            visited[k] = 1;
            if (std::find(seen.begin(), seen.end(), q.other) != seen.end()) continue;
            seen.push_back(q.other);
            j.arms = static_cast<std::uint8_t>(std::min(255, j.arms + q.kind));
            j.min_class = std::min(j.min_class, q.other_class);
            j.max_class = std::max(j.max_class, q.other_class);
            j.half = std::max(j.half, q.other_half);
        }
        out.push_back(j);
    }
    return out;
}

bool controls(const JunctionCluster& c, std::uint8_t road_class, bool dense) {
    if (c.arms < 3) return false;
    if (road_class >= c.max_class) return true;
    return dense && ((c.min_class < 4 && c.max_class < 5) || (c.min_class < 3 && c.max_class < 6));
}

bool signalled(const JunctionCluster& c) {
    return (c.min_class <= 3 && c.max_class <= 4) || (c.min_class <= 2 && c.max_class == 5);
}

std::vector<std::vector<mvt::Point>> bridge_pieces(std::span<const sources::TransportLine> lines, float extent) {
    std::vector<std::vector<mvt::Point>> out;
    for (const auto& l : lines) {
        if (l.brunnel != 1 || l.road_class >= 10 || l.road_class == 8 || l.points.size() < 2) continue;
        for (auto& piece : clip_polyline(l.points, extent)) out.push_back(std::move(piece));
    }
    return out;
}

BridgeEnd follow_bridge(const TileNeighbours* n, const buildings::TileFrame& f,
                        std::span<const std::vector<mvt::Point>> pieces, mvt::Point p, std::size_t skip) {
    const float ext = f.extent, mpu = f.metres_per_unit, near = 3.0f;
    const std::uint32_t columns = 1u << f.key.z;
    TileId tile = f.key;
    std::vector<std::vector<mvt::Point>> other;  // the pieces of a neighbouring tile
    std::span<const std::vector<mvt::Point>> here = pieces;
    // The piece just walked is never taken again from its far end, which lies on the point.
    std::size_t avoid = skip;
    BridgeEnd out;
    for (int step = 0; step < 23; ++step) {
        const std::uint8_t edge = edge_code(p.x, p.y, ext);
        if (edge != 0) {
            if (edge == 1) tile.x = (tile.x + columns - 1) % columns, p.x += ext;
            else if (edge == 2) tile.x = (tile.x + 1) % columns, p.x -= ext;
            else if (edge == 3) {
                if (tile.y == 0) break;
                --tile.y, p.y += ext;
            } else {
                if (tile.y + 1 >= columns) break;
                ++tile.y, p.y -= ext;
            }
            if (!n || !n->features) break;
            auto feats = n->features(tile);
            if (!feats) break;
            other = bridge_pieces(feats->transport, ext);
            here = other;
            avoid = SIZE_MAX;
        }
        std::size_t found = SIZE_MAX;
        bool forward = true;
        for (int pass = 0; pass < 2 && found == SIZE_MAX; ++pass)
            for (std::size_t i = 0; i < here.size(); ++i) {
                if (i == avoid || here[i].size() < 2) continue;
                const mvt::Point e = pass == 0 ? here[i].front() : here[i].back();
                if (std::abs(e.x - p.x) <= near && std::abs(e.y - p.y) <= near) {
                    found = i;
                    forward = pass == 0;
                    break;
                }
            }
        if (found == SIZE_MAX) break;
        const auto& q = here[found];
        float len = 0;
        for (std::size_t i = 0; i + 1 < q.size(); ++i) len += std::hypot(q[i + 1].x - q[i].x, q[i + 1].y - q[i].y);
        out.extra += len * mpu;
        p = forward ? q.back() : q.front();
        avoid = found;
    }
    std::shared_ptr<const sources::ElevationGrid> grid;
    if (tile == f.key) grid = f.elevation;
    else if (n && n->elevation) grid = n->elevation(tile);
    if (grid) out.ground = std::max(0.0f, sources::sample_elevation(*grid, p.x / ext, p.y / ext));
    return out;
}

}  // namespace vz::roads
