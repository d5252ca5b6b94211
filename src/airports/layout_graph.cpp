// The taxi graph: nodes where taxiway and runway lines meet, cross or end, edges along them;
// then the holding positions, found by walking out from each paved runway along the taxiways.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>

#include "airports/layout.h"

namespace vz::airports {

namespace {

struct Split {
    std::uint32_t segment;
    float t;
};
struct TaxiPolyline {
    std::span<const LocalPoint> points;
    LocalPoint runway_ends[2];
    std::uint16_t kind = 0;
    std::uint16_t runway = 0;
    std::vector<Split> splits;
};

using GridKey = std::pair<std::int32_t, std::int32_t>;
struct GridHash {
    std::size_t operator()(const GridKey& k) const noexcept {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.first)) << 32 |
                                          static_cast<std::uint32_t>(k.second));
    }
};

std::int32_t cell_of(float v, float size) {
    float c = std::floor(v / size);
    if (!(c == c)) return 0;
    return static_cast<std::int32_t>(std::clamp(c, -2147483648.0f, 2147483520.0f));
}

struct NodeCells {
    std::unordered_map<GridKey, std::vector<std::uint32_t>, GridHash> cells;
};

std::uint32_t taxi_node_at(TaxiGraph& g, NodeCells& nc, LocalPoint p) {
    const std::int32_t cx = cell_of(p.x, 2), cy = cell_of(p.y, 2);
    for (std::int32_t dy = -1; dy <= 1; ++dy)
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            auto it = nc.cells.find({cx + dx, cy + dy});
            if (it == nc.cells.end()) continue;
            for (std::uint32_t n : it->second)
                if (len(g.nodes[n].position - p) < 2.0f) return n;
        }
    auto index = static_cast<std::uint32_t>(g.nodes.size());
    g.nodes.push_back(TaxiNode{{}, p});
    nc.cells[{cx, cy}].push_back(index);
    return index;
}

float lateral(const LayoutRunway& r, LocalPoint p) {
    LocalPoint q = p - r.end_a;
    return std::abs(q.x * r.direction.y - q.y * r.direction.x);
}

}  // namespace

TaxiGraph build_taxi_graph(std::span<const TaxiwayLine> taxiways, std::span<const LayoutRunway> runways) {
    std::vector<TaxiPolyline> polys;
    polys.reserve(taxiways.size() + runways.size());
    for (const auto& t : taxiways)
        if (t.points.size() >= 2) polys.push_back(TaxiPolyline{t.points, {}, 0, 0, {}});
    for (std::size_t i = 0; i < runways.size(); ++i) {
        TaxiPolyline p;
        p.runway_ends[0] = runways[i].end_a;
        p.runway_ends[1] = runways[i].end_b;
        p.kind = 1;
        p.runway = static_cast<std::uint16_t>(i);
        polys.push_back(std::move(p));
    }
    for (auto& p : polys)
        if (p.kind == 1) p.points = std::span<const LocalPoint>(p.runway_ends, 2);

    // Segment index of 80 m cells.
    std::unordered_map<GridKey, std::vector<std::pair<std::uint32_t, std::uint32_t>>, GridHash> index;
    for (std::uint32_t pi = 0; pi < polys.size(); ++pi) {
        const auto& pts = polys[pi].points;
        for (std::uint32_t s = 0; s + 1 < pts.size(); ++s) {
            LocalPoint a = pts[s], b = pts[s + 1];
            float pieces = std::max(std::ceil(len(b - a) / 40.0f), 1.0f);
            if (!(pieces < 7)) {
                std::set<GridKey> cells;
                auto n = static_cast<std::uint32_t>(std::min(pieces, 1.0e6f));
                for (std::uint32_t k = 0; k <= n; ++k) {
                    LocalPoint q = a + (b - a) * (static_cast<float>(k) / static_cast<float>(n));
                    std::int32_t cx = cell_of(q.x, 80), cy = cell_of(q.y, 80);
                    for (std::int32_t dy = -1; dy <= 1; ++dy)
                        for (std::int32_t dx = -1; dx <= 1; ++dx) cells.insert({cx + dx, cy + dy});
                }
                for (const auto& c : cells) index[c].push_back({pi, s});
            } else {
                std::int32_t x0 = cell_of(std::min(a.x, b.x) - 3, 80), x1 = cell_of(std::max(a.x, b.x) + 3, 80);
                std::int32_t y0 = cell_of(std::min(a.y, b.y) - 3, 80), y1 = cell_of(std::max(a.y, b.y) + 3, 80);
                for (std::int32_t y = y0; y <= y1; ++y)
                    for (std::int32_t x = x0; x <= x1; ++x) index[{x, y}].push_back({pi, s});
            }
        }
    }

    // Crossings, with each segment extended by 2.5 m at both ends.
    for (const auto& [cell, list] : index)
        for (std::size_t e1 = 0; e1 < list.size(); ++e1)
            for (std::size_t e2 = e1 + 1; e2 < list.size(); ++e2) {
                auto [pa, sa] = list[e1];
                auto [pb, sb] = list[e2];
                if (pa == pb) continue;
                LocalPoint p0 = polys[pa].points[sa], d1 = polys[pa].points[sa + 1] - p0;
                LocalPoint q0 = polys[pb].points[sb], d2 = polys[pb].points[sb + 1] - q0;
                float L1 = len(d1), L2 = len(d2);
                if (L1 < 0.001f || L2 < 0.001f) continue;
                float c = d1.x * d2.y - d1.y * d2.x;
                if (std::abs(c) < 0.03f * L1 * L2) continue;
                LocalPoint w = q0 - p0;
                float t1 = (w.x * d2.y - w.y * d2.x) / c, t2 = (w.x * d1.y - w.y * d1.x) / c;
                if (t1 < -2.5f / L1 || t1 > 1 + 2.5f / L1 || t2 < -2.5f / L2 || t2 > 1 + 2.5f / L2) continue;
                polys[pa].splits.push_back({sa, std::clamp(t1, 0.0f, 1.0f)});
                polys[pb].splits.push_back({sb, std::clamp(t2, 0.0f, 1.0f)});
            }

    TaxiGraph g;
    NodeCells nc;
    for (auto& poly : polys) {
        std::stable_sort(poly.splits.begin(), poly.splits.end(), [](const Split& a, const Split& b) {
            return a.segment != b.segment ? a.segment < b.segment : a.t < b.t;
        });
        std::vector<LocalPoint> seq;
        std::size_t k = 0;
        for (std::uint32_t s = 0; s + 1 < poly.points.size(); ++s) {
            LocalPoint a = poly.points[s], b = poly.points[s + 1];
            seq.push_back(a);
            for (; k < poly.splits.size() && poly.splits[k].segment == s; ++k) seq.push_back(a + (b - a) * poly.splits[k].t);
        }
        seq.push_back(poly.points.back());
        std::vector<std::uint32_t> nodes;
        nodes.reserve(seq.size());
        for (const auto& p : seq) nodes.push_back(taxi_node_at(g, nc, p));
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            std::uint32_t u = nodes[i - 1], v = nodes[i];
            if (u == v) continue;
            bool joined = std::any_of(g.nodes[u].edges.begin(), g.nodes[u].edges.end(), [&](std::uint32_t e) {
                return g.edges[e].a == v || g.edges[e].b == v;
            });
            if (joined) continue;
            auto e = static_cast<std::uint32_t>(g.edges.size());
            g.edges.push_back(TaxiEdge{poly.kind, poly.kind == 1 ? poly.runway : std::uint16_t{0}, u, v,
                                       len(g.nodes[v].position - g.nodes[u].position)});
            g.nodes[u].edges.push_back(e);
            g.nodes[v].edges.push_back(e);
        }
    }
    return g;
}

