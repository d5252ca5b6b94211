// The flight deck's panels part: the forward instrument panel with its six display units,
// standby instruments, gear panel and the pilots' side panels, and the glareshield with the
// autoflight row (the pedestal is laid in pedestal.cpp).
#include <cmath>

#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

using fighter_pit::hash;
using fighter_pit::panel_quad;

void label(PartMesh& mesh, const PanelFrame& f, float a, float b, float hu, float hv, std::string_view text,
           std::uint32_t style) {
    Finish print = LABEL;
    print.detail = legend_code(style, text);
    legend_quad(mesh, print, f.point(a, b) + f.normal() * 0.0004f, f.u, f.v, hu, hv);
}

void display_unit(PartMesh& mesh, const PanelFrame& f, float a, float b, float s, float id, float seed) {
    const Vec3 n = f.normal(), p = f.point(a, b);
    const Quat q = f.rotation();
    airframe::rounded_box(mesh, CASE_PAINT, p + n * 0.006f, {s, s, 0.01f}, 0.005f, q);
    airframe::rounded_box(mesh, MASK, p + n * 0.0145f, {0.74f * s + 0.012f, 0.74f * s + 0.012f, 0.0022f}, 0.008f, q);
    panel_quad(mesh, screen(id), p + n * 0.0168f, f.u, f.v, 0.74f * s, 0.74f * s);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k)
        airframe::dome(mesh, GAUGE_SCREW, f.point(a + corners[k][0] * (s - 0.008f), b + corners[k][1] * (s - 0.008f)) + n * 0.016f, n,
                       0.0024f, 0.000768f, 8, 2.0f * 3.1415927f * hash(seed + static_cast<float>(k)));
    fighter_pit::lathe(mesh, BLACK_PLASTIC, f.point(a + s - 0.016f, b - s + 0.014f) + n * 0.016f, n,
                       {{0.006f, 0}, {0.006f, 0.006f}, {0.005f, 0.007f}, {0, 0.007f}}, 10, false);
}

void round_gauge(PartMesh& mesh, const PanelFrame& f, float a, float b, float r, float id, float seed) {
    // The standby instruments and clocks in square painted cases, the dial 10.5 mm out under a
    // black bezel ring, a domed screw in each corner.
    static const fighter_pit::GaugeStyle style{.plate = CASE_PAINT,
                                               .bezel = BLACK_PLASTIC,
                                               .screw = GAUGE_SCREW,
                                               .margin = 0.009f,
                                               .plate_lift = 0.004f,
                                               .half_thickness = 0.006f,
                                               .bezel_profile = {{{0, 0}, {0, 0.006f}, {0.003f, 0.0075f}, {0.0055f, 0.007f}}},
                                               .bezel_points = 4,
                                               .screw_inset = 0.004f,
                                               .screw_height = 0.0102f,
                                               .screw_radius = 0.0022f,
                                               .screw_dome = 0.000704f};
    fighter_pit::round_gauge(mesh, f, a, b, r, id, seed, style);
}

