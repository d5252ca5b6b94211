// The control pedestal between the two seats, and the pieces only it and the deck's other
// panels lay: the control display unit, the toggle switch, the legend plate and the display
// face. Nothing here moves: the levers in the quadrant's slots are parts of their own.
#include <cmath>
#include <string_view>

#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

using fighter_pit::lathe;
using fighter_pit::panel_quad;

namespace {

constexpr Finish QUADRANT_PAINT{airframe::M_PLASTIC, airframe::P_PANEL, {0.27f, 0.235f, 0.19f}, 0};
constexpr Finish QUADRANT_SIDE{airframe::M_PLASTIC, 0, {0.27f, 0.235f, 0.19f}, 0};
constexpr Finish GUARD_RED{airframe::M_PAINT, 0, {0.36f, 0.025f, 0.02f}, 0};
constexpr Finish BLOCK_GREY{airframe::M_PLASTIC, 0, {0.55f, 0.53f, 0.5f}, 0};
constexpr Finish LINE_MARKER{airframe::M_PLASTIC, 0, {0.6f, 0.6f, 0.6f}, 0};
constexpr Finish KEYPAD_BEIGE{airframe::M_PLASTIC, 0, {0.5f, 0.48f, 0.42f}, 0};
constexpr Finish ANNUNCIATOR{airframe::M_PLASTIC, airframe::P_LEGEND, {0.02f, 0.02f, 0.02f}, 2};

Finish scale_legend(std::string_view text) {
    return {airframe::M_PLASTIC, airframe::P_LEGEND, {0.27f, 0.235f, 0.19f}, legend_code(0, text)};
}
// A control display unit's key: the string centred in pale grey, or one made-up glyph.
Finish key_legend(std::string_view text = {}) {
    return {airframe::M_PLASTIC, airframe::P_LEGEND, {0.025f, 0.025f, 0.027f}, legend_code(8, text)};
}

// A red guard over the toggle switch at (a, b), leaning 0.15 rad over it.
void guard(PartMesh& m, const PanelFrame& f, float a, float b) {
    const Quat lean{-0.0749297f, 0, 0, 0.997189f};
    airframe::rounded_box(m, GUARD_RED, f.point(a, b - 0.002f) + f.normal() * 0.012f, {0.009f, 0.016f, 0.009f}, 0.0025f,
                          airframe::quat_mul(f.rotation(), lean));
}

// The body's outline: its half-width and the height of its top at z.
float half_width(float z) {
    constexpr float zf = -26.28f;
    if (zf - 0.06f > z) return 0.3f;
    if (zf > z) return 0.3f - 0.07f * (z + 26.34f) / 0.06f;
    return 0.23f;
}
float top(float z) { return z < -26.28f ? 2.6f : 2.6f + (z + 26.28f) / (-25.09f + 26.28f) * (2.54f - 2.6f); }

void body(PartMesh& m) {
    std::vector<std::vector<airframe::LoftPoint>> rows;
    for (int k = 0; k <= 40; ++k) {
        const float z = -26.687252f + static_cast<float>(k) * (-25.09f + 26.687252f) / 40.0f;
        const float e = half_width(z), g = top(z);
        rows.push_back({{{z, 0}, {-e, 2.1f, z}, 0},
                        {{z, 0.2f}, {-e, g - 0.015f, z}, 0},
                        {{z, 0.4f}, {0.015f - e, g, z}, 0},
                        {{z, 0.6f}, {e - 0.015f, g, z}, 0},
                        {{z, 0.8f}, {e, g - 0.015f, z}, 0},
                        {{z, 1.0f}, {e, 2.1f, z}, 0}});
    }
    airframe::loft(m, BOARD, rows, false, true);
    airframe::quad(m, BOARD, {-0.23f, 2.1f, -25.09f}, {0.23f, 2.1f, -25.09f}, {0.23f, 2.54f, -25.09f},
                   {-0.23f, 2.54f, -25.09f});
}

void throttle_quadrant(PartMesh& m) {
    constexpr float zq = (-26.687252f + 0.03f - 26.26f) / 2.0f;
    auto cyl = [&](float x, float th, float r) { return Vec3{x, 2.44f + r * std::cos(th), zq + r * std::sin(th)}; };
    std::vector<std::vector<airframe::LoftPoint>> cover;
    for (int j = 0; j <= 16; ++j) {
        const float th = (static_cast<float>(j) / 16.0f - 0.5f) * 1.15f;
        std::vector<airframe::LoftPoint> row;
        for (int i = 0; i <= 8; ++i) {
            const float x = (static_cast<float>(i) / 8.0f - 0.5f) * 0.29f;
            row.push_back({{x, th}, cyl(x, th, 0.21f), 0});
        }
        cover.push_back(std::move(row));
    }
    airframe::loft(m, QUADRANT_PAINT, cover, false, true);
    for (float s : {-1.0f, 1.0f}) {
        std::vector<Vec3> rim;
        for (int j = 0; j <= 16; ++j) rim.push_back(cyl(0.145f * s, (static_cast<float>(j) / 16.0f - 0.5f) * 1.15f, 0.21f));
        rim.push_back({0.145f * s, 2.59f, rim.back().z});
        rim.push_back({0.145f * s, 2.59f, rim.front().z});
        airframe::fan(m, QUADRANT_SIDE, {0.145f * s, 2.62f, zq}, rim, {s, 0, 0});
    }
    for (float xc : {-0.075f, -0.025f, 0.025f, 0.075f, -0.125f, 0.125f}) {
        std::vector<std::vector<airframe::LoftPoint>> slot;
        for (int j = 0; j <= 12; ++j) {
            const float ph = (static_cast<float>(j) / 12.0f - 0.5f) * 0.95f, t = static_cast<float>(j) / 12.0f;
            slot.push_back({{{t, 0}, cyl(xc - 0.004f, ph, 0.2106f), 0}, {{t, 1}, cyl(xc + 0.004f, ph, 0.2106f), 0}});
        }
        airframe::loft(m, BLACK_PLASTIC, slot, false, true);
    }
    // The flap scale beside the flap lever's slot, each mark where the lever stands in that
    // detent: UP forward, where the lever leans at zero flap, to 30 aft. Read from the seats,
    // the marks' tops point forward along the cover and their faces out of it.
    const std::pair<float, std::string_view> detents[7] = {{-0.4f, "UP"}, {-0.27f, "1"}, {-0.14f, "2"}, {-0.01f, "3"},
                                                           {0.12f, "4"},  {0.25f, "25"}, {0.38f, "30"}};
    for (const auto& [psi, text] : detents)
        legend_quad(m, scale_legend(text), cyl(0.137f, psi, 0.211f), {1, 0, 0}, {0, std::sin(psi), -std::cos(psi)}, 0.006f, 0.0035f);
}

void fuel_panel(PartMesh& m, const PanelFrame& F1) {
    deck::screwed_plate(m, F1, -0.225f, -0.05f, 0.225f, 0.055f, 400);
    const PanelFrame F2 = F1.raised(0.0043f);
    deck::label(m, F2, -0.035f, 0.038f, 0.05f, 0.0045f, "FUEL CONTROL");
    constexpr std::string_view engines[4] = {"1", "2", "3", "4"};
    for (int k = 0; k < 4; ++k) {
        const float a = -0.11f + 0.05f * static_cast<float>(k);
        lathe(m, fighter_pit::BRIGHT_STEEL, F2.point(a, 0), F2.normal(), {{0.009f, 0}, {0.009f, 0.004f}, {0.004f, 0.006f}, {0.004f, 0.018f}},
              12, false);
        airframe::dome(m, BLACK_PLASTIC, F2.point(a, 0) + F2.normal() * 0.02f + F2.v * 0.006f, F2.normal(), 0.011f, 0.014f, 14, 0);
        deck::label(m, F2, a - 0.032f, 0, 0.008f, 0.005f, engines[k]);
    }
    deck::legend_text(m, F2, -0.035f, 0.022f, 0.004f, "RUN");
    deck::legend_text(m, F2, -0.035f, -0.04f, 0.004f, "CUTOFF");
    for (float a : {0.09f, 0.12f}) {
        deck::toggle_switch(m, F2, a, 0, false);
        guard(m, F2, a, 0);
    }
    deck::label(m, F2, 0.105f, 0.035f, 0.03f, 0.004f, "STAB TRIM");
    deck::toggle_switch(m, F2, 0.175f, 0, false);
    deck::label(m, F2, 0.175f, 0.03f, 0.02f, 0.0035f, "ALTN");
}

// The small knob of the selector panels.
void small_knob(PartMesh& m, const PanelFrame& M, float a, float b) {
    lathe(m, KNOB_PLASTIC, M.point(a, b), M.normal(), {{0.0055f, 0}, {0.0055f, 0.008f}, {0.004f, 0.0095f}, {0, 0.0095f}}, 10, false);
}

void radio_tuning_panel(PartMesh& m, const PanelFrame& M, float ac, float top_b, float mid, int c) {
    deck::display_face(m, M, ac - 0.034f, top_b - 0.022f, 0.026f, 0.0075f, 26);
    deck::display_face(m, M, ac + 0.034f, top_b - 0.022f, 0.026f, 0.0075f, 26);
    deck::push_button(m, M, ac, top_b - 0.022f, 0.0065f, 0.006f, 2);
    deck::knob(m, M, ac + 0.052f, mid - 0.018f, 0.0075f, 530.0f + static_cast<float>(c), false);
    constexpr std::string_view radios[5] = {"VHF L", "VHF C", "VHF R", "HF L", "HF R"};
    for (int k = 0; k < 5; ++k)
        deck::push_button(m, M, ac - 0.06f + 0.02f * static_cast<float>(k), mid - 0.016f, 0.0072f, 0.0058f, 2, radios[k]);
}

void selector_panel(PartMesh& m, const PanelFrame& M, float ac, float top_b, float mid, float bot, int c) {
    for (int k = 0; k < 6; ++k) {
        const float a = ac - 0.055f + 0.022f * static_cast<float>(k);
        deck::push_button(m, M, a, top_b - 0.02f, 0.0075f, 0.0065f, 2);
        small_knob(m, M, a, mid - 0.005f);
        small_knob(m, M, a, bot + 0.025f);
    }
    deck::knob(m, M, ac + 0.05f, bot + 0.012f, 0.006f, 540.0f + static_cast<float>(c), true);
}

void centre_modules(PartMesh& m, const PanelFrame& M, float ac, int row, float mid) {
    switch (row) {
        case 0: {
            // The right axis stays as it is; the up axis is made square to it.
            const Vec3 u = airframe::normalized(M.u);
            const Vec3 v = airframe::normalized(M.v - u * airframe::dot(M.v, u));
            deck::cdu(m, {M.point(ac, mid), u, v}, 25, 520);
            break;
        }
        case 1:  // transponder
            deck::display_face(m, M, ac - 0.02f, mid, 0.022f, 0.007f, 31);
            deck::knob(m, M, ac + 0.04f, mid, 0.0065f, 550, true);
            deck::push_button(m, M, ac - 0.06f, mid, 0.0065f, 0.006f, 2, "TEST");
            break;
        case 2:  // weather radar
            for (int k = 0; k < 5; ++k) deck::push_button(m, M, ac - 0.05f + 0.02f * static_cast<float>(k), mid + 0.02f, 0.0075f, 0.0065f, 2);
            deck::knob(m, M, ac - 0.03f, mid - 0.018f, 0.0075f, 560, true);
            deck::knob(m, M, ac + 0.03f, mid - 0.018f, 0.0075f, 561, true);
            deck::label(m, M, ac - 0.03f, mid + 0.002f, 0.01f, 0.003f, "TILT");
            deck::label(m, M, ac + 0.03f, mid + 0.002f, 0.01f, 0.003f, "GAIN");
            break;
        case 3:  // evacuation
            deck::toggle_switch(m, M, ac - 0.03f, mid, false);
            guard(m, M, ac - 0.03f, mid);
            deck::legend_plate(m, M, ac + 0.015f, mid + 0.01f, 0.013f, 0.007f, legend_index("EVAC"));
            lathe(m, BLACK_PLASTIC, M.point(ac + 0.05f, mid), M.normal(),
                  {{0.0078f, 0}, {0.0078f, 0.0018f}, {0.006f, 0.0021f}, {0.006f, 0.0072f}, {0, 0.0075f}}, 12, false);
            break;
        default: break;
    }
}

// Three columns of modules stacked aft along the sloping top.
void aft_field(PartMesh& m, const PanelFrame& A) {
    const PanelFrame M = A.raised(0.0043f);
    const float depths[3][5] = {{0.095f, 0.115f, 0.085f, 0.095f, 0.1f}, {0.24f, 0.07f, 0.095f, 0.085f, 0}, {0.095f, 0.115f, 0.085f, 0.095f, 0.1f}};
    for (int c = 0; c < 3; ++c) {
        const float ac = -0.149f + 0.149f * static_cast<float>(c);
        float cum = 0;
        for (int r = 0; r < 5; ++r) {
            const float h = depths[c][r];
            if (h <= 0 || cum + h > 1.02f) break;
            const float top_b = -cum, bot = -(cum + h), mid = -(cum + h / 2.0f);
            const int index = 10 * c + r;
            deck::screwed_plate(m, A, ac - 0.072f, bot, ac + 0.072f, top_b, 500.0f + static_cast<float>(index));
            if (c == 1)
                centre_modules(m, M, ac, r, mid);
            else if (r == 0)
                radio_tuning_panel(m, M, ac, top_b, mid, c);
            else if (r == 1)
                selector_panel(m, M, ac, top_b, mid, bot, c);
            else
                deck::panel_module(m, M, ac - 0.068f, bot + 0.004f, ac + 0.068f, top_b - 0.004f, 570.0f + static_cast<float>(index));
            cum += h;
        }
    }
}

}  // namespace

