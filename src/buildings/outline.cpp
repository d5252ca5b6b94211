/*
 * Plan geometry for building outlines: screening and cleaning rings, measuring them, and deriving
 * inset, simplified and boxed forms. The ring functions step from the last point to the first by
 * themselves, so they expect rings that do not repeat the first point; prepare_rings strips that
 * repeat, and inset_outline refuses a ring that still has it. No function changes its input or
 * keeps state between calls. Shapes that cannot be handled come back as an empty optional, a
 * default box, the unchanged ring or a fault code.
 */
#include "buildings/outline.h"

#include <algorithm>
#include <cmath>

#include "scenery/elevation.h"

namespace vz::buildings {

// Twice the signed area, whose sign tells the direction of the ring: the square (0,0), (1,0),
// (1,1), (0,1) gives +2, and the reverse order -2. The products are taken in double to limit
// cancellation between large coordinates.
double shoelace2(std::span<const Pt> r) {
    double s = 0;
    for (std::size_t i = 0, n = r.size(); i < n; ++i) {
        const Pt& a = r[i];
        const Pt& b = r[(i + 1) % n];
        s += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return s;
}

// Even-odd rule: counts the edges crossed by a ray from p toward larger x.
bool inside_ring(std::span<const Pt> r, Pt p) {
    bool in = false;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
        // The strict comparison on both ends counts a vertex level with p for one side only, so a
        // ray through a corner is not counted twice. It also skips level edges, which would divide
        // by zero below.
        if ((p.y < r[i].y) != (p.y < r[j].y)) {
            float x = r[i].x + (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y);
            if (p.x < x) in = !in;
        }
    }
    return in;
}

std::optional<PreparedOutline> prepare_rings(std::span<const Ring> rings, const sources::ElevationGrid* elevation,
                                             float extent) {
    PreparedOutline out;
    for (const Ring& r : rings) {
        Ring c = r;
        // A closed triangle arrives as four points and leaves as three.
        if (c.size() > 3 && c.front() == c.back()) c.pop_back();
        if (c.size() >= 3) out.rings.push_back(std::move(c));
    }
    if (out.rings.empty()) return std::nullopt;
    const Ring& o = out.rings[0];
    double sx = 0, sy = 0;
    for (const Pt& p : o) {
        sx += p.x;
        sy += p.y;
    }
    // The mean of the corner points, not the centre of area, so closely spaced points pull it
    // toward them.
    out.centroid = {static_cast<float>(sx / o.size()), static_cast<float>(sy / o.size())};
    if (elevation) {
        float lo = INFINITY, hi = -INFINITY;
        for (const Pt& p : o) {
            float h = sources::sample_elevation(*elevation, p.x / extent, p.y / extent);
            if (std::isnan(h)) continue;
            lo = std::min(lo, h);
            hi = std::max(hi, h);
        }
        // Holds only if at least one sample was a number; otherwise lo and hi keep their
        // infinities and the ground fields keep their defaults.
        if (lo <= hi) {
            out.ground_min = lo;
            out.ground_max = hi;
        }
    }
    return out;
}

// Tries the direction of each edge, measures the ring's extent along and across it, and keeps the
// box of least area. On equal areas the earlier edge wins.
OrientedBox oriented_box(std::span<const Pt> r) {
    OrientedBox best;
    double best_area = INFINITY;
    bool found = false;
    for (std::size_t i = 0, n = r.size(); i < n; ++i) {
        Pt a = r[i], b = r[(i + 1) % n];
        float ex = b.x - a.x, ey = b.y - a.y;
        float len = std::hypot(ex, ey);
        // Very short edges give unreliable directions. The negated test also rejects a NaN length.
        if (!(len >= 0.5f)) continue;
        Pt u{ex / len, ey / len}, nn{-u.y, u.x};
        float amin = INFINITY, amax = -INFINITY, bmin = INFINITY, bmax = -INFINITY;
        for (const Pt& p : r) {
            float pa = p.x * u.x + p.y * u.y, pb = p.x * nn.x + p.y * nn.y;
            amin = std::min(amin, pa);
            amax = std::max(amax, pa);
            bmin = std::min(bmin, pb);
            bmax = std::max(bmax, pb);
        }
        float wa = amax - amin, wb = bmax - bmin;
        double area = static_cast<double>(wa) * wb;
        if (found && !(area < best_area)) continue;
        found = true;
        best_area = area;
        // The middle of the extents lies in the turned axes u and nn and is turned back into plan
        // coordinates here.
        float ca = (amin + amax) / 2, cb = (bmin + bmax) / 2;
        best.centre = {ca * u.x + cb * nn.x, ca * u.y + cb * nn.y};
        // Keeps axis on the longer side whichever edge was tried: for a 10 by 4 rectangle both
        // edge directions give half_long 5 and half_short 2.
        if (wb > wa) {
            best.axis = nn;
            best.half_long = wb / 2;
            best.half_short = wa / 2;
        } else {
            best.axis = u;
            best.half_long = wa / 2;
            best.half_short = wb / 2;
        }
        best.half_long = std::max(best.half_long, 0.5f);
        best.half_short = std::max(best.half_short, 0.5f);
    }
    if (!found) return OrientedBox{};
    return best;
}

std::optional<Ring> inset_outline(std::span<const Pt> r, float d) {
    const std::size_t n = r.size();
    if (n < 3) return std::nullopt;
    double a = shoelace2(r) / 2;
    // Makes the edge normals below point inward for either direction of the ring.
    float s = a >= 0 ? 1.0f : -1.0f;
    auto unit = [](Pt p, Pt q) {
        float dx = q.x - p.x, dy = q.y - p.y, l = std::hypot(dx, dy);
        return l > 0 ? Pt{dx / l, dy / l} : Pt{0, 0};
    };
    Ring out(n);
    for (std::size_t k = 0; k < n; ++k) {
        Pt prev = r[(k + n - 1) % n], p = r[k], next = r[(k + 1) % n];
        Pt e1 = unit(prev, p), e2 = unit(p, next);
        if (e1.x == 0 && e1.y == 0 && e2.x == 0 && e2.y == 0) return std::nullopt;
        Pt na{s * -e1.y, s * e1.x}, nb{s * -e2.y, s * e2.x};
        Pt m{na.x + nb.x, na.y + nb.y};
        float m2 = m.x * m.x + m.y * m.y;
        if (m2 < 0.15f) return std::nullopt;
        // Moves the corner along the sum of both normals so that each edge shifts by d. At a right
        // angle m is (1, 1) and m2 is 2, giving the offset (d, d). The limit on m2 above refuses
        // sharp spikes, where this offset would grow without bound.
        out[k] = {p.x + m.x * (2 * d / m2), p.y + m.y * (2 * d / m2)};
    }
    double a2 = shoelace2(out) / 2;
    // Refuses a result that has flipped or kept at most 8% of the area: a 10 by 10 square inset by
    // 3 keeps 16 of 100 and passes, by 4 it keeps 4 and fails.
    if (s * a2 <= 0.08 * std::abs(a)) return std::nullopt;
    // Each edge must still run the way it did. The same square inset by 8 passes through its
    // centre and becomes 6 by 6, which the area test accepts, but its edges are reversed. A
    // repeated neighbouring point gives a zero product and is refused too.
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = (i + n - 1) % n;
        float dot = (r[i].x - r[j].x) * (out[i].x - out[j].x) + (r[i].y - r[j].y) * (out[i].y - out[j].y);
        if (dot <= 0) return std::nullopt;
    }
    return out;
}

