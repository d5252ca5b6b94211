/*
 * Builds small hardware into the caller's mesh from discs, domes, lathed profiles and a swept
 * tube, all placed from a centre and an axis, and measures the signed distance to a polygon.
 * Nothing is remembered between calls; even the screws' uneven turns are computed from their
 * number and position.
 */
#include "airframe/detail.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "airframe/primitives.h"

namespace vz::airframe {

void screwed_cover(PartMesh& mesh, Vec3 centre, Vec3 normal, Vec3 reference, float radius, std::uint32_t screws) {
    if (screws < 1) throw Fault("screwed_cover: no screws");
    disc(mesh, COVER_PLATE, centre, normal, reference, radius, 28);
    Vec3 l = normalized(cross(reference, normal));
    for (std::uint32_t i = 0; i < screws; ++i) {
        float theta = (static_cast<float>(i) / static_cast<float>(screws)) * 6.2831855f + 0.3f;
        Vec3 c = centre + (l * std::cos(theta) + reference * std::sin(theta)) * (radius - 0.011f) + normal * 0.0003f;
        // Repeatable noise from the screw's number and the cover's position: the fraction of a
        // scaled sine lies between 0 and 1, so the roll stays within one turn and the same cover
        // gets the same screws.
        float q = std::sin((static_cast<float>(i) + (3.0f * centre.z + 9.0f * centre.x)) * 127.1f + 311.7f) * 43758.547f;
        float roll = std::fabs(q - std::trunc(q)) * 6.2831855f;
        dome(mesh, SCREW_HEAD, c, normal, 0.0045f, 0.00144f, 8, roll);
    }
}

void wheel(PartMesh& mesh, Vec3 centre, Vec3 axle, float R, float W, float Rr, bool brake_disc) {
    // Height of the tyre section. Profile points are radius and offset along the axle: with R 0.4
    // and Rr 0.2, D is 0.2 and the tread lies at 0.2 + 0.2 = 0.4.
    const float D = R - Rr;
    const std::array<Vec2, 12> tyre{{
        {Rr, -0.8f * W},
        {Rr + 0.23636362f * D, -0.97f * W},
        {Rr + 0.52727276f * D, -W},
        {Rr + 0.76363635f * D, -0.92f * W},
        {Rr + 0.9272727f * D, -0.72f * W},
        {Rr + D, -0.4f * W},
        {Rr + D, 0.4f * W},
        {Rr + 0.9272727f * D, 0.72f * W},
        {Rr + 0.76363635f * D, 0.92f * W},
        {Rr + 0.52727276f * D, W},
        {Rr + 0.23636362f * D, 0.97f * W},
        {Rr, 0.8f * W},
    }};
    lathe(mesh, TYRE, centre, axle, tyre, 48, true);
    PerpPair tw = perpendicular_pair(axle);
    for (float sigma : {-1.0f, 1.0f}) {
        float sw = sigma * W;
        std::array<Vec2, 8> hub{{
            {Rr + 0.008f, 0.80f * sw},
            {Rr + 0.008f, 0.88f * sw},
            {Rr - 0.004f, 0.86f * sw},
            {0.8f * Rr, 0.75f * sw},
            {0.62f * Rr, 0.78f * sw},
            {0.4f * Rr, 0.88f * sw},
            {0.22f * Rr, 0.92f * sw},
            {0.0f, 0.92f * sw},
        }};
        // Mirroring the offsets flips the sense in which the profile runs; reversing the points
        // restores it, so both hubs face outwards alike.
        if (sigma < 0) std::reverse(hub.begin(), hub.end());
        lathe(mesh, HUB, centre, axle, hub, 32, false);
        for (std::uint32_t k = 0; k < 6; ++k) {
            float phi = ring_angle(k, 6);
            // At 0.52 Rr the hub's face, between 0.78 W at 0.62 Rr and 0.88 W at 0.4 Rr, lies near
            // 0.825 W, so 0.83 W sets the nut just on it.
            Vec3 nut = centre + (tw.t * std::cos(phi) + tw.w * std::sin(phi)) * (0.52f * Rr) + axle * (0.83f * W * sigma);
            Vec3 a = normalized(axle * sigma);
            static constexpr std::array<Vec2, 3> washer{{{0.00675f, 0}, {0.00675f, 0.000675f}, {0, 0.000675f}}};
            lathe(mesh, STEEL, nut, a, washer, 12, false);
            static constexpr std::array<Vec2, 4> hex{{{0.0045f, 0}, {0.0045f, 0.002925f}, {0.003825f, 0.003375f}, {0, 0.003375f}}};
            lathe(mesh, STEEL, nut + a * (0.0045f * 0.15f), a, hex, 6, false);
        }
    }
    Vec3 p0 = centre + axle * (0.8f * W) + tw.t * (0.72f * Rr);
    std::array<Vec3, 2> stem{p0, p0 + axle * 0.02f};
    sweep_tube(mesh, STEEL, stem, wire_radius, 6, true);
    if (brake_disc) {
        // The first corner is repeated to close the section.
        std::array<Vec2, 5> rect{{{0.75f * Rr, 0}, {1.18f * Rr, 0}, {1.18f * Rr, 0.006f}, {0.75f * Rr, 0.006f}, {0.75f * Rr, 0}}};
        lathe(mesh, BRAKE_DISC, centre - axle * (W + 0.012f), axle, rect, 40, false);
    }
}

float sd_poly(Vec2 p, std::span<const Vec2> q) {
    const std::size_t n = q.size();
    if (n == 0) throw Fault("sd_poly: no corners");
    auto sub = [](Vec2 a, Vec2 b) { return Vec2{a.x - b.x, a.y - b.y}; };
    auto dot2 = [](Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; };
    Vec2 d0 = sub(p, q[0]);
    float d = dot2(d0, d0);
    float s = 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t j = i == 0 ? n - 1 : i - 1;
        Vec2 e = sub(q[j], q[i]);
        Vec2 w = sub(p, q[i]);
        float h = dot2(w, e) / dot2(e, e);
        // A repeated corner gives 0/0; taking 0 measures to the corner itself.
        h = std::isnan(h) ? 0.0f : std::clamp(h, 0.0f, 1.0f);
        Vec2 b{w.x - e.x * h, w.y - e.y * h};
        d = std::min(d, dot2(b, b));
        bool c1 = p.y >= q[i].y, c2 = p.y < q[j].y, c3 = e.x * w.y > e.y * w.x;
        // Each edge crossed by the horizontal ray from p flips the sign. For the unit square and
        // its middle just one edge does, giving -0.5.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

}  // namespace vz::airframe
