// The light single's seating and what lies about the cabin: seat rails, the two front seats
// on their tube frames with belts, the rear bench, the fire extinguisher, a headset and a
// checklist card on the right seat.
#include <cmath>

#include "aircraft/c172/cabin_parts.h"

namespace vz::aircraft::c172::cabin {

namespace {
// Adds seats and loose items straight to the caller's mesh as boxes, tubes and lathed shapes at
// fixed cabin coordinates, with x across, y up and z running aft. The functions share no state and
// can run in any order, but their numbers depend on each other. The seat legs use the rails' x
// positions, and the headset and checklist lie just above the right cushion, so moving a seat
// means moving those as well. Box sizes are half sizes, measured from the centre.
constexpr Finish SEAT_COVER{M_FABRIC, airframe::P_SEAT, {0.085f, 0.09f, 0.105f}, 0};
constexpr Finish SEAT_SIDE{M_FABRIC, airframe::P_SEAT, {0.05f, 0.052f, 0.06f}, 0};
constexpr Finish SEAT_RAIL{M_ALU, airframe::P_KNURL, {0.62f, 0.63f, 0.65f}, 0};
constexpr Finish CUSHION{M_FABRIC, 0, {0.02f, 0.02f, 0.022f}, 0};
constexpr Finish SHELL{M_PLASTIC, 0, {0.06f, 0.062f, 0.068f}, 0};

// A rotation quaternion in x, y, z, w order holds the sine and cosine of half the angle, hence the
// divisions by two: 0.4 rad gives about {0, 0.199, 0, 0.980}.
airframe::Quat about_y(float angle) { return {0, std::sin(angle / 2), 0, std::cos(angle / 2)}; }

void belt(PartMesh& m, const Finish& f, Vec3 a, Vec3 b, Vec3 ref, float width = 0.045f, float thickness = 0.003f) {
    rounded_bar(m, f, a, b, ref, width, thickness);
}
}  // namespace

void build_seat_rails(PartMesh& cabin) {
    // The x values are the seat centres ±0.27 plus and minus 0.15, the same offset build_seats
    // gives the legs; change both together.
    for (float x : {-0.42f, -0.12f, 0.12f, 0.42f}) box(cabin, SEAT_RAIL, {x, -0.577f, -0.62f}, {0.012f, 0.009f, 0.42f}, 0.003f);
}

void build_seats(PartMesh& cabin) {
    // Both seats are placed by offsets from xs, not mirrored, so the lap belts and buckle keep the
    // same hand on each. Parts fixed to the wall follow side instead.
    for (float xs : {-0.27f, 0.27f}) {
        const float side = light::sign1(xs);  // the outboard side
        const airframe::Quat cushion = about_x(-0.06f), back = about_x(0.26f);
        box(cabin, SEAT_COVER, {xs, -0.36f, -0.68f}, {0.19f, 0.045f, 0.22f}, 0.035f, cushion);
        box(cabin, SEAT_SIDE, {xs - 0.205f, -0.35f, -0.66f}, {0.025f, 0.06f, 0.22f}, 0.022f, cushion);
        box(cabin, SEAT_SIDE, {xs + 0.205f, -0.35f, -0.66f}, {0.025f, 0.06f, 0.22f}, 0.022f, cushion);
        box(cabin, SEAT_COVER, {xs, 0, -0.34f}, {0.2f, 0.3f, 0.05f}, 0.04f, back);
        // The darker shell shares the back's tilt but sits 0.03 further aft and is 0.015 wider on
        // each side, so it shows as a rim round the cover.
        box(cabin, SEAT_SIDE, {xs, 0, -0.31f}, {0.215f, 0.29f, 0.035f}, 0.03f, back);
        box(cabin, SEAT_COVER, {xs, 0.4f, -0.21f}, {0.11f, 0.07f, 0.04f}, 0.035f, back);
        for (float dx : {-0.07f, 0.07f}) tube(cabin, STEEL_F, {{xs + dx, 0.32f, -0.235f}, {xs + dx, 0.36f, -0.225f}}, 0.005f, 8, false);
        for (float z : {-0.88f, -0.46f})
            for (float dx : {-0.15f, 0.15f}) tube(cabin, ALU, {{xs + dx, -0.57f, z}, {xs + dx, -0.4f, z + 0.02f}}, 0.011f, 8, false);
        tube(cabin, ALU, {{xs - 0.15f, -0.41f, -0.88f}, {xs + 0.15f, -0.41f, -0.88f}}, 0.01f, 8, false);
        tube(cabin, STEEL_F, {{xs - 0.05f, -0.43f, -0.88f}, {xs - 0.05f, -0.44f, -0.93f}, {xs + 0.05f, -0.44f, -0.93f}, {xs + 0.05f, -0.43f, -0.88f}},
             0.0045f, 6, false);
        belt(cabin, SEAT_FABRIC, {xs - 0.21f, -0.32f, -0.5f}, {xs - 0.03f, -0.312f, -0.62f}, UP);
        belt(cabin, SEAT_FABRIC, {xs + 0.21f, -0.32f, -0.5f}, {xs + 0.04f, -0.312f, -0.6f}, UP);
        // The plate's underside, -0.307 - 0.004 = -0.311, meets the belt ends at -0.312, so it
        // hides where the two halves join.
        box(cabin, STEEL_F, {xs + 0.01f, -0.307f, -0.61f}, {0.03f, 0.004f, 0.022f}, 0.003f, about_y(0.4f));
        belt(cabin, SEAT_FABRIC, {0.535f * side, 0.56f, -0.25f}, {0.52f * side, -0.25f, -0.43f}, RIGHT);
        // Lies on the strap above: at y = -0.2 that line has reached about x = 0.521 and z =
        // -0.419.
        box(cabin, STEEL_F, {0.522f * side, -0.2f, -0.42f}, {0.004f, 0.025f, 0.018f}, 0.003f);
    }
    box(cabin, SEAT_COVER, {0, -0.37f, 0.42f}, {0.46f, 0.05f, 0.22f}, 0.04f);
    box(cabin, SEAT_COVER, {0, 0, 0.72f}, {0.46f, 0.3f, 0.05f}, 0.045f, about_x(0.2f));
    // The base's top, -0.48 + 0.06 = -0.42, meets the underside of the bench cushion, -0.37 -
    // 0.05.
    box(cabin, LINING, {0, -0.48f, 0.42f}, {0.47f, 0.06f, 0.2f}, 0.02f);
    belt(cabin, SEAT_FABRIC, {-0.42f, -0.315f, 0.58f}, {-0.24f, -0.315f, 0.42f}, UP);
    belt(cabin, SEAT_FABRIC, {0.06f, -0.315f, 0.58f}, {0.24f, -0.315f, 0.42f}, UP);
}

void build_extinguisher(PartMesh& cabin) {
    const std::vector<Vec3> bottle{{0, -0.535f, -0.56f}, {0, -0.535f, -0.28f}};
    airframe::sweep_tube(cabin, {M_PAINT, 0, {0.45f, 0.03f, 0.02f}, 0}, bottle,
                         [](float t) { return t < 0.05f || t > 0.95f ? 0.03f : 0.034f; }, 18, true);
    // Profile pairs are radius, then distance along the axis. The neck starts at the bottle's aft
    // end, z = -0.28.
    lathe(cabin, BLACK, {0, -0.535f, -0.28f}, AFT, {{0.02f, 0}, {0.015f, 0.03f}, {0.008f, 0.034f}}, 12, true);
    box(cabin, BLACK, {0, -0.505f, -0.255f}, {0.006f, 0.006f, 0.035f}, 0.003f, about_x(-0.3f));
    box(cabin, {M_PAINT, airframe::P_PLACARD, {0.7f, 0.68f, 0.6f}, 0}, {0, -0.5008f, -0.434f}, {0.018f, 0.0004f, 0.05f}, 0.0002f);
    // The straps cross at 0.2 and 0.8 of the bottle's length. Their top, -0.569, is the axis
    // height less the 0.034 middle radius.
    for (float z : {-0.504f, -0.336f}) belt(cabin, ALU, {-0.04f, -0.57f, z}, {0.04f, -0.57f, z}, UP, 0.02f, 0.002f);
}

void build_headset(PartMesh& cabin) {
    for (auto [x, z] : {std::pair{0.19f, -0.7f}, std::pair{0.35f, -0.64f}}) {
        lathe(cabin, CUSHION, {x, -0.311f, z}, UP, {{0, 0}, {0.042f, 0}, {0.047f, 0.008f}, {0.044f, 0.016f}}, 22, false);
        // The shell starts 2 mm below the top of the ear cushion (-0.311 + 0.016 = -0.295),
        // leaving no gap. It ends at -0.255, and the disc lies 0.5 mm above that.
        lathe(cabin, SHELL, {x, -0.297f, z}, UP, {{0.043f, 0}, {0.045f, 0.012f}, {0.04f, 0.03f}, {0.026f, 0.04f}, {0, 0.042f}}, 22, false);
        airframe::disc(cabin, {M_PAINT, airframe::P_PLACARD, {0.5f, 0.5f, 0.5f}, 0}, {x, -0.2545f, z}, UP, AFT, 0.012f, 14);
    }
    // Pairs of x and z. The first and last points fall almost on the two cup centres, so moving a
    // cup means new values here.
    static constexpr float band[17][2] = {{0.19041f, -0.69985f}, {0.18509f, -0.68101f}, {0.18303f, -0.66174f}, {0.18432f, -0.6428f},
                                          {0.18889f, -0.6249f},  {0.19659f, -0.60873f}, {0.2071f, -0.59492f},  {0.22004f, -0.58399f},
                                          {0.23489f, -0.57637f}, {0.25109f, -0.57234f}, {0.26802f, -0.57207f}, {0.28502f, -0.57557f},
                                          {0.30145f, -0.58269f}, {0.31667f, -0.59316f}, {0.33009f, -0.60659f}, {0.34121f, -0.62246f},
                                          {0.34959f, -0.64015f}};
    std::vector<Vec3> arc, pad;
    for (int i = 0; i < 17; ++i) {
        arc.push_back({band[i][0], -0.281f, band[i][1]});
        // The pad reuses the middle nine points, so its thicker tube stays centred on the band.
        if (i >= 4 && i <= 12) pad.push_back(arc.back());
    }
    airframe::sweep_tube(cabin, SHELL, arc, light::fixed_radius(0.0055f), 8, true);
    airframe::sweep_tube(cabin, CUSHION, pad, light::fixed_radius(0.011f), 10, true);
    tube(cabin, BLACK, {{0.19f, -0.281f, -0.7f}, {0.16f, -0.283f, -0.74f}, {0.15f, -0.291f, -0.8f}, {0.165f, -0.299f, -0.84f}}, 0.0022f, 6, true);
    // The base repeats the boom's last point, and the direction is {0.3, 0.2, -1} scaled to unit
    // length.
    airframe::dome(cabin, CUSHION, {0.165f, -0.299f, -0.84f}, {0.28222f, 0.18814f, -0.94072f}, 0.011f, 0.016f, 12, 0);
    // The cable crosses the seat, then drops at x = 0.02, inside the gap that ends at the seat's
    // edge, 0.27 - 0.205 - 0.025 = 0.04.
    tube(cabin, BLACK,
         {{0.19f, -0.301f, -0.67f}, {0.22f, -0.314f, -0.61f}, {0.14f, -0.315f, -0.57f}, {0.09f, -0.315f, -0.64f},
          {0.03f, -0.321f, -0.71f}, {0.02f, -0.381f, -0.75f}, {0.025f, -0.471f, -0.78f}},
         0.0028f, 6, true);
    // The checklist card.
    box(cabin, {M_PLASTIC, airframe::P_PLACARD, {0.75f, 0.74f, 0.7f}, 0}, {0.33f, -0.3095f, -0.8f}, {0.055f, 0.0012f, 0.08f}, 0.001f, about_y(0.35f));
    // The stripe's centre is the card's centre plus {0, 0, -0.068} turned by the same 0.35 rad, so
    // the two angles must match. Its top stands 0.2 mm above the card's.
    box(cabin, {M_PLASTIC, 0, {0.04f, 0.12f, 0.35f}, 0}, {0.30668f, -0.3089f, -0.86388f}, {0.0545f, 0.0008f, 0.011f}, 0.0006f, about_y(0.35f));
}

}  // namespace vz::aircraft::c172::cabin