Ring simplify_outline(std::span<const Pt> r) {
    const std::size_t n = r.size();
    Ring whole(r.begin(), r.end());
    if (n <= 4) return whole;
    auto d2 = [](Pt a, Pt b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); };
    // Picks two far-apart points as fixed ends: a is farthest from the first point, b farthest
    // from a. They split the closed ring into two open chains, and they coincide only when all
    // points do.
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (d2(r[i], r[0]) >= d2(r[a], r[0])) a = i;
    for (std::size_t i = 0; i < n; ++i)
        if (d2(r[i], r[a]) >= d2(r[b], r[a])) b = i;
    if (a == b) return whole;
    std::vector<char> keep(n, 0);
    keep[a] = keep[b] = 1;
    std::vector<std::pair<std::size_t, std::size_t>> work{{a, b}, {b, a}};
    while (!work.empty()) {
        auto [i, j] = work.back();
        work.pop_back();
        if ((i + 1) % n == j) continue;
        Pt p = r[i], q = r[j];
        float dx = q.x - p.x, dy = q.y - p.y, l = std::hypot(dx, dy);
        float far_d = -1;
        std::size_t far_k = i;
        // Finds the point farthest from the chord of the chain, walking round past the end of the
        // array if needed. When the chord has almost no length, the distance to its start is used
        // instead of dividing by l.
        for (std::size_t k = (i + 1) % n; k != j; k = (k + 1) % n) {
            float dist = l < 1e-4f ? std::sqrt(d2(r[k], p)) : std::abs((r[k].x - p.x) * dy - (r[k].y - p.y) * dx) / l;
            if (dist > far_d) {
                far_d = dist;
                far_k = k;
            }
        }
        // From (0,0) to (10,0), a farthest point at (5,1) lets the whole chain go, while one at
        // (5,2) is kept and splits it in two. Both halves are shorter, so the work runs out.
        if (far_d > 1.5f) {
            keep[far_k] = 1;
            work.push_back({i, far_k});
            work.push_back({far_k, j});
        }
    }
    Ring out;
    for (std::size_t i = 0; i < n; ++i)
        if (keep[i]) out.push_back(r[i]);
    // A thin ring can shrink to its two fixed ends, which is no polygon, so the input is returned
    // instead.
    return out.size() < 3 ? whole : out;
}