std::vector<HoldLine> place_hold_lines(const TaxiGraph& g, std::span<const LayoutRunway> runways, float taxi_width) {
    static constexpr float holding[3] = {22.0f, 38.0f, 55.0f};
    std::vector<HoldLine> holds;
    auto pos = [&](std::uint32_t n) { return g.nodes[n].position; };
    for (std::size_t ri = 0; ri < runways.size(); ++ri) {
        const LayoutRunway& r = runways[ri];
        if (!r.paved) continue;
        const float h = r.width / 2 + holding[std::min<int>(r.marking_class, 2)];
        const float j = r.width / 2 + 16;
        for (std::uint32_t N = 0; N < g.nodes.size(); ++N) {
            const auto& edges = g.nodes[N].edges;
            bool on_runway = std::any_of(edges.begin(), edges.end(), [&](std::uint32_t e) {
                return g.edges[e].kind == 1 && g.edges[e].runway == ri;
            });
            if (!on_runway) continue;
            for (std::uint32_t e0 : edges) {
                if (g.edges[e0].kind != 0) continue;
                std::uint32_t cur = N, edge = e0;
                std::optional<std::pair<LocalPoint, LocalPoint>> cand;
                for (int step = 0; step < 14; ++step) {
                    const TaxiEdge& te = g.edges[edge];
                    std::uint32_t nxt = te.a == cur ? te.b : te.a;
                    float ln = lateral(r, pos(cur)), lf = lateral(r, pos(nxt));
                    LocalPoint span = pos(nxt) - pos(cur);
                    if (lf >= h && lf > ln) {
                        float t = std::clamp((h - ln) / (lf - ln), 0.0f, 1.0f);
                        cand = {{pos(cur) + span * t, (pos(cur) - pos(nxt)) * (1.0f / std::max(len(span), 0.001f))}};
                        break;
                    }
                    const auto& ne = g.nodes[nxt].edges;
                    if (ne.size() == 2) {
                        std::uint32_t other = ne[0] == edge ? ne[1] : ne[0];
                        if (g.edges[other].kind == 1) break;
                        cur = nxt;
                        edge = other;
                        continue;
                    }
                    if (ne.size() >= 3 && lf >= j) {
                        float l = std::max(len(span), 0.001f);
                        LocalPoint u = (pos(cur) - pos(nxt)) * (1.0f / l);
                        cand = {{pos(nxt) + u * std::min(l / 2, 12.0f), u}};
                    }
                    break;
                }
                if (!cand) continue;
                bool crowded = std::any_of(holds.begin(), holds.end(),
                                           [&](const HoldLine& k) { return len(k.position - cand->first) < 14.0f; });
                if (!crowded)
                    holds.push_back(HoldLine{cand->first, cand->second, taxi_width / 2, static_cast<std::uint16_t>(ri)});
            }
        }
    }
    return holds;
}

}  // namespace vz::airports
