// The light single's instrument panel in the cabin mesh: the plate with its instrument holes,
// the round instruments (faces the shader draws from the readings), the radio stack,
// switches, lamps, knobs, breakers and placards; the pedestal, the fuel selector, the
// compass, the outside-air thermometer and the parking brake.
#include <cmath>

#include "aircraft/c172/cabin_parts.h"

namespace vz::aircraft::c172::cabin {

namespace {

constexpr float FACE_Z = -1.3f;  // the plate's front face, facing aft
// Half a millimetre aft of the plate. A placard 0.8 mm thick centred here has its back 0.1 mm
// clear of the face, so the two surfaces never share a plane and flicker.
constexpr float PLACARD_Z = -1.2995f;

// The id travels to the shader in the face's finish; x and y are the centre on the plate and r the
// face radius. The same rows cut the holes and place the dials, so the two cannot drift apart, and
// a row's index seeds its screws.
struct Instrument {
    int id;
    float x, y, r;
};
// Rows in build order: the six flight instruments under the pilot's eye, engine gauges,
// two course indicators, the clock, suction and ammeter, fuel, oil and head temperature.
constexpr Instrument instruments[19] = {
    {0, -0.365f, 0.09f, 0.04f},   {1, -0.27f, 0.09f, 0.04f},    {2, -0.175f, 0.09f, 0.04f},
    {3, -0.365f, -0.005f, 0.04f}, {4, -0.27f, -0.005f, 0.04f},  {5, -0.175f, -0.005f, 0.04f},
    {7, -0.365f, -0.1f, 0.034f},  {6, -0.27f, -0.1f, 0.04f},    {16, -0.175f, -0.1f, 0.03f},
    {15, -0.075f, 0.09f, 0.04f},  {15, -0.075f, -0.005f, 0.04f}, {14, -0.47f, 0.095f, 0.029f},
    {13, -0.47f, 0.02f, 0.026f},  {12, -0.47f, -0.055f, 0.026f}, {8, 0.25f, 0.1f, 0.029f},
    {9, 0.32f, 0.1f, 0.029f},     {10, 0.39f, 0.1f, 0.029f},    {11, 0.46f, 0.1f, 0.029f},
    {18, 0.25f, 0.035f, 0.029f},
};

// Top and bottom are heights in the model frame. The kind also picks the unit's layout, with 3
// getting the large screen.
struct RadioUnit {
    float top, bottom;
    int kind;  // -1 audio panel (buttons only), else the display's id
};
// Listed from the top down with 2 mm between units. Together they span 0.152 to -0.126, which must
// fit the stack's opening in build_panel.
constexpr RadioUnit radios[5] = {{0.152f, 0.12f, -1}, {0.118f, 0.045f, 3}, {0.043f, -0.003f, 0},
                                 {-0.005f, -0.05f, 2}, {-0.052f, -0.126f, 1}};

constexpr Finish PANEL_PLATE{M_PLASTIC, airframe::P_PANEL, {0.035f, 0.036f, 0.038f}, 0};
constexpr Finish KNURLED{M_PLASTIC, airframe::P_KNURL, {0.02f, 0.02f, 0.022f}, 0};
constexpr Finish RED_PLASTIC{M_PLASTIC, 0, {0.35f, 0.03f, 0.02f}, 0};

// The default depth suits labels on the plate itself; a caller with a label further aft passes its
// own z.
void placard(PartMesh& m, float x, float y, float hx, float hy, float z = PLACARD_Z) {
    box(m, PLACARD, {x, y, z}, {hx, hy, 0.0004f}, 0.0002f);
}

// The roll is in radians; callers either hash a seed or give a fixed angle.
void panel_screw(PartMesh& m, float x, float y, float roll) { screw_head(m, {x, y, PLACARD_Z}, 0.0028f, 0.000896f, roll); }

}  // namespace

// Cuts the plate as one polygon with twenty holes, one for each of the 19 instruments and one for
// the radios. The outline winds counter-clockwise and the holes clockwise; a new hole should keep
// to that.
void build_panel(PartMesh& cabin) {
    static constexpr std::array<Vec2, 7> outline{
        {{-0.545f, -0.245f}, {0.545f, -0.245f}, {0.545f, 0.15f}, {0.3f, 0.166f}, {0, 0.171f}, {-0.3f, 0.166f}, {-0.545f, 0.15f}}};
    std::vector<std::vector<Vec2>> holes;
    for (const Instrument& in : instruments) holes.push_back(gauge_hole({in.x, in.y}, in.r));
    // The radio boxes reach from x = -0.021 to 0.161, so this opening leaves 1 mm at either side.
    holes.push_back({{-0.022f, -0.128f}, {-0.022f, 0.152f}, {0.162f, 0.152f}, {0.162f, -0.128f}});
    airframe::extruded_polygon(cabin, PANEL_PLATE, outline, holes, {0, 0, FACE_Z}, RIGHT, UP, 0.012f);
}

// Works in layers from the plate aft, with small steps in z between surfaces that overlap. Those
// steps keep faces from sharing a plane, so moving one item in depth means checking what lies just
// before and behind it.
void build_instruments(PartMesh& cabin) {
    for (std::size_t i = 0; i < std::size(instruments); ++i) {
        const Instrument& in = instruments[i];
        const Vec3 c{in.x, in.y, -1.31f};
        // The face sits 10 mm behind the plate's front, and the id is carried as a float in the
        // last field of the finish.
        airframe::disc(cabin, {M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, static_cast<float>(in.id)}, c, AFT, UP, in.r, 40);
        // The bezel climbs from the edge of the face, rolls outward over the plate and ends 6.8 mm
        // beyond the face radius, which hides the 1 mm gap left by gauge_hole.
        lathe(cabin, BLACK, c, AFT,
              {{in.r, 0}, {in.r, 0.0095f}, {in.r + 0.0035f, 0.0125f}, {in.r + 0.0065f, 0.0112f}, {in.r + 0.0068f, 0.0098f}},
              40, false);
        // Screws lie on the diagonals at about 1.5 times the radius: 60 mm for a 40 mm face,
        // outside the bezel's 46.8 mm. The seeds are 4i plus or minus 1 and 3, so the four on one
        // dial differ; the second dial uses 1, 3, 7 and 5.
        const float d = 1.06f * in.r, s = 4.0f * static_cast<float>(i);
        const std::array<std::pair<Vec2, float>, 4> screws{
            {{{in.x - d, in.y - d}, s - 3}, {{in.x + d, in.y - d}, s - 1}, {{in.x + d, in.y + d}, s + 3}, {{in.x - d, in.y + d}, s + 1}}};
        for (const auto& [p, seed] : screws) panel_screw(cabin, p.x, p.y, 2.0f * light::pi * frac_hash(seed));
    }
    // Radio stack.
    for (std::size_t j = 0; j < std::size(radios); ++j) {
        const RadioUnit& u = radios[j];
        // The half-height loses 1.2 mm so neighbouring units show a seam. The unit from 0.118 to
        // 0.045 gets yc = 0.0815 and h = 0.0353.
        const float yc = (u.top + u.bottom) / 2, h = (u.top - u.bottom) / 2 - 0.0012f;
        box(cabin, {M_PLASTIC, 0, {0.045f, 0.046f, 0.05f}, 0}, {0.07f, yc, -1.303f}, {0.091f, h, 0.008f}, 0.0025f);
        if (u.kind >= 0) {
            const bool large = u.kind == 3;
            const float xd = large ? 0.058f : 0.06f, hw = large ? 0.052f : 0.048f, hh = large ? 0.027f : 0.0085f;
            box(cabin, BLACK, {xd, yc, -1.2954f}, {hw + 0.003f, hh + 0.003f, 0.001f}, 0.001f);
            // The screen lies 0.2 mm in front of the black frame, whose front is at z = -1.2944;
            // on the same plane the two would flicker.
            face_quad(cabin, {M_DISPLAY, 0, {0, 0, 0}, static_cast<float>(u.kind)}, {xd, yc, -1.2942f}, hw, hh);
            lathe(cabin, KNURLED, {0.146f, yc - 0.25f * h, -1.2949f}, AFT, {{0.011f, 0}, {0.011f, 0.009f}, {0.0095f, 0.01f}, {0, 0.01f}}, 20, false);
            // The small inner knob starts at the front of the 10 mm outer one, so the pair reads
            // as concentric controls. Their height is set from h, so it follows the size of the
            // unit.
            lathe(cabin, KNURLED, {0.146f, yc - 0.25f * h, -1.2849f}, AFT, {{0.0065f, 0}, {0.0065f, 0.009f}, {0.0055f, 0.01f}, {0, 0.01f}}, 16, false);
            lathe(cabin, BLACK_PLASTIC, {-0.011f, yc - 0.3f * h, -1.2949f}, AFT, {{0.006f, 0}, {0.006f, 0.006f}, {0, 0.007f}}, 14, false);
        }
        static constexpr Finish button{M_PLASTIC, airframe::P_PLACARD, {0.09f, 0.09f, 0.095f}, 0};
        if (u.kind == -1) {
            for (int i = 0; i < 10; ++i) {
                const float x = -0.01f + 0.0155f * static_cast<float>(i);
                box(cabin, button, {x, yc, -1.2929f}, {0.0055f, 0.0035f, 0.0025f}, 0.0012f);
                // Lamps go over buttons 0, 3, 6 and 9.
                if (i % 3 == 0)
                    airframe::disc(cabin, {M_LAMP, 0, {0.2f, 0.9f, 0.3f}, 8}, {x, yc + 0.0062f, -1.2944f}, AFT, UP, 0.0012f, 8);
            }
        } else {
            for (int i = 0; i < 4; ++i)
                box(cabin, button, {0.03f + 0.02f * static_cast<float>(i), u.bottom + 0.0065f, -1.2929f}, {0.0055f, 0.0035f, 0.0025f}, 0.0012f);
        }
        // The seeds 3j - 1 and 3j + 1 do not repeat between units: -1 and 1, then 2 and 4, then 5
        // and 7. The screws take opposite corners, lower left and upper right.
        const float sj = 3.0f * static_cast<float>(j);
        screw_head(cabin, {-0.017f, yc - (h - 0.003f), -1.2949f}, 0.0018f, 0.000576f, 2.0f * light::pi * frac_hash(sj - 1));
        screw_head(cabin, {0.157f, yc + (h - 0.003f), -1.2949f}, 0.0018f, 0.000576f, 2.0f * light::pi * frac_hash(sj + 1));
    }
    // Ignition switch with its key.
    lathe(cabin, STEEL_F, {-0.48f, -0.15f, PLACARD_Z}, AFT, {{0.016f, 0}, {0.016f, 0.004f}, {0.012f, 0.007f}, {0, 0.007f}}, 24, false);
    // The blade's back end is sunk 1 mm into the barrel, whose front is at z = -1.2925, and the
    // black head overlaps the blade by 3 mm, so the three pieces look joined.
    box(cabin, {M_STEEL, 0, {0.6f, 0.55f, 0.4f}, 0}, {-0.48f, -0.15f, -1.2855f}, {0.003f, 0.009f, 0.008f}, 0.0015f);
    box(cabin, BLACK, {-0.48f, -0.15f, -1.2715f}, {0.004f, 0.012f, 0.009f}, 0.003f);
    // The split master switch, then seven rockers.
    auto rocker = [&](float x, const Finish& f, float angle) {
        // A fixed bezel, then the tilted rocker in it and a label below. The sign of the angle
        // decides which end stands out.
        box(cabin, BLACK, {x, -0.205f, -1.2975f}, {0.008f, 0.013f, 0.002f}, 0.0015f);
        box(cabin, f, {x, -0.205f, -1.2935f}, {0.0062f, 0.011f, 0.004f}, 0.002f, about_x(angle));
        placard(cabin, x, -0.229f, 0.011f, 0.0035f);
    };
    rocker(-0.525f, {M_PLASTIC, 0, {0.35f, 0.02f, 0.02f}, 0}, -0.18f);
    rocker(-0.495f, {M_PLASTIC, 0, {0.35f, 0.02f, 0.02f}, 0}, 0.18f);
    // Carries on the 30 mm pitch of the two master halves, which hold places 0 and 1: m = 2 is at
    // x = -0.465 and m = 8 at -0.285. Places 4 and 7 tilt the other way from the rest.
    for (int m = 2; m <= 8; ++m)
        rocker(0.03f * static_cast<float>(m) - 0.525f, {M_PLASTIC, 0, {0.03f, 0.03f, 0.03f}, 0}, m % 3 == 1 ? 0.18f : -0.18f);
    placard(cabin, -0.27f, -0.153f, 0.06f, 0.011f);
    placard(cabin, 0.355f, 0.058f, 0.03f, 0.006f);
    placard(cabin, -0.47f, 0.135f, 0.035f, 0.008f);
    placard(cabin, 0.07f, -0.155f, 0.065f, 0.009f);
    // Annunciators, green and amber.
    const std::array<std::pair<float, Finish>, 2> lamps{
        {{-0.11f, {M_LAMP, 0, {0.1f, 0.9f, 0.15f}, 6}}, {-0.07f, {M_LAMP, 0, {0.95f, 0.5f, 0.05f}, 7}}}};
    for (const auto& [x, f] : lamps) {
        lathe(cabin, STEEL_F, {x, -0.138f, PLACARD_Z}, AFT, {{0.009f, 0}, {0.009f, 0.004f}, {0.007f, 0.006f}}, 16, false);
        // The lens is 0.2 mm smaller in radius than the mouth of its ring and rises 4 mm beyond
        // it, so it shows from the side as well.
        airframe::dome(cabin, f, {x, -0.138f, -1.2945f}, AFT, 0.0068f, 0.005f, 14, 0);
    }
    // Push-pull knobs: carburettor heat (blue) and mixture (red).
    const std::array<std::pair<float, Finish>, 2> knobs{
        {{0.048f, {M_PLASTIC, airframe::P_KNURL, {0.02f, 0.05f, 0.25f}, 0}}, {0.094f, {M_PLASTIC, airframe::P_KNURL, {0.35f, 0.02f, 0.02f}, 0}}}};
    for (const auto& [x, f] : knobs) {
        // The shaft begins behind the plate's face so that no open end is seen.
        tube(cabin, STEEL_F, {{x, -0.195f, -1.32f}, {x, -0.195f, -1.28f}}, 0.0045f, 10, false);
        lathe(cabin, f, {x, -0.195f, -1.28f}, AFT, {{0.0045f, 0}, {0.014f, 0.004f}, {0.015f, 0.018f}, {0.013f, 0.022f}, {0, 0.023f}}, 18, true);
    }
    // The fixed collar for the throttle, whose moving shaft is a separate part in append_controls
    // on the same line, x = 0 and y = -0.195. Move both together.
    lathe(cabin, STEEL_F, {0, -0.195f, PLACARD_Z}, AFT, {{0.012f, 0}, {0.012f, 0.003f}, {0, 0.003f}}, 18, false);
    // The slot behind the flap lever, which is also a part of its own, pivoted at this x and y.
    box(cabin, BLACK, {0.15f, -0.195f, -1.2985f}, {0.012f, 0.04f, 0.002f}, 0.002f);
    placard(cabin, 0.175f, -0.195f, 0.008f, 0.04f);
    // Circuit breakers.
    for (float y : {-0.172f, -0.208f})
        for (int i = 0; i <= 10; ++i) {
            // Eleven breakers to a row, from x = 0.225 to 0.515. The 22 mm labels leave 7 mm
            // between them at this pitch.
            const float x = 0.225f + 0.029f * static_cast<float>(i);
            lathe(cabin, BLACK, {x, y, PLACARD_Z}, AFT,
                  {{0.0065f, 0}, {0.0065f, 0.002f}, {0.0048f, 0.003f}, {0.0048f, 0.009f}, {0.004f, 0.0105f}, {0, 0.0105f}}, 12, false);
            placard(cabin, x, y + 0.0115f, 0.011f, 0.003f);
        }
    // The right sub-panel with the hour meter's display.
    box(cabin, PANEL_PLATE, {0.39f, -0.068f, -1.2965f}, {0.13f, 0.045f, 0.004f}, 0.003f);
    box(cabin, STEEL_F, {0.39f, -0.035f, -1.2915f}, {0.02f, 0.004f, 0.003f}, 0.002f);
    box(cabin, BLACK, {0.45f, 0.034f, -1.2975f}, {0.026f, 0.01f, 0.003f}, 0.002f);
    // Half a millimetre in front of its black frame, for the same reason as the radio screens.
    face_quad(cabin, {M_DISPLAY, 0, {0, 0, 0}, 5}, {0.45f, 0.034f, -1.294f}, 0.021f, 0.0065f);
    static constexpr std::array<std::array<float, 3>, 8> screws{{{-0.53f, 0.135f, 2.8347967f}, {0.53f, 0.135f, 5.6205058f},
                                                                {-0.53f, -0.232f, 2.3930101f}, {0.53f, -0.232f, 0.49087387f},
                                                                {-0.03f, 0.158f, 3.2888548f}, {0.17f, 0.158f, 1.7671459f},
                                                                {-0.03f, -0.232f, 2.405282f}, {0.17f, -0.232f, 4.1969714f}}};
    // These rolls are written out in radians and used as they stand, not hashed.
    for (const auto& s : screws) panel_screw(cabin, s[0], s[1], s[2]);
    // Pedestal with the trim slot, leaning back 0.12 rad.
    const airframe::Quat lean = about_x(0.12f);
    // The pedestal, slot and scale are turned by the same angle and centred at the same height, so
    // their faces stay parallel.
    box(cabin, {M_PLASTIC, airframe::P_PANEL, {0.04f, 0.041f, 0.044f}, 0}, {0, -0.4f, -1.33f}, {0.072f, 0.17f, 0.05f}, 0.015f, lean);
    // The slot is 24 mm wide and 150 mm tall, room for the separate trim wheel, 16 mm thick and
    // 124 mm across. A change to the wheel's size or place must be checked against it.
    box(cabin, BLACK, {0, -0.4f, -1.28f}, {0.012f, 0.075f, 0.004f}, 0.003f, lean);
    box(cabin, PLACARD, {0.03f, -0.4f, -1.278f}, {0.012f, 0.06f, 0.0005f}, 0.0003f, lean);
    // Fuel selector on the floor between the seats.
    airframe::disc(cabin, {M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, 19}, {0, -0.581f, -0.98f}, UP, FORWARD, 0.06f, 32);
    lathe(cabin, STEEL_F, {0, -0.581f, -0.98f}, UP, {{0.062f, 0}, {0.062f, 0.004f}, {0.06f, 0.005f}}, 32, false);
    // The handle's underside clears the dial by 2 mm.
    box(cabin, RED_PLASTIC, {0, -0.569f, -0.98f}, {0.012f, 0.01f, 0.05f}, 0.006f);
}

void build_compass(PartMesh& cabin) {
    box(cabin, BLACK, {0, 0.555f, -0.965f}, {0.036f, 0.03f, 0.032f}, 0.012f);
    // The card is 0.2 mm in front of the housing, whose aft face is at z = -0.933.
    face_quad(cabin, {M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, 17}, {0, 0.555f, -0.9328f}, 0.026f, 0.017f);
    tube(cabin, BLACK, {{0, 0.58f, -0.965f}, {0, 0.615f, -0.975f}}, 0.006f, 8, false);
    screw_head(cabin, {0.026f, 0.533f, -0.9328f}, 0.0022f, 0.000704f, 3.0188742f);
    screw_head(cabin, {-0.026f, 0.533f, -0.9328f}, 0.0022f, 0.000704f, 4.8964667f);
}

void build_thermometer(PartMesh& cabin) {
    // Through the windshield, its dial turned to the pilot's eye.
    const float H = upper_surface_height(-1.2f, -0.36f);
    // A point 3 cm inward from the windshield along the stem's direction (0, -0.89039,
    // 0.45519924): 0.03 times that gives the two offsets. The stem's outer end is 5 cm the other
    // way. The numbers belong to this spot on the glass, so moving the probe means working them
    // out again.
    const Vec3 P{-0.36f, H - 0.02671169f, -1.186344f};
    const Vec3 d = airframe::normalized(pilot_eye - P);
    // The up direction with its part along d taken out, so the dial stays upright while square to
    // the line of sight. It would fail for an eye straight above or below the dial; here the eye
    // is well aft.
    const Vec3 r = airframe::normalized(UP - d * d.y);
    tube(cabin, STEEL_F, {{-0.36f, H + 0.044519484f, -1.2228f}, P - d * 0.006f}, 0.0035f, 8, true);
    lathe(cabin, STEEL_F, {-0.36f, H, -1.2f}, {0, -0.89039f, 0.45519924f}, {{0.009f, -0.002f}, {0.009f, 0.004f}, {0, 0.004f}}, 14, false);
    // The case runs from 12 mm behind P to 1 mm in front of it and so encloses the end of the
    // stem. Its 22 mm mouth frames the 21.5 mm dial, set half a millimetre inside the rim.
    lathe(cabin, BLACK, P - d * 0.012f, d, {{0.004f, 0}, {0.025f, 0.002f}, {0.026f, 0.011f}, {0.0255f, 0.0125f}, {0.022f, 0.013f}}, 28, false);
    airframe::disc(cabin, {M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, 20}, P + d * 0.0005f, d, r, 0.0215f, 32);
}

// The first three pieces are the parking brake handle and its label under the panel; the rest sit
// low on the pedestal.
void build_lower_controls(PartMesh& cabin) {
    tube(cabin, STEEL_F, {{-0.4f, -0.265f, -1.32f}, {-0.4f, -0.265f, -1.27f}}, 0.0035f, 8, false);
    box(cabin, RED_PLASTIC, {-0.4f, -0.265f, -1.264f}, {0.028f, 0.007f, 0.007f}, 0.005f);
    placard(cabin, -0.4f, -0.249f, 0.02f, 0.0045f, -1.299f);
    // Must equal the pedestal's lean in build_panel.
    const airframe::Quat lean = about_x(0.12f);
    // The face leans forward toward its foot, by about 16 mm over the 13 cm from the trim slot, so
    // this slot sits further forward, at z = -1.29 against -1.28.
    box(cabin, BLACK, {0, -0.53f, -1.29f}, {0.008f, 0.035f, 0.003f}, 0.002f, lean);
    tube(cabin, STEEL_F, {{0, -0.53f, -1.29f}, {0, -0.52f, -1.25f}}, 0.003f, 8, false);
    box(cabin, {M_PLASTIC, 0, {0.03f, 0.03f, 0.03f}, 0}, {0, -0.518f, -1.245f}, {0.018f, 0.006f, 0.01f}, 0.004f, lean);
    box(cabin, PLACARD, {0.022f, -0.53f, -1.286f}, {0.01f, 0.03f, 0.0004f}, 0.0002f, lean);
}

}  // namespace vz::aircraft::c172::cabin
