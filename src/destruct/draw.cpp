// The pieces as object instances relative to the camera: near slabs with their fracture shape
// and the reinforcing bars along their cracks, far ones as boxes, the farthest left out.
#include <algorithm>
#include <cmath>

#include "destruct/destruct.h"

namespace vz::destruct {

namespace {

constexpr double loose_range = 2500, piece_range = 7000, bar_range = 320;
constexpr int max_bars = 3000;

ObjectInstance instance(std::uint32_t mesh, V3 x, V3 y, V3 z, V3 rel, const F3& tint, float surface, const F4& ext) {
    ObjectInstance o;
    o.kind = mesh;
    auto f = [](double v) { return static_cast<float>(v); };
    o.rows = {{{f(x.x), f(y.x), f(z.x), f(rel.x)}, {f(x.y), f(y.y), f(z.y), f(rel.y)}, {f(x.z), f(y.z), f(z.z), f(rel.z)}}};
    o.tint = {tint[0], tint[1], tint[2], surface};
    o.ext = ext;
    return o;
}

}  // namespace

void piece_instances(const Destruction& d, V3 camera, std::vector<ObjectInstance>& out) {
    int bars = 0;
    for (const WreckPiece& p : d.pieces) {
        const V3 rel = p.pos - camera;
        const double dist = length(rel);
        if (dist > (p.loose ? loose_range : piece_range)) continue;
        // Still standing, an outer piece with a photographed skin is shown by that skin.
        if (p.skin_part > 0 && p.state == 0 && p.outer && p.collapse < d.collapses.size() && d.collapses[p.collapse].skin)
            continue;
        const F3& h = p.half_extent;
        const float big = std::max({h[0], h[1], h[2]});
        std::uint32_t mesh = p.mesh;
        const bool slab = mesh >= first_pattern_mesh && mesh < first_bar_mesh;
        if (slab && dist > 160.0 * big) mesh = box_mesh;
        const V3 rx = plane::rotate(p.rot, {1, 0, 0}), ry = plane::rotate(p.rot, {0, 1, 0}), rz = plane::rotate(p.rot, {0, 0, 1});
        // A skinned piece shows the photograph, not our facade, on its outer face.
        const bool skinned = p.skin_part >= 0;
        out.push_back(instance(mesh, rx * h[0], ry * h[1], rz * h[2], rel, p.tint, skinned ? 1.0f : p.surface,
                               skinned ? F4{} : p.ext));
        if (!p.reinforced || mesh == box_mesh || !slab || dist > bar_range || bars >= max_bars) continue;
        const auto& cracks = d.fracture_cracks[p.pattern % 12];
        for (std::size_t i = 0; i < cracks.size(); ++i) {
            const CrackSegment& c = cracks[i];
            const V3 P = rx * (c.cx * h[0]) + rz * (c.cz * h[2]) + rel;
            const V3 N = normalise(rx * (c.nx / h[0]) + rz * (c.nz / h[2]));
            const V3 E = normalise(rx * (-c.nz * h[0]) + rz * (c.nx * h[2]));
            const double L = c.half_length * std::hypot(-c.nz * h[0], c.nx * h[2]);
            if (L < 0.4 || length2(N) == 0) continue;
            const double s = std::clamp(L, 0.7, 2.2);
            const int n = std::clamp(static_cast<int>(std::floor(L / s)), 1, 3);
            const V3 Y = ry;
            const V3 Z = cross(N, Y);
            for (int k = 0; k < n; ++k) {
                const std::uint32_t m = first_bar_mesh + static_cast<std::uint32_t>((k + i + p.pattern) % 2);
                out.push_back(instance(m, N * s, Y * s, Z * s, P + E * ((2.0 * k - (n - 1)) * s), p.tint, 1, {}));
            }
            bars += n;
        }
    }
}

}  // namespace vz::destruct
