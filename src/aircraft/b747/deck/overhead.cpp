// The overhead panel hung under the roof between the pilots: its forward and aft boards with
// side walls and caps up to the lining, the fire handles, start switches, fuel panel, breaker
// fields and modules, the standby compass, and the reading and dome lights and vents beside it.
#include <cmath>

#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

using fighter_pit::hash;

namespace {
constexpr std::string_view engines[4] = {"1", "2", "3", "4"};
}  // namespace

void breaker_panel(PartMesh& m, const PanelFrame& f, float a0, float b0, float a1, float b1, float seed) {
    const int nc = std::max(static_cast<int>(std::floor((a1 - a0) / 0.0175f)), 0);
    const int nr = std::max(static_cast<int>(std::floor((b1 - b0) / 0.028f)), 0);
    const Vec3 n = f.normal();
    for (int r = 0; r < nr; ++r) {
        const float y = b1 - (static_cast<float>(r) + 0.6f) * 0.028f;
        fighter_pit::legend_quad(m, LABEL, f.point((a0 + a1) / 2.0f, y + 0.013f) + n * 0.0004f, f.u, f.v, 0.48f * (a1 - a0), 0.0026f);
        for (int c = 0; c < nc; ++c) {
            const float k = static_cast<float>(31 * r + c);
            if (hash(seed + k) < 0.08f) continue;
            const Vec3 at = f.point(a0 + (static_cast<float>(c) + 0.5f) * 0.0175f, y);
            fighter_pit::lathe(m, {airframe::M_PLASTIC, 0, {0.012f, 0.012f, 0.013f}, 0}, at, n,
                               {{0.0052f, 0}, {0.0052f, 0.0016f}, {0.0038f, 0.0022f}, {0.0038f, 0.0085f}, {0.0032f, 0.0095f}, {0, 0.0095f}},
                               8, false);
            // A pulled breaker shows its white collar.
            if (hash(k + 3.3f * seed) < 0.015f)
                fighter_pit::lathe(m, {airframe::M_PAINT, 0, {0.8f, 0.8f, 0.78f}, 0}, at + n * 0.004f, n, {{0.0039f, 0}, {0.0039f, 0.003f}}, 8,
                                   false);
        }
    }
}