void toggle_switch(PartMesh& m, const PanelFrame& f, float a, float b, bool up) {
    const Vec3 p = f.point(a, b), n = f.normal();
    lathe(m, fighter_pit::BRIGHT_STEEL, p, n, {{0.0055f, 0}, {0.0055f, 0.0018f}, {0.0042f, 0.0022f}, {0.0042f, 0.0042f}, {0, 0.0044f}}, 6, false);
    const Vec3 tip = p + 0.016f * n + (up ? 0.006f : -0.006f) * f.v;
    const Vec3 lever[2] = {p + 0.004f * n, tip};
    airframe::sweep_tube(m, fighter_pit::BRIGHT_STEEL, lever, [](float t) { return 0.0018f + 0.0006f * t; }, 8, true);
    airframe::dome(m, fighter_pit::BRIGHT_STEEL, tip, airframe::normalized(tip - p), 0.0026f, 0.002f, 8, 0);
}

void legend_plate(PartMesh& m, const PanelFrame& f, float a, float b, float half_w, float half_h, std::uint32_t index) {
    const Vec3 p = f.point(a, b), n = f.normal();
    airframe::rounded_box(m, BLACK_PLASTIC, p + 0.002f * n, {half_w + 0.002f, half_h + 0.002f, 0.002f}, 0.001f, f.rotation());
    const Finish face{airframe::M_PLASTIC, airframe::P_LEGEND, {0.03f, 0.028f, 0.026f}, static_cast<float>(2 + 16 * index)};
    legend_quad(m, face, p + 0.0042f * n, f.u, f.v, half_w, half_h);
}

