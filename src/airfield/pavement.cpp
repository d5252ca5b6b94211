// The airfield of one layout: aprons, taxiway ribbons and junction discs, runway ribbons, then
// the painted lines and numbers, all in one mesh.
#include "airfield/pavement.h"

#include <algorithm>
#include <cmath>

#include "airframe/triangulate.h"
#include "core/geo.h"

namespace vz::airfield {

using airports::LocalPoint;

namespace {

// The result stays in 0 to 1, for negative input too: 0.377 * 3 = 1.131 gives 0.131.
float fract(float v) { return v - std::floor(v); }

// Filled once in build_pavement from the runways and the airport size, then only read by the steps
// that take it.
struct Flags {
    bool concrete_runway = false, apron_concrete = false, paved_runway = false, floodlit = false, taxi_lit = false;
};

// Each area is triangulated, then cut until its edges are at most 36 m. As push_vertex measures
// height from the ground under each vertex, smaller triangles follow the Earth's curve more
// closely.
void aprons(PavementBuilder& b, const Flags& fl) {
    const auto& areas = b.layout.paved_areas;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const auto& rings = areas[i].rings;
        // The first ring is the outline and the later ones are holes, so an area must have at
        // least one ring.
        const auto& outer = rings[0];
        LocalPoint d{1, 0};
        float longest = 0;
        for (std::size_t k = 0; k < outer.size(); ++k) {
            LocalPoint e = outer[(k + 1) % outer.size()] - outer[k];
            float el = airports::len(e);
            // Starting from 0 with a strict test keeps a zero-length edge out of the division
            // below. If no edge has length, d stays east.
            if (el > longest) {
                longest = el;
                d = e * (1.0f / el);
            }
        }
        std::vector<double> xy;
        std::vector<std::uint32_t> holes;
        for (std::size_t r = 0; r < rings.size(); ++r) {
            // A hole's start counts points, not coordinates: after an outline of 4 points xy holds
            // 8 numbers and the first hole starts at 4.
            if (r > 0) holes.push_back(static_cast<std::uint32_t>(xy.size() / 2));
            for (const auto& p : rings[r]) xy.insert(xy.end(), {static_cast<double>(p.x), static_cast<double>(p.y)});
        }
        auto tris = airframe::triangulate(xy, holes);
        if (!tris) continue;  // left out; the rest of the airfield is built
        auto pt = [&](std::uint32_t k) { return LocalPoint{static_cast<float>(xy[2 * k]), static_cast<float>(xy[2 * k + 1])}; };
        using Tri = std::array<LocalPoint, 3>;
        std::vector<Tri> stack;
        for (std::size_t t = 0; t + 2 < tris->size(); t += 3)
            stack.push_back({pt((*tris)[t]), pt((*tris)[t + 1]), pt((*tris)[t + 2])});
        // The stack is worked from the top: the triangulator's last triangle first.
        int counter = 1;
        const float var = fract(0.377f * static_cast<float>(i));
        while (!stack.empty()) {
            Tri tri = stack.back();
            stack.pop_back();
            int j = 0;
            float longest_edge = -1;
            for (int e = 0; e < 3; ++e) {
                float l = airports::len(tri[(e + 1) % 3] - tri[e]);
                if (l >= longest_edge) {
                    longest_edge = l;
                    j = e;
                }
            }
            // The counter covers splits and finished triangles of one area. At 60000 splitting
            // stops, but the triangles still stacked are emitted whole, so no gap opens.
            if (longest_edge > 36.0f && counter < 60000) {
                ++counter;
                LocalPoint m = (tri[j] + tri[(j + 1) % 3]) * 0.5f;
                // Both halves keep the winding of the parent triangle.
                stack.push_back({tri[j], m, tri[(j + 2) % 3]});
                stack.push_back({m, tri[(j + 1) % 3], tri[(j + 2) % 3]});
                continue;
            }
            ++counter;
            for (const auto& p : tri) {
                // The first two coordinates run along d and across it, positive to its right: with
                // d = (1, 0), the point (3, 5) gives (3, -5).
                std::uint32_t v = push_vertex(b, p.x, p.y, apron_height,
                                              {p.x * d.x + p.y * d.y, p.x * d.y - p.y * d.x, fl.floodlit ? 1.0f : 0.0f, var},
                                              {fl.apron_concrete ? 1.0f : 0.0f, 0, 0, 0}, 2);
                b.out.indices.push_back(v);
            }
        }
    }
}

void taxiway_ribbons(PavementBuilder& b, const Flags& fl) {
    const auto& lines = b.layout.taxiways;
    for (std::size_t i = 0; i < lines.size(); ++i)
        ribbon(b, lines[i].points, lines[i].width * 0.5f, 2, 12.0f, taxiway_height, 1,
               {fl.concrete_runway ? 1.0f : 0.0f, 0, 0, fract(0.137f * static_cast<float>(i))}, 0);
}

// Disc height lies between apron and taxiway, so a disc covers the apron but stays under the
// ribbons.
void junction_discs(PavementBuilder& b, const Flags& fl, float W) {
    const auto& g = b.layout.taxi_graph;
    for (const auto& node : g.nodes) {
        std::size_t taxi = 0;
        for (std::uint32_t e : node.edges) taxi += g.edges[e].kind == 0;
        const std::size_t degree = node.edges.size();
        // A plain joint of two taxi edges needs no disc; two taxi edges plus one of another kind
        // make degree 3 and get one.
        if (taxi == 0 || (taxi == 2 && degree == 2)) continue;
        const auto& rws = b.layout.runways;
        if (std::any_of(rws.begin(), rws.end(), [&](const auto& r) { return airports::in_runway_rect(r, node.position, 0.3f * W); }))
            continue;
        // With W = 18 the radius is 9 m at degree 1 or 2 and 11.16 m at a larger junction.
        const float radius = degree < 3 ? 0.5f * W : 0.62f * W;
        const std::array<float, 4> r{fl.concrete_runway ? 1.0f : 0.0f, 1, 0, 0};
        std::uint32_t centre = push_vertex(b, node.position.x, node.position.y, disc_height, {0, 0, radius, 0}, r, 1);
        // The 17th rim vertex repeats the first position, so the fan closes without wrapping its
        // indices.
        for (int k = 0; k <= 16; ++k) {
            double a = 2.0 * geo::pi * k / 16.0;
            push_vertex(b, node.position.x + radius * static_cast<float>(std::cos(a)),
                        node.position.y + radius * static_cast<float>(std::sin(a)), disc_height, {radius, 0, radius, 0}, r, 1);
        }
        // Relies on push_vertex having numbered the centre and rim consecutively.
        for (std::uint32_t k = 1; k <= 16; ++k) b.out.indices.insert(b.out.indices.end(), {centre, centre + k, centre + k + 1});
    }
}

void runway_ribbons(PavementBuilder& b) {
    const auto& rws = b.layout.runways;
    for (std::size_t i = 0; i < rws.size(); ++i) {
        const auto& r = rws[i];
        if (!r.paved) continue;
        // Packs three values into one number: class 2, concrete, with a side letter gives 2 + 4 +
        // 8 = 14. The class must stay below 4 to remain separable.
        float flags = static_cast<float>(r.marking_class + (r.concrete ? 4 : 0) + (has_side_letter(r) ? 8 : 0));
        const LocalPoint line[2] = {r.end_a, r.end_b};
        ribbon(b, line, r.width * 0.5f, 4, 10.0f, runway_height, 0,
               {r.displaced_a, r.displaced_b, flags, fract(0.1f + 0.31f * static_cast<float>(i))}, r.length);
    }
}

}  // namespace

