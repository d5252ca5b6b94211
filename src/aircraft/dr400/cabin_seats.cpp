// The touring aircraft's four seats with their rails and belts, the rear armrest and step,
// and the headset and chart lying on the right front seat.
#include <cmath>

#include "aircraft/dr400/cabin_parts.h"

namespace vz::aircraft::dr400::cabin {

namespace {

// Appends the cabin's seating to one mesh: four seats from one shared shape, their belts and
// rails, and the loose things on the right front cushion. build_seats is the entry and hands the
// mesh to front_seat and rear_seat, which call seat and then lay the webbing over it. Belt points
// are written once for the left side and reflected in x through Belts. Positions are in metres
// with x right, y up and z aft; the belt, headset and chart points are literals fitted to the
// seats' size, tilt and recline, so they have to move when a seat does.
Vec3 mirrored(Vec3 p) { return {-p.x, p.y, p.z}; }
Quat mirrored(Quat q) { return {q.x, -q.y, q.z, q.w}; }

// A strap or box of the left seat's belts, or its mirror image for the right seat.
struct Belts {
    bool right;
    Vec3 at(Vec3 p) const { return right ? mirrored(p) : p; }
    Quat turn(Quat q) const { return right ? mirrored(q) : q; }
};

// The two lap straps cross under the buckle: one ends at x = -0.14, the other at -0.19, and the
// buckle sits over the overlap at -0.17.
void front_belts(PartMesh& m, Belts b) {
    rounded_bar(m, WEBBING, b.at({-0.47f, -0.37222f, -0.31591f}), b.at({-0.14f, -0.35425f, -0.51491f}), UP, 0.045f, 0.003f);
    rounded_bar(m, WEBBING, b.at({-0.07f, -0.37122f, -0.32586f}), b.at({-0.19f, -0.35425f, -0.51491f}), UP, 0.045f, 0.003f);
    const Quat q = b.turn({0, -0.14944f, 0, 0.98877f});
    box(m, STEEL, b.at({-0.17f, -0.35425f, -0.51491f}), {0.03f, 0.005f, 0.022f}, 0.003f, q);
    box(m, BLACK, b.at({-0.14f, -0.35225f, -0.51491f}), {0.012f, 0.006f, 0.018f}, 0.004f, q);
    const Vec3 shoulder = b.at({-0.4f, 0.19399f, -0.16738f});
    // The up vectors here and below are the backrest's forward and upward directions at a recline
    // of 0.28 rad, whose sine is 0.27636 and cosine 0.96105. A new recline in front_seat needs new
    // values, or the straps twist off the back. With x at 0 they serve both sides unreflected.
    rounded_bar(m, WEBBING, shoulder, b.at({-0.17f, -0.27913f, -0.2951f}), {0, 0.27636f, -0.96105f}, 0.045f, 0.003f);
    rounded_bar(m, WEBBING, shoulder, b.at({-0.41f, 0.19651f, -0.031386f}), {0, 0.96105f, 0.27636f}, 0.045f, 0.003f);
}

void front_seat(PartMesh& m, float xs, float rail_in, float rail_out) {
    seat(m, {xs, -0.41f, -0.5f}, 0.2f, 0.23f, 0.28f, true);
    for (float xr : {rail_in, rail_out}) {
        box(m, ALU, {xr, -0.514f, -0.5f}, {0.012f, 0.006f, 0.33f}, 0.002f);
        // The 22 discs run from z = -0.8 to -0.212 and lie 0.0005 m above the rail's top at
        // -0.508, so that the two surfaces don't coincide.
        for (int k = 0; k < 22; ++k)
            airframe::disc(m, BLACK, {xr, -0.5075f, -0.8f + 0.028f * static_cast<float>(k)}, UP, AFT, 0.004f, 8);
        tube(m, BLACK, {{xr, -0.508f, -0.68f}, {xr, -0.47f, -0.66f}}, 0.011f, 8, false);
        tube(m, BLACK, {{xr, -0.508f, -0.32f}, {xr, -0.47f, -0.3f}}, 0.011f, 8, false);
    }
    tube(m, STEEL, {{xs - 0.06f, -0.47f, -0.7f}, {xs - 0.06f, -0.485f, -0.745f}, {xs + 0.06f, -0.485f, -0.745f}, {xs + 0.06f, -0.47f, -0.7f}},
         0.0045f, 6, false);
    front_belts(m, {xs > 0});
}

void rear_seat(PartMesh& m, Belts b) {
    seat(m, b.at({-0.235f, -0.4f, 0.42f}), 0.205f, 0.24f, 0.22f, false);
    rounded_bar(m, WEBBING, b.at({-0.435f, -0.36122f, 0.59414f}), b.at({-0.145f, -0.34825f, 0.44489f}), UP, 0.045f, 0.003f);
    box(m, STEEL, b.at({-0.145f, -0.34825f, 0.44489f}), {0.03f, 0.005f, 0.022f}, 0.003f);
}

void headset(PartMesh& m) {
    const Finish cushion{M_FABRIC, 0, {0.02f, 0.02f, 0.022f}, 0};
    const Finish shell{M_PLASTIC, 0, {0.06f, 0.062f, 0.068f}, 0};
    for (Vec3 c : {Vec3{0.19f, -0.34826f, -0.57461f}, Vec3{0.35f, -0.35425f, -0.51491f}}) {
        lathe(m, cushion, c, UP, {{0, 0}, {0.042f, 0}, {0.047f, 0.008f}, {0.044f, 0.016f}}, 22, false);
        lathe(m, shell, c + Vec3{0, 0.014f, 0}, UP, {{0.043f, 0}, {0.045f, 0.012f}, {0.04f, 0.03f}, {0.026f, 0.04f}, {0, 0.042f}}, 22, false);
        airframe::disc(m, {M_PAINT, airframe::P_PLACARD, {0.5f, 0.5f, 0.5f}, 0}, c + Vec3{0, 0.0565f, 0}, UP, AFT, 0.012f, 14);
    }
    const std::vector<Vec3> band{
        {0.19041f, -0.31828f, -0.57446f}, {0.18512f, -0.31834f, -0.55561f}, {0.18309f, -0.3185f, -0.53634f}, {0.1844f, -0.31878f, -0.5174f},
        {0.189f, -0.31915f, -0.49951f},   {0.19672f, -0.3196f, -0.48336f},  {0.20725f, -0.32012f, -0.46956f}, {0.22019f, -0.32068f, -0.45866f},
        {0.23504f, -0.32126f, -0.45107f}, {0.25124f, -0.32184f, -0.44708f}, {0.26816f, -0.3224f, -0.44683f},  {0.28515f, -0.32291f, -0.45036f},
        {0.30156f, -0.32337f, -0.45751f}, {0.31675f, -0.32374f, -0.46802f}, {0.33015f, -0.32401f, -0.48147f}, {0.34124f, -0.32418f, -0.49735f},
        {0.34959f, -0.32424f, -0.51506f}};
    airframe::sweep_tube(m, shell, band, light::fixed_radius(0.0055f), 8, true);
    // Points 4 to 12 of the 17, so the padding is centred on point 8, the middle of the band.
    const std::vector<Vec3> pad(band.begin() + 4, band.begin() + 13);
    airframe::sweep_tube(m, cushion, pad, light::fixed_radius(0.011f), 10, true);
    const Vec3 mic{0.165f, -0.33626f, -0.71461f};
    tube(m, BLACK, {{0.19f, -0.31826f, -0.57461f}, {0.16f, -0.32026f, -0.61461f}, {0.15f, -0.32826f, -0.67461f}, mic}, 0.0022f, 6, true);
    airframe::dome(m, cushion, mic, {0.28222f, 0.18814f, -0.94072f}, 0.011f, 0.016f, 12, 0);
    tube(m, BLACK,
         {{0.19f, -0.33826f, -0.54461f}, {0.22f, -0.35126f, -0.48461f}, {0.14f, -0.35226f, -0.44461f}, {0.09f, -0.35226f, -0.51461f},
          {0.05f, -0.35826f, -0.57461f}, {0.04f, -0.41826f, -0.60461f}, {0.04f, -0.50826f, -0.63461f}},
         0.0028f, 6, true);
}

}  // namespace

// The cushion is laid out in a frame at base and the back in one at hinge, so the offsets below
// are read before tilting. The cushion's tilt is fixed at about 0.1 rad and raises its front edge;
// recline leans the back aft. w is the half width, which the side bolsters exceed by 0.008 m.
void seat(PartMesh& m, Vec3 base, float w, float depth, float recline, bool headrest) {
    const Quat qc{0.049979f, 0, 0, 0.99875f};
    const Quat qb{std::sin(recline / 2), 0, 0, std::cos(recline / 2)};
    const Vec3 hinge = base + Vec3{0, 0.03f, depth};
    auto cushion = [&](const Finish& f, Vec3 l, Vec3 half, float r) { box(m, f, base + airframe::rotate(qc, l), half, r, qc); };
    auto back = [&](const Finish& f, Vec3 l, Vec3 half, float r) { box(m, f, hinge + airframe::rotate(qb, l), half, r, qb); };
    cushion(SEAT_FABRIC, {0, 0.004f, 0.01f}, {w - 0.035f, 0.045f, 0.2f}, 0.03f);
    cushion(TRIM_PLASTIC, {-(w - 0.022f), 0.012f, 0}, {0.03f, 0.052f, 0.215f}, 0.026f);
    cushion(TRIM_PLASTIC, {w - 0.022f, 0.012f, 0}, {0.03f, 0.052f, 0.215f}, 0.026f);
    cushion(TRIM_PLASTIC, {0, -0.004f, -0.198f}, {w, 0.05f, 0.032f}, 0.03f);
    cushion(TRIM_PLASTIC, {0, -0.05f, 0}, {w - 0.005f, 0.02f, 0.2f}, 0.01f);
    back(SEAT_FABRIC, {0, 0.29f, 0}, {w - 0.035f, 0.27f, 0.045f}, 0.035f);
    back(TRIM_PLASTIC, {-(w - 0.022f), 0.29f, -0.012f}, {0.03f, 0.29f, 0.058f}, 0.028f);
    back(TRIM_PLASTIC, {w - 0.022f, 0.29f, -0.012f}, {0.03f, 0.29f, 0.058f}, 0.028f);
    back(TRIM_PLASTIC, {0, 0.57f, -0.004f}, {w, 0.03f, 0.055f}, 0.028f);
    back(TRIM_PLASTIC, {0, 0.29f, 0.052f}, {w - 0.004f, 0.3f, 0.012f}, 0.01f);
    if (!headrest) return;
    back(TRIM_PLASTIC, {0, 0.69f, -0.005f}, {0.115f, 0.065f, 0.045f}, 0.035f);
    back(SEAT_FABRIC, {0, 0.69f, -0.048f}, {0.085f, 0.042f, 0.004f}, 0.003f);
    // The posts span 0.585 to 0.63 up the back, across the gap between the top roll's edge at 0.6
    // and the headrest's at 0.625, so both ends are buried.
    for (float x : {-0.07f, 0.07f})
        tube(m, STEEL, {hinge + airframe::rotate(qb, {x, 0.585f, 0}), hinge + airframe::rotate(qb, {x, 0.63f, 0})}, 0.0045f, 8, false);
}

void build_seats(PartMesh& cabin) {
    front_seat(cabin, -0.27f, -0.4f, -0.14f);
    front_seat(cabin, 0.27f, 0.14f, 0.4f);
    rear_seat(cabin, {false});
    rear_seat(cabin, {true});
    // The armrest's quaternion is a turn of 0.22 rad, the rear seats' recline. Its 0.06 m width
    // closes the 0.044 m left between the rear bolsters at x = -0.022 and 0.022.
    box(cabin, TRIM_PLASTIC, {0, -0.19f, 0.7f}, {0.03f, 0.12f, 0.05f}, 0.025f, {0.10978f, 0, 0, 0.99396f});
    box(cabin, {M_PLASTIC, 0, {0.3f, 0.295f, 0.28f}, 0}, {0, -0.485f, 0.42f}, {0.46f, 0.035f, 0.21f}, 0.015f);
    headset(cabin);
    // The cushion's 0.1 rad tilt combined with a 0.35 rad turn about its normal, so the sheet lies
    // flat on the seat at an angle.
    const Quat chart{0.049216f, 0.17389f, 0.008702f, 0.9835f};
    box(cabin, {M_PLASTIC, airframe::P_PLACARD, {0.75f, 0.74f, 0.7f}, 0}, {0.35f, -0.37073f, -0.37561f}, {0.055f, 0.0012f, 0.08f}, 0.001f, chart);
    box(cabin, {M_PLASTIC, 0, {0.04f, 0.12f, 0.35f}, 0}, {0.32668f, -0.36376f, -0.43911f}, {0.0545f, 0.0008f, 0.011f}, 0.0006f, chart);
}

}  // namespace vz::aircraft::dr400::cabin
