// The centre pedestal with the navigation units, the thrust-lever quadrant, the trim wheels
// and the radio panels; the side consoles against the walls; and the overhead panel's
// fifteen switch groups with the pull handles at its forward edge.
#include <cmath>

#include "aircraft/concorde/pit.h"
#include "airframe/legends.h"

namespace vz::aircraft::concorde::pit {

using namespace airframe;
using fighter_pit::facing_quad;
using fighter_pit::lathe;

namespace {

constexpr const Finish& shell = DECK_DARK;
constexpr const Finish& unit_body = fighter_pit::BEZEL;
constexpr Finish unit_screen{M_GLASS, 0, {0.02f, 0.05f, 0.03f}, 0};
constexpr Finish trim_wheel{M_PLASTIC, P_KNURL, {0.03f, 0.03f, 0.032f}, 0};
constexpr Finish stowage{M_PLASTIC, 0, {0.12f, 0.11f, 0.1f}, 0};
constexpr Finish pull_handle{M_PLASTIC, 0, {0.4f, 0.03f, 0.02f}, 0};

// Horizontal frames: u to the right, v forward (b is the distance forward of z = 0), n up.
PanelFrame level(float y) { return {{0, y, 0}, {1, 0, 0}, {0, 0, -1}}; }

// One section of the pedestal's shell: both walls, the top and the aft face.
void pedestal_section(PartMesh& m, float z0, float z1, float top, Vec3 aft_facing) {
    // The walls reach down to the floor. There is no forward face, so the forward end of a section
    // stays open.
    for (float x : {-0.135f, 0.135f}) quad(m, shell, {x, floor_y, z0}, {x, floor_y, z1}, {x, top, z1}, {x, top, z0});
    facing_quad(m, shell, {Vec3{-0.135f, top, z0}, {0.135f, top, z0}, {0.135f, top, z1}, {-0.135f, top, z1}}, {0, 3, -23.5f});
    // The last argument is a point on the side the face should be seen from. Both callers put it 3
    // m aft of z1, as -20.2 is for z1 = -23.2.
    facing_quad(m, shell, {Vec3{-0.135f, floor_y, z1}, {0.135f, floor_y, z1}, {0.135f, top, z1}, {-0.135f, top, z1}}, aft_facing);
}

// Builds one unit on the left (s = -1) or right (s = 1) half of the pedestal. The half's centre
// line c, at 0.0675 either way, is the middle of the plate below, and everything on the unit is
// placed from it.
void navigation_unit(PartMesh& m, float s) {
    // The second frame lies 4.3 mm above the first, on the face of the plate. In both, b is the
    // distance forward, so b = 23.74 means z = -23.74.
    const PanelFrame top = level(-0.15f), face = level(-0.14570001f);
    const float c = 0.0675f * s;
    // The extents are written out for each side because the smaller a comes first. Multiplying one
    // pair by s would swap the two ends on the left.
    if (s < 0) pit::screwed_plate(m, top, -0.13100001f, 23.74f, -0.004f, 23.98f, 400);
    else pit::screwed_plate(m, top, 0.004f, 23.74f, 0.13100001f, 23.98f, 401);
    const Vec3 n = face.normal();
    const Quat q = face.rotation();
    fighter_pit::legend(m, face, c, 23.965f, 0.003f, "INS");
    rounded_box(m, unit_body, face.point(c, 23.93f) + 0.002f * n, {0.05f, 0.014f, 0.002f}, 0.001f, q);
    // The body's top is 4 mm above the face and the screen spans 3.9 to 4.5 mm, so it is sunk
    // slightly into the body and still shows above it.
    rounded_box(m, unit_screen, face.point(c, 23.93f) + 0.0042f * n, {0.046f, 0.011f, 0.0003f}, 0.0002f, q);
    constexpr std::string_view keys[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "CLR", "0", "ENT"};
    for (int k = 0; k < 12; ++k) {
        // Keys fill rows of three from the left, starting at the forward row. Key 9, CLR, is
        // column 0 of row 3: a = c - 0.032 and b = 23.896 - 0.108 = 23.788.
        const Vec3 p = face.point(c - 0.032f + 0.032f * static_cast<float>(k % 3), 23.896f - 0.036f * static_cast<float>(k / 3));
        rounded_box(m, unit_body, p + 0.0035f * n, {0.012399999f, 0.012399999f, 0.0035f}, 0.0011f, q);
        // The last field carries two numbers: the legend's index in steps of 16, and 8 in the part
        // below 16. An index of 3 gives 56.
        const Finish key{M_PLASTIC, P_LEGEND, {0.02f, 0.02f, 0.021f}, static_cast<float>(8 + 16 * legend_index(keys[k]))};
        // The key's top is 7 mm above the face, so the legend clears it by 0.2 mm.
        fighter_pit::legend_quad(m, key, p + 0.0072f * n, face.u, face.v, 0.011f, 0.011f);
    }
}

// Builds the console on the left (s = -1) or right (s = 1) wall. Widths are worked out as positive
// distances from the centre line and multiplied by s when a point is made.
void side_console(PartMesh& m, float s) {
    const float top_y = -0.119999945f, z0 = -23.77f, z1 = -22.75f;
    std::vector<std::vector<LoftPoint>> rows(3);
    for (int j = 0; j <= 12; ++j) {
        const float z = z0 + 1.02f * static_cast<float>(j) / 12;
        // w is the wall's x at the height of the console's top, found afresh at each of the 13
        // stations, so the outer edge follows the curve of the fuselage. The strip below goes 10
        // mm past it to leave no gap.
        const float w = section_point(z, angle_at_height(z, top_y), 0.045f).x;
        for (int r = 0; r < 3; ++r) {
            const float o = 0.74f + (w + 0.01f - 0.74f) * static_cast<float>(r) / 2;
            rows[static_cast<std::size_t>(r)].push_back({{o, z}, {s * o, top_y, z}, 0});
        }
    }
    // Multiplying x by s mirrors the grid and reverses the turn of its cells, so the last flag has
    // to change with the side.
    loft(m, shell, rows, false, s > 0);
    const Vec3 inside{0, 0, -23.15f};
    facing_quad(m, shell, {Vec3{0.74f * s, floor_y, z0}, {0.74f * s, floor_y, z1}, {0.74f * s, top_y, z1}, {0.74f * s, top_y, z0}},
                inside);
    // The outer corners of both end faces are written as numbers and not taken from section_point.
    // They hold for these values of z0, z1, top_y and the floor height, and need new values if one
    // of those changes.
    facing_quad(m, shell,
                {Vec3{0.74f * s, floor_y, z0}, {1.000456f * s, floor_y, z0}, {0.99327683f * s, top_y, z0}, {0.74f * s, top_y, z0}},
                inside);
    facing_quad(m, shell,
                {Vec3{0.74f * s, floor_y, z1}, {1.0727388f * s, floor_y, z1}, {1.1048926f * s, top_y, z1}, {0.74f * s, top_y, z1}},
                inside);
    // An 8 mm tube centred 4 mm below the top rounds off the corner where the top meets the inner
    // face.
    fighter_pit::tube(m, shell, {{0.74f * s, -0.123999946f, z0}, {0.74f * s, -0.123999946f, z1}}, 0.008f, 8, true);
    const PanelFrame console = level(top_y);
    if (s < 0) switch_panel(m, console, -1.0332209f, 22.81f, -0.75200003f, 23.05f, 2, 4, 500 + s, "INTERPHONE");
    else switch_panel(m, console, 0.75200003f, 22.81f, 1.0332209f, 23.05f, 2, 4, 500 + s, "INTERPHONE");
    // The box stands on the console's top at -0.12 and is 60 mm high, so its lid is at -0.06. The
    // legend on it lies 0.4 mm higher.
    rounded_box(m, stowage, {0.89261043f * s, -0.09f, -23.19f}, {0.14061043f, 0.09f, 0.03f}, 0.008f, console.rotation());
    const Finish pull{M_PLASTIC, P_LEGEND, stowage.colour, static_cast<float>(9 + 16 * legend_index("PULL"))};
    fighter_pit::legend_quad(m, pull, {0.89261043f * s, -0.0596f, -23.19f}, console.u, console.v, 0.04f, 0.012f);
}

}  // namespace

void build_pedestal(PartMesh& m) {
    // The forward section is 60 mm higher than the aft one, and they meet at z = -23.2. The upper
    // part of the first aft face shows as the step between them.
    pedestal_section(m, -23.99f, -23.2f, -0.15f, {0, 0, -20.2f});
    pedestal_section(m, -23.2f, -22.76f, -0.21f, {0, 0, -19.76f});
    navigation_unit(m, -1);
    navigation_unit(m, 1);

    const PanelFrame forward = level(-0.15f), quadrant_top = level(-0.126f);
    // Half the height is added to the centre, so the housing stands on the pedestal at -0.15 and
    // its top comes to -0.126, the height of quadrant_top. Change the two together.
    rounded_box(m, fighter_pit::PLATE, forward.point(0, 23.55f) + 0.012f * forward.normal(), {0.108f, 0.15f, 0.012f}, 0.008f,
                forward.rotation());
    for (float a : {-0.066f, -0.022f, 0.022f, 0.066f}) {
        rounded_box(m, SLOT_BLACK, quadrant_top.point(a, 23.57f) + 0.0003f * quadrant_top.normal(), {0.0045f, 0.105f, 0.0004f},
                    0.0003f, quadrant_top.rotation());
        fighter_pit::toggle_switch(m, quadrant_top, a, 23.425f, false);
    }
    fighter_pit::legend(m, quadrant_top, 0, 23.445f, 0.003f, "MAX");
    fighter_pit::legend(m, quadrant_top, -0.092f, 23.5f, 0.0028f, "IDLE");
    // Each wheel starts 12 mm inside the wall at 0.135 and ends 4 mm outside it. With a radius of
    // 78 mm about y = -0.18 it rises to -0.102, above the pedestal's top and the quadrant's.
    for (float s : {-1.0f, 1.0f})
        lathe(m, trim_wheel, {0.123f * s, -0.18f, -23.55f}, {s, 0, 0},
              {{0, 0}, {0.075f, 0}, {0.078f, 0.004f}, {0.078f, 0.012f}, {0.075f, 0.016f}, {0, 0.016f}}, 28, false);

    const PanelFrame aft = level(-0.21f);
    // Both extents list the smaller a, the smaller b, the larger a and the larger b. Each filler
    // is its plate drawn in by 4 mm on every side.
    struct Radio {
        float plate[4], plate_seed, filler[4], filler_seed;
        std::string_view title;
    };
    const Radio radios[4] = {
        {{-0.13100001f, 22.99f, -0.003f, 23.19f}, 410, {-0.127f, 22.994f, -0.007f, 23.186f}, 411, "VHF L"},
        {{0.003f, 22.99f, 0.13100001f, 23.19f}, 420, {0.007f, 22.994f, 0.127f, 23.186f}, 421, "VHF R"},
        {{-0.13100001f, 22.78f, -0.003f, 22.98f}, 411, {-0.127f, 22.784f, -0.007f, 22.976f}, 414, "ADF"},
        {{0.003f, 22.78f, 0.13100001f, 22.98f}, 421, {0.007f, 22.784f, 0.127f, 22.976f}, 424, "XPDR"},
    };
    for (const Radio& r : radios) {
        pit::screwed_plate(m, aft, r.plate[0], r.plate[1], r.plate[2], r.plate[3], r.plate_seed);
        fighter_pit::switch_panel(m, aft, r.filler[0], r.filler[1], r.filler[2], r.filler[3], r.filler_seed, r.title);
    }
    side_console(m, -1);
    side_console(m, 1);
}

void build_overhead(PartMesh& m) {
    // v points aft and slightly up, which turns the normal down into the cockpit. Smaller b is
    // therefore further forward, and a raised frame lies lower.
    const PanelFrame f{{0, 0.862f, -23.1f}, {1, 0, 0}, {0, 0.2470037f, 0.9690145f}};
    extruded_polygon(m, shell, clockwise_rounded_rect(0.262f, 0.485f, 0.02f), {}, f.origin, f.u, f.v, 0.03f);

    // Plate extent, switch-row extent and title position of the left, centre and right groups.
    const float groups[3][5] = {{-0.252f, -0.087f, -0.244f, -0.095f, -0.1695f},
                                {-0.083000004f, 0.082f, -0.075f, 0.074f, -0.000500001f},
                                {0.085999995f, 0.251f, 0.094f, 0.24299999f, 0.16849999f}};
    constexpr std::string_view titles[5][3] = {{"LANDING", "ANTI-ICE", "WIPER"},
                                               {"FUEL", "ENG", "HYD"},
                                               {"ELEC", "APU", "PACKS"},
                                               {"EMER LIGHTS", "IGN", "WINDOW HEAT"},
                                               {"FLOOD", "PANEL", "DOME"}};
    // The titles are printed on the plates' faces, 4.3 mm below the slab.
    const PanelFrame title_plane = f.raised(0.0043f);
    for (int r = 0; r < 5; ++r) {
        // The rows start at the aft end and step forward by 0.19, which leaves 10 mm between
        // plates of 0.18. The first spans b = 0.29 to 0.47, the last -0.47 to -0.29.
        const float top = 0.47f - 0.19f * static_cast<float>(r), bottom = top - 0.18f, step = (0.18f - 0.016f) / 3;
        for (int g = 0; g < 3; ++g) {
            // The row factor 51 is three times 17, so the fifteen groups get different seeds, from
            // 600 to 838. The steps of 11 added for the switch rows keep all 45 of those apart as
            // well. Group 2 of row 1 has 600 + 34 + 51 = 685.
            const float seed = 600 + 17 * static_cast<float>(g) + 51 * static_cast<float>(r);
            pit::screwed_plate(m, f, groups[g][0], bottom, groups[g][1], top, seed);
            fighter_pit::legend(m, title_plane, groups[g][4], top - 0.008f, 0.0034f, titles[r][g]);
            for (int k = 0; k < 3; ++k)
                switch_row(m, f, groups[g][2], groups[g][3], bottom + (0.42f + static_cast<float>(k)) * step, 4,
                           seed + 11 * static_cast<float>(k));
        }
    }
    // The ends are in the model's axes, not the panel's. They start on the slab's face at b =
    // -0.455 and run 30 mm along its normal, so they must be worked out again if the frame moves
    // or tilts.
    for (float x : {-0.09f, -0.030000005f, 0.029999994f, 0.08999999f})
        fighter_pit::tube(m, pull_handle, {{x, 0.7496133f, -23.540901f}, {x, 0.72054285f, -23.533491f}}, 0.011f, 10, true);
}

}  // namespace vz::aircraft::concorde::pit
