// The flight deck's furnishings: both pilots' seats with their harnesses, the side consoles
// and shelves, the aft bulkhead with the door, two observer seats, the breaker walls aft of
// the pilots and the loose equipment on the bulkhead.
#include <cmath>

#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

namespace {

constexpr Finish SEAT_PLASTIC{airframe::M_PLASTIC, 0, {0.1f, 0.095f, 0.09f}, 0};
constexpr Finish FLEECE{airframe::M_FABRIC, airframe::P_FLEECE, {0.36f, 0.34f, 0.31f}, 0};
constexpr Finish SEAT_FABRIC{airframe::M_FABRIC, airframe::P_SEAT, {0.05f, 0.05f, 0.055f}, 0};
constexpr Finish HARNESS{airframe::M_FABRIC, 0, {0.08f, 0.07f, 0.05f}, 0};
constexpr Finish BRIGHT_STEEL{airframe::M_STEEL, 0, {0.85f, 0.86f, 0.88f}, 1};
constexpr Finish CONSOLE_TOP{airframe::M_PLASTIC, airframe::P_PANEL, {0.15f, 0.124f, 0.098f}, 0};
constexpr Finish SHELF{airframe::M_PLASTIC, airframe::P_PANEL, {0.26f, 0.245f, 0.225f}, 0};
constexpr Finish CONSOLE_BOX{airframe::M_PLASTIC, 0, {0.12f, 0.1f, 0.085f}, 0};
constexpr Finish BULKHEAD{airframe::M_PLASTIC, 0, {0.4f, 0.38f, 0.34f}, 0};
constexpr Finish DOOR{airframe::M_PLASTIC, 0, {0.3f, 0.28f, 0.25f}, 0};
constexpr Finish DOOR_FRAME{airframe::M_PLASTIC, 0, {0.22f, 0.21f, 0.19f}, 0};
constexpr Finish ALU{airframe::M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};

void box(PartMesh& m, const Finish& f, Vec3 c, Vec3 h, float r, Quat q = {}) { airframe::rounded_box(m, f, c, h, r, q); }

void pilot_seat(PartMesh& m, float x) {
    const Quat back = {0.06994285f, 0, 0, 0.997551f};
    box(m, SEAT_PLASTIC, {x, 2.23f, -25.9f}, {0.17f, 0.12f, 0.22f}, 0.03f);
    box(m, SEAT_PLASTIC, {x, 2.4f, -25.93f}, {0.25f, 0.05f, 0.25f}, 0.03f);
    box(m, FLEECE, {x, 2.515f, -25.97f}, {0.24f, 0.06f, 0.24f}, 0.05f, {-0.0299955f, 0, 0, 0.99955f});
    box(m, SEAT_PLASTIC, {x, 2.92f, -25.605f}, {0.25f, 0.37f, 0.04f}, 0.035f, back);
    box(m, FLEECE, {x, 2.92f, -25.66f}, {0.235f, 0.35f, 0.05f}, 0.045f, back);
    box(m, SEAT_FABRIC, {x, 3.4f, -25.62f}, {0.14f, 0.09f, 0.05f}, 0.04f, back);
    for (float d : {-0.27f, 0.27f}) {
        box(m, SEAT_FABRIC, {x + d, 2.72f, -25.93f}, {0.035f, 0.035f, 0.17f}, 0.03f);
        box(m, SEAT_PLASTIC, {x + d, 2.64f, -25.79f}, {0.025f, 0.08f, 0.03f}, 0.015f);
    }
    for (float d : {-1.0f, 1.0f})
        fighter_pit::tube(m, HARNESS, {{x + 0.09f * d, 3.28f, -25.68f}, {x + 0.09f * d, 3.26f, -25.74f}, {x + 0.144f * d, 2.57f, -26.0f}}, 0.012f, 6,
                          true);
    box(m, BRIGHT_STEEL, {x, 2.58f, -26.05f}, {0.05f, 0.008f, 0.04f}, 0.008f);
}

void side_console(PartMesh& m, float s) {
    const float x0 = 0.82f * s, x1 = 1.14f * s;
    airframe::quad(m, CONSOLE_TOP, {x0, 2.68f, -26.55f}, {x1, 2.68f, -26.55f}, {x1, 2.68f, -25.4f}, {x0, 2.68f, -25.4f});
    airframe::quad(m, BOARD, {x0, 2.1f, -26.55f}, {x0, 2.1f, -25.4f}, {x0, 2.68f, -25.4f}, {x0, 2.68f, -26.55f});
    airframe::quad(m, BOARD, {x0, 2.1f, -26.55f}, {x1, 2.1f, -26.55f}, {x1, 2.68f, -26.55f}, {x0, 2.68f, -26.55f});
    fighter_pit::tube(m, CONSOLE_TOP, {{x0, 2.67f, -26.55f}, {x0, 2.67f, -25.4f}}, 0.012f, 8, true);
    airframe::quad(m, SHELF, {x1, 2.68f, -26.55f}, {x1, 2.74f, -26.55f}, {x1, 2.74f, -25.4f}, {x1, 2.68f, -25.4f});
    std::vector<std::vector<airframe::LoftPoint>> shelf;
    for (int r = 0; r <= 24; ++r) {
        const float z = -26.55f - 0.15f + (-25.4f + 26.55f + 0.35f) * static_cast<float>(r) / 24.0f;
        const float w = lining_half_width(z, 2.74f);
        std::vector<airframe::LoftPoint> row;
        for (int i = 0; i <= 4; ++i) {
            const float x = x1 + static_cast<float>(i) / 4.0f * ((w - 0.004f) * s - x1);
            row.push_back({{z, x}, {x, 2.74f, z}, 0});
        }
        shelf.push_back(std::move(row));
    }
    airframe::loft(m, SHELF, shelf, false, s < 0);
    fighter_pit::tube(m, SHELF, {{x1, 2.74f, -26.7f}, {x1, 2.74f, -25.2f}}, 0.012f, 8, true);
    // The console reads upright to the pilot beside it: the right one is the left one turned.
    const PanelFrame F{{0.98f * s, 2.68f, -25.95f}, {0, 0, s}, {s, 0, 0}};
    box(m, CONSOLE_BOX, F.point(-0.33f, 0) + F.normal() * 0.04f, {0.1f, 0.08f, 0.04f}, 0.008f, F.rotation());
    fighter_pit::legend_quad(m, {airframe::M_PLASTIC, airframe::P_LEGEND, {0.02f, 0.02f, 0.02f}, legend_code(2, "TEST")},
                             F.point(-0.33f, -0.05f) + F.normal() * 0.0804f,
                            F.u, F.v, 0.014f, 0.008f);
    deck::screwed_plate(m, F, 0.05f, -0.08f, 0.25f, 0.08f, 800 + s);
    panel_module(m, F, 0.054f, -0.076f, 0.246f, 0.076f, 801 + s);
    fighter_pit::lathe(m, BLACK_PLASTIC, F.point(-0.15f, 0.06f), F.normal(),
                       {{0.035f, 0}, {0.035f, 0.06f}, {0.03f, 0.06f}, {0.03f, 0.005f}, {0, 0.005f}}, 18, false);
    box(m, BLACK_PLASTIC, F.point(-0.1f, -0.05f) + F.normal() * 0.02f, {0.025f, 0.04f, 0.02f}, 0.012f, F.rotation());
}

void observer_seat(PartMesh& m, Vec3 base, Quat turn) {
    auto at = [&](Vec3 o) { return base + airframe::rotate(turn, o); };
    box(m, SEAT_PLASTIC, at({0, 0.22f, 0}), {0.12f, 0.2f, 0.12f}, 0.02f, turn);
    box(m, SEAT_FABRIC, at({0, 0.46f, 0}), {0.22f, 0.05f, 0.21f}, 0.04f, turn);
    box(m, SEAT_FABRIC, at({0, 0.85f, 0.2f}), {0.21f, 0.32f, 0.05f}, 0.04f, airframe::quat_mul(turn, {0.04997917f, 0, 0, 0.99875027f}));
    box(m, SEAT_FABRIC, at({0, 1.25f, 0.24f}), {0.12f, 0.08f, 0.05f}, 0.035f, turn);
}

}  // namespace

