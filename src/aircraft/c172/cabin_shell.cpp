// The enclosing surfaces of the light single's cabin, all taken from the fuselage section:
// the lining, bulkhead, carpeted floor with its raised blocks, the footwell's closing face,
// the glareshield and the window glass.
#include <cmath>

#include "aircraft/c172/cabin_parts.h"

namespace vz::aircraft::c172::cabin {

using airframe::LoftPoint;
using Rows = std::vector<std::vector<LoftPoint>>;

// Samples cross-sections at steps along z, gathers the points in rows and lofts the rows into
// surfaces. The lining and the glass are built for the +x half in a mesh of their own and then
// added on both sides, while the carpet, the footwell face and the glareshield span the full width
// and go straight into the cabin mesh. The surfaces meet because they repeat the same limits: z =
// -2.03 at the front, z = 1.55 at the rear and -0.585 for the flat floor. Change such a value
// everywhere at once.
void build_lining(PartMesh& cabin) {
    // The sizes follow the loops below: 111 rows of 61 points, and six indices for each of the 110
    // * 60 quads.
    PartMesh side = roomy_mesh(111 * 61, 110 * 60 * 6);
    Rows rows;
    rows.reserve(111);
    for (int k = 0; k <= 110; ++k) {
        const float z = -2.03f + 3.58f * static_cast<float>(k) / 110.0f;
        const light::Section c = lining_section(z);
        // The floor angle: the lining ends where it meets y = -0.6.
        float lo = 0, hi = light::pi;
        // Bisects from the top of the section (angle 0) to its bottom (pi), keeping lo above y =
        // -0.6. That is 15 mm under the flat floor, so the carpet hides the edge. Where a section
        // never gets that low, lo closes on pi and the row runs to the bottom.
        for (int i = 0; i < 30; ++i) {
            const float m = (lo + hi) / 2;
            if (light::outline(c, m).y > -0.6f) lo = m;
            else hi = m;
        }
        std::vector<LoftPoint> row;
        row.reserve(61);
        float s = 0;
        Vec2 last = light::outline(c, 0);
        for (int j = 0; j <= 60; ++j) {
            const Vec2 p = light::outline(c, lo * static_cast<float>(j) / 60.0f);
            // Equal angle steps are not equal lengths on this outline, so the pattern coordinate
            // sums the real distance from the roof line.
            s += std::hypot(p.x - last.x, p.y - last.y);
            last = p;
            row.push_back({{z, s}, {p.x, p.y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    airframe::loft(side, {M_PLASTIC, airframe::P_LINING, {0.3f, 0.29f, 0.27f}, 0}, rows, false, true);
    // The headliner is fabric; the lower wall darker.
    for (airframe::ModelVertex& v : side.vertices) {
        if (v.pos.y > 0.47f) {
            v.mat.x = M_FABRIC;
            v.col = {0.5f, 0.49f, 0.46f, 1};
        } else if (v.pos.y < -0.36f) {
            v.col = {0.1f, 0.1f, 0.1f, 1};
        } else {
            v.col = {0.3f, 0.29f, 0.27f, 1};
        }
    }
    append_both_sides(cabin, side, false);
}

// Flat aft of z = -1.62, then rising 0.28 per unit forward: at z = -2.03 it is -0.585 + 0.28 *
// 0.41 = -0.470. Both branches agree at the bend.
float floor_height(float z) { return z > -1.62f ? -0.585f : -0.585f + 0.28f * (-1.62f - z); }

void build_floor(PartMesh& cabin) {
    // Rear bulkhead.
    {
        const light::Section c = lining_section(1.55f);
        std::vector<Vec3> rim;
        for (int i = 0; i < 48; ++i) {
            const Vec2 p = light::outline(c, 2.0f * light::pi * static_cast<float>(i) / 48.0f);
            // Points of the section below the floor are lifted to it, which gives the bulkhead a
            // straight lower edge.
            rim.push_back({p.x, std::max(p.y, -0.585f), 1.55f});
        }
        airframe::fan(cabin, LINING, {0, 0, 1.55f}, rim, FORWARD);
    }
    // Carpet, running 8 mm under the lining.
    {
        Rows rows;
        for (int k = 0; k <= 80; ++k) {
            const float z = -2.03f + 3.58f * static_cast<float>(k) / 80.0f;
            const float h = floor_height(z);
            const float w = inner_half_width(z, h) + 0.008f;
            std::vector<LoftPoint> row;
            for (int i = 0; i <= 16; ++i) {
                // i = 0, 8 and 16 give -w, 0 and w, so the carpet is already full width and needs
                // no mirroring.
                const float x = (static_cast<float>(i) / 8.0f - 1.0f) * w;
                row.push_back({{z, x}, {x, h, z}, 0});
            }
            rows.push_back(std::move(row));
        }
        airframe::loft(cabin, CARPET, rows, false, false);
    }
    // Corners are z, x pairs. This block straddles the centre line and so goes in directly; its
    // false flag falls on the front edge, beyond the footwell face at z = -2.03.
    floor_block(cabin, CARPET, {{{-2.07f, -0.17f}, {-1.86f, -0.17f}, {-1.86f, 0.17f}, {-2.07f, 0.17f}}}, -0.29f,
                {true, true, true, false});
    PartMesh steps;
    // The false flag belongs to the edge at z = 1.13, where the next, higher block covers it. In
    // that block it marks the centre line, where the mirrored half joins on.
    floor_block(steps, CARPET, {{{0.2f, 0.355f}, {1.13f, 0.17f}, {1.13f, 0.46f}, {0.2f, 0.46f}}}, -0.455f,
                {true, false, true, true});
    // Ending at 1.549 keeps this block's rear edge out of the bulkhead's plane at 1.55.
    floor_block(steps, CARPET, {{{1.13f, 0}, {1.549f, 0}, {1.549f, 0.46f}, {1.13f, 0.46f}}}, -0.235f,
                {false, true, true, true});
    append_both_sides(cabin, steps, true);
    // The dark face closing the footwell under the panel, in three panels.
    struct Face {
        float xa, xb, y0;
    };
    // The outer panels start at the floor height at z = -2.03, about -0.47. The middle one starts
    // at -0.3, just under the top of the centre block at -0.29.
    static constexpr Face faces[3] = {{-0.55f, -0.145f, -0.47f}, {-0.145f, 0.145f, -0.3f}, {0.145f, 0.55f, -0.47f}};
    const light::Section c = lining_section(-2.03f);
    for (const Face& p : faces) {
        Rows rows;
        for (int r = 0; r <= 6; ++r) {
            const float x = p.xa + (p.xb - p.xa) * static_cast<float>(r) / 6.0f;
            float lo = 0, hi = light::pi / 2;
            // Searches the upper quarter of the section for the angle whose x equals |x|, to get
            // the roof height there. If |x| is wider than the section, the result settles at pi/2,
            // the widest line.
            for (int i = 0; i < 30; ++i) {
                const float m = (lo + hi) / 2;
                if (light::outline(c, m).x < std::fabs(x)) lo = m;
                else hi = m;
            }
            const float top = light::outline(c, (lo + hi) / 2).y - 0.005f;
            std::vector<LoftPoint> row;
            for (int k = 0; k <= 6; ++k) {
                const float y = p.y0 + (std::min(top, 0.3f) - p.y0) * static_cast<float>(k) / 6.0f;
                // The width is limited at each height separately, because the wall curves in; the
                // sign is put back after clamping.
                const float xc = light::sign1(x) * std::min(std::fabs(x), inner_half_width(-2.03f, y) - 0.005f);
                row.push_back({{xc, y}, {xc, y, -2.03f}, 0});
            }
            rows.push_back(std::move(row));
        }
        airframe::loft(cabin, SATIN, rows, false, false);
    }
}

void build_glareshield(PartMesh& cabin) {
    static constexpr Finish cover{M_FABRIC, 0, {0.03f, 0.03f, 0.032f}, 0};
    Rows rows;
    for (int a = 0; a <= 24; ++a) {
        const float e = (static_cast<float>(a) / 24.0f - 0.5f) * 1.09f;
        std::vector<LoftPoint> row;
        for (int i = 0; i <= 10; ++i) {
            const float f = static_cast<float>(i) / 10.0f;
            const float z = -1.275f - 0.46f * f;
            // A crown of 8 mm across the width, a bulge that vanishes at both ends, and a cubic
            // rise toward the windshield. On the centre line the height is 0.174 at f = 0, about
            // 0.205 at f = 0.5 and 0.294 at f = 1.
            const float u = 0.166f + 0.008f * (1 - (e / 0.55f) * (e / 0.55f)) +
                            0.022f * std::sqrt(std::max(1 - f, 0.0f)) * std::sin(light::pi * f) + 0.12f * f * f * f;
            // Kept under the skin and inside the lining, twice so the two clamps agree.
            const float y1 = std::min(u, upper_surface_height(z, e) - 0.025f);
            const float x1 = light::sign1(e) * std::min(std::fabs(e), inner_half_width(z, y1) - 0.012f);
            const float y2 = std::min(y1, upper_surface_height(z, x1) - 0.025f);
            const float x2 = light::sign1(x1) * std::min(std::fabs(x1), inner_half_width(z, y2) - 0.012f);
            // The pattern coordinates keep the unclamped e and f, so clamping a point does not
            // disturb the grid.
            row.push_back({{e, f}, {x2, y2, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    airframe::loft(cabin, cover, rows, false, false);
    // The roll runs 6 mm above the sheet's unclamped aft edge (0.166 at the sides, 0.174 in the
    // middle); its 12 mm radius covers that edge.
    const std::vector<Vec3> lip{{-0.545f, 0.172f, -1.278f}, {0, 0.18f, -1.278f}, {0.545f, 0.172f, -1.278f}};
    airframe::sweep_tube(cabin, cover, lip, light::fixed_radius(0.012f), 10, true);
}

PartMesh build_window_glass() {
    PartMesh side = roomy_mesh(141 * 71, 140 * 70 * 6);
    Rows rows;
    for (int k = 0; k <= 140; ++k) {
        const float z = -1.8f + 3.36f * static_cast<float>(k) / 140.0f;
        const light::Section c = light::section_of(section_at, z);
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 70; ++j) {
            // The angle runs to pi/2 + 0.4, from the roof to a little below the widest line.
            const Vec2 p = light::outline(c, 1.9707963f * static_cast<float>(j) / 70.0f);
            row.push_back({{z, p.y}, {p.x, p.y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    airframe::loft(side, {M_GLASS, 0, {0, 0, 0}, 0}, rows, false, false);
    // Only the triangles touching an opening (or its 2 cm margin) are glass.
    std::vector<bool> near(side.vertices.size());
    for (std::size_t i = 0; i < near.size(); ++i) near[i] = window(side.vertices[i].pos) < 0.02f;
    std::vector<std::uint32_t> kept;
    for (std::size_t t = 0; t + 2 < side.indices.size(); t += 3) {
        const std::uint32_t a = side.indices[t], b = side.indices[t + 1], c = side.indices[t + 2];
        // One near corner is enough, so the glass reaches past the cut edge. A triangle is dropped
        // when all its corners are 0.02 or more outside.
        if (near[a] || near[b] || near[c]) kept.insert(kept.end(), {a, b, c});
    }
    // Just the index list is thinned. The vertices stay, unused ones included, so the kept indices
    // remain valid.
    side.indices = std::move(kept);
    PartMesh glass = roomy_mesh(2 * side.vertices.size(), 2 * side.indices.size());
    append_both_sides(glass, side, false);
    return glass;
}

}  // namespace vz::aircraft::c172::cabin