namespace {

const PanelFrame& F = forward_panel;
PanelFrame raised(const PanelFrame& f, float d) { return f.raised(d); }

void side_panel(PartMesh& m, float c) {
    const PanelFrame P = raised(F, 0.0043f);
    auto plate = [&](float a0, float a1, float b0, float b1, float seed) {
        deck::screwed_plate(m, F, std::min(a0, a1), b0, std::max(a0, a1), b1, seed);
    };
    plate(0.22f * c, 0.665f * c, 0.112f, 0.172f, 50 + 10 * c);
    for (int k = 0; k < 4; ++k) {
        const float a = c * (0.29f + 0.09f * static_cast<float>(k));
        deck::knob(m, P, a, 0.136f, 0.0058f, 10 * c + static_cast<float>(k), true);
        label(m, P, a, 0.159f, 0.017f, 0.0033f, std::array{"EIU", "FMC", "IRS", "NAV"}[k]);
    }
    plate(0.665f * c, 0.88f * c, -0.19f, 0.172f, 60 + 10 * c);
    round_gauge(m, P, 0.78f * c, 0.075f, 0.032f, 14, 61 + 10 * c);
    display_face(m, F.raised(0.0153f), 0.78f * c, 0.062f, 0.014f, 0.0055f, 32);
    push_button(m, P, 0.78f * c - 0.03f, -0.012f, 0.016f, 0.011f, 10, "WARNING");
    push_button(m, P, 0.78f * c + 0.03f, -0.012f, 0.016f, 0.011f, 2, "CAUTION");
    for (int k = 0; k < 3; ++k) {
        const float a = 0.78f * c + 0.04f * static_cast<float>(k - 1);
        deck::knob(m, P, a, -0.085f, 0.0055f, 10 * c + 20 + static_cast<float>(k), true);
        label(m, P, a, -0.062f, 0.016f, 0.003f, std::array{"PANEL", "FLOOD", "DSPL"}[k]);
    }
    push_button(m, P, 0.78f * c, -0.15f, 0.02f, 0.012f, 2, "GND PROX");
    plate(0.222f * c, 0.665f * c, -0.19f, -0.112f, 70 + 10 * c);
    for (int k = 0; k < 5; ++k) {
        const float a = c * (0.27f + 0.085f * static_cast<float>(k));
        if (k % 2 == 0) {
            airframe::rounded_box(m, BLACK_PLASTIC, F.point(a, -0.145f) + F.normal() * 0.0083f, {0.0135f, 0.012f, 0.004f}, 0.0012f,
                                  F.rotation());
            legend_quad(m, {airframe::M_PLASTIC, airframe::P_LEGEND, {0.022f, 0.022f, 0.024f}, 2}, F.point(a, -0.145f) + F.normal() * 0.0125f,
                       F.u, F.v, 0.012f, 0.0105f);
        } else {
            deck::toggle_switch(m, P, a, -0.148f, k == 1);
        }
        label(m, P, a, -0.126f, 0.018f, 0.003f);
    }
}

}  // namespace

void build_forward_panel(PartMesh& m) {
    const std::vector<airframe::Vec2> board{{-0.9f, 0.175f},  {0.9f, 0.175f},   {0.97f, -0.2f},   {0.145f, -0.2f},
                                            {0.145f, -0.43f}, {-0.145f, -0.43f}, {-0.145f, -0.2f}, {-0.97f, -0.2f}};
    airframe::extruded_polygon(m, BOARD, board, {}, F.origin, F.u, F.v, 0.03f);
    fighter_pit::tube(m, PANEL_PAINT, {{-0.15f, 2.733729f, -26.731236f}, {-0.96f, 2.733729f, -26.731236f}}, 0.012f, 10, true);
    fighter_pit::tube(m, PANEL_PAINT, {{0.15f, 2.733729f, -26.731236f}, {0.96f, 2.733729f, -26.731236f}}, 0.012f, 10, true);
    const float units[6][5] = {{-0.55f, 0, 0.11f, 20, -4}, {-0.33f, 0, 0.11f, 21, -8}, {0.55f, 0, 0.11f, 20, 4},
                               {0.33f, 0, 0.11f, 21, 8},   {0, 0, 0.11f, 22, 20},      {0, -0.285f, 0.1078f, 23, 24}};
    for (const auto& u : units) display_unit(m, F, u[0], u[1], u[2], u[3], u[4]);

    const PanelFrame P = raised(F, 0.0043f);
    deck::screwed_plate(m, F, -0.222f, -0.112f, -0.114f, 0.112f, 31);
    round_gauge(m, P, -0.168f, 0.073f, 0.028f, 0, 32);
    round_gauge(m, P, -0.168f, 0.0f, 0.031f, 1, 33);
    round_gauge(m, P, -0.168f, -0.074f, 0.028f, 2, 34);

    deck::screwed_plate(m, F, 0.114f, -0.112f, 0.222f, 0.112f, 41);
    legend_quad(m, {airframe::M_PLASTIC, 0, {0.012f, 0.012f, 0.012f}, 0}, F.point(0.15f, 0) + F.normal() * 0.0048f, F.u, F.v, 0.011f, 0.075f);
    label(m, P, 0.198f, 0.089f, 0.018f, 0.016f, "FLAPS", 1);
    legend_text(m, P, 0.135f, 0.068f, 0.0045f, "UP");
    legend_text(m, P, 0.135f, 0, 0.0045f, "OFF");
    legend_text(m, P, 0.135f, -0.068f, 0.0045f, "DN");
    fighter_pit::lathe(m, BLACK_PLASTIC, P.point(0.195f, 0.03f), P.normal(),
                       {{0.0078f, 0}, {0.0078f, 0.0018f}, {0.006f, 0.0021f}, {0.006f, 0.0072f}, {0, 0.0075f}}, 12, false);
    legend_text(m, P, 0.195f, 0.045f, 0.0035f, "LOCK OVRD");
    push_button(m, P, 0.195f, -0.02f, 0.011f, 0.01f, 2, "NOSE/BODY");
    push_button(m, P, 0.195f, -0.055f, 0.011f, 0.01f, 2, "WING");
    legend_text(m, P, 0.195f, -0.075f, 0.0032f, "ALTN");

    side_panel(m, -1);
    side_panel(m, 1);

    deck::screwed_plate(m, F, -0.114f, 0.112f, 0.114f, 0.172f, 80);
    for (float a : {-0.075f, -0.025f, 0.025f, 0.075f}) legend_plate(m, P, a, 0.142f, 0.016f, 0.009f, 0);
    deck::screwed_plate(m, F, -0.145f, -0.17f, 0.145f, -0.112f, 90);
    deck::knob(m, P, -0.06f, -0.142f, 0.009f, 91, true);
    label(m, P, -0.06f, -0.12f, 0.03f, 0.0032f, "AUTOBRAKES");
    push_button(m, P, 0.05f, -0.142f, 0.013f, 0.011f, 2, "EICAS");
    push_button(m, P, 0.09f, -0.142f, 0.013f, 0.011f, 2, "STAT");

    build_glareshield(m, F);
    build_pedestal(m);
}