AirfieldMeshes build_pavement(const airports::AirportLayout& l) {
    const airports::Airport* a = airports::get(airports::db(), l.airport);
    // An airport missing from the database is treated as small.
    const airports::AirportSize size = a ? a->size : airports::AirportSize::Small;
    PavementBuilder b = make_builder(l);
    Flags fl;
    for (const auto& r : l.runways) {
        fl.concrete_runway = fl.concrete_runway || (r.paved && r.concrete);
        fl.paved_runway = fl.paved_runway || r.paved;
        fl.taxi_lit = fl.taxi_lit || r.lighted;
    }
    fl.apron_concrete = fl.concrete_runway || size == airports::AirportSize::Large;
    fl.floodlit = size != airports::AirportSize::Small;
    fl.taxi_lit = fl.taxi_lit || size != airports::AirportSize::Small;
    // Indexed by the numeric value of the size, so a new or reordered size needs this table
    // changed too.
    static constexpr float widths[3] = {10.0f, 18.0f, 23.0f};
    if (fl.paved_runway) {
        aprons(b, fl);
        taxiway_ribbons(b, fl);
        junction_discs(b, fl, widths[static_cast<int>(size)]);
    }
    runway_ribbons(b);
    paint_lines(b, fl.paved_runway);
    place_lights(b, size, fl.taxi_lit);
    b.out.stand_bridges.assign(l.stands.size(), std::nullopt);
    place_objects(b, size == airports::AirportSize::Small);
    // A member is not moved implicitly on return; without std::move all the meshes would be
    // copied.
    return std::move(b.out);
}

}  // namespace vz::airfield
