/*
 * Turns a roof kind and its parameters a and b into mesh geometry. Heights and creases are
 * computed in the box frame, with u along the long side and v across it, both measured from the
 * centre. Walls, eaves and the roof surface use the same height function and the same creases, so
 * the pieces they cut meet along shared edges. Plan positions are projected into that frame for
 * the maths and turned into tile positions as the corners are emitted.
 */
#include "buildings/roof.h"

#include <algorithm>
#include <cmath>

#include "airframe/triangulate.h"

namespace vz::buildings {

// L and W are half lengths. The meaning of a and b depends on the kind: a is the ridge height of a
// gable, the slope of a hip, shed or capped hip, and the tooth count of a sawtooth; b is the
// sideways shift of a gable ridge, the cap height, or the tooth height. Points outside the box can
// give negative heights, which callers clamp or use for the overhang.
float roof_height_at(RoofKind kind, float a, float b, float L, float W, float u, float v) {
    switch (kind) {
        case RoofKind::Flat: return 0;
        // The ridge at v = b must lie strictly between -W and W, or a divisor becomes zero. With W
        // 5, b 1 and a 3, both v = 3 and v = -2 give 1.5.
        case RoofKind::Gable: return v >= b ? (W - v) * a / (W - b) : (v + W) * a / (W + b);
        case RoofKind::Hip: return a * std::min(W - std::abs(v), L - std::abs(u));
        case RoofKind::Shed: return (v + W) * a;
        case RoofKind::CappedHip: return std::min(a * std::min(W - std::abs(v), L - std::abs(u)), b);
        case RoofKind::Sawtooth: {
            // x counts teeth across the width and its fraction forms a triangle wave. With 2 teeth
            // and W 10, v = -5 gives x = 0.5, the peak, and v = 0 gives x = 1, a valley.
            float x = (v + W) / (2 * W) * a;
            float fr = x - std::floor(x);
            return (1 - std::abs(2 * fr - 1)) * b;
        }
    }
    return 0;
}

// Gives the highest value roof_height_at reaches inside the box, without sampling it. For a capped
// hip this assumes the slope reaches the cap, that is b is at most a times the shorter half side.
float roof_rise(const BuildingStyle& s, float L, float W) {
    switch (s.roof) {
        case RoofKind::Gable: return s.a;
        case RoofKind::Hip: return s.a * std::min(L, W);
        case RoofKind::Shed: return 2 * s.a * W;
        case RoofKind::CappedHip:
        case RoofKind::Sawtooth: return s.b;
        case RoofKind::Flat: return 0;
    }
    return 0;
}

std::vector<RoofCrease> roof_creases(const BuildingStyle& s, float L, float W) {
    const float diff = L - W;
    switch (s.roof) {
        case RoofKind::Flat:
        case RoofKind::Shed: return {};
        case RoofKind::Gable: return {{0, 1, s.b}};
        // The first line is the ridge, the other four run through the box corners at 45 degrees.
        // With L 10 and W 6, u - v = 4 joins the corner (10, 6) to the ridge end (4, 0).
        case RoofKind::Hip: return {{0, 1, 0}, {1, -1, diff}, {1, -1, -diff}, {1, 1, diff}, {1, 1, -diff}};
        case RoofKind::CappedHip: {
            // The slope meets the cap this far in from the edge: a 0.5 and b 2 give 4 m. The slope
            // must not be zero.
            float d = s.b / s.a;
            return {{1, -1, diff}, {1, -1, -diff}, {1, 1, diff}, {1, 1, -diff},
                    {0, 1, W - d},  {0, 1, d - W},  {1, 0, L - d}, {1, 0, d - L}};
        }
        case RoofKind::Sawtooth: {
            std::vector<RoofCrease> out;
            int n = static_cast<int>(s.a);
            // Peaks and valleys alternate every W / n, leaving out the two box edges. For n 2 and
            // W 10 the lines are at -5, 0 and 5.
            for (int i = 1; i <= 2 * n - 1; ++i) out.push_back({0, 1, -W + i * W / n});
            return out;
        }
    }
    return {};
}

namespace {
struct UV {
    float u, v;
};
UV box_uv(const OrientedBox& b, Pt p) {
    Pt c = b.cross();
    float dx = p.x - b.centre.x, dy = p.y - b.centre.y;
    return {dx * b.axis.x + dy * b.axis.y, dx * c.x + dy * c.y};
}
float height_at(const BuildingStyle& s, const OrientedBox& b, Pt p) {
    UV q = box_uv(b, p);
    return roof_height_at(s.roof, s.a, s.b, b.half_long, b.half_short, q.u, q.v);
}
// The pieces [t0, t1] of the edge pa-pb between the creases that cross it.
std::vector<float> edge_cuts(const OrientedBox& b, Pt pa, Pt pb, std::span<const RoofCrease> creases) {
    std::vector<float> t{0.0f, 1.0f};
    UV a = box_uv(b, pa), c = box_uv(b, pb);
    for (const RoofCrease& k : creases) {
        float sa = k.nu * a.u + k.nv * a.v - k.d, sb = k.nu * c.u + k.nv * c.v - k.d;
        // The two values have opposite signs only when the edge really crosses the line, so
        // touching it adds no cut. With 2 and -6 the crossing is at t = 0.25.
        if (sa * sb < 0) t.push_back(sa / (sa - sb));
    }
    // Creases come in no order along the edge, and callers read neighbouring values as pieces.
    std::sort(t.begin(), t.end());
    return t;
}
Pt lerp(Pt a, Pt b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
}  // namespace

void add_roof_walls(BuildingMesh& m, const TileFrame& f, MeshList list, const BuildingPlan& plan, std::span<const Pt> ring,
                    float bottom, float eaves, const BuildingStyle& s, std::span<const RoofCrease> creases,
                    std::uint32_t col, std::uint32_t sty, float parapet) {
    const std::size_t n = ring.size();
    float run = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Pt pa = ring[i], pb = ring[(i + 1) % n];
        float len = std::hypot(pb.x - pa.x, pb.y - pa.y);
        if (len < 0.05f) {
            // A skipped edge still adds its length, so the texture coordinate stays continuous
            // around the ring.
            run += len;
            continue;
        }
        auto t = edge_cuts(plan.box, pa, pb, creases);
        for (std::size_t k = 0; k + 1 < t.size(); ++k) {
            if (t[k + 1] - t[k] < 1e-4f) continue;
            Pt a = lerp(pa, pb, t[k]), b = lerp(pa, pb, t[k + 1]);
            // Clamping keeps the wall top from falling below the eaves where a point lies slightly
            // outside the box. Since the piece holds no crease inside it, a straight top edge
            // follows the roof.
            float ta = eaves + std::max(0.0f, height_at(s, plan.box, a)) + parapet;
            float tb = eaves + std::max(0.0f, height_at(s, plan.box, b)) + parapet;
            float ua = run + len * t[k], ub = run + len * t[k + 1];
            // The vertical texture coordinate counts from the plan's ground and not from `bottom`,
            // so walls that start at different levels share the same rows.
            add_quad(m, list,
                     {Corner{local_to_tile(f, a.x, a.y, bottom), {ua, bottom - plan.ground}},
                      Corner{local_to_tile(f, b.x, b.y, bottom), {ub, bottom - plan.ground}},
                      Corner{local_to_tile(f, b.x, b.y, tb), {ub, tb - plan.ground}},
                      Corner{local_to_tile(f, a.x, a.y, ta), {ua, ta - plan.ground}}},
                     col, sty);
        }
        run += len;
    }
}

void add_eaves(BuildingMesh& m, const TileFrame& f, const BuildingPlan& plan, float eaves, const BuildingStyle& s,
               std::span<const RoofCrease> creases, std::uint32_t roof_col, std::uint32_t roof_sty, std::uint32_t fascia_col,
               float overhang) {
    if (plan.rings.empty()) return;
    const Ring& outer = plan.rings[0];
    auto wider = inset_outline(outer, -overhang);
    if (!wider) return;
    const std::size_t n = outer.size();
    const auto up = up_at(f, plan.box.centre.x, plan.box.centre.y, eaves);
    for (std::size_t i = 0; i < n; ++i) {
        Pt pa = outer[i], pb = outer[(i + 1) % n];
        // Pairing by index relies on the widened ring having one point for each point of the outer
        // ring, in the same order.
        Pt qa = (*wider)[i], qb = (*wider)[(i + 1) % n];
        if (std::hypot(pb.x - pa.x, pb.y - pa.y) < 0.05f) continue;
        auto t = edge_cuts(plan.box, pa, pb, creases);
        for (std::size_t k = 0; k + 1 < t.size(); ++k) {
            if (t[k + 1] - t[k] < 1e-4f) continue;
            Pt a = lerp(pa, pb, t[k]), b = lerp(pa, pb, t[k + 1]);
            // The outer edge is split at the fractions of the wall edge, so the strip has matching
            // corners on both sides.
            Pt oa = lerp(qa, qb, t[k]), ob = lerp(qa, qb, t[k + 1]);
            float ia = eaves + std::max(0.0f, height_at(s, plan.box, a)), ib = eaves + std::max(0.0f, height_at(s, plan.box, b));
            // The outer height is not clamped at the eaves, so the overhang continues the slope
            // downward. The min stops it rising outward: a shed of slope 0.2 with W 5 would reach
            // 2.1 half a metre past its high side, and is held at 2.
            float ha = std::min(eaves + height_at(s, plan.box, oa), ia), hb = std::min(eaves + height_at(s, plan.box, ob), ib);
            float w = std::hypot(b.x - a.x, b.y - a.y);
            add_quad(m, MeshList::Middle,
                     {Corner{local_to_tile(f, a.x, a.y, ia), {0, 0}}, Corner{local_to_tile(f, b.x, b.y, ib), {w, 0}},
                      Corner{local_to_tile(f, ob.x, ob.y, hb), {w, overhang}},
                      Corner{local_to_tile(f, oa.x, oa.y, ha), {0, overhang}}},
                     roof_col, roof_sty, up);
            add_quad(m, MeshList::Middle,
                     {Corner{local_to_tile(f, oa.x, oa.y, ha), {0, 0.22f}}, Corner{local_to_tile(f, ob.x, ob.y, hb), {w, 0.22f}},
                      Corner{local_to_tile(f, ob.x, ob.y, hb - 0.22f), {w, 0}},
                      Corner{local_to_tile(f, oa.x, oa.y, ha - 0.22f), {0, 0}}},
                     fascia_col, 0);
        }
    }
}

// Triangulates the rings in the box frame, splits the triangles at each crease in turn, then lifts
// the corners to the roof height. After the cuts each triangle lies on one roof plane, so its
// three corner heights describe it fully.
void add_roof_surface(BuildingMesh& m, const TileFrame& f, MeshList list, const OrientedBox& box, std::span<const Ring> rings,
                      float eaves, const BuildingStyle& s, std::span<const RoofCrease> creases, std::uint32_t col,
                      std::uint32_t sty) {
    std::vector<double> xy;
    std::vector<std::uint32_t> holes;
    std::vector<UV> pts;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        // A hole is marked by the index of its first point, counted in points and not in
        // coordinates.
        if (r > 0) holes.push_back(static_cast<std::uint32_t>(pts.size()));
        for (const Pt& p : rings[r]) {
            UV q = box_uv(box, p);
            pts.push_back(q);
            xy.push_back(q.u);
            xy.push_back(q.v);
        }
    }
    auto tri = airframe::triangulate(xy, holes);
    if (!tri) return;
    using Tri = std::array<UV, 3>;
    std::vector<Tri> cur;
    cur.reserve(tri->size() / 3);
    for (std::size_t i = 0; i + 2 < tri->size(); i += 3) cur.push_back({pts[(*tri)[i]], pts[(*tri)[i + 1]], pts[(*tri)[i + 2]]});
    auto area2 = [](const Tri& t) {
        return (t[1].u - t[0].u) * (t[2].v - t[0].v) - (t[2].u - t[0].u) * (t[1].v - t[0].v);
    };
    for (const RoofCrease& k : creases) {
        std::vector<Tri> next;
        next.reserve(cur.size());
        for (const Tri& t : cur) {
            float sv[3];
            for (int i = 0; i < 3; ++i) sv[i] = k.nu * t[i].u + k.nv * t[i].v - k.d;
            bool neg = sv[0] < -0.001f || sv[1] < -0.001f || sv[2] < -0.001f;
            bool pos = sv[0] > 0.001f || sv[1] > 0.001f || sv[2] > 0.001f;
            // Corners within 0.001 of the line count as on it, so a triangle that merely touches a
            // crease is passed on whole and no slivers arise.
            if (!(neg && pos)) {
                next.push_back(t);
                continue;
            }
            // l is the corner alone on its side of the crease. For values 0, 2, -3 the first
            // corner lies on the line, so l is 1; one cut falls at 0.4 of its edge, the other on
            // the first corner itself.
            int l;
            if (std::abs(sv[0]) > 0.001f && sv[0] * sv[1] <= 0 && sv[0] * sv[2] <= 0) l = 0;
            else if (sv[0] * sv[1] <= 0 && std::abs(sv[1]) > 0.001f && sv[1] * sv[2] <= 0) l = 1;
            else if (sv[1] * sv[2] <= 0 && std::abs(sv[2]) > 0.001f && sv[0] * sv[2] <= 0) l = 2;
            else l = 0;
            int n1 = (l + 1) % 3, n2 = (l + 2) % 3;
            auto cut = [&](int ni) {
                float tt = std::clamp(sv[l] / (sv[l] - sv[ni]), 0.0f, 1.0f);
                return UV{t[l].u + tt * (t[ni].u - t[l].u), t[l].v + tt * (t[ni].v - t[l].v)};
            };
            UV c1 = cut(n1), c2 = cut(n2);
            // The lone corner gives one triangle and the remaining quad gives two, all wound like
            // the original. A cut through a corner makes one of them empty, and the area test
            // drops it.
            for (const Tri& piece : {Tri{t[l], c1, c2}, Tri{c1, t[n1], t[n2]}, Tri{c1, t[n2], c2}})
                if (std::abs(area2(piece)) > 0.0001f) next.push_back(piece);
        }
        cur = std::move(next);
    }
    const Pt a1 = box.axis, a2 = box.cross();
    const auto up = up_at(f, box.centre.x, box.centre.y, eaves);
    for (const Tri& t : cur) {
        float z[3];
        for (int i = 0; i < 3; ++i)
            z[i] = std::max(roof_height_at(s.roof, s.a, s.b, box.half_long, box.half_short, t[i].u, t[i].v), 0.0f);
        float D = (t[1].u - t[0].u) * (t[2].v - t[0].v) - (t[2].u - t[0].u) * (t[1].v - t[0].v);
        float gu = 0, gv = 0;
        if (std::abs(D) > 1e-6f) {
            // Solves for the slope of the plane through the three corners; D is twice the signed
            // area, and a near-zero one leaves the slope at 0.
            gu = ((z[1] - z[0]) * (t[2].v - t[0].v) - (z[2] - z[0]) * (t[1].v - t[0].v)) / D;
            gv = ((t[1].u - t[0].u) * (z[2] - z[0]) - (t[2].u - t[0].u) * (z[1] - z[0])) / D;
        }
        float g = std::hypot(gu, gv);
        std::array<Corner, 3> c;
        for (int i = 0; i < 3; ++i) {
            Pt p{box.centre.x + t[i].u * a1.x + t[i].v * a2.x, box.centre.y + t[i].u * a1.y + t[i].v * a2.y};
            c[i].pos = local_to_tile(f, p.x, p.y, eaves + z[i]);
            // On a slope the first coordinate runs level along the roof and the second is the
            // distance down the slope from the eaves, negative going up. A height of 3 at slope
            // 0.75 gives -5. Nearly flat triangles use plan coordinates, which avoids dividing by
            // a tiny slope.
            c[i].uv = g > 0.02f ? std::array<float, 2>{(t[i].v * gu - t[i].u * gv) / g, -z[i] * std::sqrt(1 + g * g) / g}
                                : std::array<float, 2>{t[i].u, t[i].v};
        }
        add_polygon(m, list, c, col, sty, up);
    }
}

}  // namespace vz::buildings
