// The light single's wall and ceiling fittings: armrest pads, door pulls, air vents and sun
// visors on both sides, the dome light, each door's furniture (the left door the mirror of
// the right) and the overhead console.
#include <cmath>

#include "aircraft/c172/cabin_parts.h"

namespace vz::aircraft::c172::cabin {

namespace {
// Places fittings against the cabin wall by asking for the wall's width, or for a point and its
// normal, at a given z and height, so that they follow its curve. The normal points out of the
// cabin, so subtracting it moves a part inward. Side fittings are written for both sides by
// multiplying x by ±1, while the door's parts are collected in a separate +x mesh that is mirrored
// at the end. The roof parts hang from a section height less 0.045.
std::pair<Vec3, Vec3> ring(float z, float y, float offset) { return surface_point(z, y, 1.0f, offset); }
}  // namespace

void build_side_fittings(PartMesh& cabin) {
    for (float s : {-1.0f, 1.0f}) {
        box(cabin, {M_PLASTIC, 0, {0.22f, 0.21f, 0.2f}, 0}, {0.515f * s, -0.07f, -0.95f}, {0.035f, 0.028f, 0.2f}, 0.02f);
        const float w = inner_half_width(-0.62f, -0.01f);
        // The plate's back lies on the lining: centre w - 0.004, half thickness 0.004. The handle
        // starts where the plate ends, at w - 0.008, so both move with w.
        box(cabin, BLACK, {(w - 0.004f) * s, -0.01f, -0.62f}, {0.004f, 0.025f, 0.06f}, 0.004f);
        box(cabin, STEEL_F, {(w - 0.016f) * s, -0.01f, -0.62f}, {0.008f, 0.008f, 0.05f}, 0.006f, about_x(0.3f));
        const Vec3 vent{0.47f * s, 0.545f, -0.93f}, axis{-0.3f * s, -1, 0.5f};
        lathe(cabin, BLACK_PLASTIC, vent, axis, {{0.03f, -0.004f}, {0.03f, 0}, {0.024f, 0.006f}, {0.02f, 0.006f}}, 20, false);
        // Shares the vent's point and axis, and its 0.02 radius equals the ring's inner one, so
        // the ball fills the opening.
        airframe::dome(cabin, {M_PLASTIC, 0, {0.12f, 0.12f, 0.12f}, 0}, vent, axis, 0.02f, 0.012f, 14, 0);
        box(cabin, {M_PLASTIC, 0, {0.06f, 0.07f, 0.06f}, 0}, {0.27f * s, 0.565f, -0.93f}, {0.16f, 0.004f, 0.065f}, 0.004f, about_x(0.12f));
        // The rod runs along the visor's front edge, -0.93 - 0.065 = -0.995, and reaches 1 cm past
        // it at each end.
        tube(cabin, STEEL_F, {{0.1f * s, 0.575f, -0.995f}, {0.44f * s, 0.575f, -0.995f}}, 0.004f, 6, true);
    }
    lathe(cabin, {M_PLASTIC, 0, {0.7f, 0.7f, 0.66f}, 0}, {0, section_at(2, -0.2f) - 0.045f, -0.2f}, DOWN,
          {{0.04f, 0}, {0.04f, 0.006f}, {0.032f, 0.012f}, {0, 0.014f}}, 20, true);
}

void build_door_furniture(PartMesh& cabin) {
    PartMesh side = roomy_mesh(1 << 13, 1 << 15);
    std::vector<Vec3> rail;
    // Thirteen points from z = -1.02 to -0.6, each taken from the wall, so the rail bends with it.
    for (int k = 0; k <= 12; ++k) rail.push_back(ring(-1.02f + 0.035f * static_cast<float>(k), 0.507f, -0.01f).first);
    airframe::sweep_tube(side, {M_ALU, 0, {0.5f, 0.5f, 0.52f}, 0}, rail, light::fixed_radius(0.0042f), 10, true);
    for (int j = 0; j <= 6; ++j) {
        const Vec3 p = ring(-1.0f + 0.063f * static_cast<float>(j), 0.507f, -0.01f).first;
        // Each sleeve is 8 mm long and starts 4 mm ahead of p, which centres it. Its 4.9 mm radius
        // stands clear of the 4.2 mm rail.
        lathe(side, {M_ALU, 0, {0.42f, 0.42f, 0.44f}, 0}, p - Vec3{0, 0, 0.004f}, AFT, {{0.0049f, 0}, {0.0049f, 0.008f}, {0, 0.008f}}, 10, true);
    }
    // Turns a box's x axis toward the cabin, so the first of its three sizes is the thickness off
    // the wall.
    auto facing = [](Vec3 n) { return airframe::turn_from_x(-n); };
    {
        const auto [P, N] = ring(-0.95f, 0.098f, -0.012f);
        box(side, BLACK, P, {0.006f, 0.01f, 0.022f}, 0.004f, facing(N));
        const Vec3 p2 = P - N * 0.022f + Vec3{0, 0.012f, 0.045f};
        // The lever's root lies 4 mm inward, within the plate's 6 mm half thickness, so no gap
        // shows. The end p2 also carries the knob below.
        const std::vector<Vec3> lever{P - N * 0.004f + Vec3{0, 0.004f, 0}, P - N * 0.016f + Vec3{0, 0.01f, 0.018f}, p2};
        airframe::sweep_tube(side, BLACK, lever, [](float t) { return 0.0042f - 0.001f * t; }, 8, true);
        airframe::dome(side, BLACK, p2, AFT, 0.0055f, 0.006f, 10, 0);
    }
    {
        const auto [P, N] = ring(-0.95f, 0.058f, -0.042f);
        box(side, STEEL_F, P, {0.004f, 0.008f, 0.018f}, 0.002f, facing(N));
    }
    {
        const auto [P, N] = ring(-0.88f, 0.054f, -0.0505f);
        box(side, PLACARD, P, {0.0004f, 0.0055f, 0.03f}, 0.0002f, facing(N));
    }
    // The armrest moulded into the door, bulging into the cabin at its middle.
    {
        std::vector<std::vector<airframe::LoftPoint>> rows;
        static constexpr std::array<std::array<float, 2>, 7> shape{
            {{-0.4f, 0}, {-0.385f, 0.6f}, {-0.36f, 1}, {-0.3f, 1}, {-0.255f, 0.95f}, {-0.25f, 0.9f}, {-0.252f, 0}}};
        for (int k = 0; k <= 16; ++k) {
            const float z = -1.3f + 0.58f * static_cast<float>(k) / 16.0f, t = (z + 1.3f) / 0.58f;
            // The small exponent makes the bulge rise fast and stay nearly level: 0 at the ends,
            // about 22 mm at t = 0.1 and 32 mm in the middle. The max matters because rounding can
            // take sin(pi) just below zero, and pow would then return NaN.
            const float g = 0.032f * std::pow(std::max(std::sin(light::pi * t), 0.0f), 0.3f);
            std::vector<airframe::LoftPoint> row;
            for (int i = 0; i < 7; ++i) {
                const float y = shape[i][0];
                // The top and bottom edges keep a fixed distance from the lining whatever g is;
                // the points between scale with the bulge.
                const float in = i == 0 ? 0.0015f : i == 6 ? 0.004f : shape[i][1] * g;
                row.push_back({{z, 0.02f * static_cast<float>(i)}, {inner_half_width(z, y) - in, y, z}, 0});
            }
            rows.push_back(std::move(row));
        }
        const std::uint32_t first = side.base();
        airframe::loft(side, {M_PLASTIC, 0, {0.2f, 0.195f, 0.185f}, 0}, rows, false, false);
        // Vertex 59 is row 8, point 3 (8 * 7 + 3), in the middle of the armrest. On the +x door
        // its normal must point to -x, otherwise all the new normals are reversed. Recompute the
        // index if the grid changes.
        if (side.vertices[first + 59].nrm.x > 0)
            for (std::size_t i = first; i < side.vertices.size(); ++i) side.vertices[i].nrm = -side.vertices[i].nrm;
    }
    tube(side, {M_PLASTIC, 0, {0.03f, 0.06f, 0.25f}, 0},
         {{inner_half_width(-1.1f, -0.25f) - 0.02f, -0.255f, -1.16f}, {inner_half_width(-1.0f, -0.23f) - 0.022f, -0.225f, -1.03f}}, 0.004f, 8, true);
    box(side, {M_PLASTIC, airframe::P_PLACARD, {0.62f, 0.62f, 0.55f}, 0}, {inner_half_width(-0.9f, -0.27f) - 0.017f, -0.262f, -0.9f},
        {0.0015f, 0.03f, 0.09f}, 0.001f, about_x(0.08f));
    // The map pocket: a sagging edge strip between two screws.
    {
        const auto [A, NA] = ring(-0.82f, 0.03f, -0.043f);
        const Vec3 B = ring(-0.68f, 0.03f, -0.043f).first;
        const Vec3 D = NA * -0.012f - Vec3{0, 0.012f, 0};
        auto edge = [&](int k) {
            const float t = static_cast<float>(k) / 8.0f;
            // The factor 4t(1 - t) is 0 at both screws and 1 midway, with 0.75 at t = 0.25. D
            // therefore gives the full sag, 12 mm inward and 12 mm down.
            return A + (B - A) * t + D * (4 * t * (1 - t));
        };
        for (int k = 0; k < 8; ++k) rounded_bar(side, SEAT_FABRIC, edge(k), edge(k + 1), -NA, 0.022f, 0.003f);
        lay_screws(side, {{A - NA * 0.002f, -NA, 9 * A.z}, {B - NA * 0.002f, -NA, 9 * B.z}});
    }
    append_both_sides(cabin, side, true);
}

void build_overhead(PartMesh& cabin) {
    // The console's underside is c - 0.012 - 0.016 = c - 0.028. cp lies 0.5 mm lower, so the flat
    // discs do not share its plane.
    const float c = section_at(2, -0.74f) - 0.045f, cp = c - 0.0285f;
    box(cabin, {M_PLASTIC, airframe::P_PANEL, {0.28f, 0.27f, 0.255f}, 0}, {0, c - 0.012f, -0.74f}, {0.085f, 0.016f, 0.14f}, 0.008f);
    static constexpr float columns[5] = {-0.045f, -0.0325f, -0.02f, -0.0075f, 0.005f};
    // Odd rows shift by 6 mm, about half the 12.5 mm column spacing, which staggers the dots.
    for (int a = 0; a <= 6; ++a)
        for (float x : columns)
            airframe::disc(cabin, BLACK, {x + static_cast<float>(a % 2) * 0.006f, cp, -0.7f + 0.011f * static_cast<float>(a)}, DOWN, AFT, 0.0035f, 8);
    lathe(cabin, {M_PLASTIC, 0, {0.6f, 0.6f, 0.57f}, 0}, {0.045f, cp, -0.82f}, DOWN, {{0.016f, 0}, {0.016f, 0.004f}, {0.012f, 0.008f}, {0, 0.009f}}, 18, true);
    // The cap starts at cp - 0.009, where the knob's profile ends.
    lathe(cabin, STEEL_F, {0.045f, cp - 0.009f, -0.82f}, DOWN, {{0.006f, 0}, {0.006f, 0.004f}, {0, 0.005f}}, 10, true);
    for (auto [x, ze] : {std::pair{-0.055f, -0.82480055f}, std::pair{-0.03f, -0.81519943f}}) {
        lathe(cabin, STEEL_F, {x, cp, -0.82f}, DOWN, {{0.006f, 0}, {0.006f, 0.002f}, {0.004f, 0.003f}, {0, 0.003f}}, 12, false);
        // Both levers are 14 mm long and lean 0.35 rad, one forward and one aft: 0.014 * cos(0.35)
        // = 0.01315 down and 0.014 * sin(0.35) = 0.0048 along z.
        const std::vector<Vec3> lever{{x, cp, -0.82f}, {x, cp - 0.013151218f, ze}};
        airframe::sweep_tube(cabin, STEEL_F, lever, [](float t) { return 0.0022f - 0.0007f * t; }, 8, true);
    }
    // Centred between the two levers: (-0.055 - 0.03) / 2 = -0.0425.
    box(cabin, PLACARD, {-0.0425f, cp - 0.0002f, -0.795f}, {0.022f, 0.0003f, 0.006f}, 0.0002f);
}

}  // namespace vz::aircraft::c172::cabin
