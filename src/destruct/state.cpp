// The destruction record at the start, its generator, the fracture patterns and the other
// meshes the pieces are drawn with, and the small geometry routines of the shattering.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "destruct/destruct.h"
#include "trees/primitives.h"
#include "core/random.h"

namespace vz::destruct {

namespace {

// Seeds the destruction record, then supplies the meshes and geometry helpers that the breaking of
// buildings draws on. Random routines take the generator by reference and advance it, so the
// number and order of draws are part of their result. fracture_pattern instead derives its own
// generator from the pattern number, so a pattern comes out the same each time and the crack lists
// stored by make_destruction match the meshes built from it. The outline it gathers from
// jagged_edge becomes a closed slab through push_triangle, which also settles winding and normals
// for the rocks.
void step(std::uint64_t& x) {
    xorshift64(x);
}

using P2 = std::array<float, 2>;
P2 operator+(P2 a, P2 b) { return {a[0] + b[0], a[1] + b[1]}; }
P2 operator-(P2 a, P2 b) { return {a[0] - b[0], a[1] - b[1]}; }
P2 operator*(P2 a, float k) { return {a[0] * k, a[1] * k}; }
float len(P2 a) { return std::sqrt(a[0] * a[0] + a[1] * a[1]); }

F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 cross3(F3 a, F3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot3(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Bit e of a mask marks the edge from corner e to corner e+1 as broken; 5 means edges 0 and 2.
constexpr std::array<std::uint32_t, 12> edge_masks{1, 3, 7, 5, 11, 2, 6, 13, 9, 14, 4, 15};
// The order around the square matters: turning an edge's direction (x, y) into (y, -x) gives its
// outward normal only for this sense of rotation.
constexpr std::array<P2, 4> corners{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};

}  // namespace

// Takes the bit pattern of the clock's seconds. The forced low bit keeps the seed from being zero,
// a state xorshift can never leave.
std::uint64_t seed_from_clock() {
    const double t = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return std::bit_cast<std::uint64_t>(t) | 1;
}

Destruction make_destruction(std::uint64_t seed) {
    Destruction d;
    for (std::uint32_t n = 0; n < 12; ++n) d.fracture_cracks[n] = fracture_pattern(n).cracks;
    d.rng = seed | 1;
    // The rubble map's hasher gets a key of its own, drawn from the same seed.
    std::uint64_t k = d.rng ^ 0xD1B54A32D192ED03ull;
    // Works on a copy, so drawing the key does not advance d.rng.
    step(k);
    d.rubble_heights = RubbleMap(0, CellHash{k});
    return d;
}

F3 random_unit_vector(std::uint64_t& x) { return to_f3(crash::direction(x)); }

// Gives the zero vector when no direction can be had: zero length, not a number, or a squared
// length that overflows. Callers rely on this when a projected vector may vanish.
V3 normalise(V3 v) {
    const double inv = 1.0 / std::sqrt(dot(v, v));
    if (!std::isfinite(inv) || !(inv > 0) || !std::isnormal(inv)) return {};
    return v * inv;
}

void local_frame(V3 p, V3& up, V3& east, V3& north) {
    // The position itself, measured from the origin, defines up, so p must not be zero. A point on
    // the x axis gets east (0, 1, 0) and north (0, 0, 1).
    up = p / length(p);
    const V3 z{0, 0, 1};
    const V3 c = cross(z, up);
    // On the z axis the cross product vanishes, so a fixed direction stands in for east and avoids
    // a division by zero.
    east = dot(c, c) < 1e-12 ? V3{0, 1, 0} : c / length(c);
    north = cross(up, east);
}

void push_triangle(std::vector<SceneVertex>& v, std::vector<std::uint32_t>& idx, F3 p0, F3 p1, F3 p2, F3 facing, F4 colour) {
    F3 n = cross3(sub(p1, p0), sub(p2, p0));
    const float l = std::sqrt(dot3(n, n));
    // A triangle without area is still added, with a zero normal, so each call adds exactly three
    // vertices and three indices.
    n = l > 0 && std::isfinite(l) ? F3{n[0] / l, n[1] / l, n[2] / l} : F3{0, 0, 0};
    const auto first = static_cast<std::uint32_t>(v.size());
    // The last two corners are swapped when the triangle faces away from `facing`, so callers need
    // not care about corner order, only about a rough outward direction.
    if (dot3(n, facing) < 0) {
        const F3 m{-n[0], -n[1], -n[2]};
        v.push_back({p0, m, colour});
        v.push_back({p2, m, colour});
        v.push_back({p1, m, colour});
    } else {
        v.push_back({p0, n, colour});
        v.push_back({p1, n, colour});
        v.push_back({p2, n, colour});
    }
    idx.insert(idx.end(), {first, first + 1, first + 2});
}

// Adds just the points between a and b; the caller adds the ends. A draw of 0.5 gives k = 4 and so
// three points, or four on an edge longer than 1.2.
void jagged_edge(std::uint64_t& g, std::vector<OutlineVertex>& outline, P2 a, P2 b, P2 n, float amplitude) {
    const float r = uniform(g);
    int k = static_cast<int>(std::floor(3 * r)) + 3;
    if (len(b - a) > 1.2f) ++k;
    for (int i = 1; i < k; ++i) {
        // A shift of at most 0.3 of a step either way leaves neighbours at least 0.4 apart, so the
        // points stay in order. The displacement runs against the outward normal, into the slab.
        const float d = 0.6f * uniform(g) - 0.3f;
        const float s = uniform(g) * amplitude;
        const float j = 0.45f * uniform(g) + 0.2f;
        const P2 p = a + (b - a) * ((static_cast<float>(i) + d) / static_cast<float>(k)) - n * s;
        outline.push_back({p[0], p[1], 1, j});
    }
}

PatternMesh fracture_pattern(std::uint32_t n) {
    // Clearing the low bit and combining with an odd constant leaves the state odd, so it cannot
    // be zero.
    std::uint64_t g = (((static_cast<std::uint64_t>(n) + 1) * 0x2545F4914F6CDD1Dull) & ~1ull) ^ 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 4; ++i) step(g);
    // The pattern number picks three things at once: n = 7 gives mask 13 (edges 0, 2 and 3), m = 1
    // and t = 2. With m = 1, corner t is cut off.
    const std::uint32_t mask = edge_masks[n % 12], m = n % 3, t = (n / 3) % 4;
    float hx = 1, hy = 1;
    if (m == 1) {
        // Both cut lengths are drawn before the loop because two different edges use them and must
        // agree.
        hx = 0.5f + 0.79999995f * uniform(g);
        hy = 0.5f + 0.79999995f * uniform(g);
    }
    PatternMesh out;
    std::vector<OutlineVertex> outline;
    auto crack = [&](P2 p, P2 q, P2 nrm) {
        const P2 c = (p + q) * 0.5f;
        out.cracks.push_back({c[0], c[1], nrm[0], nrm[1], len(q - p) * 0.5f});
    };
    for (std::uint32_t e = 0; e < 4; ++e) {
        const P2 a = corners[e], b = corners[(e + 1) % 4];
        const P2 v = (b - a) * 0.5f;
        const std::uint32_t bit = 1u << e, prev = 1u << ((e + 3) % 4), both = bit | prev;
        // The edge's start point depends on its corner: moved along the edge if cut off, drawn
        // inward by up to 14% if both adjoining edges are broken, otherwise left in place. The
        // jitter stays 0 between two whole edges, which keeps full thickness there.
        P2 gp = a;
        float jitter = 0;
        if (m == 1 && e == t) {
            gp = a + v * hy;
            jitter = 0.2f + 0.3f * uniform(g);
        } else if ((mask & both) == both) {
            gp = a * (1 - 0.14f * uniform(g));
            jitter = 0.2f + 0.3f * uniform(g);
        } else if (mask & both) {
            jitter = 0.2f + 0.3f * uniform(g);
        }
        const bool broken = (mask & bit) != 0;
        outline.push_back({gp[0], gp[1], static_cast<std::uint8_t>(broken), jitter});
        const bool c = m == 1 && t == (e + 1) % 4;
        const P2 B = b - v * hx;
        const P2 nrm{v[1], -v[0]};
        if (broken) {
            const P2 end = c ? B : b;
            jagged_edge(g, outline, gp, end, nrm, 0.24f);
            crack(gp, end, nrm);
        }
        if (c) {
            outline.push_back({B[0], B[1], 1, 0.3f});
            // This is the very point where the next edge starts, so it is not added here; adding
            // it would double a vertex.
            const P2 e2 = b + (corners[(e + 2) % 4] - b) * (0.5f * hy);
            const P2 w = e2 - B;
            const float L = len(w);
            const P2 tn{w[1] / L, -w[0] / L};
            jagged_edge(g, outline, B, e2, tn, 0.16f);
            crack(B, e2, tn);
        }
    }
    // The slab: a fan over the top and the bottom, and the sides, thinned toward a break.
    const std::size_t count = outline.size();
    for (std::size_t i = 0; i < count; ++i) {
        const OutlineVertex& p = outline[i];
        const OutlineVertex& q = outline[(i + 1) % count];
        // Jitter 0 keeps the full height from -1 to 1, while 0.5 thins the rim to -0.65 up to
        // 0.45.
        const F3 ti{p.x, 1 - 1.1f * p.jitter, p.z}, tq{q.x, 1 - 1.1f * q.jitter, q.z};
        const F3 bi{p.x, 0.7f * p.jitter - 1, p.z}, bq{q.x, 0.7f * q.jitter - 1, q.z};
        const F4 face{1, 1, 1, 0};
        push_triangle(out.vertices, out.indices, {0, 1, 0}, ti, tq, {0, 1, 0}, face);
        push_triangle(out.vertices, out.indices, {0, -1, 0}, bi, bq, {0, -1, 0}, face);
        F4 side = face;
        // A vertex's broken flag describes the side from it to the next vertex. Broken sides get a
        // random shade and a fourth colour value of 1, whole ones 0.
        if (p.broken) {
            const float cc = 0.7f + 0.25f * uniform(g);
            side = {cc, cc, 0.97f * cc, 1};
        }
        const F3 out_dir{p.x + q.x, 0, p.z + q.z};
        push_triangle(out.vertices, out.indices, ti, bi, bq, out_dir, side);
        push_triangle(out.vertices, out.indices, ti, bq, tq, out_dir, side);
    }
    return out;
}

airmodels::ModelMesh box_model() {
    airmodels::ModelMesh m;
    for (int axis = 0; axis < 3; ++axis)
        for (float s : {-1.0f, 1.0f}) {
            // The two other axes are taken in cyclic order, so a, b and the positive axis are
            // right-handed and the winding depends only on the sign s.
            const int a = (axis + 1) % 3, b = (axis + 2) % 3;
            F3 n{0, 0, 0};
            n[axis] = s;
            const auto first = static_cast<std::uint32_t>(m.vertices.size());
            for (auto [u, v] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
                F3 p{0, 0, 0};
                p[axis] = s, p[a] = u, p[b] = v;
                m.vertices.push_back({p, n, {1, 1, 1, 1}});
            }
            // Counter-clockwise seen from outside.
            if (s > 0) m.indices.insert(m.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
            else m.indices.insert(m.indices.end(), {first, first + 2, first + 1, first, first + 3, first + 2});
        }
    return m;
}

airmodels::ModelMesh rock_model(std::uint32_t r) {
    const trees::SeedMesh s = trees::icosahedron(true);
    const float seed = static_cast<float>(17 * r + 3);
    std::vector<F3> pts;
    for (const trees::F3& d : s.dirs) {
        // Points are displaced before the triangles are separated, so neighbours share the moved
        // corners and the rock stays closed.
        const float k = 0.72f + 0.5f * trees::value_noise3(2.2f * d.x + seed, 2.2f * d.y + 0.37f * seed, 2.2f * d.z - 0.61f * seed);
        pts.push_back({d.x * k, d.y * k, d.z * k});
    }
    airmodels::ModelMesh m;
    for (std::size_t i = 0; i + 2 < s.tris.size(); i += 3) {
        const F3 a = pts[s.tris[i]], b = pts[s.tris[i + 1]], c = pts[s.tris[i + 2]];
        const F3 centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
        push_triangle(m.vertices, m.indices, a, b, c, centre, {1, 1, 1, 0});
    }
    return m;
}

// `lengths` holds running distances, one more than the points for a closed outline. With 0, 4, 7,
// 12, distance 5 lies a third of the way along the second side.
std::array<float, 2> outline_point(std::span<const std::array<float, 2>> outline, std::span<const float> lengths, float d) {
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n && i + 1 < lengths.size(); ++i) {
        const float start = lengths[i], end = lengths[i + 1];
        // Sides without length are passed over, which avoids dividing by zero.
        if (end >= d && end > start) {
            const float f = std::clamp((d - start) / (end - start), 0.0f, 1.0f);
            const auto& a = outline[i];
            const auto& b = outline[(i + 1) % n];
            return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f};
        }
    }
    // A distance past the end returns the first point, which is where a closed outline ends.
    return n ? outline[0] : std::array<float, 2>{0, 0};
}

std::vector<float> jittered_stations(std::uint64_t& g, std::uint32_t n, float x, float s) {
    std::vector<float> out{s};
    // Inner stations move by at most 0.32 of a spacing, so they stay in order at least 0.36 apart;
    // the two ends are exact.
    for (std::uint32_t i = 1; i < n; ++i) out.push_back(s + x * (static_cast<float>(i) + 0.64f * uniform(g) - 0.32f));
    out.push_back(s + static_cast<float>(n) * x);
    return out;
}

V3 facade_point(V3 base, V3 p, V3 q, V3 r, double f, float t) { return base + p * f + q * static_cast<double>(t) + r * 0.5; }

}  // namespace vz::destruct
