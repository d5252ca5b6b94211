// Parking stands: taxiway dead ends, the map's gates and a grid over the larger aprons of
// small and medium airports, kept where an aircraft stands on pavement clear of buildings,
// each sized by the room its neighbours leave.
#include <algorithm>
#include <cmath>

#include "airports/layout.h"
#include "traffic.h"

namespace vz::airports {

namespace {

bool inside_area(const PavedArea& a, LocalPoint p) {
    bool in = false;
    for (const auto& ring : a.rings)
        if (!ring.empty()) in = even_odd(ring, p, in);
    return in;
}

// Near a runway: within `margin` of its rectangle, lengthwise and across.
bool near_runway(std::span<const LayoutRunway> runways, LocalPoint p, float margin) {
    return std::any_of(runways.begin(), runways.end(), [&](const LayoutRunway& r) { return in_runway_rect(r, p, margin); });
}

bool in_building(std::span<const BuildingOutline> buildings, LocalPoint p) {
    for (const auto& b : buildings) {
        if (p.x < b.min_x || p.x > b.max_x || p.y < b.min_y || p.y > b.max_y) continue;
        if (even_odd(b.points, p, false)) return true;
    }
    return false;
}

float ring_area(const std::vector<LocalPoint>& ring) {
    double s = 0;
    for (std::size_t i = 0, k = ring.size() - 1; i < ring.size(); k = i++)
        s += static_cast<double>(ring[k].x) * ring[i].y - static_cast<double>(ring[i].x) * ring[k].y;
    return static_cast<float>(std::abs(s) / 2);
}

bool is_small_or_medium(const Airport& a) { return a.size != AirportSize::Large; }

}  // namespace

bool point_in_polygons(std::span<const PavedArea> areas, LocalPoint p, float margin) {
    for (const auto& a : areas) {
        if (inside_area(a, p)) return true;
        const auto& outer = a.rings[0];
        for (std::size_t i = 0, k = outer.size() - 1; i < outer.size(); k = i++)
            if (segment_distance(p, outer[k], outer[i]) <= margin) return true;
    }
    return false;
}

std::uint8_t largest_class(const Airport& a) {
    float longest = 0;
    bool paved = false;
    for (const auto& r : a.runways) {
        longest = std::max(longest, r.length_m);
        paved = paved || r.paved;
    }
    switch (a.size) {
        case AirportSize::Large: return 4;
        case AirportSize::Medium: return longest >= 2400.0f ? 4 : 3;
        default: return paved && longest >= 1300.0f ? 1 : 0;
    }
}

bool stand_clear(const AirportLayout& l, std::span<const BuildingOutline> buildings, const Stand& s) {
    // The class's own dimensions, as the traffic parks and draws it.
    const auto& dim = traffic::AIRCRAFT_CLASSES[std::min<std::size_t>(s.size_class, traffic::class_count - 1)].v;
    const float length = dim[traffic::Length], span = dim[traffic::Span], nose = dim[traffic::NoseToRef];
    const LocalPoint p = s.position, h = s.heading, side{h.y, -h.x};
    const LocalPoint g = p - h * nose;
    bool paved = point_in_polygons(l.paved_areas, g, 25.0f);
    for (std::size_t t = 0; !paved && t < l.taxiways.size(); ++t) {
        const auto& pts = l.taxiways[t].points;
        for (std::size_t i = 1; !paved && i < pts.size(); ++i)
            paved = segment_distance(g, pts[i - 1], pts[i]) <= l.taxiways[t].width / 2 + 25.0f;
    }
    if (!paved) return false;
    const LocalPoint probes[5] = {p - h * 6.0f, g, g - h * (0.9f * (length - nose)), g + side * (0.45f * span),
                                  g - side * (0.45f * span)};
    return std::none_of(std::begin(probes), std::end(probes), [&](LocalPoint q) { return in_building(buildings, q); });
}

std::vector<Stand> find_stands(const Airport& a, const AirportLayout& l, std::span<const BuildingOutline> buildings) {
    const TaxiGraph& g = l.taxi_graph;
    const std::uint8_t c_max = largest_class(a);
    std::vector<Stand> stands;

    // Dead ends of the taxiways.
    for (std::uint32_t N = 0; N < g.nodes.size(); ++N) {
        const TaxiNode& node = g.nodes[N];
        if (node.edges.size() != 1 || g.edges[node.edges[0]].kind != 0) continue;
        const LocalPoint p = node.position;
        if (near_runway(l.runways, p, 45.0f)) continue;
        const Gate* gate = nullptr;
        float gate_d = 95.0f;
        for (const auto& gt : l.gates) {
            float d = len(gt.position - p);
            if (d < gate_d) {
                gate = &gt;
                gate_d = d;
            }
        }
        if (a.size == AirportSize::Large && !gate && !point_in_polygons(l.paved_areas, p, 20.0f)) continue;
        std::uint32_t prev = N, edge = node.edges[0];
        std::uint32_t m = g.edges[edge].a == N ? g.edges[edge].b : g.edges[edge].a;
        for (int visited = 1; visited < 6; ++visited) {
            const TaxiNode& mn = g.nodes[m];
            if (len(mn.position - p) > 14.0f || mn.edges.size() != 2) break;
            edge = mn.edges[0] == edge ? mn.edges[1] : mn.edges[0];
            prev = m;
            m = g.edges[edge].a == prev ? g.edges[edge].b : g.edges[edge].a;
        }
        LocalPoint v = p - g.nodes[m].position;
        float vl = len(v);
        if (!(vl > 0)) continue;
        stands.push_back(Stand{gate ? gate->ref : std::string(), p, v * (1.0f / vl), N, gate != nullptr, c_max});
    }

    // The map's gates.
    if (a.size != AirportSize::Small)
        for (const auto& gt : l.gates) {
            if (std::any_of(stands.begin(), stands.end(), [&](const Stand& s) { return len(s.position - gt.position) < 70.0f; }))
                continue;
            auto n = nearest_taxi_node(g, gt.position.x, gt.position.y);
            if (!n) continue;
            LocalPoint to = g.nodes[*n].position - gt.position;
            float D = len(to);
            if (!(D >= 30.0f && D < 260.0f)) continue;
            LocalPoint u = to * (1.0f / D);
            stands.push_back(Stand{gt.ref, gt.position + u * 14.0f, u * -1.0f, *n, true, c_max});
        }

    // A grid of stands over the larger aprons.
    const std::size_t apron_limit = a.size == AirportSize::Small ? 22 : a.size == AirportSize::Medium ? 14 : 0;
    std::size_t aprons = 0;
    std::vector<std::size_t> order(l.paved_areas.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<float> areas(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) areas[i] = ring_area(l.paved_areas[i].rings[0]);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return areas[x] > areas[y]; });
    for (std::size_t oi = 0; oi < order.size() && aprons < apron_limit && !g.nodes.empty(); ++oi) {
        const PavedArea& area = l.paved_areas[order[oi]];
        const auto& outer = area.rings[0];
        if (areas[order[oi]] < 900.0f) continue;
        LocalPoint ax{1, 0};
        float longest = 0;
        for (std::size_t i = 0; i < outer.size(); ++i) {
            LocalPoint e = outer[(i + 1) % outer.size()] - outer[i];
            float el = len(e);
            if (el > longest) {
                longest = el;
                ax = e * (1.0f / el);
            }
        }
        const LocalPoint bx{ax.y, -ax.x};
        LocalPoint c{};
        for (const auto& p : outer) c = c + p;
        c = c * (1.0f / static_cast<float>(outer.size()));
        float rho = 0;
        for (const auto& p : outer) rho = std::max(rho, len(p - c));
        const int rows = static_cast<int>(std::floor(rho / 26.0f)), cols = static_cast<int>(std::floor(rho / 13.5f));
        for (int k = -rows; k <= rows && aprons < apron_limit; ++k) {
            const LocalPoint heading = (k % 2 == 0) ? bx : bx * -1.0f;
            for (int i = -cols; i <= cols && aprons < apron_limit; ++i) {
                LocalPoint q = c + bx * (26.0f * k) + ax * (13.5f * i);
                const LocalPoint probes[5] = {q, q + ax * 6.0f, q - ax * 6.0f, q + heading * 3.0f, q - heading * 8.0f};
                if (!std::all_of(std::begin(probes), std::end(probes), [&](LocalPoint p) { return inside_area(area, p); }))
                    continue;
                bool clear_of_taxiways = true;
                for (const auto& t : l.taxiways)
                    for (std::size_t s = 1; clear_of_taxiways && s < t.points.size(); ++s)
                        clear_of_taxiways = segment_distance(q, t.points[s - 1], t.points[s]) >= t.width / 2 + 9.0f;
                if (!clear_of_taxiways || near_runway(l.runways, q, 40.0f)) continue;
                if (std::any_of(stands.begin(), stands.end(), [&](const Stand& s) { return len(s.position - q) < 13.0f; }))
                    continue;
                auto n = nearest_taxi_node(g, q.x, q.y);
                if (!n) {
                    float best = INFINITY;
                    for (std::uint32_t j = 0; j < g.nodes.size(); ++j) {
                        float d = len(g.nodes[j].position - q);
                        if (d < best) {
                            best = d;
                            n = j;
                        }
                    }
                }
                stands.push_back(Stand{{}, q, heading, *n, false, 0});
                ++aprons;
            }
        }
    }

