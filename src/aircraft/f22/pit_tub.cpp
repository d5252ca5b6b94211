// The stealth fighter's cockpit tub: side walls under the canopy rails with sill tubes,
// latches and rivets, the non-slip floor, the wall under the panel, the rear bulkhead and the
// deck behind the canopy with its boxes and strut. Every surface follows the canopy and skin.
#include <cmath>

#include "aircraft/f22/pit.h"

namespace vz::aircraft::f22::pit {

using namespace airframe;

namespace {

constexpr Finish non_slip{M_SATIN, P_NONSLIP, {0.032f, 0.033f, 0.035f}, 0};
constexpr Finish rivet{M_SCREW, 0, {0.78f, 0.78f, 0.76f}, 1};

float frac(int i, int n) { return static_cast<float>(i) / static_cast<float>(n); }

void wall(PartMesh& mesh, float s) {
    std::vector<std::vector<LoftPoint>> rows;
    for (int i = 0; i <= 40; ++i) {
        const float z = -6.92f + 2.3f * frac(i, 40);
        const float top = sill_height(z) + 0.014f - 0.14f;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 12; ++j) {
            const float y = 0.14f + frac(j, 12) * top;
            row.push_back({{z, y}, {s * tub_half_width(z), y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    // The left wall is flipped so that both face the cockpit.
    loft(mesh, TUB_GREY, rows, false, s < 0);

    std::vector<Vec3> sill;
    for (int i = 0; i <= 40; ++i) {
        const float z = -6.82f + 2.2f * frac(i, 40);
        sill.push_back({s * (tub_half_width(z) - 0.006f), sill_height(z) + 0.011f, z});
    }
    fighter_pit::tube(mesh, TUB_GREY, sill, 0.01f, 14, true);

    const Vec3 inboard{-s, 0, 0};
    for (int k = 0; k < 6; ++k) {
        const float z = -6.35f + 0.3f * static_cast<float>(k);
        const float w = tub_half_width(z), y = sill_height(z) + 0.006f;
        rounded_box(mesh, TUB_DARK, {s * (w - 0.018f), y, z}, {0.008f, 0.012f, 0.016f}, 0.003f, {});
        const Vec3 p{s * (w - 0.026f), y, z};
        fighter_pit::lathe(mesh, fighter_pit::STEEL, p, inboard, {{0.00525f, 0}, {0.00525f, 0.000525f}, {0, 0.000525f}}, 12, false);
        fighter_pit::lathe(mesh, fighter_pit::STEEL, p + 0.000525f * inboard, inboard,
                           {{0.0035f, 0}, {0.0035f, 0.002275f}, {0.002975f, 0.002625f}, {0, 0.002625f}}, 6, false);
    }
    // Seeded by k alone, so both walls' rivets turn alike.
    for (int k = 0; k < 28; ++k) {
        const float z = -6.2f + 0.052f * static_cast<float>(k);
        dome(mesh, rivet, {s * (tub_half_width(z) - 0.0005f), 0.46f, z}, inboard, 0.0022f, 0.000704f, 8,
             6.2831855f * fighter_pit::hash(static_cast<float>(k)));
    }
}

}  // namespace

void build_tub(PartMesh& mesh) {
    wall(mesh, -1);
    wall(mesh, 1);

    std::vector<std::vector<LoftPoint>> floor;
    for (int i = 0; i <= 6; ++i) {
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 16; ++j) {
            const float z = -6.9f + 2.26f * frac(j, 16);
            const float x = (2 * frac(i, 6) - 1) * (tub_half_width(z) + 0.01f);
            row.push_back({{x, z}, {x, 0.16f, z}, 0});
        }
        floor.push_back(std::move(row));
    }
    loft(mesh, non_slip, floor, false, true);

    const Vec3 E{eye[0], eye[1], eye[2]};
    fighter_pit::facing_quad(mesh, TUB_DARK,
                             {Vec3{-0.333f, 0.15f, -6.88f}, {0.333f, 0.15f, -6.88f}, {0.333f, 0.47f, -6.88f}, {-0.333f, 0.47f, -6.88f}}, E);

    std::vector<std::vector<LoftPoint>> bulkhead;
    for (int i = 0; i <= 12; ++i) {
        const float x = (2 * frac(i, 12) - 1) * 0.427f;
        const float top = skin(x, -4.64f) - 0.035f - 0.14f;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 8; ++j) {
            const float y = 0.14f + frac(j, 8) * top;
            row.push_back({{x, y}, {x, y, -4.64f}, 0});
        }
        bulkhead.push_back(std::move(row));
    }
    loft(mesh, TUB_GREY, bulkhead, false, true);

    std::vector<std::vector<LoftPoint>> deck;
    for (int i = 0; i <= 14; ++i) {
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 8; ++j) {
            const float z = -4.64f + 0.48f * frac(j, 8);
            const float x = (2 * frac(i, 14) - 1) * (tub_half_width(z) + 0.012f);
            row.push_back({{x, z}, {x, skin(x, z) - 0.035f, z}, 0});
        }
        deck.push_back(std::move(row));
    }
    loft(mesh, TUB_GREY, deck, false, true);

    rounded_box(mesh, TUB_DARK, {0, 0.6675f, -4.4f}, {0.08f, 0.045f, 0.16f}, 0.02f, {});
    fighter_pit::tube(mesh, fighter_pit::BRIGHT_STEEL, {{0, 0.680625f, -4.55f}, {0, 0.734f, -4.28f}}, 0.012f, 12, true);
    for (float x : {-0.22f, 0.22f})
        rounded_box(mesh, FRAME_BLACK, {x, 0.653875f, -4.45f}, {0.07f, 0.026f, 0.1f}, 0.006f, {});
    fighter_pit::danger_placard(mesh, {-0.2f, 0.5095f, -4.6405f}, TUB_GREY.colour);
}

}  // namespace vz::aircraft::f22::pit