void display_face(PartMesh& m, const PanelFrame& f, float a, float b, float half_w, float half_h, float id) {
    const Vec3 p = f.point(a, b), n = f.normal();
    airframe::rounded_box(m, BLACK_PLASTIC, p + 0.0006f * n, {half_w + 0.003f, half_h + 0.003f, 0.0012f}, 0.001f, f.rotation());
    panel_quad(m, screen(id), p + 0.0022f * n, f.u, f.v, half_w, half_h);
}

void cdu(PartMesh& m, const PanelFrame& F, float id, float seed) {
    const Vec3 n = F.normal();
    const Quat q = F.rotation();
    const PanelFrame T = F.raised(0.0043f);
    airframe::rounded_box(m, BOARD, F.origin - 0.02f * n, {0.073f, 0.114f, 0.02f}, 0.004f, q);
    deck::screwed_plate(m, F, -0.073f, -0.114f, 0.073f, 0.114f, seed);
    airframe::rounded_box(m, MASK, T.point(0, 0.052f) + 0.001f * n, {0.05f, 0.044f, 0.002f}, 0.003f, q);
    panel_quad(m, screen(id), T.point(0, 0.052f) + 0.0032f * n, F.u, F.v, 0.044f, 0.038f);
    // Six line-select keys on each side of the screen, each with its marker bar.
    for (int j = 0; j < 6; ++j) {
        const float b = 0.083f - 0.0125f * static_cast<float>(j);
        for (float a : {-0.061f, 0.061f}) {
            airframe::rounded_box(m, BLACK_PLASTIC, T.point(a, b) + 0.002f * n, {0.005f, 0.0035f, 0.0025f}, 0.001f, q);
            legend_quad(m, LINE_MARKER, T.point(a, b) + 0.0046f * n, F.u, F.v, 0.003f, 0.0006f);
        }
    }
    constexpr std::string_view functions[3][5] = {{"INIT", "REF", "DEP ARR", "ALTN", "VNAV"},
                                                  {"FIX", "LEGS", "HOLD", "FMC", "PROG"},
                                                  {"MENU", "NAV RAD", "PREV PAGE", "NEXT PAGE", "EXEC"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            const Vec3 p = T.point(0.026f * static_cast<float>(c) - 0.052f, -0.017f * static_cast<float>(r));
            airframe::rounded_box(m, BLACK_PLASTIC, p + 0.0025f * n, {0.011f, 0.0065f, 0.0028f}, 0.0015f, q);
            legend_quad(m, key_legend(functions[r][c]), p + 0.0054f * n, F.u, F.v, 0.0105f, 0.006f);
        }
    constexpr float columns[5] = {-0.03f, -0.013f, 0.004f, 0.021f, 0.038f};
    for (int k = 0; k < 6; ++k)
        for (float a : columns) {
            const Vec3 p = T.point(a, -0.056f - 0.0105f * static_cast<float>(k));
            airframe::rounded_box(m, BLACK_PLASTIC, p + 0.0025f * n, {0.0065f, 0.0042f, 0.0028f}, 0.0015f, q);
            legend_quad(m, key_legend(), p + 0.0054f * n, F.u, F.v, 0.006f, 0.004f);
        }
    for (int l = 0; l < 4; ++l)
        for (float a : {-0.062f, -0.051f, -0.04f})
            airframe::rounded_box(m, KEYPAD_BEIGE, T.point(a, -0.056f - 0.013f * static_cast<float>(l)) + 0.0025f * n,
                                  {0.0045f, 0.0052f, 0.0028f}, 0.002f, q);
    for (float b : {-0.06f, -0.072f, -0.084f, -0.096f})
        legend_quad(m, ANNUNCIATOR, T.point(0.066f, b) + 0.0005f * n, F.u, F.v, 0.004f, 0.0035f);
}

void build_pedestal(PartMesh& m) {
    body(m);
    // The two display units at the forward end, facing up and aft.
    for (float x : {-0.218f, 0.218f}) {
        const PanelFrame c{{x, 2.625f, -26.425f}, {1, 0, 0}, {0, 0.6442177f, -0.7648422f}};
        airframe::rounded_box(m, BOARD, c.origin - c.normal() * 0.06f, {0.08f, 0.12f, 0.06f}, 0.004f, c.rotation());
        deck::cdu(m, c, 24, x < 0 ? 299 : 301);
    }
    throttle_quadrant(m);
    // Up runs forward along the sloping top, climbing as the top does toward the front, so
    // that the aft modules stand on the top rather than 5 cm above it at the back.
    const Vec3 up{0, 0.0503563f, -0.9987313f};
    fuel_panel(m, {{0, top(-26.2f) + 0.0005f, -26.2f}, {1, 0, 0}, up});
    aft_field(m, {{0, top(-26.11f) + 0.0005f, -26.11f}, {1, 0, 0}, up});
    // A grey block with its cord at the aft end.
    const float yh = top(-25.15f) + 0.012f;
    airframe::rounded_box(m, BLOCK_GREY, {0, yh, -25.15f}, {0.1f, 0.012f, 0.028f}, 0.01f, {0, 0, 0, 1});
    const Vec3 cord[3] = {{0.09f, yh, -25.15f}, {0.12f, yh - 0.03f, -25.13f}, {0.15f, yh - 0.12f, -25.14f}};
    airframe::sweep_tube(m, BLACK_PLASTIC, cord, airframe::wire_radius, 6, true);
}

}  // namespace vz::aircraft::b747::deck