    std::erase_if(stands, [&](const Stand& s) { return !stand_clear(l, buildings, s); });

    for (std::size_t i = 0; i < stands.size(); ++i) {
        Stand& s = stands[i];
        float d = 120.0f;
        for (std::size_t j = 0; j < stands.size(); ++j)
            if (j != i) d = std::min(d, len(stands[j].position - s.position));
        if (d < 16.0f) {
            s.size_class = 0;
        } else {
            std::uint8_t spacing = d >= 67 ? 4 : d >= 41 ? 3 : d >= 32 ? 2 : d >= 21 ? 1 : 0;
            s.size_class = std::min(spacing, s.size_class);
        }
        if (is_small_or_medium(a) && !s.at_gate) s.size_class = std::min<std::uint8_t>(s.size_class, 2);
        std::uint32_t hashed = static_cast<std::uint32_t>(i) * 2654435761u;
        float r = static_cast<float>(hashed >> 8) * (1.0f / 16777216.0f);
        if (s.size_class == 4 && r > (a.size == AirportSize::Large ? 0.3f : 0.08f)) s.size_class = 3;
        if (is_small_or_medium(a) && s.size_class == 3 && r < 0.35f) s.size_class = 2;
    }
    if (stands.size() > 220) stands.resize(220);
    return stands;
}

}  // namespace vz::airports
