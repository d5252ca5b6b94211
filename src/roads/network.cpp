#include "roads/network.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>
#include <stdexcept>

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
    for (std::size_t i = 0; i < n; ++i) {
        if (!tested[i]) continue;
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
        for (std::size_t k = 0; k + 1 < pts.size(); ++k) {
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
                    for (std::size_t e = 0; e + 1 < q.size() && !hit; ++e) hit = seg_dist2(p, q[e], q[e + 1]) < r * r;
                    if (hit) {
                        ++covered;
                        break;
                    }
                }
            }
        }
        out[i] = samples > 2 && covered * 5 >= samples * 4;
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

}  // namespace vz::roads
