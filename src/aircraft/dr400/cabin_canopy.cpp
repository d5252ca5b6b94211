// The bubble over the touring aircraft's cabin and the wall below its sills: the two shape
// functions the cabin and the view test stand on, the windscreen and canopy glass, the
// canopy's sliding frame and the fixed rails it runs on.
#include <cmath>

#include "aircraft/dr400/cabin_parts.h"

namespace vz::aircraft::dr400::cabin {

namespace {

// sin and cos of the sill's section angle, 0.62 rad from the top of the outline.
constexpr float sill_sin = 0.58103514f, sill_cos = 0.8138785f;

// Takes the power of the magnitude and puts the sign back, because std::pow gives NaN for a
// negative base with a fractional exponent.
float signed_pow(float v, float e) { return light::sign1(v) * std::pow(std::fabs(v), e); }

}  // namespace

// Evaluates the upper outline at the sill's fixed angle: the rise from waist to top is scaled by
// cos^(2/n), with n from slot 5 of the section table. For n = 2 the factor is 0.814, so the sill
// sits about four fifths of the way from waist to top.
float sill_height(float z) {
    const float top = section_at(2, z), waist = section_at(3, z);
    return waist + (top - waist) * std::pow(sill_cos, 2.0f / section_at(5, z));
}

// Uses the same angle and exponent as sill_height, so the two together name one point on the
// section's outline. Change one and the sill leaves the skin.
float sill_half_width(float z) { return section_at(1, z) * std::pow(sill_sin, 2.0f / section_at(5, z)); }

// Blends from the section's own top to a flat 0.6 m. The ramp a rises from 0 at z = -1.32 to 1 at
// z = -0.4, and b takes it back between z = 0.25 and z = 1.07, so the bubble meets the fuselage
// line at both ends and holds 0.6 m between the ramps.
float crown_height(float z) {
    const float top = section_at(2, z);
    const float a = std::pow(light::smoothstep((z + 1.32f) / 0.92f), 0.75f);
    const float b = std::pow(light::smoothstep((z - 0.25f) / 0.82f), 1.4f);
    return top + a * (1.0f - b) * (0.6f - top);
}

float canopy_point(float z, float y) {
    const light::Section c = light::section_of(section_at, z);
    const float th = light::angle_at_height(c, y, 0.62f, light::pi);
    // The sign of the cosine tells which half of the outline th lies in, and so which exponent
    // applies. At the waist the sine is 1 and both exponents give the full half-width, so the
    // switch leaves no step.
    const float n = std::cos(th) > 0.0f ? c.upper_n : c.lower_n;
    return c.half_width * signed_pow(std::sin(th), 2.0f / n) - 0.02f;
}

// Sweeps phi from -pi/2 to pi/2, so u = 0 gives x = +s, u = 1 the crown and u = 2 gives x = -s. At
// u = 0.5 the point is x = 1.04 * 0.749 s = 0.779 s, while u = 1.5 gives -0.719 s. signed_pow also
// absorbs the tiny negative cosine that rounding can leave at either sill.
Vec3 canopy_surface(float z, float u) {
    constexpr float e = 0.8333333f;
    const float phi = (u - 1.0f) * light::pi / 2.0f;
    const float s = sill_half_width(z), j = sill_height(z);
    // A full period of the lateral term: the right half bulges out, the left falls short.
    const float x = -(1.0f + 0.04f * std::sin(light::pi * u)) * s * signed_pow(std::sin(phi), e);
    const float y = j + (crown_height(z) - j) * signed_pow(std::cos(phi), e);
    return {x, y, z};
}

// Both z0 and z1 get a row, and count must be above zero because it divides the step.
PartMesh canopy_glass(float z0, float z1, std::uint32_t count, float scale) {
    std::vector<std::vector<airframe::LoftPoint>> rows;
    rows.reserve(count + 1);
    for (std::uint32_t r = 0; r <= count; ++r) {
        const float z = z0 + (z1 - z0) * static_cast<float>(r) / static_cast<float>(count);
        std::vector<airframe::LoftPoint> row;
        row.reserve(49);
        for (int k = 0; k <= 48; ++k) {
            const Vec3 p = canopy_surface(z, 2.0f * static_cast<float>(k) / 48.0f);
            // The scale widens x about the centre line, while height gets a lift of half the
            // excess: 1.01 raises the glass by 0.005 m. canopy_bow and build_canopy_frame repeat
            // those two numbers, so they have to change together.
            row.push_back({{z, p.x * scale}, {p.x * scale, p.y + (scale - 1.0f) * 0.5f, p.z}, 0});
        }
        rows.push_back(std::move(row));
    }
    PartMesh m;
    airframe::loft(m, GLASS, rows, false, false);
    return m;
}

// Gives each of the four faces its own vertices, so edges stay sharp. Both across and out need an
// entry for every path point, and neighbouring corners must differ because the edge length
// divides. Corners listed anticlockwise in (p, q) make the normals point out of the section: the
// edge from (-h, 0) to (h, 0) gets (0, -1).
void sweep_section(PartMesh& mesh, const Finish& f, std::span<const Vec3> path, std::span<const Vec3> across,
                   std::span<const Vec3> out, const std::array<Vec2, 4>& corners) {
    const std::size_t n = path.size();
    std::vector<float> run(n, 0.0f);
    for (std::size_t k = 1; k < n; ++k) run[k] = run[k - 1] + airframe::length(path[k] - path[k - 1]);
    for (int i = 0; i < 4; ++i) {
        const Vec2 c0 = corners[static_cast<std::size_t>(i)], c1 = corners[static_cast<std::size_t>((i + 1) % 4)];
        const Vec2 d{c1.x - c0.x, c1.y - c0.y};
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        const Vec2 m{d.y / len, -d.x / len};
        // Read before the face's vertices are pushed, since the indices below count from it: point
        // k owns base + 2k and base + 2k + 1.
        const std::uint32_t base = mesh.base();
        for (std::size_t k = 0; k < n; ++k) {
            const Vec3 a = across[k], o = out[k];
            const Vec3 nrm = airframe::unit_or_zero(a * m.x + o * m.y);
            mesh.push(airframe::make_vertex(f, path[k] + a * c0.x + o * c0.y, nrm, {0, run[k]}));
            mesh.push(airframe::make_vertex(f, path[k] + a * c1.x + o * c1.y, nrm, {len, run[k]}));
        }
        // Written as k + 1 < n so that an empty path gives no quads instead of wrapping below
        // zero. A path of 49 points gives 48 quads per face.
        for (std::uint32_t k = 0; k + 1 < n; ++k) {
            const std::uint32_t a0 = base + 2 * k, b0 = a0 + 1, a1 = a0 + 2, b1 = a0 + 3;
            mesh.quad(a0, a1, b0, b0, a1, b1);
        }
    }
}

void canopy_bow(PartMesh& mesh, float z, float width, float thickness) {
    std::array<Vec3, 49> p{}, in{};
    for (int k = 0; k <= 48; ++k) {
        p[static_cast<std::size_t>(k)] = canopy_surface(z, 2.0f * static_cast<float>(k) / 48.0f);
        p[static_cast<std::size_t>(k)].x *= 1.01f;
        p[static_cast<std::size_t>(k)].y += 0.005f;
    }
    // The tangent spans both neighbours, or one at the ends, and turning it a quarter in the
    // section plane points it into the cabin. At the crown the path runs towards -x, so the result
    // points down.
    for (std::size_t k = 0; k <= 48; ++k) {
        const Vec3 t = p[std::min<std::size_t>(k + 1, 48)] - p[k == 0 ? 0 : k - 1];
        in[k] = airframe::unit_or_zero(Vec3{-t.y, t.x, 0});
    }
    const std::array<Vec3, 49> along = [] {
        std::array<Vec3, 49> a{};
        a.fill(AFT);
        return a;
    }();
    const float h = width / 2;
    sweep_section(mesh, WHITE_PAINT, p, along, in, {{{-h, 0}, {h, 0}, {h, thickness}, {-h, thickness}}});
    // Each seal is 0.006 m wide and centred 0.003 m beyond the bow's edge, so it abuts the bow:
    // for a width of 0.05 it covers 0.025 to 0.031 from the centre.
    for (float side : {-(h + 0.003f), h + 0.003f}) {
        std::array<Vec3, 49> seal{};
        for (std::size_t k = 0; k <= 48; ++k) seal[k] = p[k] + in[k] * 0.002f + Vec3{0, 0, side};
        sweep_section(mesh, BLACK, seal, along, in, {{{-0.003f, 0}, {0.003f, 0}, {0.003f, 0.002f}, {-0.003f, 0.002f}}});
    }
}

PartMesh build_canopy_frame() {
    PartMesh m;
    canopy_bow(m, -0.772f, 0.05f, 0.022f);
    canopy_bow(m, 0.99f, 0.04f, 0.02f);
    for (float sigma : {-1.0f, 1.0f}) {
        std::vector<Vec3> path, across(41, UP), out(41, Vec3{-sigma, 0, 0});
        for (int k = 0; k <= 40; ++k) {
            // Runs from z = -0.796 to 1.01, which takes the side bars from the front bow's leading
            // edge to the rear bow's trailing edge.
            const float z = -0.796f + 1.806f * static_cast<float>(k) / 40.0f;
            path.push_back({sigma * 1.01f * sill_half_width(z), sill_height(z) + 0.005f, z});
        }
        sweep_section(m, WHITE_PAINT, path, across, out, {{{0, 0}, {0.03f, 0}, {0.03f, 0.012f}, {0, 0.012f}}});
        // The latch handle on the glass's lower edge at z = -0.68.
        const float xg = sigma * 0.48433f, yg = 0.087857f;
        box(m, BLACK, {xg - 0.018f * sigma, yg + 0.015f, -0.68f}, {0.006f, 0.012f, 0.018f}, 0.003f);
        const Vec3 end{xg - 0.032f * sigma, yg + 0.02f, -0.62f};
        const std::vector<Vec3> lever{{xg - 0.022f * sigma, yg + 0.015f, -0.68f}, end};
        airframe::sweep_tube(m, BLACK, lever, [](float t) { return 0.006f - 0.001f * t; }, 8, true);
        airframe::dome(m, BLACK, end, AFT, 0.0065f, 0.005f, 10, 0);
    }
    tube(m, BLACK, {{-0.065f, 0.4415f, -0.772f}, {-0.065f, 0.41149f, -0.764f}, {0.065f, 0.41149f, -0.764f}, {0.065f, 0.4415f, -0.772f}},
         0.0075f, 10, true);
    const float rolls[] = {3.2152f, 0.0245f};
    for (int i = 0; i < 2; ++i) {
        const float x = i == 0 ? -0.065f : 0.065f;
        // The plate's underside is at 0.4415 - 0.004 = 0.4375, which is the height given to the
        // screw below.
        box(m, BLACK, {x, 0.4415f, -0.772f}, {0.012f, 0.004f, 0.016f}, 0.003f);
        screw(m, {x, 0.4375f, -0.772f}, DOWN, 0.0022f, rolls[i]);
    }
    return m;
}

// Stays put while the frame slides. The hoop follows the unwidened bubble, as the windscreen does,
// and with its 0.006 m radius ends at z = -0.798, just ahead of the closed frame's front edge at
// -0.797.
PartMesh build_canopy_rails() {
    PartMesh m;
    std::vector<Vec3> hoop;
    for (int k = 0; k <= 40; ++k) hoop.push_back(canopy_surface(-0.804f, static_cast<float>(k) / 20.0f) + Vec3{0, 0.002f, 0});
    airframe::sweep_tube(m, WHITE_PAINT, hoop, light::fixed_radius(0.006f), 8, true);
    for (float sigma : {-1.0f, 1.0f}) {
        std::vector<Vec3> rail;
        for (int k = 0; k <= 30; ++k) {
            const float z = -1.32f + 2.39f * static_cast<float>(k) / 30.0f;
            rail.push_back({sigma * (sill_half_width(z) + 0.004f), sill_height(z) + 0.006f, z});
        }
        airframe::sweep_tube(m, STEEL, rail, light::fixed_radius(0.007f), 8, true);
    }
    return m;
}

}  // namespace vz::aircraft::dr400::cabin