std::array<std::uint8_t, 3> blend_colour(std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b, float t) {
    std::array<std::uint8_t, 3> c{};
    for (int i = 0; i < 3; ++i)
        c[i] = static_cast<std::uint8_t>(std::clamp(a[i] + (b[i] - a[i]) * t, 0.0f, 255.0f));
    return c;
}

namespace {
// Strict crossing of segments ab and cd: each one's ends lie strictly on both sides of the other.
bool crosses(Pt a, Pt b, Pt c, Pt d) {
    auto orient = [](Pt p, Pt q, Pt r) {
        return (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - p.y) -
               (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - p.x);
    };
    double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
    // Segments that only touch, share an end or lie on one line have a zero among these values and
    // do not count as crossing.
    return ((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0));
}
}  // namespace

// The point limit covers all rings together and is checked before the pairwise test, whose cost
// grows with the square of the outer ring's size.
OutlineFault screen_outline(std::span<const Ring> rings) {
    std::size_t total = 0;
    for (const Ring& r : rings) {
        total += r.size();
        for (const Pt& p : r)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return OutlineFault::NotFinite;
    }
    if (total > max_outline_points) return OutlineFault::TooManyPoints;
    if (rings.empty()) return OutlineFault::None;
    // The outer ring against itself (bounded by the point limit: at most 2048² pairs).
    const Ring& o = rings[0];
    const std::size_t n = o.size();
    if (n < 4) return OutlineFault::None;
    for (std::size_t i = 0; i < n; ++i) {
        Pt a = o[i], b = o[(i + 1) % n];
        // Starting at i + 2 visits each pair once and leaves out the next edge, which shares a
        // corner with this one.
        for (std::size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;  // neighbours across the closing point
            if (crosses(a, b, o[j], o[(j + 1) % n])) return OutlineFault::SelfCrossing;
        }
    }
    return OutlineFault::None;
}

}  // namespace vz::buildings