void build_glareshield(PartMesh& m, const PanelFrame& f) {
    // Plain cloth: the shader cuts the window openings out of anything with the lining's
    // pattern, and the glareshield lies in front of the windshield.
    constexpr Finish cover{airframe::M_FABRIC, 0, {0.03f, 0.028f, 0.027f}, 0};
    const Vec3 M = f.origin + f.v * 0.175f + Vec3{0, 0.006f, 0.135f};
    const PanelFrame G{M, {1, 0, 0}, {0, 0.928665f, -0.37092f}};
    const Vec3 n = G.normal();
    const float zA = M.z - 0.062f * 0.37092f + 0.02f, yT = M.y + 0.062f * 0.928665f + 0.012f, zF = -27.65f;
    auto least = [](float a, float b) { return std::isnan(b) ? a : std::min(a, b); };

    std::vector<std::vector<airframe::LoftPoint>> rows;
    for (int d = 0; d <= 48; ++d) {
        const float fx = (static_cast<float>(d) / 48.0f - 0.5f) * 2.0f;
        std::vector<airframe::LoftPoint> row;
        for (int i = 0; i <= 16; ++i) {
            const float g = static_cast<float>(i) / 16.0f, z = zA + (zF - zA) * g;
            const float h = yT + 0.01f * (1 - fx * fx) - 0.05f * fx * fx * fx * fx - 0.1f * g * g;
            const float x0 = std::min(lining_half_width(z, h) - 0.012f, 1.05f) * fx;
            const float y = least(h, lining_roof_height(z, x0) - 0.012f);
            const float w = std::max(lining_half_width(z, y) - 0.012f, 0.0f);
            row.push_back({{fx, z}, {std::clamp(x0, -w, w), y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    airframe::loft(m, cover, rows, false, false);

    auto roll_point = [&](float s, float drop) {
        const float z = zA + 0.005f + 0.03f * s * s, x0 = 1.02f * s;
        const float h = yT - 0.012f - drop - 0.05f * s * s * s * s + 0.01f * (1 - s * s);
        const float y = least(h, lining_roof_height(z, x0) - 0.025f);
        const float w = std::max(lining_half_width(z, y) - 0.025f, 0.0f);
        return Vec3{std::clamp(x0, -w, w), y, z};
    };
    std::vector<Vec3> roll;
    for (int k = 0; k <= 24; ++k) roll.push_back(roll_point(static_cast<float>(k) / 12.0f - 1.0f, 0));
    airframe::sweep_tube(m, cover, roll, [](float) { return 0.018f; }, 10, true);
    std::vector<std::vector<airframe::LoftPoint>> lip;
    for (int k = 0; k <= 24; ++k) {
        const float s = static_cast<float>(k) / 12.0f - 1.0f;
        const Vec3 a = roll_point(s, 0.018f), b = f.point(0.9f * s, 0.175f);
        std::vector<airframe::LoftPoint> row;
        for (int i = 0; i < 4; ++i) {
            const float t = static_cast<float>(i) / 3.0f;
            row.push_back({{s, t}, {a.x, a.y + (std::min(b.y, a.y) - a.y) * t, a.z + (b.z - a.z) * t}, 0});
        }
        lip.push_back(std::move(row));
    }
    airframe::loft(m, cover, lip, false, true);

    airframe::rounded_box(m, BOARD, M - n * 0.03f, {0.69f, 0.062f, 0.03f}, 0.004f, G.rotation());
    const PanelFrame P = G.raised(0.0043f);
    // The display control panels each side, the mode control panel between them and the
    // display select panels outboard.
    for (float sgn : {-1.0f, 1.0f}) {
        const float xa = 0.375f * sgn;
        deck::screwed_plate(m, G, xa - 0.093f, -0.058f, xa + 0.093f, 0.058f, 200 + sgn);
        deck::knob(m, P, xa - 0.062f, 0.012f, 0.0072f, 201 + sgn, false);
        display_face(m, P, xa - 0.062f, -0.025f, 0.012f, 0.0045f, 33);
        label(m, P, xa - 0.062f, 0.042f, 0.012f, 0.0032f, "MINS");
        deck::knob(m, P, xa + 0.062f, 0.012f, 0.0072f, 202 + sgn, false);
        label(m, P, xa + 0.062f, 0.042f, 0.012f, 0.0032f, "BARO");
        deck::knob(m, P, xa - 0.02f, 0.008f, 0.0068f, 203 + sgn, true);
        label(m, P, xa - 0.02f, 0.042f, 0.012f, 0.0032f, "MAP");
        deck::knob(m, P, xa + 0.022f, 0.008f, 0.0068f, 204 + sgn, true);
        label(m, P, xa + 0.022f, 0.042f, 0.014f, 0.0032f, "RANGE");
        constexpr std::string_view options[7] = {"WXR", "STA", "WPT", "ARPT", "DATA", "POS", "TERR"};
        for (int k = 0; k < 7; ++k) {
            const float a = xa - 0.075f + 0.025f * static_cast<float>(k);
            fighter_pit::lathe(m, BLACK_PLASTIC, P.point(a, -0.037f), n,
                               {{0.00676f, 0}, {0.00676f, 0.00156f}, {0.0052f, 0.00182f}, {0.0052f, 0.00624f}, {0, 0.0065f}}, 12, false);
            label(m, P, a, -0.024f, 0.011f, 0.0028f, options[k]);
        }
    }
    deck::screwed_plate(m, G, -0.282f, -0.058f, 0.282f, 0.058f, 210);
    deck::toggle_switch(m, P, -0.268f, -0.005f, true);
    label(m, P, -0.268f, 0.024f, 0.008f, 0.0045f, "F/D", 1);
    deck::toggle_switch(m, P, -0.238f, 0.014f, true);
    label(m, P, -0.238f, 0.041f, 0.012f, 0.003f, "A/T ARM");
    push_button(m, P, -0.238f, -0.021f, 0.0095f, 0.0085f, 2, "THR");
    push_button(m, P, -0.238f, -0.044f, 0.0095f, 0.0085f, 2, "SPD");
    display_face(m, P, -0.19f, 0.022f, 0.022f, 0.0085f, 27);
    label(m, P, -0.19f, 0.043f, 0.017f, 0.0032f, "IAS/MACH");
    deck::knob(m, P, -0.19f, -0.022f, 0.0088f, 211, false);
    fighter_pit::lathe(m, BLACK_PLASTIC, P.point(-0.215f, -0.004f), n,
                       {{0.00455f, 0}, {0.00455f, 0.00105f}, {0.0035f, 0.001225f}, {0.0035f, 0.0042f}, {0, 0.004375f}}, 12, false);
    push_button(m, P, -0.142f, 0.026f, 0.0095f, 0.0085f, 10, "LNAV");
    push_button(m, P, -0.142f, 0.002f, 0.0095f, 0.0085f, 10, "VNAV");
    push_button(m, P, -0.142f, -0.028f, 0.0095f, 0.0085f, 2, "FL CH");
    display_face(m, P, -0.09f, 0.022f, 0.02f, 0.0085f, 28);
    label(m, P, -0.09f, 0.043f, 0.008f, 0.0032f, "HDG");
    deck::knob(m, P, -0.09f, -0.014f, 0.0085f, 212, true);
    push_button(m, P, -0.09f, -0.044f, 0.0095f, 0.0075f, 2, "HOLD");
    display_face(m, P, -0.03f, 0.022f, 0.022f, 0.0085f, 29);
    label(m, P, -0.03f, 0.043f, 0.016f, 0.0032f, "VERT SPD");
    fighter_pit::lathe(m, {airframe::M_PLASTIC, airframe::P_KNURL, {0.6f, 0.56f, 0.46f}, 0},
                       P.point(-0.03f, -0.014f) + n * 0.004f - Vec3{0.006f, 0, 0}, {1, 0, 0},
                       {{0, 0}, {0.011f, 0}, {0.011f, 0.012f}, {0, 0.012f}}, 18, false);
    push_button(m, P, -0.03f, -0.044f, 0.0095f, 0.0075f, 2, "V/S");
    display_face(m, P, 0.035f, 0.022f, 0.026f, 0.0085f, 30);
    label(m, P, 0.035f, 0.043f, 0.008f, 0.0032f, "ALT");
    deck::knob(m, P, 0.035f, -0.014f, 0.0088f, 213, false);
    push_button(m, P, 0.035f, -0.044f, 0.0095f, 0.0075f, 2, "HOLD");
    // The centre autopilot shows engaged.
    constexpr std::string_view autopilots[3] = {"CMD L", "CMD C", "CMD R"};
    for (int k = 0; k < 3; ++k)
        push_button(m, P, 0.1f + 0.03f * static_cast<float>(k), 0.018f, 0.0105f, 0.009f, k == 1 ? 10 : 2, autopilots[k]);
    label(m, P, 0.13f, 0.04f, 0.02f, 0.0032f, "CMD");
    airframe::rounded_box(m, KNOB_PLASTIC, P.point(0.13f, -0.022f) + n * 0.006f, {0.04f, 0.005f, 0.004f},
                          0.002f, P.rotation());
    label(m, P, 0.13f, -0.036f, 0.022f, 0.0028f, "DISENGAGE");
    push_button(m, P, 0.2f, 0.014f, 0.0095f, 0.0085f, 2, "LOC");
    push_button(m, P, 0.2f, -0.018f, 0.0095f, 0.0085f, 2, "APP");
    deck::toggle_switch(m, P, 0.248f, -0.005f, true);
    label(m, P, 0.248f, 0.024f, 0.008f, 0.0045f, "F/D", 1);
    constexpr std::string_view pages[6] = {"EICAS", "ENG", "STAT", "ELEC/HYD", "FUEL", "ECS"};
    for (float sgn : {-1.0f, 1.0f}) {
        const float xc = 0.585f * sgn;
        deck::screwed_plate(m, G, xc - 0.104f, -0.058f, xc + 0.104f, 0.058f, 220 + sgn);
        for (int k = 0; k < 6; ++k) push_button(m, P, xc - 0.075f + 0.03f * static_cast<float>(k), 0.012f, 0.0105f, 0.0095f, 2, pages[k]);
        push_button(m, P, xc + 0.075f, -0.026f, 0.012f, 0.009f, 2, "CANC");
        push_button(m, P, xc + 0.045f, -0.026f, 0.012f, 0.009f, 2, "RCL");
        label(m, P, xc - 0.04f, -0.03f, 0.04f, 0.004f, "EICAS");
        label(m, P, xc, 0.043f, 0.05f, 0.0035f);
    }
}

}  // namespace vz::aircraft::b747::deck
