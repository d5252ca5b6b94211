// The carrier fighter's cockpit tub: side walls along the skin, sill rails and fittings,
// rivets and stringers, the floor, toe board, rear bulkhead and deck, the windscreen arch
// with its screws and mirrors, and the sill seals.
#include <cmath>

#include "aircraft/fa18/pit.h"

namespace vz::aircraft::fa18::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::tube;

namespace {

constexpr Finish non_slip{M_SATIN, P_NONSLIP, {0.032f, 0.033f, 0.035f}, 0};
constexpr Finish rivet{M_SCREW, 0, {0.78f, 0.78f, 0.76f}, 1};
constexpr Finish mirror_steel{M_STEEL, 0, {0.55f, 0.56f, 0.57f}, 1};
constexpr float pi = 3.14159265f;

using Grid = std::vector<std::vector<LoftPoint>>;

float cw(float z) { return canopy_at(z).half_width; }

// The shortest turn taking +y onto the unit direction d, with the two turns it cannot build.
Quat arc_from_y(Vec3 d) {
    const float c = d.y;
    if (c > 0.99999976f) return {};
    if (c < -0.99999976f) return {0, 0, 1, -4.371139e-8f};
    const Vec3 axis = normalized(cross({0, 1, 0}, d));
    return quat_axis_angle(axis, std::acos(c));
}

void walls_and_sills(PartMesh& m) {
    for (float s : {-1.0f, 1.0f}) {
        Grid wall;
        for (int i = 0; i <= 40; ++i) {
            const float z = -6.02f + static_cast<float>(i) / 40 * 2.62f;
            std::vector<LoftPoint> row;
            for (int j = 0; j <= 14; ++j) {
                const float y = 0.14f + static_cast<float>(j) / 14 * (top_at(z) - 0.166f);
                row.push_back({{z, y}, {s * tub_half_width(z, y), y, z}, 0});
            }
            wall.push_back(std::move(row));
        }
        loft(m, TUB_GREY, wall, false, s < 0);

        std::vector<Vec3> rail;
        for (int k = 0; k <= 40; ++k) {
            const float z = -5.92f + static_cast<float>(k) * (2.52f / 40);
            rail.push_back({s * (cw(z) - 0.033f), top_at(z) - 0.029f, z});
        }
        tube(m, TUB_GREY, rail, 0.01f, 14, true);

        for (int k = 0; k <= 6; ++k) {
            const float z = -5.55f + 0.3f * static_cast<float>(k);
            const float x = s * (cw(z) - 0.045f), y = top_at(z) - 0.034f;
            rounded_box(m, TUB_DARK, {x, y, z}, {0.008f, 0.012f, 0.016f}, 0.003f, {});
            const Vec3 in{-s, 0, 0};
            lathe(m, fighter_pit::STEEL, {x - 0.008f * s, y, z}, in,
                  {{0.0052500004f, 0}, {0.0052500004f, 0.00052500004f}, {0, 0.00052500004f}}, 12, false);
            lathe(m, fighter_pit::STEEL, Vec3{x - 0.008f * s, y, z} + (0.0035f * 0.15f) * in, in,
                  {{0.0035f, 0}, {0.0035f, 0.002275f}, {0.002975f, 0.0026250002f}, {0, 0.0026250002f}}, 6, false);
            rounded_box(m, TUB_DARK, {x + 0.006f * s, y - 0.018f, z}, {0.004f, 0.012f, 0.024f}, 0.002f, {});
        }
    }
}

void rivets_and_stringers(PartMesh& m) {
    for (float s : {-1.0f, 1.0f}) {
        for (auto [yr, seed] : {std::pair{0.455f, 4.55f}, {0.585f, 5.85f}})
            for (int k = 0; k <= 25; ++k) {
                const float z = -5.15f + 0.052f * static_cast<float>(k);
                dome(m, rivet, {s * (tub_half_width(z, yr) - 0.0005f), yr, z}, {-s, 0, 0}, 0.0022f, 0.000704f, 8,
                     2 * pi * fighter_pit::hash(static_cast<float>(k) + seed));
            }
        for (int k = 0; k <= 5; ++k) {
            const float z = -5.0f + 0.26f * static_cast<float>(k), y_top = top_at(z) - 0.052f;
            tube(m, TUB_DARK, {{s * (tub_half_width(z, 0.42499998f) - 0.001f), 0.42499998f, z}, {s * (tub_half_width(z, y_top) - 0.001f), y_top, z}},
                 0.0012f, 4, false);
        }
    }
}

void floor_and_bulkhead(PartMesh& m) {
    Grid floor;
    for (int r = 0; r <= 6; ++r) {
        const float t = static_cast<float>(r) / 3 - 1;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 16; ++j) {
            const float z = -6 + 2.25f * static_cast<float>(j) / 16, x = t * (tub_half_width(z, 0.16f) + 0.01f);
            row.push_back({{x, z}, {x, 0.16f, z}, 0});
        }
        floor.push_back(std::move(row));
    }
    loft(m, non_slip, floor, false, true);

    const Vec3 e{eye[0], eye[1], eye[2]};
    fighter_pit::facing_quad(m, TUB_DARK, {Vec3{-0.36f, 0.14999999f, -5.98f}, {0.36f, 0.14999999f, -5.98f}, {0.36f, 0.3f, -5.98f}, {-0.36f, 0.3f, -5.98f}}, e);

