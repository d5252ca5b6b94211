/*
 * Builds the basic solids and surfaces of the airframe meshes, together with the quaternion
 * helpers they need. Each shape notes the mesh's current vertex base, pushes vertices carrying the
 * given finish, and then adds triangles relative to that base, so shapes can pile up in one mesh.
 * Grid-like shapes share one routine that splits the cells into triangles, tubes are built as
 * lofts with fans for caps, and extruded walls are single quads. Round shapes with a seam store
 * its points twice, at angle 0 and at the full turn, so that texture coordinates can run on
 * without jumping back. Counts too small to form a shape mostly raise a Fault.
 */
#include "airframe/primitives.h"

#include <algorithm>
#include <cmath>

#include "airframe/triangulate.h"

namespace vz::airframe {

// Rotating by the product turns by b first and then by a.
Quat quat_mul(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Needs a unit quaternion. A quarter turn about z on (1, 0, 0) has t = (0, 1.414, 0); the three
// terms are (1, 0, 0), (0, 1, 0) and (-1, 0, 0), which add up to (0, 1, 0).
Vec3 rotate(Quat q, Vec3 v) {
    Vec3 u{q.x, q.y, q.z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

// The axis must already have unit length, since it goes in unscaled.
Quat quat_axis_angle(Vec3 axis, float angle) {
    float h = angle * 0.5f;
    float s = std::sin(h);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(h)};
}

// Two unit vectors square to a unit n and to each other, found without a root. Taking s with the
// sign of n.z keeps the divisor at 1 or more in size, so no direction divides by zero. For n = (0,
// 0, 1), t is (0, 1, 0) and the second is (-1, 0, 0).
PerpPair perpendicular_pair(Vec3 n) {
    float s = std::signbit(n.z) ? -1.0f : 1.0f;
    float a = -1.0f / (s + n.z);
    float b = n.x * n.y * a;
    Vec3 t{b, s + n.y * n.y * a, -n.y};
    return {t, cross(n, t)};
}

// j = n gives the full turn, which lands on the first point again up to rounding; the seams use
// this.
float ring_angle(std::uint32_t j, std::uint32_t n) {
    return (static_cast<float>(j) / static_cast<float>(n)) * 6.2831855f;
}

float wire_radius(float) { return 0.003f; }
float rod_radius(float) { return 0.011f; }

namespace {

// Two triangles per cell of a grid of `rows` rows of k vertices starting at `base`.
void quad_pattern(PartMesh& m, std::uint32_t base, std::uint32_t rows, std::uint32_t k) {
    // Comparing i + 1 with rows, not i with rows - 1, keeps zero rows from wrapping to a huge
    // count.
    for (std::uint32_t i = 0; i + 1 < rows; ++i) {
        for (std::uint32_t c = 0; c + 1 < k; ++c) {
            std::uint32_t v = base + i * k + c;
            // With k = 5 and base 0 the first cell is the triangles 0, 5, 1 and 1, 5, 6.
            m.quad(v, v + k, v + 1, v + 1, v + k, v + k + 1);
        }
    }
}

// The larger of two values, a NaN counting as the smaller.
float max_nan_low(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::max(a, b);
}

}  // namespace

// The rim is given without repeating its first point, because the last triangle closes it. The
// normal is the caller's; it is not compared with the direction the rim runs in.
void fan(PartMesh& mesh, const Finish& f, Vec3 centre, std::span<const Vec3> rim, Vec3 normal) {
    if (rim.empty()) throw Fault("fan: no rim points");
    Vec3 n = normal_rule(normal);
    std::uint32_t base = mesh.base();
    mesh.push(make_vertex(f, centre, n, {0, 0}));
    for (Vec3 p : rim) mesh.push(make_vertex(f, p, n, {(p.x - centre.x) + (p.z - centre.z), p.y - centre.y}));
    auto m = static_cast<std::uint32_t>(rim.size());
    // Four rim points give (0, 1, 2), (0, 2, 3) and (0, 3, 4) here, and the line after the loop
    // adds (0, 4, 1).
    for (std::uint32_t i = 1; i < m; ++i) mesh.tri(base, base + i, base + i + 1);
    mesh.tri(base, base + m, base + 1);
}

void disc(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 normal, Vec3 reference, float radius,
          std::uint32_t segments) {
    if (segments < 1) throw Fault("disc: no segments");
    Vec3 nh = normalized(normal);
    // The part of the reference along the normal is removed, so the two must not be parallel or
    // nothing is left to normalise.
    Vec3 th = normalized(reference - nh * dot(reference, nh));
    Vec3 bh = cross(th, nh);
    Vec3 n = normal_rule(nh);
    std::uint32_t base = mesh.base();
    mesh.push(make_vertex(f, centre, n, {0, 0}));
    for (std::uint32_t j = 0; j <= segments; ++j) {
        float phi = ring_angle(j, segments);
        float s = std::sin(phi), c = std::cos(phi);
        mesh.push(make_vertex(f, centre + radius * (th * s + bh * c), n, {c, s}));
        // Rim point j is vertex base + 1 + j, so this joins points j - 1 and j, both already
        // pushed.
        if (j >= 1) mesh.tri(base, base + j, base + j + 1);
    }
}

// Five rings from the base to the tip follow half an ellipse: at fraction q of the radius the
// height is H * sqrt(1 - q * q), so q = 0.72 sits at 0.69 of the full height. The base is left
// open.
void dome(PartMesh& mesh, const Finish& f, Vec3 base_centre, Vec3 axis, float base_radius, float height,
          std::uint32_t segments, float roll) {
    if (segments < 1) throw Fault("dome: no segments");
    Vec3 nh = normalized(axis);
    PerpPair tw = perpendicular_pair(nh);
    float cr = std::cos(roll), sr = std::sin(roll);
    // Roll turns the two ring directions about the axis, which moves the seam and the facets but
    // not the outline.
    Vec3 e1 = tw.t * cr + tw.w * sr;
    Vec3 e2 = tw.w * cr - tw.t * sr;
    static constexpr float rings[5] = {1.0f, 0.92f, 0.72f, 0.42f, 0.0f};
    const float R = base_radius, H = height;
    std::uint32_t base = mesh.base();
    for (float q : rings) {
        float ah = H * std::sqrt(std::max(1.0f - q * q, 0.0f));
        float alpha = q / (R * R);
        // A height of 0 makes the quotient 0 / 0. The NaN then gives way to the floor, which is 1
        // at the tip, so even a flat dome has a tip normal along the axis.
        float beta = max_nan_low(ah / (H * H), q == 0.0f ? 1.0f : 0.0f);
        for (std::uint32_t j = 0; j <= segments; ++j) {
            float phi = ring_angle(j, segments);
            float s = std::sin(phi), c = std::cos(phi);
            Vec3 d = e1 * c + e2 * s;
            Vec3 p = base_centre + d * (R * q) + nh * ah;
            mesh.push(make_vertex(f, p, normal_rule(d * alpha + nh * beta), {q * c, q * s}));
        }
    }
    quad_pattern(mesh, base, 5, segments + 1);
}

// Skins a grid of points, taking each normal from the neighbouring points. Rows may be longer than
// the first, whose length sets the width, but not shorter. A single row or single-point rows add
// nothing and raise no Fault.
void loft(PartMesh& mesh, const Finish& f, const std::vector<std::vector<LoftPoint>>& rows, bool closed, bool flip) {
    if (rows.empty()) throw Fault("loft: no rows");
    const std::size_t R = rows.size();
    const std::size_t k = rows[0].size();
    if (R < 2 || k < 2) return;
    for (const auto& row : rows)
        if (row.size() < k) throw Fault("loft: a row is shorter than the first");
    auto P = [&](std::size_t i, std::size_t c) { return rows[i][c].pos; };
    std::uint32_t base = mesh.base();
    for (std::size_t i = 0; i < R; ++i) {
        for (std::size_t c = 0; c < k; ++c) {
            std::size_t prev, next;
            if (closed) {
                // A closed row repeats its first point as its last, so only k - 1 points differ
                // and the neighbours wrap over those. With k = 5, c = 0 and c = 4 both get
                // neighbours 3 and 1, so the two sides of the seam have the same normal.
                prev = (k + c - 2) % (k - 1);
                next = (c + 1) % (k - 1);
            } else {
                prev = c > 0 ? c - 1 : 0;
                next = std::min(c + 1, k - 1);
            }
            // A runs along the rows' direction of travel and B along the row itself; at the first
            // and last row A is a one-sided difference.
            auto A = [&](std::size_t j) { return P(std::min(j + 1, R - 1), c) - P(j > 0 ? j - 1 : 0, c); };
            auto B = [&](std::size_t j) { return P(j, next) - P(j, prev); };
            constexpr float tiny = 1e-14f;
            Vec3 N = cross(A(i), B(i));
            // Where a row shrinks to a point B is zero and the cross product vanishes. Rows up to
            // three away lend a direction instead, first with both of their differences and then
            // with only their B.
            if (length_sq(N) < tiny) {
                // Rows ahead are preferred, and near the end the search turns back: of 5 rows, row
                // 0 tries 1, 2, 3 and row 4 tries 3, 2, 1.
                std::size_t cand[3] = {
                    i + 1 < R ? i + 1 : (i > 0 ? i - 1 : 0),
                    i + 2 < R ? i + 2 : (i >= 2 ? i - 2 : 0),
                    i + 3 < R ? i + 3 : (i >= 3 ? i - 3 : 0),
                };
                for (std::size_t j : cand) {
                    N = cross(A(j), B(j));
                    if (length_sq(N) >= tiny) break;
                    N = cross(A(i), B(j));
                    if (length_sq(N) >= tiny) break;
                }
            }
            // Only the normals turn; the order of the triangle corners stays the same.
            if (flip) N = -N;
            const LoftPoint& lp = rows[i][c];
            mesh.push(make_vertex(f, lp.pos, normal_rule(N), lp.uv, lp.wear));
        }
    }
    quad_pattern(mesh, base, static_cast<std::uint32_t>(R), static_cast<std::uint32_t>(k));
}

// The corners go round the edge in order. The normal comes from the first three, so the fourth
// should lie in their plane. Texture coordinates are edge lengths, which keeps their scale the
// same on quads of different sizes.
void quad(PartMesh& mesh, const Finish& f, Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3) {
    Vec3 n = normal_rule(normal_rule(cross(p1 - p0, p2 - p0)));
    float l01 = length(p1 - p0);
    std::uint32_t base = mesh.base();
    mesh.push(make_vertex(f, p0, n, {0, 0}));
    mesh.push(make_vertex(f, p1, n, {l01, 0}));
    mesh.push(make_vertex(f, p2, n, {l01, length(p2 - p1)}));
    mesh.push(make_vertex(f, p3, n, {0, length(p3 - p0)}));
    mesh.quad(base, base + 1, base + 2, base, base + 2, base + 3);
}

void rounded_box(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 half, float corner_radius, Quat q) {
    float smallest = std::min({half.x, half.y, half.z});
    // Held just under the smallest half size so the inner box e keeps a positive extent on each
    // axis, as the clamps below need.
    float r = std::max(std::min(corner_radius, 0.999f * smallest), 0.0f);
    Vec3 e = half - Vec3{r, r, r};
    // Grid positions along one side, packed into the rounded ends. With h = 2 and r = 1 they are
    // -2, -1.87, -1.5, -1 and the mirror images 1, 1.5, 1.87, 2; with no radius just -h and h.
    auto samples = [&](float h) {
        std::vector<float> s;
        if (r > 0.0f) {
            for (int m = 0; m < 4; ++m)
                s.push_back((1.0f - std::cos(static_cast<float>(m) / 3.0f * 1.5707964f)) * r - h);
        } else {
            s.push_back(-h);
        }
        std::size_t n = s.size();
        for (std::size_t i = n; i-- > 0;) {
            float v = -s[i];
            // When the rounding takes up nearly the whole side the two middle samples coincide,
            // and a second one would make a strip of no width.
            if (i == n - 1 && std::fabs(v - s.back()) <= 1e-5f) continue;
            s.push_back(v);
        }
        return s;
    };
    std::uint32_t start = mesh.base();
    for (int a = 0; a < 3; ++a) {
        int u = (a + 1) % 3, v = (a + 2) % 3;
        std::vector<float> su = samples(half[u]);
        std::vector<float> sv = samples(half[v]);
        for (float sigma : {-1.0f, 1.0f}) {
            std::uint32_t base = mesh.base();
            for (float x : su) {
                for (float y : sv) {
                    Vec3 p;
                    p[a] = sigma * half[a];
                    p[u] = x;
                    p[v] = y;
                    // The point on the sharp box is pulled into the inner box and pushed out again
                    // by r, which rounds edges and corners alike. With half sizes 2 and r = 1, (2,
                    // 2, 1) has the core (1, 1, 1) and ends at (1.71, 1.71, 1).
                    Vec3 core{std::clamp(p.x, -e.x, e.x), std::clamp(p.y, -e.y, e.y), std::clamp(p.z, -e.z, e.z)};
                    Vec3 d = p - core;
                    Vec3 n;
                    if (length_sq(d) > 1e-12f) {
                        n = normalized(d);
                    } else {
                        // Without a radius the point is its own core and gives no direction, so
                        // the face's own normal is used.
                        n[a] = sigma;
                    }
                    mesh.push(make_vertex(f, core + n * r, normal_rule(n), {x, y}));
                }
            }
            quad_pattern(mesh, base, static_cast<std::uint32_t>(su.size()), static_cast<std::uint32_t>(sv.size()));
        }
    }
    // Starts at this box's first vertex, so shapes already in the mesh stay where they are. The
    // turn comes before the move because the box was built around the origin.
    for (std::size_t i = start; i < mesh.vertices.size(); ++i) {
        ModelVertex& vx = mesh.vertices[i];
        vx.pos = rotate(q, vx.pos) + centre;
        vx.nrm = normal_rule(rotate(q, vx.nrm));
    }
}

// The outline lies in the front face and the body extends from there against the normal by the
// thickness. Both faces are made even at thickness 0; the walls need more than 0.
void extruded_polygon(PartMesh& mesh, const Finish& f, std::span<const Vec2> outline,
                      const std::vector<std::vector<Vec2>>& holes, Vec3 origin, Vec3 u_axis, Vec3 v_axis,
                      float thickness) {
    Vec3 nh = normalized(cross(u_axis, v_axis));
    std::vector<std::span<const Vec2>> rings;
    rings.push_back(outline);
    for (const auto& h : holes) rings.emplace_back(h);
    std::vector<double> xy;
    std::vector<std::uint32_t> starts;
    for (std::size_t r = 0; r < rings.size(); ++r) {
        // Holes are marked by the point at which they start, not by coordinate: an outline of 4
        // points and a hole of 3 give 4, and a second hole would give 7.
        if (r > 0) starts.push_back(static_cast<std::uint32_t>(xy.size() / 2));
        for (Vec2 p : rings[r]) {
            xy.push_back(p.x);
            xy.push_back(p.y);
        }
    }
    // If triangulation yields nothing the faces have vertices but no triangles, while the walls
    // are still built.
    std::vector<std::uint32_t> tris = triangulate(xy, starts).value_or(std::vector<std::uint32_t>{});
    auto front = [&](Vec2 p) { return origin + u_axis * p.x + v_axis * p.y; };
    for (int side = 0; side < 2; ++side) {
        Vec3 n = normal_rule(side == 0 ? nh : -nh);
        Vec3 shift = side == 0 ? Vec3{} : nh * -thickness;
        std::uint32_t base = mesh.base();
        // The points must be pushed in the order they were put into xy, since the triangle indices
        // count in that order.
        for (auto ring : rings)
            for (Vec2 p : ring) mesh.push(make_vertex(f, side == 0 ? front(p) : front(p) + shift, n, {p.x, p.y}));
        mesh.indices.reserve(mesh.indices.size() + tris.size());
        for (std::uint32_t t : tris) mesh.indices.push_back(base + t);
    }
    if (thickness > 0.0f) {
        Vec3 down = nh * thickness;
        for (auto ring : rings) {
            std::size_t m = ring.size();
            for (std::size_t j = 1; j <= m; ++j) {
                Vec3 a = front(ring[j - 1]);
                // The remainder closes the ring: 4 points give the edges 0-1, 1-2, 2-3 and 3-0.
                // Reversing a ring's direction reverses the corner order of its walls.
                Vec3 b = front(ring[j % m]);
                quad(mesh, f, a, b, b - down, a - down);
            }
        }
    }
}

// Rings of points are set square to the path and handed to loft. The ring's frame is carried from
// point to point by the smallest turn between the tangents, so the tube does not twist on its way
// round bends.
void sweep_tube(PartMesh& mesh, const Finish& f, std::span<const Vec3> path, const RadiusFn& radius,
                std::uint32_t segments, bool caps) {
    const std::size_t L = path.size();
    if (L < 2) throw Fault("sweep_tube: fewer than two path points");
    if (segments < 1) throw Fault("sweep_tube: no segments");
    std::vector<Vec3> T(L);
    std::vector<float> s(L, 0.0f);
    for (std::size_t l = 0; l < L; ++l) {
        // An inner point's tangent runs between its two neighbours, an end point's along its only
        // segment.
        T[l] = normalized(path[std::min(l + 1, L - 1)] - path[l > 0 ? l - 1 : 0]);
        if (l > 0) s[l] = s[l - 1] + length(path[l] - path[l - 1]);
    }
    // The floor avoids 0 / 0 below when the path points all coincide.
    float S = std::max(s[L - 1], 1e-6f);
    std::vector<std::vector<LoftPoint>> rows(L);
    Vec3 V = perpendicular_pair(T[0]).t;
    for (std::size_t l = 0; l < L; ++l) {
        if (l > 0) {
            float d = dot(T[l - 1], T[l]);
            Quat q;
            // Equal tangents need no turn, and opposite ones have no cross product to turn about,
            // so they take a half turn about a perpendicular.
            if (d > 0.99999976f) {
                q = Quat{};
            } else if (d < -0.99999976f) {
                Vec3 t = perpendicular_pair(T[l - 1]).t;
                q = Quat{t.x, t.y, t.z, -4.371139e-8f};
            } else {
                Vec3 c = cross(T[l - 1], T[l]);
                float w = 1.0f + d;
                float inv = 1.0f / std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z + w * w);
                q = Quat{c.x * inv, c.y * inv, c.z * inv, w * inv};
            }
            // Normalising at every step keeps rounding errors from building up along a long path.
            V = normalized(rotate(q, V));
        }
        Vec3 W = cross(T[l], V);
        // The radius function is given the fraction of the length covered, 0 at the start and 1 at
        // the end.
        float r = radius(s[l] / S);
        auto& row = rows[l];
        row.reserve(segments + 1);
        for (std::uint32_t j = 0; j <= segments; ++j) {
            float phi = ring_angle(j, segments);
            row.push_back(LoftPoint{{r * phi, s[l]}, path[l] + r * (V * std::cos(phi) + W * std::sin(phi)), 0});
        }
    }
    // Along the path crossed with round the ring points into the tube, so the normals are flipped
    // to face outwards.
    loft(mesh, f, rows, true, true);
    if (caps) {
        // The caps leave out the repeated seam point because fan closes its own rim.
        std::vector<Vec3> rim(segments);
        for (std::uint32_t j = 0; j < segments; ++j) rim[j] = rows.front()[j].pos;
        fan(mesh, f, path[0], rim, -T[0]);
        for (std::uint32_t j = 0; j < segments; ++j) rim[j] = rows.back()[j].pos;
        fan(mesh, f, path[L - 1], rim, T[L - 1]);
    }
}

// Spins a profile about the axis: x is the distance from it and y the position along it. Smooth
// shares one ring at each profile point; otherwise the inner points are doubled so every segment
// keeps its own normal and the edges stay sharp.
void lathe(PartMesh& mesh, const Finish& f, Vec3 origin, Vec3 axis, std::span<const Vec2> profile,
           std::uint32_t segments, bool smooth) {
    const std::size_t K = profile.size();
    if (K < 2) throw Fault("lathe: fewer than two profile points");
    if (segments < 1) throw Fault("lathe: no segments");
    Vec3 nh = normalized(axis);
    PerpPair tw = perpendicular_pair(nh);
    std::vector<Vec2> N(K - 1);
    // The segment turned by a right angle: (1, 0) to (1, 2) gives (2, 0), away from the axis. A
    // profile running the other way along the axis gets inward normals.
    for (std::size_t k = 0; k + 1 < K; ++k)
        N[k] = normal_rule(Vec2{profile[k + 1].y - profile[k].y, -(profile[k + 1].x - profile[k].x)});
    std::vector<float> lam(K, 0.0f);
    for (std::size_t k = 1; k < K; ++k) {
        float dx = profile[k].x - profile[k - 1].x, dy = profile[k].y - profile[k - 1].y;
        lam[k] = lam[k - 1] + std::sqrt(dx * dx + dy * dy);
    }
    struct Ring {
        Vec2 n;
        Vec2 p;
        float lambda;
    };
    std::vector<Ring> rings;
    if (smooth) {
        for (std::size_t k = 0; k < K; ++k) {
            Vec2 n;
            if (k == 0) {
                n = normal_rule(N[0]);
            } else {
                // The last point has no segment after it, so the zero vector leaves it with the
                // normal of the one before.
                Vec2 next = k + 1 < K ? N[k] : Vec2{};
                n = normal_rule(Vec2{N[k - 1].x + next.x, N[k - 1].y + next.y});
            }
            rings.push_back({n, profile[k], lam[k]});
        }
    } else {
        rings.push_back({N[0], profile[0], 0.0f});
        for (std::size_t k = 1; k < K; ++k) {
            rings.push_back({N[k - 1], profile[k], lam[k]});
            if (k + 1 < K) rings.push_back({N[k], profile[k], lam[k]});
        }
    }
    std::uint32_t base = mesh.base();
    for (const Ring& ring : rings) {
        for (std::uint32_t j = 0; j <= segments; ++j) {
            float phi = ring_angle(j, segments);
            Vec3 rh = tw.t * std::cos(phi) + tw.w * std::sin(phi);
            Vec3 pos = origin + nh * ring.p.y + rh * ring.p.x;
            Vec3 n = normal_rule(rh * ring.n.x + nh * ring.n.y);
            // The floor on the radius keeps the texture from shrinking to nothing where the
            // profile touches the axis.
            mesh.push(make_vertex(f, pos, n, {phi * std::max(ring.p.x, 0.004f), ring.lambda}));
        }
    }
    const std::uint32_t k = segments + 1;
    if (smooth) {
        quad_pattern(mesh, base, static_cast<std::uint32_t>(rings.size()), k);
    } else {
        // Rings come in pairs, one pair to a segment: 3 profile points make 4 rings, joined as 0-1
        // and 2-3. Rings 1 and 2 lie in the same place and need no triangles between them.
        for (std::size_t r = 0; r + 1 < rings.size(); r += 2)
            quad_pattern(mesh, base + static_cast<std::uint32_t>(r) * k, 2, k);
    }
}

}  // namespace vz::airframe