void build_overhead(PartMesh& m) {
    auto R = [](float z, float x) { return lining_roof_height(z, x); };
    const float h0 = R(-26.38f, 0.4f) - 0.06f;
    const float h1r = std::min(R(-25.77f, 0.4f) - 0.13f, h0 + 0.3f);
    const float h1 = std::isnan(h1r) ? R(-25.77f, 0.4f) - 0.13f : h1r;
    const float h2 = h1 + 0.04f;
    const Vec3 vA = airframe::normalized(Vec3{0, h1 - h0, 0.61f});
    const float LA = airframe::length(Vec3{0, h1 - h0, 0.61f}) / 2.0f;
    const PanelFrame A{{0, (h0 + h1) / 2.0f, -26.075f}, {1, 0, 0}, vA};
    const Vec3 vB = airframe::normalized(Vec3{0, 0.04f, 0.77f});
    const float LB = airframe::length(Vec3{0, 0.04f, 0.77f}) / 2.0f;
    const PanelFrame B{{0, (h1 + h2) / 2.0f, -25.385f}, {1, 0, 0}, vB};

    auto T = [&](float z) { return R(z, 0.412f) + 0.02f; };
    for (float x : {-0.412f, 0.412f}) {
        airframe::quad(m, BOARD, {x, h0, -26.38f}, {x, h1, -25.77f}, {x, T(-25.77f), -25.77f}, {x, T(-26.38f), -26.38f});
        airframe::quad(m, BOARD, {x, h1, -25.77f}, {x, h2, -25.0f}, {x, T(-25.0f), -25.0f}, {x, T(-25.77f), -25.77f});
    }
    const float ra = R(-25.0f, 0.4f) + 0.02f, rf = R(-26.38f, 0.4f) + 0.02f;
    airframe::quad(m, BOARD, {-0.412f, h2, -25.0f}, {0.412f, h2, -25.0f}, {0.412f, ra, -25.0f}, {-0.412f, ra, -25.0f});
    airframe::quad(m, BOARD, {-0.412f, h0, -26.38f}, {0.412f, h0, -26.38f}, {0.412f, rf, -26.38f}, {-0.412f, rf, -26.38f});
    airframe::rounded_box(m, BOARD, A.origin - A.normal() * 0.01f, {0.412f, LA, 0.01f}, 0.004f, A.rotation());
    airframe::rounded_box(m, BOARD, B.origin - B.normal() * 0.01f, {0.412f, LB, 0.01f}, 0.004f, B.rotation());

    const PanelFrame A1 = A.raised(0.0043f), B1 = B.raised(0.0043f);
    // Forward board: module columns either side of the fire handles, start switches and fuel.
    for (float side : {-1.0f, 1.0f}) {
        const float seed0 = side < 0 ? 620.0f : 682.0f;
        for (int k = 0; k < 5; ++k) {
            const float step = (2.0f * (LA - 0.005f)) / 5.0f;
            const float b0 = -(LA - 0.005f) + step * static_cast<float>(k), b1 = b0 + step;
            const float a0 = side < 0 ? -0.3925f : 0.1375f, a1 = side < 0 ? -0.1375f : 0.3925f;
            deck::screwed_plate(m, A, a0, b0, a1, b1, seed0 + 3.0f * static_cast<float>(k));
            panel_module(m, A, a0 + 0.004f, b0 + 0.004f, a1 - 0.004f, b1 - 0.004f, seed0 + 3.0f * static_cast<float>(k));
        }
        if (side < 0) {
            deck::screwed_plate(m, A, -0.1275f, LA - 0.1f, 0.1275f, LA - 0.005f, 600);
            for (int k = 0; k < 4; ++k) {
                const float a = -0.0925f + 0.0615f * static_cast<float>(k);
                airframe::rounded_box(m, {airframe::M_PLASTIC, 0, {0.04f, 0.04f, 0.042f}, 0}, A.point(a, LA - 0.045f) + A.normal() * 0.0163f,
                                      {0.011f, 0.028f, 0.012f}, 0.005f, A.rotation());
                fighter_pit::legend_quad(m, {airframe::M_PLASTIC, airframe::P_LEGEND, {0.03f, 0.03f, 0.03f}, legend_code(2, "DISCH")},
                                        A.point(a, LA - 0.045f) + A.normal() * 0.0285f, A.u, A.v, 0.008f, 0.02f);
                label(m, A1, a, LA - 0.085f, 0.014f, 0.005f, engines[k]);
            }
            deck::screwed_plate(m, A, -0.1275f, LA - 0.2f, 0.1275f, LA - 0.1f, 601);
            for (int k = 0; k < 4; ++k) {
                const float a = -0.0925f + 0.0615f * static_cast<float>(k);
                fighter_pit::lathe(m, BLACK_PLASTIC, A.point(a, LA - 0.125f) + A.normal() * 0.0043f, A.normal(),
                                   {{0.011f, 0}, {0.011f, 0.006f}, {0.009f, 0.008f}, {0.009f, 0.02f}, {0, 0.021f}}, 14, false);
                label(m, A1, a, LA - 0.108f, 0.006f, 0.0045f, engines[k]);
                deck::knob(m, A1, a, LA - 0.17f, 0.0062f, 610 + static_cast<float>(k), true);
            }
            label(m, A1, 0, LA - 0.145f, 0.03f, 0.004f, "ENG START");
            deck::screwed_plate(m, A, -0.1275f, 0.11f - LA, 0.1275f, LA - 0.2f, 602);
            label(m, A1, 0, -0.045f, 0.1173f, 0.46f * (2.0f * LA - 0.31f), {}, 6);  // the fuel piping
            for (int r = 0; r < 3; ++r) {
                const float b = LA - 0.235f - 0.045f * static_cast<float>(r);
                if (b < 0.13f - LA) continue;
                for (int c = 0; c < 6; ++c) {
                    const float a = -0.0975f + 0.039f * static_cast<float>(c);
                    airframe::rounded_box(m, BLACK_PLASTIC, A.point(a, b) + A.normal() * 0.0083f, {0.012f, 0.011f, 0.004f}, 0.0012f, A.rotation());
                    const std::uint32_t style = (6 * r + c) % 7 == 3 ? 4 : 2;
                    const float code = legend_code(style, r == 0 ? "X FEED" : "PUMPS");
                    fighter_pit::legend_quad(m, {airframe::M_PLASTIC, airframe::P_LEGEND, {0.022f, 0.022f, 0.024f}, code},
                                            A.point(a, b) + A.normal() * 0.0125f, A.u, A.v, 0.0105f, 0.0095f);
                }
            }
            deck::screwed_plate(m, A, -0.1275f, -(LA - 0.005f), 0.1275f, 0.11f - LA, 603);
            panel_module(m, A, -0.1235f, -(LA - 0.005f) + 0.004f, 0.1235f, 0.11f - LA - 0.004f, 604);
        }
    }
    // Aft board: a breaker field each side, modules between them.
    deck::screwed_plate(m, B, -0.3925f, -(LB - 0.005f), -0.1375f, LB - 0.005f, 710);
    breaker_panel(m, B1, -0.3805f, -(LB - 0.02f), -0.1495f, LB - 0.02f, 720);
    for (int k = 0; k < 4; ++k) {
        const float step = 2.0f * (LB - 0.005f) / 4.0f;
        const float b0 = -(LB - 0.005f) + step * static_cast<float>(k), b1 = b0 + step;
        deck::screwed_plate(m, B, -0.1275f, b0, 0.1275f, b1, 700 + 3.0f * static_cast<float>(k));
        panel_module(m, B, -0.1235f, b0 + 0.004f, 0.1235f, b1 - 0.004f, 700 + 3.0f * static_cast<float>(k));
    }
    deck::screwed_plate(m, B, 0.1375f, -(LB - 0.005f), 0.3925f, LB - 0.005f, 712);
    breaker_panel(m, B1, 0.1495f, -(LB - 0.02f), 0.3805f, LB - 0.02f, 722);

    // The standby compass below the forward cap.
    airframe::rounded_box(m, BLACK_PLASTIC, {0, h0 - 0.02f, -26.405f}, {0.035f, 0.028f, 0.03f}, 0.01f, {});
    fighter_pit::legend_quad(m, dial(17), {0, h0 - 0.02f, -26.3748f}, {1, 0, 0}, {0, 1, 0}, 0.024f, 0.016f);
    fighter_pit::tube(m, BLACK_PLASTIC, {{0, h0, -26.405f}, {0, h0 + 0.05f, -26.415f}}, 0.006f, 8, false);

    for (float s : {-1.0f, 1.0f}) {
        constexpr Finish reading{airframe::M_PLASTIC, 0, {0.3f, 0.28f, 0.26f}, 0};
        auto reading_light = [&](float z) {
            fighter_pit::lathe(m, reading, {0.52f * s, R(z, 0.52f) - 0.012f, z}, {-0.3f * s, -1, 0},
                               {{0.022f, 0}, {0.022f, 0.012f}, {0.018f, 0.02f}, {0, 0.02f}}, 16, false);
        };
        reading_light(-25.97f);
        fighter_pit::lathe(m, {airframe::M_PLASTIC, 0, {0.35f, 0.33f, 0.3f}, 0}, {0.52f * s, R(-25.62f, 0.52f) - 0.012f, -25.62f}, {0, -1, 0},
                           {{0.032f, 0}, {0.032f, 0.008f}, {0.026f, 0.016f}, {0, 0.017f}}, 18, true);
        fighter_pit::lathe(m, {airframe::M_STEEL, 0, {0.85f, 0.86f, 0.88f}, 1}, {0.52f * s, R(-25.62f, 0.52f) - 0.028f, -25.62f}, {0, -1, 0},
                           {{0.012f, 0}, {0.012f, 0.01f}, {0, 0.012f}}, 12, true);
        reading_light(-25.27f);
        airframe::rounded_box(m, {airframe::M_PLASTIC, 0, {0.26f, 0.24f, 0.22f}, 0}, {0.9f * s, R(-25.65f, 0.9f) - 0.012f, -25.65f},
                              {0.07f, 0.008f, 0.05f}, 0.006f, {});
    }
}

}  // namespace vz::aircraft::b747::deck
