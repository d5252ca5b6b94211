// The touring aircraft's lined shell below the canopy: the side walls and what hangs on them
// (built on the right and mirrored), the carpet with the heel pads, the firewall face, the
// rear bulkhead and the baggage shelf with its net.
#include <cmath>

#include "aircraft/dr400/cabin_parts.h"

namespace vz::aircraft::dr400::cabin {

namespace {

// The floor: flat aft of z = -1.2, rising 0.12 m into the footwell at the firewall.
float floor_height(float z) { return -0.52f + 0.12f * light::smoothstep(-4.0f * (z + 1.2f)); }

using Rows = std::vector<std::vector<airframe::LoftPoint>>;

void right_wall(PartMesh& m) {
    Rows lining, ledge;
    for (int r = 0; r <= 70; ++r) {
        const float z = -1.45f + 2.55f * static_cast<float>(r) / 70.0f;
        const float y0 = sill_height(z) - 0.01f, u = (floor_height(z) - 0.01f) - y0;
        std::vector<airframe::LoftPoint> row;
        for (int k = 0; k <= 14; ++k) {
            const float y = y0 + static_cast<float>(k) * u / 14.0f;
            row.push_back({{z, y}, {canopy_point(z, y), y, z}, 0});
        }
        lining.push_back(std::move(row));
        // The ledge runs from the wall's top out to the skin's sill, crowned at its middle.
        const float a = canopy_point(z, y0), w = sill_half_width(z) - a;
        std::vector<airframe::LoftPoint> top;
        for (int j = 0; j <= 4; ++j) {
            const float f = static_cast<float>(j) / 4.0f;
            top.push_back({{z, f}, {a + f * w, y0 + 0.012f * std::sin(light::pi * f), z}, 0});
        }
        ledge.push_back(std::move(top));
    }
    airframe::loft(m, LINING, lining, false, true);
    airframe::loft(m, TRIM_PLASTIC, ledge, false, true);

    std::vector<Vec3> strip;
    for (int k = 0; k <= 40; ++k) {
        const float z = -1.06f + 0.052f * static_cast<float>(k);
        strip.push_back({canopy_point(z, -0.02f) - 0.002f, -0.02f, z});
    }
    airframe::sweep_tube(m, {M_PLASTIC, 0, {0.12f, 0.12f, 0.12f}, 0}, strip, light::fixed_radius(0.0045f), 8, true);

    const float xa = canopy_point(-0.47f, -0.115f) - 0.026f;
    box(m, TRIM_PLASTIC, {xa, -0.115f, -0.47f}, {0.034f, 0.024f, 0.33f}, 0.018f);
    screw(m, {xa, -0.139f, -0.76f}, DOWN, 0.003f, 5.326f);
    screw(m, {xa, -0.139f, -0.18f}, DOWN, 0.003f, 3.1048f);
    box(m, TRIM_PLASTIC, {xa, -0.115f, 0.54f}, {0.034f, 0.024f, 0.32f}, 0.018f);
    screw(m, {xa, -0.139f, 0.26f}, DOWN, 0.003f, 5.4242f);
    screw(m, {xa, -0.139f, 0.82f}, DOWN, 0.003f, 4.516f);

    box(m, TRIM_PLASTIC, {0.52784f, -0.32f, -0.6f}, {0.012f, 0.075f, 0.17f}, 0.008f, {0, 0, -0.024997f, 0.99969f});
    tube(m, {M_FABRIC, 0, {0.03f, 0.03f, 0.033f}, 0}, {{0.51984f, -0.245f, -0.77f}, {0.51384f, -0.243f, -0.6f}, {0.51984f, -0.245f, -0.43f}},
         0.006f, 8, true);

    const Vec3 vent{canopy_point(-1.01f, -0.02f), -0.02f, -1.01f};
    lathe(m, STEEL, vent, {-1, 0, 0}, {{0.03f, 0}, {0.03f, 0.004f}, {0.024f, 0.009f}, {0.021f, 0.009f}}, 24, false);
    lathe(m, BLACK, vent + Vec3{-0.004f, 0, 0}, {-0.98414f, 0.098414f, 0.14762f},
          {{0.021f, 0}, {0.02f, 0.008f}, {0.015f, 0.014f}, {0.009f, 0.016f}, {0.009f, 0.03f}, {0, 0.03f}}, 18, true);
}

// A bulkhead's rim on the section at z: the right half from the sill down to the keel 0.02 m
// inside the skin, then the left half back up.
std::vector<Vec3> bulkhead_rim(float z) {
    const light::Section c = light::section_of(section_at, z);
    std::vector<Vec3> right;
    for (int k = 0; k <= 32; ++k) {
        Vec2 p = light::outline(c, 0.62f + 2.5215926f * static_cast<float>(k) / 32.0f);
        if (k == 32) p = {c.half_width * std::pow(1.509958e-7f, 2.0f / c.lower_n), c.bottom};
        right.push_back({p.x - 0.02f, p.y, z});
    }
    std::vector<Vec3> rim = right;
    for (auto it = right.rbegin(); it != right.rend(); ++it) rim.push_back({-it->x, it->y, z});
    return rim;
}

// Carpet rows from wall to wall at height y(z), 7 points each.
void carpet(PartMesh& m, float z0, float z1, int rows, float (*height)(float)) {
    Rows out;
    for (int r = 0; r <= rows; ++r) {
        const float z = z0 + (z1 - z0) * static_cast<float>(r) / static_cast<float>(rows);
        const float y = height(z), g = canopy_point(z, y);
        std::vector<airframe::LoftPoint> row;
        for (int i = 0; i <= 6; ++i) {
            const float f = static_cast<float>(i) / 6.0f;
            row.push_back({{z, f}, {(2.0f * f - 1.0f) * g, y, z}, 0});
        }
        out.push_back(std::move(row));
    }
    airframe::loft(m, CARPET, out, false, false);
}

}  // namespace

void build_side_walls(PartMesh& cabin) {
    PartMesh right;
    right_wall(right);
    c172::cabin::append_both_sides(cabin, right, false);
}

void build_floor_and_bulkheads(PartMesh& cabin) {
    carpet(cabin, -1.45f, 1.1f, 40, floor_height);
    for (float x : {-0.27f, 0.27f}) box(cabin, RUBBER, {x, -0.516f, -1.03f}, {0.14f, 0.004f, 0.15f}, 0.003f);
    const std::vector<Vec3> rear = bulkhead_rim(1.1f), front = bulkhead_rim(-1.45f);
    airframe::fan(cabin, LINING, {0, (section_at(3, 1.1f) - 0.52f) / 2, 1.1f}, rear, {0, 0, -1});
    airframe::fan(cabin, {M_SATIN, 0, {0.08f, 0.08f, 0.085f}, 0}, {0, (section_at(3, -1.45f) - 0.52f) / 2, -1.45f}, front, AFT);
    carpet(cabin, 0.8f, 1.095f, 6, [](float) { return -0.26f; });
    // The baggage net: four straps across, five upright.
    for (float y : {-0.2f, -0.13f, -0.06f, 0.01f}) {
        const float h = canopy_point(1.1f, y) - 0.04f;
        rounded_bar(cabin, WEBBING, {-h, y, 1.088f}, {h, y, 1.088f}, {0, 0, -1}, 0.02f, 0.003f);
    }
    for (float x : {-0.32f, -0.16f, 0.0f, 0.16f, 0.32f})
        rounded_bar(cabin, WEBBING, {x, -0.24f, 1.086f}, {x, 0.02f, 1.086f}, {0, 0, -1}, 0.02f, 0.003f);
}

}  // namespace vz::aircraft::dr400::cabin