void build_furnishings(PartMesh& m) {
    for (float s : {-1.0f, 1.0f}) pilot_seat(m, 0.53f * s);
    for (float s : {-1.0f, 1.0f}) side_console(m, s);

    // The aft bulkhead on the lining's section at the back of the deck, flat along the floor.
    const Section c = section(-23.75f + 31.6f);
    std::vector<Vec3> rim;
    for (int k = 0; k < 64; ++k) {
        const float th = static_cast<float>(k) / 64.0f * 6.2831853f, co = std::cos(th), si = std::sin(th);
        const bool up = co > 0.0f;
        const float e = up ? c.upper_n : c.lower_n, S = up ? c.top - 0.1f - c.waist : c.waist - (c.bottom + 0.1f);
        const float x = (c.half_width - 0.1f) * (std::signbit(si) ? -1.0f : 1.0f) * std::pow(std::fabs(si), 2.0f / e);
        const float y = c.waist + S * (std::signbit(co) ? -1.0f : 1.0f) * std::pow(std::fabs(co), 2.0f / e);
        rim.push_back({x, std::max(y, 2.09f), -23.75f});
    }
    airframe::fan(m, BULKHEAD, {0, 3.1f, -23.75f}, rim, {0, 0, -1});
    const Quat half_turn{0, 1, 0, 0};
    box(m, DOOR, {0.25f, 3.08f, -23.764f}, {0.4f, 0.96f, 0.012f}, 0.01f, half_turn);
    box(m, BRIGHT_STEEL, {-0.07f, 3.08f, -23.784f}, {0.012f, 0.06f, 0.012f}, 0.008f, half_turn);
    airframe::disc(m, {airframe::M_GLASS, 0, {0, 0, 0}, 0}, {0.25f, 3.53f, -23.777f}, {0, 0, -1}, {0, 1, 0}, 0.03f, 16);
    fighter_pit::lathe(m, BRIGHT_STEEL, {0.25f, 3.53f, -23.776f}, {0, 0, -1}, {{0.035f, 0}, {0.035f, 0.003f}, {0.03f, 0.004f}}, 16, false);

    observer_seat(m, {-0.05f, 2.1f, -24.83f}, {});
    observer_seat(m, {0.95f, 2.1f, -24.6f}, {0, -0.43496552f, 0, 0.90044713f});

    for (float s : {-1.0f, 1.0f}) {
        const float w = lining_half_width(-24.865f, 3.1f);
        const PanelFrame G{{(w - 0.03f) * s, 3.1f, -24.865f}, {0, 0, s}, {0, 1, 0}};
        box(m, BOARD, G.origin - G.normal() * 0.02f, {0.4649992f, 0.45f, 0.025f}, 0.006f, G.rotation());
        const float fields[3][2] = {{-0.45f, -0.15f}, {-0.15f, 0.15f}, {0.15f, 0.45f}};
        for (int k = 0; k < 3; ++k) {
            deck::screwed_plate(m, G, -0.4649992f, fields[k][0], 0.4649992f, fields[k][1], 900 + 10 * s + static_cast<float>(k));
            breaker_panel(m, G.raised(0.0043f), -0.4499992f, fields[k][0] + 0.012f, 0.4499992f, fields[k][1] - 0.012f,
                          910 + s + static_cast<float>(k));
        }
    }

    const std::vector<Vec3> bottle{{-0.55f, 2.65f, -23.81f}, {-0.55f, 2.97f, -23.81f}};
    airframe::sweep_tube(m, {airframe::M_PAINT, 0, {0.42f, 0.03f, 0.02f}, 0}, bottle, [](float t) { return t <= 0.9f ? 0.055f : 0.04f; }, 18, true);
    fighter_pit::lathe(m, BLACK_PLASTIC, {-0.55f, 2.97f, -23.81f}, {0, 1, 0}, {{0.03f, 0}, {0.02f, 0.05f}, {0.012f, 0.06f}}, 12, true);
    box(m, BLACK_PLASTIC, {-0.53f, 3.04f, -23.81f}, {0.04f, 0.008f, 0.012f}, 0.004f);
    for (float y : {2.73f, 2.89f}) box(m, ALU, {-0.55f, y, -23.78f}, {0.065f, 0.012f, 0.012f}, 0.004f);
    fighter_pit::legend_quad(m, {airframe::M_PLASTIC, airframe::P_LEGEND, {0.85f, 0.83f, 0.75f}, 7}, {-0.55f, 2.82f, -23.867f}, {-1, 0, 0}, {0, 1, 0},
                            0.03f, 0.05f);
    fighter_pit::tube(m, {airframe::M_PAINT, 0, {0.6f, 0.45f, 0.05f}, 0}, {{-0.8f, 3.0f, -23.8f}, {-0.8f, 3.38f, -23.8f}}, 0.014f, 10, true);
    box(m, {airframe::M_PAINT, 0, {0.45f, 0.03f, 0.02f}, 0}, {-0.75f, 3.36f, -23.8f}, {0.06f, 0.035f, 0.006f}, 0.004f);
    const std::vector<Vec3> oxygen{{0.62f, 2.6f, -23.81f}, {0.62f, 2.96f, -23.81f}};
    airframe::sweep_tube(m, {airframe::M_PAINT, 0, {0.12f, 0.35f, 0.12f}, 0}, oxygen, [](float t) { return t <= 0.92f ? 0.05f : 0.03f; }, 18, true);
    fighter_pit::lathe(m, BRIGHT_STEEL, {0.62f, 2.96f, -23.81f}, {0, 1, 0}, {{0.022f, 0}, {0.022f, 0.03f}, {0, 0.035f}}, 10, true);
    fighter_pit::tube(m, DOOR_FRAME, {{-0.17f, 2.1f, -23.754f}, {-0.17f, 4.06f, -23.754f}}, 0.02f, 8, true);
    fighter_pit::tube(m, DOOR_FRAME, {{0.67f, 2.1f, -23.754f}, {0.67f, 4.06f, -23.754f}}, 0.02f, 8, true);
    fighter_pit::tube(m, DOOR_FRAME, {{-0.17f, 4.06f, -23.754f}, {0.67f, 4.06f, -23.754f}}, 0.02f, 8, true);
    box(m, {airframe::M_FABRIC, 0, {0.55f, 0.42f, 0.05f}, 0}, {-0.05f, 2.16f, -24.83f}, {0.12f, 0.05f, 0.08f}, 0.03f);
    const float wh = lining_half_width(-25.2f, 3.7f);
    fighter_pit::tube(m, {airframe::M_PAINT, 0, {0.4f, 0.38f, 0.05f}, 0}, {{0.05f - wh, 3.65f, -25.2f}, {0.05f - wh, 3.85f, -25.2f}}, 0.02f, 12, true);
}

}  // namespace vz::aircraft::b747::deck
