// The crashing aircraft's outline seen from ahead: the distance of a point of a wall from it, and
// the noise that makes the edge of the hole it cuts ragged.
#include <algorithm>
#include <cmath>

#include "aircraft/aircraft.h"
#include "core/num.h"
#include "destruct/destruct.h"

namespace vz::destruct {

float silhouette_distance(const CrashSilhouette& s, float x, float y) {
    if (!s.profile) return 1000;
    const aircraft::FrontalProfile& p = *s.profile;
    // The hole is cut a fifth larger than the aircraft: wreckage tears the wall beyond its skin.
    constexpr float grow = 1.2f;
    x /= grow, y /= grow;
    const float ax = std::abs(x);
    const float side_span = x > 0 ? s.span_pos : s.span_neg;
    const float tail = x > 0 ? s.tail_pos : s.tail_neg;

    float wing = 1000;
    if (side_span > 0.13f * s.span) {
        const float f = s.span > 0 ? std::min(ax / s.span, 1.0f) : 1.0f;
        const float half = p.wing_root_half_thickness + (p.wing_tip_half_thickness - p.wing_root_half_thickness) * f;
        wing = std::max(std::abs(y - p.wing_root_height - p.wing_dihedral * ax) - half, ax - side_span);
    }
    for (const auto& [lateral, height, radius] : {std::array{p.engine1_lateral, p.engine1_height, p.engine1_radius},
                                                  std::array{p.engine2_lateral, p.engine2_height, p.engine2_radius}})
        if (lateral < side_span && radius > 0) wing = std::min(wing, std::hypot(ax - lateral, y - height) - radius);

    const float tailplane = tail > 0.5f ? std::max(std::abs(y - p.tailplane_height) - p.tailplane_half_thickness,
                                                   ax - p.tailplane_half_span)
                                        : 1000.0f;
    // A type without a fin (no height) has none to cut, whatever is left of it.
    float fin = 1000;
    if (s.fin > 0.1f && p.fin_height > 0) {
        const float top = p.fin_base + s.fin * p.fin_height;
        const float c = std::clamp((y - p.fin_base) / p.fin_height, 0.0f, 1.0f);
        fin = std::max(ax - (p.fin_base_half_width + (p.fin_top_half_width - p.fin_base_half_width) * c),
                       std::abs(y - (p.fin_base + top) / 2) - (top - p.fin_base) / 2);
    }
    const float r = p.body_corner_radius;
    const float qx = ax - p.body_half_width + r, qy = std::abs(y - p.body_centre_height) - p.body_half_height + r;
    const float body = std::min(std::max(qx, qy), 0.0f) + std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) - r;

    return std::min({wing, tailplane, fin, body}) * grow;
}

float value_noise(std::uint32_t seed, float x, float y) {
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const auto i = static_cast<std::uint32_t>(num::sat_cast<std::int32_t>(fx0));
    const auto j = static_cast<std::uint32_t>(num::sat_cast<std::int32_t>(fy0));
    auto lattice = [seed](std::uint32_t a, std::uint32_t b) {
        std::uint32_t h = (a * 0x27D4EB2Du) ^ (b * 0x165667B1u) ^ seed;
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        return static_cast<float>(h & 0xFFFFu) / 32767.5f - 1.0f;
    };
    const float fx = x - fx0, fy = y - fy0;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float l00 = lattice(i, j), l10 = lattice(i + 1, j), l01 = lattice(i, j + 1), l11 = lattice(i + 1, j + 1);
    const float r0 = l00 + sx * (l10 - l00), r1 = l01 + sx * (l11 - l01);
    return r0 + sy * (r1 - r0);
}

}  // namespace vz::destruct
