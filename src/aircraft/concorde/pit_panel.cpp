// The main instrument panel part: the panel slab with both pilots' groups, the engine
// instruments, the fuel gauges, the gear and nose selectors' slots, the warning block, the
// autopilot row on the raised centre, and the glareshield over it all.
#include <cmath>

#include "aircraft/concorde/pit.h"

namespace vz::aircraft::concorde::pit {

using namespace airframe;

namespace {

constexpr Finish gear_light{M_LAMP, 0, {0.2f, 1, 0.25f}, 6};
constexpr Finish glareshield_top{M_BLACK, P_PIT, {0.028f, 0.028f, 0.03f}, 0};
constexpr Finish glareshield_edge{M_BLACK, 0, {0.028f, 0.028f, 0.03f}, 0};

constexpr float shield_w = 0.7f;

// The glareshield's rear edge over the panel's top at x.
float shield_rear_y(float x) {
    // The edge is a parabola in x: 0.458 on the centre line and 0.458 - 0.088 = 0.37 at x = 0.7 or
    // -0.7. All three surfaces of the glareshield take their rear height from here, so a change
    // moves them together.
    const float r = x / shield_w;
    return 0.458f - 0.088f * r * r;
}

// Samples 29 stations across the width and builds three surfaces from them: the top from its rear
// edge forward, a round tube along that edge, and the lip that hangs beneath it. The points are
// given directly in the model's axes, so moving the panel's frame does not move the glareshield
// with it.
void glareshield(PartMesh& m) {
    std::vector<std::vector<LoftPoint>> top, lip;
    std::vector<Vec3> roll;
    for (int i = 0; i <= 28; ++i) {
        const float x = (2 * static_cast<float>(i) / 28 - 1) * shield_w;
        // o is the front edge's own x over 0.682, and sag falls from 1 in the middle to about 0.02
        // at the ends. The front edge therefore bows upward and forward: y = 0.304 and z = -25.02
        // at x = 0, but about 0.245 and -24.726 at x = 0.7.
        const float o = 0.964f * x / 0.682f, sag = 1 - o * o;
        const Vec3 rear{x, shield_rear_y(x), -24.055f};
        const Vec3 front{0.964f * x, 0.244f + 0.06f * sag, -24.72f - 0.3f * sag};
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 10; ++j) {
            const float t = static_cast<float>(j) / 10;
            row.push_back({{x, t}, rear + (front - rear) * t, 0});
        }
        top.push_back(std::move(row));
        std::vector<LoftPoint> edge;
        for (int j = 0; j <= 2; ++j) {
            const float u = static_cast<float>(j) / 2;
            // The lip starts 14 mm below the rear edge and ends 44 mm below it and 75 mm further
            // forward.
            edge.push_back({{x, u}, {x, shield_rear_y(x) - 0.014f - 0.03f * u, -24.055f - 0.075f * u}, 0});
        }
        lip.push_back(std::move(edge));
        // This gives the same station as x, from -0.7 at i = 0 through 0 at i = 14 to 0.7 at i =
        // 28.
        const float xk = 0.7f * (static_cast<float>(i) / 14 - 1);
        roll.push_back({xk, shield_rear_y(xk) - 0.008f, -24.051f});
    }
    loft(m, glareshield_top, top, false, false);
    // The tube hides the seam. Its centre line runs about 9 mm from the top's rear edge and 7 mm
    // from the lip's upper edge, both inside the 9.5 mm radius, so a thinner tube would open a
    // gap.
    fighter_pit::tube(m, glareshield_edge, roll, 0.0095f, 10, true);
    loft(m, glareshield_edge, lip, false, true);
}

}  // namespace

