// The objects an airfield build places: windsocks beside the runways, boarding bridges from the gates to the larger stands' doors and light masts around
// the large aprons, with the lamps and floodlights that come with them.
#include <algorithm>
#include <cmath>

#include "airfield/pavement.h"
#include "airports/models.h"
#include "traffic.h"

namespace vz::airfield {

using airports::LocalPoint;

namespace {

// Picks sites for windsocks, boarding bridges and light masts, and turns layout positions into
// object and light records relative to the layout's anchor. place_objects runs the three placers;
// windsocks and masts test their sites with on_pavement, so make_builder must have filled the
// builder's indexes. push_object and push_light, which the airfield's lights use too, take heights
// above the ground at the given point.
constexpr std::uint32_t lamp_colour = 255u | 226u << 8 | 180u << 16;

// Meant for values already relative to the anchor: at earth-centred distances of over 6000 km a
// float moves in steps of half a metre.
std::array<float, 3> f3(V3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

V3 placed(const PavementBuilder& b, LocalPoint p, float height) {
    const airports::AirportLayout& l = b.layout;
    return airports::local_to_ecef(l, p.x, p.y, airports::layout_height_at(l, p.x, p.y) + height) - l.anchor;
}

// A runway end as seen when landing there: threshold, direction down the runway, half width and
// full length.
struct End {
    LocalPoint T, d;
    float h, L;
};
End runway_end(const airports::LayoutRunway& r, bool a) {
    const LocalPoint d = a ? r.direction : r.direction * -1.0f;
    const LocalPoint E = a ? r.end_a : r.end_b;
    return {E + d * (a ? r.displaced_a : r.displaced_b), d, r.width * 0.5f, r.length};
}

void windsocks(PavementBuilder& b) {
    for (const airports::LayoutRunway& r : b.layout.runways)
        for (bool a : {true, false}) {
            const End e = runway_end(r, a);
            // A 1500 m runway puts the windsock 180 m past the threshold; from about 2170 m on it
            // stays at 260 m.
            const LocalPoint P = e.T + e.d * std::min(0.12f * e.L, 260.0f);
            LocalPoint c = P + right_of(e.d) * (e.h + 45);
            // The right side is tried first, then the left. If both are within 12 m of a runway or
            // taxiway, or on a paved area, this end goes without.
            if (on_pavement(b, c, 12)) {
                c = P + left_of(e.d) * (e.h + 45);
                if (on_pavement(b, c, 12)) continue;
            }
            // The limit of four covers the whole airport, so runways early in the layout take the
            // places first.
            if (b.out.windsocks.size() >= 4) return;
            push_object(b, airmodels::WindsockMast, c, 0, {0, 1}, {1, 1, 1}, {1, 1, 1});
            b.out.windsocks.push_back(f3(placed(b, c, 6)));
            if (r.lighted) push_light(b, c, 6.8f, 8, lamp_colour, 0, {0, 0, 0}, 0, steady_night);
        }
}

void bridges(PavementBuilder& b) {
    const airports::AirportLayout& l = b.layout;
    for (std::size_t i = 0; i < l.stands.size(); ++i) {
        const airports::Stand& st = l.stands[i];
        if (!st.at_gate || st.size_class < 3 || st.size_class > 4) continue;
        const LocalPoint S = st.position, H = st.heading;
        const LocalPoint* gate = nullptr;
        // The starting value doubles as the search limit: a gate 95 m away or further is not
        // taken.
        float best = 95;
        for (const airports::Gate& g : l.gates) {
            const float dist = airports::len(g.position - S);
            if (dist < best) {
                best = dist;
                gate = &g.position;
            }
        }
        if (gate == nullptr) continue;
        const LocalPoint G = *gate;
        const auto t = traffic::traffic_type(st.size_class);
        const float door_behind_nose = t.nose_to_gear - t.door_station;
        const LocalPoint K = S - H * door_behind_nose + left_of(H) * (t.body_radius + 2.6f);
        const float ell = airports::len(K - G);
        // Written as a negation so that a NaN length is refused as well as a gap too short or too
        // long for the tunnel.
        if (!(ell >= 9 && ell < 75)) continue;
        // The cross product is the gate's distance to the left of the aircraft's axis. Heading (0,
        // 1) with the gate 10 m to the right gives -10 and is skipped; up to 4 m to the right is
        // allowed.
        if (H.x * (G.y - S.y) - H.y * (G.x - S.x) < -4) continue;  // the gate lies right of the aircraft
        const float floor_h = t.door_sill - 0.2f;
        // The third scale value stretches the tunnel along its heading, so it spans the gap from
        // gate to cab.
        push_object(b, airmodels::BridgeTunnel, G, floor_h, (K - G) * (1.0f / ell), {1, 1, ell}, {1, 1, 1});
        push_object(b, airmodels::BridgeCab, K, floor_h, right_of(H), {1, 1, 1}, {1, 1, 1});
        // K lies 2.6 m outside the body, so stepping back by the same 2.6 m gives the point on the
        // aircraft's side.
        const LocalPoint door = K + right_of(H) * 2.6f;
        b.out.stand_bridges[i] = std::array<float, 2>{door.x, door.y};
    }
}

void light_masts(PavementBuilder& b) {
    std::vector<std::array<float, 3>> masts;
    for (const airports::PavedArea& area : b.layout.paved_areas) {
        if (area.rings.empty()) continue;
        const auto& ring = area.rings[0];
        const std::size_t n = ring.size();
        if (n < 3) continue;
        double shoelace = 0;
        LocalPoint Z{0, 0};
        for (std::size_t k = 0; k < n; ++k) {
            const LocalPoint p = ring[k], q = ring[(k + 1) % n];
            // This sums to twice the signed area. The sign follows the ring's winding, so the size
            // test takes the absolute value.
            shoelace += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
            Z = Z + p;
        }
        if (std::abs(shoelace) / 2 < 12000) continue;
        Z = Z * (1.0f / static_cast<float>(n));
        // Distances run on around the whole ring, at 90, 240, 390 m and so forth. If the first
        // edge is 100 m long, the second mast site falls 140 m into the next edge.
        double walked = 0, next = 90;
        for (std::size_t k = 0; k < n; ++k) {
            const LocalPoint p = ring[k], q = ring[(k + 1) % n];
            const double edge = airports::len(q - p);
            // Positions strictly inside this edge; one falling on a vertex is passed over.
            while (next <= walked + edge) {
                const double s = next - walked;
                // Advancing before the checks keeps the loop moving and the spacing unchanged when
                // a site is refused.
                next += 150;
                if (!(s > 0 && s < edge)) continue;
                const LocalPoint Q = p + (q - p) * static_cast<float>(s / edge);
                const LocalPoint to_z = Z - Q;
                const float dz = airports::len(to_z);
                const LocalPoint u = dz > 0 ? to_z * (1.0f / dz) : LocalPoint{0, 0};
                const LocalPoint M = Q - u * 3.0f;
                // Runways and taxiways must be 6 m away, but paved areas are tested without a
                // margin, so a mast 3 m off its own apron passes.
                if (on_pavement(b, M, 6)) continue;
                const auto pos = f3(placed(b, M, 0));
                // Masts of earlier areas count too, so adjoining aprons do not get a double row
                // along their shared border.
                const bool crowded = std::any_of(masts.begin(), masts.end(), [&](const std::array<float, 3>& m) {
                    const float dx = m[0] - pos[0], dy = m[1] - pos[1], dzz = m[2] - pos[2];
                    return dx * dx + dy * dy + dzz * dzz < 100.0f * 100.0f;
                });
                if (crowded) continue;
                if (masts.size() >= 70) return;
                masts.push_back(pos);
                push_object(b, airmodels::LightMast, M, 0, u, {1, 1, 1}, {1, 1, 1});
                // The lamp hangs half a metre toward the apron and points about 42 degrees below
                // the horizontal.
                push_light(b, M + u * 0.5f, 22, 420, lamp_colour, 2, {u.x, u.y, -0.9f}, -0.3f, steady_night);
            }
            walked += edge;
        }
    }
}

}  // namespace

void push_object(PavementBuilder& b, std::uint32_t kind, LocalPoint p, float height, LocalPoint heading,
                 std::array<float, 3> scale, std::array<float, 3> params) {
    const airports::AirportLayout& l = b.layout;
    // The model's forward is its negative third axis, hence -F below. Heading must have unit
    // length, or it would stretch the model on top of scale. Up is the layout's single up vector,
    // so objects stay parallel to one another across the field.
    const V3 F = l.east * heading.x + l.north * heading.y, U = l.up, R = cross(F, U);
    b.out.objects.push_back(
        {kind, f3(placed(b, p, height)), f3(R * scale[0]), f3(U * scale[1]), f3(-F * scale[2]), params});
}

void push_light(PavementBuilder& b, LocalPoint p, float height, float intensity, std::uint32_t colour,
                std::uint8_t kind, std::array<float, 3> dir, float spread, std::array<std::uint8_t, 4> fx) {
    const airports::AirportLayout& l = b.layout;
    // The direction comes in as east, north and up parts, in the same frame as layout points.
    const V3 d = normalize(l.east * dir[0] + l.north * dir[1] + l.up * dir[2]);
    b.out.lights.push_back({f3(placed(b, p, height)), intensity, f3(d), spread,
                            {static_cast<std::uint8_t>(colour & 255), static_cast<std::uint8_t>(colour >> 8 & 255),
                             static_cast<std::uint8_t>(colour >> 16 & 255), kind},
                            fx});
}

void place_objects(PavementBuilder& b, bool small_airport) {
    windsocks(b);
    bridges(b);
    if (!small_airport) light_masts(b);
}

}  // namespace vz::airfield