    Grid bulkhead;
    const float zb = -3.74f;
    for (int r = 0; r <= 8; ++r) {
        const float t = static_cast<float>(r) / 4 - 1, x = t * (tub_half_width(zb, 0.4f) + 0.01f);
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 12; ++j) {
            const float y = 0.14f + static_cast<float>(j) / 12 * (skin_top(x, zb) - 0.175f);
            row.push_back({{x, y}, {x, y, zb}, 0});
        }
        bulkhead.push_back(std::move(row));
    }
    loft(m, TUB_GREY, bulkhead, false, true);

    Grid deck;
    for (int r = 0; r <= 8; ++r) {
        const float t = static_cast<float>(r) / 4 - 1;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 14; ++j) {
            const float z = -3.74f + static_cast<float>(j) / 14 * 0.62f, x = t * (cw(z) - 0.021f);
            row.push_back({{x, z}, {x, skin_top(x, z) - 0.035f, z}, 0});
        }
        deck.push_back(std::move(row));
    }
    loft(m, TUB_GREY, deck, false, true);
    rounded_box(m, TUB_DARK, {0, 0.696f, -3.45f}, {0.09f, 0.05f, 0.2f}, 0.02f, {});
    tube(m, fighter_pit::BRIGHT_STEEL, {{0, 0.7126f, -3.62f}, {0, 0.769f, -3.3f}}, 0.012f, 12, true);
    for (float s : {-1.0f, 1.0f}) {
        const float y = skin_top(0.24f * s, -3.55f) - 0.035f;
        rounded_box(m, FRAME_BLACK, {0.24f * s, y + 0.025f, -3.55f}, {0.08f, 0.03f, 0.12f}, 0.006f, {});
        const PanelFrame top{{0.24f * s, y + 0.056f, -3.55f}, {1, 0, 0}, {0, 0, -1}};
        for (int i = 0; i < 3; ++i)
            fighter_pit::screw(m, top, -0.06f + 0.06f * static_cast<float>(i), 0.1f, s + static_cast<float>(i));
    }
    fighter_pit::danger_placard(m, {-0.2f, 0.53019994f, -3.7405f}, TUB_GREY.colour);
}

void windscreen_arch(PartMesh& m) {
    const float A = 0.51f, H = 1.06f, yc = 0.575625f;
    auto at = [&](float inset, float th, float z) {
        return Vec3{(A - inset) * std::cos(th), yc + (H - inset - yc) * std::sin(th), z};
    };
    Grid arch;
    for (int i = 0; i <= 40; ++i) {
        const float th = static_cast<float>(i) * pi / 40;
        arch.push_back({{{th, -0.035f}, at(0.034f, th, -5.585f), 0}, {{th, 0}, at(0.04f, th, -5.55f), 0},
                        {{th, 0.03f}, at(0.034f, th, -5.52f), 0}});
    }
    loft(m, FRAME_BLACK, arch, false, false);
    auto inward = [&](Vec3 p) {
        const float l = std::sqrt(p.x * p.x + (p.y - yc) * (p.y - yc));
        return Vec3{-p.x / l, -(p.y - yc) / l, 0};
    };
    for (int i = 1; i <= 23; ++i) {
        const float th = static_cast<float>(i) * pi / 24;
        const Vec3 p = at(0.041f, th, -5.5420003f);
        dome(m, fighter_pit::BLACK_SCREW, p, inward(p), 0.0028f, 0.00089599995f, 8, 2 * pi * fighter_pit::hash(static_cast<float>(i)));
    }
    for (auto [th, yaw] : {std::pair{pi / 2, 0.0f}, {pi / 2 + 0.62f, 0.3f}, {pi / 2 - 0.62f, -0.3f}}) {
        const Vec3 P = at(0.05f, th, -5.5150003f);
        tube(m, FRAME_BLACK, {at(0.04f, th, -5.55f), P}, 0.005f, 8, false);
        const Quat q = quat_mul(quat_mul(arc_from_y(inward(P)), quat_axis_angle({0, 1, 0}, yaw)), Quat{-0.27154693f, 0, 0, 0.9624252f});
        const Vec3 housing = P + rotate(q, {0, -0.012f, 0.01f});
        rounded_box(m, FRAME_BLACK, housing, {0.05f, 0.02f, 0.007f}, 0.005f, q);
        rounded_box(m, mirror_steel, housing + rotate(q, {0, 0, 0.0085f}), {0.045f, 0.016f, 0.0006f}, 0.004f, q);
    }
}

void sill_seals(PartMesh& m) {
    for (float s : {-1.0f, 1.0f}) {
        std::vector<Vec3> seal;
        for (int k = 0; k <= 36; ++k) {
            const float z = -6.15f + 3.4f * static_cast<float>(k) / 36;
            seal.push_back({s * (cw(z) - 0.012f), top_at(z), z});
        }
        tube(m, FRAME_BLACK, seal, 0.013f, 14, true);
    }
}

}  // namespace

void build_tub(PartMesh& mesh) {
    walls_and_sills(mesh);
    rivets_and_stringers(mesh);
    floor_and_bulkhead(mesh);
    windscreen_arch(mesh);
    sill_seals(mesh);
}

}  // namespace vz::aircraft::fa18::pit
