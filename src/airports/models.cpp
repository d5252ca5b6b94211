/*
 * Builds the model meshes by appending vertices and triangle indices to a ModelMesh. Flat faces go
 * through add_polygon, which gives each its own vertices and a single normal, so edges look hard;
 * cylinders, lofts and wings share vertices between neighbouring quads for smooth shading. Each
 * primitive notes the current vertex count before it pushes and offsets its indices by it, so
 * primitives can be added to one mesh one after another. build_models joins the finished meshes in
 * a fixed order.
 */
#include "airports/models.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

namespace vz::airmodels {

namespace {

constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;

F3 add(F3 a, F3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 mul(F3 a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }
float dot(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
F3 cross(F3 a, F3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
// Unit vector, or zero when the length is zero or not finite.
F3 unit(F3 a) {
    float l = std::sqrt(dot(a, a));
    if (!(l > 0) || !std::isfinite(l)) return {0, 0, 0};
    return mul(a, 1.0f / l);
}

// For calls that are wrong in the source, not for bad data: it stops the program in every build,
// which an assert would not.
[[noreturn]] void programming_error(const char* what) {
    std::fprintf(stderr, "airport models: %s\n", what);
    std::abort();
}

// Must be read before a primitive pushes its vertices; read afterwards, its indices would point
// past them.
std::uint32_t base_of(const ModelMesh& m) { return static_cast<std::uint32_t>(m.vertices.size()); }

void push(ModelMesh& m, F3 p, F3 n, F3 colour, float material) {
    m.vertices.push_back({p, n, {colour[0], colour[1], colour[2], material}});
}

// The side directions of a bar or cylinder along d: u across (horizontal unless d is near
// vertical), v completing the frame.
std::pair<F3, F3> side_frame(F3 d) {
    // For a near-vertical d the cross product with the up axis shrinks towards zero and gives no
    // steady direction, so the x axis is used. Coincident ends make d zero and the frame zero too,
    // which collapses the shape to a point without producing NaN.
    F3 u = std::abs(d[1]) > 0.95f ? F3{1, 0, 0} : unit(cross(d, {0, 1, 0}));
    return {u, cross(u, d)};
}

}  // namespace

void add_polygon(ModelMesh& m, std::span<const F3> points, F3 colour, float material) {
    if (points.size() < 3) programming_error("a polygon needs at least 3 points");
    F3 sum{0, 0, 0};
    // Summing the cross products of the whole fan weights the normal by area, so three points in
    // line at the start don't spoil it. A polygon without area gets a zero normal.
    for (std::size_t k = 1; k + 1 < points.size(); ++k)
        sum = add(sum, cross(sub(points[k], points[0]), sub(points[k + 1], points[0])));
    const F3 n = unit(sum);
    const std::uint32_t b = base_of(m);
    for (const F3& p : points) push(m, p, n, colour, material);
    // n points give n - 2 triangles, all sharing the first point, so the outline should be convex.
    for (std::uint32_t k = 1; k + 1 < points.size(); ++k) m.indices.insert(m.indices.end(), {b, b + k, b + k + 1});
}

void add_box(ModelMesh& m, F3 lo, F3 hi, F3 colour, float material) {
    const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
    // The corners run counter-clockwise seen from outside, which makes the normals point out. This
    // relies on lo being below hi on each axis; exchanging them on one axis would turn the faces
    // inward. The result is 24 vertices and 36 indices.
    const std::array<std::array<F3, 4>, 6> faces{{
        {{{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}}},  // top
        {{{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}},  // bottom
        {{{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}}},  // +x
        {{{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}},  // -x
        {{{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}},  // +z
        {{{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}},  // -z
    }};
    for (const auto& f : faces) add_polygon(m, f, colour, material);
}

void add_beam(ModelMesh& m, F3 a, F3 b, float width, float height, F3 colour, float material) {
    const F3 d = unit(sub(b, a));
    const auto [s, t] = side_frame(d);
    const F3 hs = mul(s, 0.5f * width), ht = mul(t, 0.5f * height);
    // Section corners around the bar, the same order at both ends.
    const std::array<F3, 4> off{sub(mul(hs, -1), ht), sub(hs, ht), add(hs, ht), sub(ht, hs)};
    std::array<F3, 4> ca, cb;
    for (int k = 0; k < 4; ++k) {
        ca[k] = add(a, off[k]);
        cb[k] = add(b, off[k]);
    }
    // Each quad is ordered so that its normal points away from the bar's axis.
    auto quad = [&](std::array<F3, 4> q, F3 outward) {
        F3 n = cross(sub(q[1], q[0]), sub(q[2], q[0]));
        // Exchanging the second and fourth corners reverses the winding but keeps the same
        // outline.
        if (dot(n, outward) < 0) std::swap(q[1], q[3]);
        add_polygon(m, q, colour, material);
    };
    for (int k = 0; k < 4; ++k) {
        int k2 = (k + 1) % 4;
        // The sum of two neighbouring corner offsets points from the axis through the middle of
        // their face: for k = 0 the s parts cancel and leave -2 ht, the underside.
        quad({ca[k], ca[k2], cb[k2], cb[k]}, add(off[k], off[k2]));
    }
    quad({ca[0], ca[1], ca[2], ca[3]}, mul(d, -1));
    quad({cb[0], cb[1], cb[2], cb[3]}, d);
}

void add_cylinder(ModelMesh& m, F3 a, F3 b, float radius, int sides, F3 colour) {
    const F3 d = unit(sub(b, a));
    const auto [u, v] = side_frame(d);
    auto offset = [&](float th) { return add(mul(u, radius * std::cos(th)), mul(v, radius * std::sin(th))); };
    auto ring = [&](F3 c) {
        const std::uint32_t first = base_of(m);
        // The ring repeats its first position at the end, so 8 sides make 9 vertices and the index
        // loop can use i + 1 without wrapping.
        for (int i = 0; i <= sides; ++i) {
            F3 o = offset(two_pi * static_cast<float>(i) / static_cast<float>(sides));
            push(m, add(c, o), unit(o), colour, 1.0f);
        }
        return first;
    };
    auto cap = [&](F3 c, float sign) {
        std::vector<F3> pts;
        pts.reserve(static_cast<std::size_t>(sides));
        // The negative sign walks the circle the other way, so the cap at b faces along d while
        // the one at a faces against it.
        for (int i = 0; i < sides; ++i) pts.push_back(add(c, offset(sign * two_pi * static_cast<float>(i) / static_cast<float>(sides))));
        add_polygon(m, pts, colour, 1.0f);
    };
    const std::uint32_t ra = ring(a);
    cap(a, 1.0f);
    // The cap at a has pushed vertices in between, so the start of the second ring has to be
    // recorded and can't be worked out from ra.
    const std::uint32_t rb = ring(b);
    cap(b, -1.0f);
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(sides); ++i)
        m.indices.insert(m.indices.end(), {ra + i, rb + i, ra + i + 1, ra + i + 1, rb + i, rb + i + 1});
}

void add_loft(ModelMesh& m, std::span<const Ring> rings, int sides, F3 colour, float material, bool closed) {
    if (rings.size() < 2) programming_error("a loft needs at least 2 rings");
    const std::size_t n = rings.size();
    std::vector<std::uint32_t> starts;
    starts.reserve(n);
    for (std::size_t r = 0; r < n; ++r) {
        const Ring& g = rings[r];
        // The slope at a ring is taken between its two neighbours; the first and last ring stand
        // in for their own missing neighbour.
        const Ring& prev = rings[r == 0 ? 0 : r - 1];
        const Ring& next = rings[r + 1 < n ? r + 1 : n - 1];
        const float drx = next.rx - prev.rx, dry = next.ry - prev.ry;
        // The step keeps its sign: a tube built toward -z leans its normals the same way.
        float dz = next.z - prev.z;
        // Rings at almost the same z would otherwise divide by zero in the normal below.
        if (std::abs(dz) < 0.0001f) dz = dz < 0 ? -0.0001f : 0.0001f;
        // The floor applies to the normal only. A ring of radius zero still ends in a sharp point,
        // but its normals keep a direction.
        const float rx = std::max(g.rx, 0.001f), ry = std::max(g.ry, 0.001f);
        starts.push_back(base_of(m));
        for (int i = 0; i <= sides; ++i) {
            const float th = two_pi * static_cast<float>(i) / static_cast<float>(sides);
            const float c = std::cos(th), s = std::sin(th);
            // Tilts the normal against the change in radius, blending the x and y changes around
            // the ellipse. A circle of radius 1 that widens by 1 over a z step of 2 gets nz =
            // -0.5, leaning back towards the narrow end.
            const float nz = -(dry * s * s + drx * c * c) / dz * std::max({g.rx, g.ry, 0.001f});
            push(m, {g.cx + g.rx * c, g.cy + g.ry * s, g.z}, unit({ry * c, rx * s, nz}), colour, material);
        }
    }
    for (std::size_t r = 0; r + 1 < n; ++r)
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(sides); ++i) {
            const std::uint32_t a = starts[r] + i, c = starts[r + 1] + i;
            m.indices.insert(m.indices.end(), {a, c, a + 1, a + 1, c, c + 1});
        }
    if (!closed) return;
    for (const Ring* g : {&rings[0], &rings[n - 1]}) {
        std::vector<F3> pts;
        pts.reserve(static_cast<std::size_t>(sides));
        for (int i = 0; i < sides; ++i) {
            const float th = two_pi * static_cast<float>(i) / static_cast<float>(sides);
            pts.push_back({g->cx + g->rx * std::cos(th), g->cy + g->ry * std::sin(th), g->z});
        }
        add_polygon(m, pts, colour, material);
    }
}

void add_wing(ModelMesh& m, const Section& root, const Section& tip, F3 thickness_axis, F3 colour) {
    // Pairs of chord fraction and thickness fraction, from the leading edge over one side to the
    // trailing edge and back along the other. With chord 2 and thickness 0.4 the third point lies
    // 0.76 behind the leading edge and 0.2 along the axis.
    static constexpr std::array<std::array<float, 2>, 6> outline{
        {{0.0f, 0.0f}, {0.12f, 0.38f}, {0.38f, 0.5f}, {1.0f, 0.0f}, {0.38f, -0.5f}, {0.12f, -0.38f}}};
    auto points = [&](const Section& sec) {
        std::array<F3, 6> p;
        for (int k = 0; k < 6; ++k)
            p[k] = add(F3{sec.x, sec.y, sec.z + outline[k][0] * sec.chord}, mul(thickness_axis, outline[k][1] * sec.thickness));
        return p;
    };
    const std::array<F3, 6> pr = points(root), pt = points(tip);
    const F3 s = unit(sub(F3{tip.x, tip.y, tip.z}, F3{root.x, root.y, root.z}));
    const std::uint32_t b = base_of(m);
    for (const auto* sec : {&pr, &pt}) {
        const F3 mid = mul(add((*sec)[0], (*sec)[3]), 0.5f);
        for (int k = 0; k < 6; ++k) {
            // The direction between the two neighbouring points approximates the tangent here, so
            // shading runs smoothly around the section.
            const F3 dir = unit(sub((*sec)[(k + 1) % 6], (*sec)[(k + 5) % 6]));
            F3 n = unit(cross(dir, s));
            // Turns the normal away from the middle of the chord, so it points out whichever way
            // the span runs.
            if (dot(n, sub(mid, (*sec)[k])) > 0) n = mul(n, -1);
            push(m, (*sec)[k], n, colour, 0.0f);
        }
    }
    // Its sign tells which way the span runs, as a mirrored wing needs the opposite winding. With
    // the thickness axis up, a wing towards +x gives -1 and one towards -x gives +1.
    const float t = dot(thickness_axis, cross(s, {0, 0, 1}));
    for (std::uint32_t k = 0; k < 6; ++k) {
        const std::uint32_t k2 = (k + 1) % 6;
        if (t >= 0)
            m.indices.insert(m.indices.end(), {b + k, b + k + 6, b + k2, b + k2, b + k + 6, b + k2 + 6});
        else
            m.indices.insert(m.indices.end(), {b + k, b + k2, b + k + 6, b + k2, b + k2 + 6, b + k + 6});
    }
    // The tip cap is wound against the surface's sense so that its normal points outboard,
    // away from the root, on either side.
    if (t < 0) {
        add_polygon(m, pt, colour, 0.0f);
    } else {
        const std::array<F3, 6> rev{pt[5], pt[4], pt[3], pt[2], pt[1], pt[0]};
        add_polygon(m, rev, colour, 0.0f);
    }
}

void add_disc(ModelMesh& m, float cx, float cy, float z, float radius, F3 colour, bool reversed) {
    std::array<F3, 14> pts;
    for (int k = 0; k < 14; ++k) {
        const float th = two_pi * static_cast<float>(k) / 14.0f;
        // Filling the array backwards reverses the winding and turns the normal from +z to -z.
        pts[reversed ? 13 - k : k] = {cx + radius * std::cos(th), cy + radius * std::sin(th), z};
    }
    add_polygon(m, pts, colour, 1.0f);
}

void add_gear_leg(ModelMesh& m, float r, bool twin, float axle_x, float axle_z, F3 top, bool tandem) {
    add_cylinder(m, {axle_x, r, axle_z}, top, 0.22f * r, 8, METAL);
    const float half = 0.275f * r;  // half the tyre's width of 0.55 r
    auto wheel = [&](float x, float z) {
        // The axle is at height r, so the tyre just touches the ground at y = 0.
        add_cylinder(m, {x - half, r, z}, {x + half, r, z}, r, 12, DARK);
        // The hub is 0.01 m longer on each side, so its ends stand clear of the tyre's faces
        // instead of lying in the same plane.
        add_cylinder(m, {x - half - 0.01f, r, z}, {x + half + 0.01f, r, z}, 0.45f * r, 8, METAL);
    };
    // Tandem axles are 2.3 r apart, which leaves 0.3 r between tyres. Without tandem the loop uses
    // only the first entry, directly at axle_z.
    const std::array<float, 2> axles{tandem ? -1.15f * r : 0.0f, 1.15f * r};
    for (int a = 0; a < (tandem ? 2 : 1); ++a) {
        const float z = axle_z + axles[static_cast<std::size_t>(a)];
        if (twin) {
            // Twin wheels sit 0.825 r apart between centres; less the tyre width of 0.55 r, that
            // leaves a gap of 0.275 r.
            wheel(axle_x - 0.4125f * r, z);
            wheel(axle_x + 0.4125f * r, z);
        } else {
            wheel(axle_x, z);
        }
    }
}

std::vector<ModelMesh> build_models() {
    std::vector<ModelMesh> out;
    out.reserve(model_count);
    // The order is part of the interface, as an instance's kind is 26 plus the index here. Five
    // classes of three meshes fill 0 to 14, so the furniture starts at 15, which is kind 41,
    // LampBox.
    for (std::size_t c = 0; c < 5; ++c)
        for (ModelMesh& m : build_aircraft(c)) out.push_back(std::move(m));
    // 15 is the number of aircraft meshes, leaving 14 pieces for kinds 41 to 54; a new class or
    // mesh has to change this number, model_count and the Kind values together.
    for (std::size_t i = 0; i < model_count - 15; ++i) out.push_back(build_furniture(i));
    return out;
}

}  // namespace vz::airmodels
