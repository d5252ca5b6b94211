// The touring aircraft's instrument panel and the console under it: the plate with its
// sixteen instruments, radio stack, lamps, switches, knobs and breakers, the glareshield and
// compass, the block under the panel, the centre tunnel, the tilted pedestal, the trim
// indicator and the flap lever's mount.
#include <cmath>

#include "aircraft/dr400/cabin_parts.h"

namespace vz::aircraft::dr400::cabin {

namespace {

constexpr float FACE_Z = -1.0795f;  // placards, screws and breakers sit just proud of the plate
constexpr Vec3 PEDESTAL{0, 0.62293f, 0.78228f};
// Turns a box by -0.6725 rad about x, which carries its local z axis onto PEDESTAL. A change to
// one needs the matching change to the other.
constexpr Quat PEDESTAL_TURN{-0.32994f, 0, 0, 0.944f};

// Centre and radius on the plate, with face the number handed to the gauge finish. That number is
// separate from the table position: entry 7 shows face 15.
struct Instrument {
    float x, y, r;
    int face;
};
// Feeds both the holes in plate() and the dials in gauges(), so moving an entry moves both. The
// position in the table also seeds the screw rolls.
constexpr Instrument instruments[16] = {
    {-0.44f, 0.035f, 0.04f, 0},   {-0.33f, 0.035f, 0.04f, 1},   {-0.22f, 0.035f, 0.04f, 2},    {-0.44f, -0.075f, 0.04f, 3},
    {-0.33f, -0.075f, 0.04f, 4},  {-0.22f, -0.075f, 0.04f, 5},  {-0.1f, 0.035f, 0.04f, 6},     {-0.1f, -0.075f, 0.04f, 15},
    {0.1f, 0.045f, 0.024f, 8},    {0.16f, 0.045f, 0.024f, 9},   {0.1f, -0.015f, 0.024f, 10},   {0.16f, -0.015f, 0.024f, 11},
    {0.22f, -0.015f, 0.024f, 12}, {0.22f, 0.045f, 0.024f, 13},  {0.455f, 0.045f, 0.028f, 14},  {0.455f, -0.035f, 0.024f, 16}};

// The panel top's crown, which the glareshield follows.
float crown(float x) {
    // The two pieces meet at |x| = 0.25, where both give 0.125. The values 0.13 at the centre and
    // 0.1 at |x| = 0.5 match the corners of the outline in plate(), so a new panel shape has to be
    // entered in both places.
    const float a = std::fabs(x);
    return a < 0.25f ? 0.13f - 0.005f * (4 * a) * (4 * a) : 0.125f - 0.1f * (a - 0.25f);
}

// The rounding of 0.0002 has to stay below the smallest half-extent, which is 0.0004 in the calls
// here. Centred on FACE_Z, such a placard reaches back to -1.0799 and so stays just clear of the
// plate's face at -1.08.
void placard(PartMesh& m, Vec3 c, Vec3 half, const Finish& f = PLACARD) { box(m, f, c, half, 0.0002f); }

void face_screw(PartMesh& m, float x, float y, float radius, float roll) { screw(m, {x, y, FACE_Z}, AFT, radius, roll); }

// Cuts the gauge holes and the radio opening out of one polygon, then lays the painted frames and
// the screws on its face.
void plate(PartMesh& m) {
    const std::vector<Vec2> outline{{-0.5f, -0.25f}, {0.5f, -0.25f}, {0.5f, 0.1f}, {0.25f, 0.125f}, {0, 0.13f}, {-0.25f, 0.125f}, {-0.5f, 0.1f}};
    std::vector<std::vector<Vec2>> holes;
    for (const Instrument& in : instruments) holes.push_back(c172::cabin::gauge_hole({in.x, in.y}, in.r));
    // The radio opening, 0.13 m wide. The units in radio_stack are 0.128 m wide and reach from y =
    // -0.1668 to 0.0768, so they fit with a narrow gap. Its points run clockwise, against the
    // outline's anticlockwise order.
    holes.push_back({{0.27f, -0.17f}, {0.27f, 0.08f}, {0.4f, 0.08f}, {0.4f, -0.17f}});
    airframe::extruded_polygon(m, PANEL, outline, holes, {0, 0, -1.08f}, RIGHT, UP, 0.012f);

    // Painted outlines round the flight and engine groups, each screwed at its corners.
    const Finish line{M_BLACK, 0, {0.008f, 0.008f, 0.009f}, 0};
    struct Frame {
        Vec2 lo, hi;
        float rolls[4];
    };
    // The first frame encloses the eight large dials and the second the six small ones beside
    // them; the two instruments at x = 0.455 stay outside. The rolls are listed lower left, lower
    // right, upper left, upper right, the order in which the screws are placed below.
    const Frame frames[] = {{{-0.495f, -0.128f}, {-0.045f, 0.088f}, {4.3197f, 5.6451f, 4.4915f, 3.5588f}},
                            {{0.065f, -0.05f}, {0.255f, 0.08f}, {1.8101f, 2.8471f, 2.4298f, 5.6757f}}};
    constexpr float z = -1.0795f;
    for (const Frame& f : frames) {
        const Vec3 ll{f.lo.x, f.lo.y, z}, lr{f.hi.x, f.lo.y, z}, ul{f.lo.x, f.hi.y, z}, ur{f.hi.x, f.hi.y, z};
        for (auto [a, b] : {std::pair{ll, lr}, std::pair{ul, ur}, std::pair{ll, ul}, std::pair{lr, ur}})
            rounded_bar(m, line, a, b, AFT, 0.0016f, 0.0004f);
        // Insets of 0.008 m keep the screw heads inside the painted line.
        face_screw(m, f.lo.x + 0.008f, f.lo.y + 0.008f, 0.0026f, f.rolls[0]);
        face_screw(m, f.hi.x - 0.008f, f.lo.y + 0.008f, 0.0026f, f.rolls[1]);
        face_screw(m, f.lo.x + 0.008f, f.hi.y - 0.008f, 0.0026f, f.rolls[2]);
        face_screw(m, f.hi.x - 0.008f, f.hi.y - 0.008f, 0.0026f, f.rolls[3]);
    }
    const float screws[5][3] = {{-0.49f, -0.24f, 2.9452f}, {0.49f, -0.24f, 3.7797f}, {-0.49f, 0.092f, 5.5469f}, {0.49f, 0.092f, 6.0868f}, {0, -0.24f, 3.117f}};
    for (const auto& s : screws) face_screw(m, s[0], s[1], 0.0028f, s[2]);
}

// Builds a padded roll along the panel's top edge and a sheet running forward from it, both shaped
// by crown() so that they follow the plate.
void glareshield(PartMesh& m) {
    std::vector<Vec3> roll;
    for (int k = 0; k <= 24; ++k) {
        const float x = -0.5f + static_cast<float>(k) / 24.0f;
        roll.push_back({x, crown(x) + 0.006f, -1.064f});
    }
    airframe::sweep_tube(m, {M_PLASTIC, 0, {0.022f, 0.022f, 0.024f}, 0}, roll, light::fixed_radius(0.017f), 12, true);
    // The coaming runs forward from the panel to the sills' height, clamped inside them.
    std::vector<std::vector<airframe::LoftPoint>> rows;
    for (int a = 0; a <= 24; ++a) {
        const float e = static_cast<float>(a) / 24.0f - 0.5f;
        // The sheet starts 0.022 above the crown and the roll's top is at 0.006 + 0.017 = 0.023,
        // so the sheet's aft edge is hidden inside the roll.
        const float v = crown(e) + 0.022f;
        std::vector<airframe::LoftPoint> row;
        for (int k = 0; k <= 10; ++k) {
            const float c = static_cast<float>(k) / 10.0f;
            const float z = -1.064f - 0.286f * c;
            // Fades from 1 at z = -1.2 to 0 at z = -1.32. Aft of that span the sheet aims for the
            // section's top, and forward of it for a height 0.05 m lower, or the sill where that
            // is higher.
            const float s = light::smoothstep((z + 1.32f) / 0.12f);
            const float target = std::max(sill_height(z), section_at(2, z) - 0.05f * (1.0f - s));
            // The ease covers most of the height change early: halfway along, at c = 0.5, three
            // quarters of it is done, and the sheet levels out at the target.
            const float y = v + (1.0f - (1.0f - c) * (1.0f - c)) * (target - v);
            // Where the cabin is narrower than the panel, the outer columns are pulled in to 0.02
            // m inside the sill and may coincide. With a sill half-width of 0.4, each column
            // beyond 0.38 lands on 0.38. The sign is taken from e so that both sides clamp alike.
            const float x = light::sign1(e) * std::min(std::fabs(e), sill_half_width(z) - 0.02f);
            row.push_back({{e, c}, {x, y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    airframe::loft(m, {M_FABRIC, 0, {0.026f, 0.026f, 0.028f}, 0}, rows, false, false);
}

// Sets each dial 0.01 m behind the plate's face. The bezel climbs from the dial through the hole
// to z = -1.0775, 0.0025 m proud, then folds outward and back to -1.0802, just behind the face, so
// no gap shows round the hole.
void gauges(PartMesh& m) {
    for (int i = 0; i < 16; ++i) {
        const Instrument& in = instruments[i];
        const Vec3 c{in.x, in.y, -1.09f};
        airframe::disc(m, {M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, static_cast<float>(in.face)}, c, AFT, UP, in.r, 40);
        const float r = in.r;
        lathe(m, BLACK, c, AFT, {{r, 0}, {r, 0.0095f}, {r + 0.0035f, 0.0125f}, {r + 0.0065f, 0.0112f}, {r + 0.0068f, 0.0098f}}, 40, false);
        // Screws sit at the corners of a square of half-side 1.06 r, about 1.5 r from the centre.
        // For r = 0.04 that is 0.06 m, clear of the bezel's outer radius of 0.0468.
        const float d = 1.06f * r, fi = static_cast<float>(i);
        face_screw(m, in.x - d, in.y - d, 0.0025f, seeded_roll(4 * fi - 3));
        face_screw(m, in.x + d, in.y - d, 0.0025f, seeded_roll(4 * fi - 1));
        face_screw(m, in.x + d, in.y + d, 0.0025f, seeded_roll(4 * fi + 3));
        face_screw(m, in.x - d, in.y + d, 0.0025f, seeded_roll(4 * fi + 1));
    }
}

// The back of the button lies at -1.0754, slightly inside a unit's front face at -1.075, so the
// two join without a gap.
void radio_button(PartMesh& m, float x, float y) {
    box(m, {M_PLASTIC, airframe::P_PLACARD, {0.09f, 0.09f, 0.095f}, 0}, {x, y, -1.0729f}, {0.0055f, 0.0035f, 0.0025f}, 0.0012f);
}

// Stacks four units in the opening cut by plate(), each drawn from one row of the table below. A
// changed height has to keep clear of the neighbouring unit and of the opening's edge.
void radio_stack(PartMesh& m) {
    const Finish unit{M_PLASTIC, 0, {0.045f, 0.046f, 0.05f}, 0};
    // Here h is a half-height and the y values are panel heights, not offsets from the unit's
    // centre. Moving a unit therefore means changing each of them.
    struct Unit {
        float y, h;
        int display;  // -1 for the audio panel
        float y_display, y_knob, y_small, y_buttons;
        int buttons;
    };
    // The first row has no screen or knobs, so its zeros are placeholders that the audio branch
    // does not read.
    const Unit units[] = {{0.064f, 0.0128f, -1, 0, 0, 0, 0.062f, 7},
                          {0.0185f, 0.0273f, 0, 0.0185f, 0.011675f, 0.02942f, -0.0025f, 3},
                          {-0.039f, 0.0248f, 2, -0.039f, -0.0452f, -0.02908f, -0.0575f, 3},
                          {-0.118f, 0.0488f, 3, -0.112f, -0.1302f, -0.09848f, -0.1605f, 5}};
    for (int j = 0; j < 4; ++j) {
        const Unit& u = units[j];
        box(m, unit, {0.335f, u.y, -1.083f}, {0.064f, u.h, 0.008f}, 0.0025f);
        if (u.display < 0) {
            for (int k = 0; k < 7; ++k) {
                const float x = 0.282f + 0.0165f * static_cast<float>(k);
                radio_button(m, x, u.y_buttons);
                // Lights a lamp over buttons 0, 3 and 6.
                if (k % 3 == 0) airframe::disc(m, {M_LAMP, 0, {0.2f, 0.9f, 0.3f}, 8}, {x, 0.0688f, -1.0744f}, AFT, UP, 0.0012f, 8);
            }
        } else {
            // Display 3 gets the tall screen, the others a strip. In both cases the black surround
            // is 0.003 m larger on each side than the screen.
            const bool map = u.display == 3;
            box(m, BLACK, {0.323f, u.y_display, -1.0754f}, map ? Vec3{0.047f, 0.033f, 0.001f} : Vec3{0.043f, 0.0115f, 0.001f}, 0.001f);
            // Lies 0.0002 m in front of the surround's face at -1.0744, because two surfaces at
            // one depth would flicker against each other.
            face_quad(m, {M_DISPLAY, 0, {0, 0, 0}, static_cast<float>(u.display)}, {0.323f, u.y_display, -1.0742f}, map ? 0.044f : 0.04f,
                      map ? 0.03f : 0.0085f);
            lathe(m, KNURLED_BLACK, {0.388f, u.y_knob, -1.0749f}, AFT, {{0.0095f, 0}, {0.0095f, 0.008f}, {0.0085f, 0.009f}, {0, 0.009f}}, 20, false);
            // The inner knob starts at -1.0659, where the outer one's 0.009 m of height ends, so
            // the pair reads as one stepped control.
            lathe(m, KNURLED_BLACK, {0.388f, u.y_knob, -1.0659f}, AFT, {{0.0058f, 0}, {0.0058f, 0.008f}, {0.005f, 0.009f}, {0, 0.009f}}, 16, false);
            lathe(m, BLACK_PLASTIC, {0.279f, u.y_small, -1.0749f}, AFT, {{0.005f, 0}, {0.005f, 0.006f}, {0, 0.007f}}, 14, false);
            for (int k = 0; k < u.buttons; ++k) radio_button(m, 0.29f + 0.018f * static_cast<float>(k), u.y_buttons);
        }
        const float fj = static_cast<float>(j);
        // Two screws at opposite corners. The seeds 3j - 1 and 3j + 1 differ for all four units,
        // giving -1, 1, 2, 4, 5, 7, 8 and 10.
        screw(m, {0.275f, u.y - u.h + 0.003f, -1.0749f}, AFT, 0.0016f, seeded_roll(3 * fj - 1));
        screw(m, {0.395f, u.y + u.h - 0.003f, -1.0749f}, AFT, 0.0016f, seeded_roll(3 * fj + 1));
    }
}

// Places the plate's lower controls from left to right, then the small display, lever and data
// plates. Positions are absolute, so a moved control needs its placard moved too.
void switches(PartMesh& m) {
    // Ignition with its key, turned half a radian.
    const Quat key{0, 0, -0.2474f, 0.96891f};
    lathe(m, STEEL, {-0.44f, -0.17f, FACE_Z}, AFT, {{0.016f, 0}, {0.016f, 0.004f}, {0.012f, 0.007f}, {0, 0.007f}}, 24, false);
    // The blade starts at -1.0735, 0.001 m inside the barrel's front at -1.0725, and runs into the
    // key's head, so no gap opens along the key.
    box(m, {M_STEEL, 0, {0.6f, 0.55f, 0.4f}, 0}, {-0.44f, -0.17f, -1.0655f}, {0.003f, 0.009f, 0.008f}, 0.0015f, key);
    box(m, BLACK, {-0.44f, -0.17f, -1.0525f}, {0.004f, 0.012f, 0.009f}, 0.003f, key);
    airframe::disc(m, {M_PLASTIC, airframe::P_PLACARD, {0.32f, 0.32f, 0.31f}, 0}, {-0.44f, -0.17f, -1.0797f}, AFT, UP, 0.026f, 32);

    const Vec3 lens[] = {{0.25f, 0.015f, 0.01f}, {0.3f, 0.13f, 0.01f}, {0.25f, 0.015f, 0.01f}};
    for (int k = 0; k < 3; ++k) {
        const float x = -0.37f + 0.03f * static_cast<float>(k);
        lathe(m, STEEL, {x, -0.142f, FACE_Z}, AFT, {{0.0075f, 0}, {0.0075f, 0.003f}, {0.006f, 0.005f}}, 16, false);
        // The lens is 0.0058 m in radius, just inside the ring's 0.006 m lip, and starts 0.001 m
        // below it, so it looks seated.
        airframe::dome(m, {M_PLASTIC, 0, lens[k], 0}, {x, -0.142f, -1.0755f}, AFT, 0.0058f, 0.004f, 14, 0);
        placard(m, {x, -0.157f, FACE_Z}, {0.011f, 0.003f, 0.0004f});
    }
    for (int k = 0; k < 7; ++k) {
        const float x = -0.37f + 0.03f * static_cast<float>(k);
        box(m, BLACK, {x, -0.19f, -1.0775f}, {0.008f, 0.013f, 0.002f}, 0.0015f);
        // Alternate rockers tilt 0.18 rad one way or the other, so neighbours show opposite
        // positions. They are part of the fixed cabin mesh and do not move.
        const Quat rock{k % 2 == 0 ? 0.089879f : -0.089879f, 0, 0, 0.99595f};
        box(m, k < 2 ? RED_PLASTIC : Finish{M_PLASTIC, 0, {0.03f, 0.03f, 0.03f}, 0}, {x, -0.19f, -1.0735f}, {0.0062f, 0.011f, 0.004f}, 0.002f, rock);
        placard(m, {x, -0.214f, FACE_Z}, {0.011f, 0.0035f, 0.0004f});
    }
    placard(m, {-0.295f, -0.232f, FACE_Z}, {0.08f, 0.004f, 0.0004f});

    for (float x : {0.0f, 0.05f}) {
        // The rod starts at z = -1.1, behind the plate, so it appears to pass through the panel.
        // It ends where the knob's profile begins.
        tube(m, STEEL, {{x, -0.17f, -1.1f}, {x, -0.17f, -1.068f}}, 0.0042f, 10, false);
        lathe(m, KNURLED_BLACK, {x, -0.17f, -1.068f}, AFT, {{0.0042f, 0}, {0.013f, 0.004f}, {0.014f, 0.016f}, {0.012f, 0.019f}, {0, 0.02f}}, 18, true);
        placard(m, {x, -0.198f, FACE_Z}, {0.014f, 0.004f, 0.0004f});
    }
    // The post stands 0.016 m off FACE_Z and so ends at -1.0635, which is the base of the knurled
    // knob that follows.
    lathe(m, STEEL, {0.1f, -0.17f, FACE_Z}, AFT, {{0.01f, 0}, {0.01f, 0.004f}, {0.006f, 0.006f}, {0.0025f, 0.006f}, {0.0025f, 0.016f}, {0, 0.016f}},
          16, false);
    lathe(m, {M_STEEL, airframe::P_KNURL, {0.85f, 0.86f, 0.88f}, 1}, {0.1f, -0.17f, -1.0635f}, AFT,
          {{0.0025f, 0}, {0.007f, 0.002f}, {0.007f, 0.012f}, {0, 0.014f}}, 14, true);
    placard(m, {0.1f, -0.198f, FACE_Z}, {0.014f, 0.004f, 0.0004f});

    // Ten breakers from x = 0.2 to 0.443. The pitch of 0.027 against placards 0.021 wide leaves
    // 0.006 m between labels.
    for (int k = 0; k < 10; ++k) {
        const float x = 0.2f + 0.027f * static_cast<float>(k);
        lathe(m, BLACK, {x, -0.218f, FACE_Z}, AFT,
              {{0.0065f, 0}, {0.0065f, 0.002f}, {0.0048f, 0.003f}, {0.0048f, 0.009f}, {0.004f, 0.0105f}, {0, 0.0105f}}, 12, false);
        placard(m, {x, -0.2055f, FACE_Z}, {0.0105f, 0.0028f, 0.0004f});
    }

    box(m, BLACK, {0.455f, -0.1f, -1.0775f}, {0.026f, 0.01f, 0.003f}, 0.002f);
    face_quad(m, {M_DISPLAY, 0, {0, 0, 0}, 5}, {0.455f, -0.1f, -1.074f}, 0.021f, 0.0065f);

    lathe(m, STEEL, {0.455f, -0.155f, FACE_Z}, AFT, {{0.006f, 0}, {0.006f, 0.004f}, {0.003f, 0.006f}}, 12, false);
    const std::vector<Vec3> lever{{0.455f, -0.155f, -1.0755f}, {0.455f, -0.151f, -1.0615f}};
    airframe::sweep_tube(m, STEEL, lever, [](float t) { return 0.0022f - 0.0008f * t; }, 8, true);
    box(m, RED_PLASTIC, {0.455f, -0.155f, -1.0695f}, {0.011f, 0.013f, 0.01f}, 0.004f);
    placard(m, {0.455f, -0.177f, FACE_Z}, {0.016f, 0.004f, 0.0004f});

    // These plates are 0.001 m thick and centred on FACE_Z, so their backs rest at -1.08, the
    // plate's own face.
    const Finish data{M_PLASTIC, airframe::P_PLACARD, {0.34f, 0.34f, 0.33f}, 0};
    box(m, data, {-0.1f, -0.142f, FACE_Z}, {0.028f, 0.008f, 0.0005f}, 0.0003f);
    box(m, data, {0.16f, -0.092f, FACE_Z}, {0.05f, 0.011f, 0.0005f}, 0.0003f);
}

void compass(PartMesh& m) {
    box(m, BLACK, {0, 0.143f, -1.19f}, {0.022f, 0.012f, 0.03f}, 0.006f);
    // The housing overlaps the foot by 0.007 m in height, from 0.148 to 0.155. Its front is at
    // -1.158, and the dial face goes 0.0002 m ahead of that.
    box(m, BLACK, {0, 0.178f, -1.19f}, {0.036f, 0.03f, 0.032f}, 0.012f);
    face_quad(m, {M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, 17}, {0, 0.178f, -1.1578f}, 0.026f, 0.017f);
    screw(m, {0.026f, 0.156f, -1.1578f}, AFT, 0.0022f, seeded_roll(1));
    screw(m, {-0.026f, 0.156f, -1.1578f}, AFT, 0.0022f, seeded_roll(2));
    placard(m, {0, 0.144f, -1.157f}, {0.02f, 0.006f, 0.0004f});
}

// The parts share the tilt of the block that build_console extrudes first. Centres are given in
// cabin coordinates, so a part is raised off the face by adding a multiple of PEDESTAL to its
// centre.
void pedestal(PartMesh& m) {
    auto tilted = [&](const Finish& f, Vec3 c, Vec3 half, float r) { box(m, f, c, half, r, PEDESTAL_TURN); };
    tilted(BLACK, {0, -0.30369f, -1.0316f}, {0.058f, 0.055f, 0.002f}, 0.004f);
    // Slots for the throttle at x = -0.025 and the knob at 0.025. Their faces stand about 0.0002 m
    // above the plate so that they are not hidden by it.
    for (float x : {-0.025f, 0.025f}) tilted({M_BLACK, 0, {0.004f, 0.004f, 0.004f}, 0}, {x, -0.30294f, -1.0307f}, {0.0045f, 0.042f, 0.001f}, 0.001f);
    tilted(PLACARD, {-0.048f, -0.27885f, -1.0486f}, {0.006f, 0.012f, 0.0004f}, 0.0002f);
    tilted(PLACARD, {-0.048f, -0.32579f, -1.0112f}, {0.006f, 0.012f, 0.0004f}, 0.0002f);
    const Vec3 mixture{0.025f, -0.24132f, -0.9854f};
    // A rod of 0.095 m along PEDESTAL, fixed in place, unlike the throttle beside it, which is a
    // part of its own in cabin_controls.cpp.
    tube(m, STEEL, {{0.025f, -0.3005f, -1.0597f}, mixture}, 0.0042f, 10, false);
    lathe(m, {M_PLASTIC, airframe::P_KNURL, {0.38f, 0.025f, 0.02f}, 0}, mixture, PEDESTAL,
          {{0.0042f, 0}, {0.012f, 0.004f}, {0.013f, 0.016f}, {0.011f, 0.02f}, {0, 0.021f}}, 18, true);
    lathe(m, STEEL, {0, -0.39819f, -0.95636f}, PEDESTAL, {{0.05f, 0}, {0.05f, 0.003f}, {0.048f, 0.004f}}, 32, false);
    // The dial lies 0.0035 m above the ring's base, just under its 0.004 m lip and inside its
    // 0.048 m opening. The up vector is perpendicular to PEDESTAL, so it lies in the tilted face.
    airframe::disc(m, {M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, 19}, {0, -0.39601f, -0.95362f}, PEDESTAL, {0, 0.78228f, -0.62293f}, 0.046f, 32);
    // Centred 0.012 m above the ring's base with a half-depth of 0.008, so the handle clears the
    // dial by 0.0005 m.
    tilted(RED_PLASTIC, {0, -0.39071f, -0.94697f}, {0.009f, 0.036f, 0.008f}, 0.004f);
    lathe(m, STEEL, {0, -0.3957f, -0.95323f}, PEDESTAL, {{0.008f, 0}, {0.008f, 0.008f}, {0, 0.009f}}, 12, false);
    tube(m, STEEL, {{0, -0.47732f, -0.90613f}, {0, -0.4524f, -0.87484f}}, 0.0035f, 8, false);
    tilted(RED_PLASTIC, {0, -0.44991f, -0.87171f}, {0.026f, 0.0065f, 0.0065f}, 0.005f);
    tilted(PLACARD, {0, -0.45701f, -0.90952f}, {0.02f, 0.0045f, 0.0004f}, 0.0002f);
    const float screws[4][4] = {{-0.06f, -0.39063f, -0.96238f, 0.6872f}, {0.06f, -0.39063f, -0.96238f, 2.9084f},
                                {-0.06f, -0.35175f, -0.99334f, 3.117f}, {0.06f, -0.35175f, -0.99334f, 0.9572f}};
    // Calls dome directly with a height of 0.0008, which is the same 0.32 of the radius that
    // screw() uses.
    for (const auto& s : screws) airframe::dome(m, SCREW, {s[0], s[1], s[2]}, PEDESTAL, 0.0025f, 0.0008f, 8, s[3]);
}

}  // namespace

// Each step adds to the mesh it is handed and places its pieces by absolute coordinates, so the
// plate, gauges and radios line up only through matching numbers.
void build_panel(PartMesh& cabin) {
    plate(cabin);
    glareshield(cabin);
    gauges(cabin);
    radio_stack(cabin);
    switches(cabin);
    compass(cabin);
}

void build_console(PartMesh& cabin) {
    // Points are (z, y) pairs, because the extrusion is given AFT and UP as its axes. The edge
    // from (-1.075, -0.25) to (-0.86, -0.52) is the sloping face, and its normal is PEDESTAL;
    // moving either point means recomputing that vector and its turn.
    const std::vector<Vec2> block{{-1.33f, -0.25f}, {-1.075f, -0.25f}, {-0.86f, -0.52f}, {-1.33f, -0.52f}};
    airframe::extruded_polygon(cabin, PANEL, block, {}, {-0.075f, 0, 0}, AFT, UP, 0.15f);
    // The tunnel's top is at y = -0.4 and its front at z = -0.86, where the block's slope reaches
    // the bottom.
    box(cabin, CARPET, {0, -0.46f, -0.52f}, {0.07f, 0.06f, 0.34f}, 0.02f);
    pedestal(cabin);
    // The trim wheel's slot with its scale and neutral mark, then the flap lever's mount.
    box(cabin, BLACK, {0, -0.399f, -0.66f}, {0.016f, 0.002f, 0.08f}, 0.0015f);
    box(cabin, {M_PLASTIC, airframe::P_PLACARD, {0.45f, 0.45f, 0.43f}, 0}, {0.034f, -0.399f, -0.66f}, {0.012f, 0.0004f, 0.06f}, 0.0002f);
    // Raised 0.0003 m over the scale and centred on z = -0.66, level with the wheel's axle.
    box(cabin, {M_PAINT, 0, {0.6f, 0.05f, 0.03f}, 0}, {0.034f, -0.3987f, -0.66f}, {0.012f, 0.0004f, 0.004f}, 0.0002f);
    // Pairs of y and z, roughly 0.05 m from the flap lever's pivot and about 0.3 rad apart, so
    // they follow the arc of its swing.
    const float holes[3][2] = {{-0.3855f, -0.31994f}, {-0.37085f, -0.31697f}, {-0.35774f, -0.3098f}};
    for (float side : {-1.0f, 1.0f}) {
        box(cabin, ALU, {side * 0.016f, -0.365f, -0.3f}, {0.0025f, 0.035f, 0.06f}, 0.002f);
        // The discs lie at 0.01888, just outside the mount plate's outer face at 0.0185; they are
        // painted on, not cut.
        for (const auto& h : holes) airframe::disc(cabin, BLACK, {side * 0.01888f, h[0], h[1]}, {side, 0, 0}, UP, 0.004f, 10);
    }
    placard(cabin, {0, -0.399f, -0.39f}, {0.014f, 0.0004f, 0.0004f});
}

}  // namespace vz::aircraft::dr400::cabin