void build_instrument_panel(PartMesh& m) {
    const PanelFrame& f = main_panel_frame;
    // The points run clockwise seen from the front, with u to the right and v up. The step from
    // 0.25 to 0.3 between a = -0.36 and 0.36 is the raised centre that carries the autopilot row.
    const Vec2 outline[14] = {{0.93f, -0.28f}, {-0.93f, -0.28f}, {-0.89f, -0.1f}, {-0.82f, 0.05f}, {-0.73f, 0.18f},
                              {-0.67f, 0.25f}, {-0.36f, 0.25f},  {-0.36f, 0.3f},  {0.36f, 0.3f},   {0.36f, 0.25f},
                              {0.67f, 0.25f},  {0.73f, 0.18f},   {0.82f, 0.05f},  {0.89f, -0.1f}};
    extruded_polygon(m, fighter_pit::PLATE, outline, {}, f.origin, f.u, f.v, 0.03f);
    pilot_panel(m, f, -0.47f, 100);
    pilot_panel(m, f, 0.47f, 200);

    // Engine speed, exhaust temperature, fuel flow and nozzle, one column per engine: small
    // gauges, whose plates stand edge to edge.
    // Legends lie on the face lifted 0.4 mm, 0.8 mm proud with their own lift.
    const PanelFrame printed = f.raised(0.0004f);
    const float engine_ids[4] = {22, 23, 24, 25};
    constexpr std::string_view engine_rows[4] = {"N2", "EGT", "FF", "NOZ"};
    constexpr std::string_view engines[4] = {"1", "2", "3", "4"};
    constexpr float columns[4] = {-0.105f, -0.045f, 0.015f, 0.075f};
    for (int r = 0; r < 4; ++r) {
        const float b = 0.195f - 0.064f * static_cast<float>(r);
        for (float a : columns) round_gauge(m, f, a, b, 0.026f, engine_ids[r], 0);
        fighter_pit::legend(m, printed, 0.118f, b, 0.0028f, engine_rows[r]);
    }
    for (int k = 0; k < 4; ++k) fighter_pit::legend(m, printed, columns[k], 0.2345f, 0.003f, engines[k]);

    round_gauge(m, f, -0.18f, 0.18f, 0.03f, 26, 320);
    fighter_pit::legend(m, printed, -0.18f, 0.224f, 0.0028f, "FUEL");
    round_gauge(m, f, -0.18f, 0.092f, 0.032f, 1, 321);
    round_gauge(m, f, -0.18f, 0.008f, 0.03f, 0, 322);

    const Quat q = f.rotation();
    fighter_pit::legend(m, printed, 0.172f, 0.238f, 0.0028f, "GEAR");
    const std::pair<float, std::string_view> gear[3] = {{0.214f, "NOSE"}, {0.19600001f, "LEFT"}, {0.178f, "RIGHT"}};
    for (const auto& [b, text] : gear) fighter_pit::caption_light(m, f, 0.172f, b, 0.012f, 0.0065f, text, gear_light);
    rounded_box(m, SLOT_BLACK, f.point(0.172f, 0.105f), {0.005f, 0.036f, 0.002f}, 0.002f, q);
    fighter_pit::legend(m, printed, 0.148f, 0.13499999f, 0.0024f, "UP");
    fighter_pit::legend(m, printed, 0.148f, 0.074999996f, 0.0024f, "DN");
    rounded_box(m, SLOT_BLACK, f.point(0.172f, -0.055f), {0.005f, 0.058f, 0.002f}, 0.002f, q);
    fighter_pit::legend(m, printed, 0.172f, 0.013000004f, 0.0028f, "NOSE");
    // Ticks reach from a = 0.157 to 0.165, between the legends at 0.146 and the slot's edge at
    // 0.167. The one at b = -0.04 has no legend.
    for (float b : {-0.01f, -0.04f, -0.07f, -0.1f})
        rounded_box(m, fighter_pit::WHITE_PLASTIC, f.point(0.16100001f, b) + 0.0005f * f.normal(), {0.004f, 0.0007f, 0.0003f}, 0.0001f, q);
    // The marks of the nose lever's slot.
    const std::pair<float, std::string_view> nose[3] = {{-0.009999998f, "UP"}, {-0.06999999f, "5"}, {-0.099999994f, "DN"}};
    for (const auto& [b, text] : nose) fighter_pit::legend(m, printed, 0.146f, b, 0.0024f, text);

    pit::screwed_plate(m, f, -0.145f, -0.268f, 0.135f, -0.04f, 330);
    // Lifts lights, buttons and legends onto the faces of the screwed plates. The autopilot row
    // below uses the same frame, so both plates need the same thickness.
    const PanelFrame proud = f.raised(0.0043f);
    constexpr std::string_view warnings[12] = {"ENG FIRE", "ENG",   "HYD",      "ELEC", "FUEL", "CAB ALT",
                                               "PACKS",    "BLEED", "ANTI-ICE", "STAB", "DUCT", "SMOKE EVAC"};
    // Four lights to a row, filled from the left, and the first row is red, so the order of the
    // names sets both place and colour. Light 6, PACKS, falls in column 2 of row 1, at a = 0.03
    // and b = -0.098, in amber.
    for (int l = 0; l < 12; ++l)
        fighter_pit::caption_light(m, proud, -0.108f + 0.069f * static_cast<float>(l % 4), -0.068f - 0.03f * static_cast<float>(l / 4),
                                   0.027f, 0.01f, warnings[l], l < 4 ? LAMP_RED : LAMP_AMBER);
    fighter_pit::legend(m, proud, -0.005f, -0.166f, 0.003f, "ENG START");
    switch_row(m, f, -0.135f, 0.125f, -0.196f, 8, 331);
    switch_row(m, f, -0.135f, 0.125f, -0.243f, 8, 332);

    pit::screwed_plate(m, f, -0.35f, 0.256f, 0.35f, 0.297f, 340);
    constexpr std::string_view autoflight[8] = {"A/T ARM", "IAS/MACH", "HDG", "ALT", "VERT SPD", "LOC", "APP", "F/D"};
    for (int k = 0; k < 8; ++k) {
        // a is the middle of a knob and button pair, with the knob to its left. The last pair has
        // a = 0.304, and its button ends at 0.338, inside the plate's edge at 0.35.
        const float a = -0.305f + 0.087f * static_cast<float>(k);
        fighter_pit::lit_button(m, proud, a + 0.018f, 0.277f, 0.016f, 0.0085f, 2, autoflight[k]);
        fighter_pit::knob(m, proud, a - 0.02f, 0.277f, 0.0058f, 341 + static_cast<float>(k));
    }
    glareshield(m);
}

}  // namespace vz::aircraft::concorde::pit
