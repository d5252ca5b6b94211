// Airfield furniture and ground vehicles: fixed lists of primitives, the same every run.
#include <initializer_list>

#include "airports/models.h"

namespace vz::airmodels {

namespace {

constexpr F3 BRIDGE_GREY{0.72f, 0.74f, 0.76f};
constexpr F3 ORANGE{0.95f, 0.32f, 0.04f};
constexpr F3 SOCK_WHITE{0.9f, 0.9f, 0.88f};

// The wheels of a vehicle: on each axle (front first) the left tyre and hub, then the right.
void wheels(ModelMesh& m, float r, float c, std::initializer_list<float> axles) {
    for (float z : axles)
        for (float side : {-1.0f, 1.0f}) {
            const float x = c * side;
            add_cylinder(m, {x - 0.11f, r, z}, {x + 0.11f, r, z}, r, 12, DARK);
            add_cylinder(m, {x - 0.12f, r, z}, {x + 0.12f, r, z}, 0.45f * r, 8, METAL);
        }
}

}  // namespace

// The case number is the model's identity, so reordering the cases changes what an index yields;
// an index outside them gives an empty mesh. The vehicles have their front toward -z and their
// wheels on y = 0.
ModelMesh build_furniture(std::size_t i) {
    ModelMesh m;
    switch (i) {
        case 0:  // lamp box
            add_cylinder(m, {-0.25f, 0, 0}, {-0.25f, 0.45f, 0}, 0.03f, 6, METAL);
            add_cylinder(m, {0.25f, 0, 0}, {0.25f, 0.45f, 0}, 0.03f, 6, METAL);
            add_box(m, {-0.4f, 0.45f, -0.45f}, {0.4f, 0.75f, 0.45f}, {0.75f, 0.3f, 0.05f}, 1);
            add_box(m, {-0.34f, 0.5f, -0.47f}, {0.34f, 0.7f, -0.45f}, DARK, 0.5f);
            break;
        case 1:  // windsock mast
            add_cylinder(m, {0, 0, 0}, {0, 6, 0}, 0.06f, 8, {0.8f, 0.8f, 0.8f});
            // This thin rod reaches 0.45 m above and below the mast's top, which spans the mouth
            // of the sock in case 2, whose first radius is 0.45.
            add_cylinder(m, {0, 5.55f, 0}, {0, 6.45f, 0}, 0.02f, 6, METAL);
            break;
        case 2:  // windsock sock, its mouth at the origin, streaming toward -z
            // Each band is a loft of its own because a loft takes one colour. r1 of one band
            // equals r0 of the next, so they join without a step: the radius falls from 0.45 at z
            // = 0 to 0.23 at z = -3.6.
            for (int k = 0; k < 6; ++k) {
                const float r0 = 0.45f - 0.22f * static_cast<float>(k) / 6.0f;
                const float r1 = 0.45f - 0.22f * static_cast<float>(k + 1) / 6.0f;
                const std::array<Ring, 2> seg{{{-0.6f * static_cast<float>(k), 0, 0, r0, r0},
                                               {-0.6f * static_cast<float>(k + 1), 0, 0, r1, r1}}};
                add_loft(m, seg, 10, k % 2 == 0 ? ORANGE : SOCK_WHITE, 1, false);
            }
            break;
        case 3:  // boarding-bridge tunnel segment, 1 m long
            add_box(m, {-1.5f, -0.25f, -1}, {1.5f, 2.55f, 0}, BRIDGE_GREY, 1);
            add_box(m, {-1.52f, 0.9f, -0.96f}, {-1.5f, 1.9f, -0.04f}, DARK, 0.5f);
            add_box(m, {1.5f, 0.9f, -0.96f}, {1.52f, 1.9f, -0.04f}, DARK, 0.5f);
            break;
        case 4:  // rotunda, cab and drive column
            // Here y = 0 is near floor level, not the ground: the column below goes from the
            // rotunda's underside at -0.3 down to -6, so the model has to be placed 6 m up to
            // stand on the ground.
            add_cylinder(m, {0, -0.3f, 0}, {0, 2.7f, 0}, 2.2f, 12, BRIDGE_GREY);
            add_box(m, {-2.3f, -0.25f, -2.6f}, {1.6f, 2.5f, -1.4f}, BRIDGE_GREY, 1);
            add_box(m, {-2.32f, 0.9f, -2.5f}, {-2.3f, 1.9f, -1.5f}, DARK, 0.5f);
            add_box(m, {-0.35f, -6, 0.6f}, {0.35f, -0.3f, 1.3f}, {0.5f, 0.52f, 0.55f}, 1);
            add_box(m, {-1.6f, -6, 0.55f}, {1.6f, -5.2f, 1.35f}, {0.85f, 0.65f, 0.05f}, 1);
            break;
        case 5:  // apron light mast
            add_cylinder(m, {0, 0, 0}, {0, 22, 0}, 0.22f, 8, {0.6f, 0.62f, 0.64f});
            add_box(m, {-1.6f, 21.6f, -0.25f}, {1.6f, 22.5f, 0.25f}, {0.3f, 0.3f, 0.32f}, 1);
            break;
        case 6:  // baggage tractor
            add_box(m, {-0.65f, 0.25f, -1.3f}, {0.65f, 0.85f, 1.2f}, PAINT_BASE, 0);
            add_box(m, {-0.6f, 0.85f, 0.1f}, {0.6f, 1, 1.1f}, DARK, 1);
            add_box(m, {-0.6f, 0.85f, -0.5f}, {-0.55f, 1.75f, -0.45f}, DARK, 1);
            add_box(m, {0.55f, 0.85f, -0.5f}, {0.6f, 1.75f, -0.45f}, DARK, 1);
            add_box(m, {-0.65f, 1.75f, -0.55f}, {0.65f, 1.8f, 0.9f}, PAINT_BASE, 0);
            wheels(m, 0.28f, 0.62f, {-0.85f, 0.8f});
            break;
        case 7:  // baggage cart
            add_box(m, {-0.75f, 0.35f, -1.4f}, {0.75f, 0.45f, 1.4f}, METAL, 1);
            add_box(m, {-0.7f, 0.45f, -1.3f}, {0.7f, 1.35f, 1.3f}, {0.12f, 0.2f, 0.42f}, 1);
            add_box(m, {-0.72f, 1.35f, -1.32f}, {0.72f, 1.42f, 1.32f}, {0.6f, 0.6f, 0.6f}, 1);
            add_beam(m, {0, 0.4f, -1.4f}, {0, 0.4f, -2}, 0.06f, 0.06f, METAL, 1);
            wheels(m, 0.2f, 0.7f, {-1, 1});
            break;
        case 8: {  // fuel truck
            add_box(m, {-1.2f, 0.5f, -4.6f}, {1.2f, 2.6f, -2.9f}, PAINT_BASE, 0);
            add_box(m, {-1.1f, 1.6f, -4.63f}, {1.1f, 2.4f, -4.6f}, DARK, 0.5f);
            add_box(m, {-1.15f, 0.5f, -2.9f}, {1.15f, 0.9f, 4.4f}, {0.2f, 0.2f, 0.22f}, 1);
            // The tank's centre is at height 2 and its half height is 1.1, so the underside at 0.9
            // rests on the top of the chassis. The smaller rings at both ends round it off.
            const std::array<Ring, 4> tank{{{-2.7f, 0, 2, 0.9f, 0.9f}, {-2.5f, 0, 2, 1.2f, 1.1f},
                                            {4.1f, 0, 2, 1.2f, 1.1f}, {4.3f, 0, 2, 0.9f, 0.9f}}};
            add_loft(m, tank, 14, {0.82f, 0.82f, 0.8f}, 1, true);
            wheels(m, 0.5f, 1.1f, {-3.7f, 2.4f, 3.6f});
            break;
        }
        case 9:  // belt loader
            add_box(m, {-0.9f, 0.3f, -1.6f}, {0.9f, 0.9f, 2.4f}, PAINT_BASE, 0);
            // The belt climbs toward the front and overhangs the body there by 2.6 m. Its shift to
            // x = 0.25 leaves room for the box on the left, which ends at x = -0.2.
            add_beam(m, {0.25f, 0.95f, 3}, {0.25f, 3, -4.2f}, 0.9f, 0.22f, {0.1f, 0.1f, 0.1f}, 1);
            add_box(m, {-0.85f, 0.9f, 1}, {-0.2f, 1.7f, 1.9f}, DARK, 1);
            wheels(m, 0.32f, 0.85f, {-1, 1.8f});
            break;
        case 10: {  // pushback tractor
            constexpr F3 yellow{0.85f, 0.62f, 0.04f};
            add_box(m, {-1.5f, 0.35f, -3.4f}, {1.5f, 1.2f, 3.4f}, yellow, 1);
            add_box(m, {-1.2f, 1.2f, 1.2f}, {1.2f, 2.1f, 3}, yellow, 1);
            // Being 2 cm wider than the cab on each side but shorter fore and aft, this one box
            // shows as a window on both sides.
            add_box(m, {-1.22f, 1.45f, 1.3f}, {1.22f, 2, 2.9f}, DARK, 0.5f);
            add_beam(m, {0, 0.45f, -3.4f}, {0, 0.45f, -6.4f}, 0.1f, 0.1f, METAL, 1);
            wheels(m, 0.6f, 1.45f, {-2.2f, 2.2f});
            break;
        }
        case 11:  // stairs truck
            add_box(m, {-1, 0.4f, -1}, {1, 1.1f, 3.2f}, PAINT_BASE, 0);
            add_beam(m, {0, 1.1f, 3}, {0, 3.5f, -2.6f}, 1.5f, 0.35f, {0.75f, 0.75f, 0.75f}, 1);
            // The platform runs from z = -3.6 to -2.4 and so takes in the head of the flight at
            // -2.6.
            add_box(m, {-0.8f, 3.4f, -3.6f}, {0.8f, 3.55f, -2.4f}, {0.75f, 0.75f, 0.75f}, 1);
            wheels(m, 0.38f, 0.95f, {-0.4f, 2.6f});
            break;
        case 12: {  // traffic cone, built along z and stood up
            const std::array<Ring, 2> cone{{{0, 0, 0, 0.16f, 0.16f}, {0.5f, 0, 0, 0.03f, 0.03f}}};
            add_loft(m, cone, 8, {0.95f, 0.3f, 0.03f}, 1, true);
            // Lofts run along z, so that axis is exchanged with y afterwards: the tip at z = 0.5
            // ends up at height 0.5. The normals need the same exchange, or the lighting would no
            // longer fit the shape.
            for (SceneVertex& v : m.vertices) {
                std::swap(v.pos[1], v.pos[2]);
                std::swap(v.normal[1], v.normal[2]);
            }
            break;
        }
        case 13:  // barrier
            add_box(m, {-0.9f, 0.25f, -0.12f}, {0.9f, 0.95f, 0.12f}, PAINT_BASE, 0);
            add_box(m, {-0.74f, 0, -0.04f}, {-0.66f, 0.25f, 0.04f}, METAL, 1);
            add_box(m, {0.66f, 0, -0.04f}, {0.74f, 0.25f, 0.04f}, METAL, 1);
            break;
        default: break;
    }
    return m;
}

}  // namespace vz::airmodels
