// The tandem cockpit's tub: side walls along the skin with their sill tubes, fittings and
// fasteners, the floor, the front bulkhead, the partition between the seats with its cap,
// the aft wall cut to the canopy arch, and the small instrument hung under the canopy apex.
#include <cmath>

#include "aircraft/sr71/pit.h"

namespace vz::aircraft::sr71::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::tube;

namespace {

constexpr Finish tub_satin{M_SATIN, P_PIT, {0.046f, 0.047f, 0.051f}, 0};
constexpr Finish tub_deep{M_SATIN, P_PIT, {0.026f, 0.027f, 0.03f}, 0};
constexpr Finish floor_finish{M_SATIN, P_NONSLIP, {0.032f, 0.033f, 0.035f}, 0};
constexpr Finish fastener{M_SCREW, 0, {0.78f, 0.78f, 0.76f}, 1};
constexpr Finish dial_glass{M_GLASS, 0, {0.03f, 0.035f, 0.05f}, 0};

using Grid = std::vector<std::vector<LoftPoint>>;

// The canopy's rail half-width, held beyond its stations.
float rail(float z) { return canopy_at(z).rail_half_width; }

// Under the canopy openings the walls stand to the sill; elsewhere the skin closes over them.
bool under_opening(float z) { return -15.3f < z && z < -12.3f; }

void side(PartMesh& m, float s) {
    Grid wall;
    for (int i = 0; i <= 72; ++i) {
        const float z = static_cast<float>(i) / 72 * 3.42f - 15.76f;
        const float top = ((sill_height(z) + 0.012f) - 0.03f) + 0.02f;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 10; ++j) {
            const float y = top * (static_cast<float>(j) / 10) + 0.010000002f;
            const float x = s * tub_half_width(z, y);
            const float h = under_opening(z) ? y : std::min(y, upper_surface(z, std::fabs(x)) - 0.02f);
            row.push_back({{z, h}, {x, h, z}, 0});
        }
        wall.push_back(std::move(row));
    }
    loft(m, tub_satin, wall, false, s < 0);

    // The sill tube along the wall's top edge.
    std::vector<Vec3> sill;
    for (int k = 0; k <= 55; ++k) {
        const float z = static_cast<float>(k) * 2.9f / 56 - 15.26f;
        sill.push_back({s * ((rail(z) - 0.034f) - 0.004f), sill_height(z) + 0.012f, z});
    }
    sill.push_back({s * 0.35400006f, sill_height(-12.36f) + 0.012f, -12.36f});
    tube(m, tub_satin, sill, 0.009f, 10, true);

    // Sill fittings, four over each seat with the partition's gap between them.
    const Vec3 in{-s, 0, 0};
    for (int k = 0; k < 8; ++k) {
        const float z = -14.95f + 0.3f * static_cast<float>(k) + (k >= 4 ? 0.25f : 0.0f);
        const float w = rail(z);
        const Vec3 c{s * (w - 0.034f - 0.014f), upper_surface(z, w) - 0.02f + 0.006f, z};
        rounded_box(m, tub_deep, c, {0.007f, 0.011f, 0.015f}, 0.003f, {});
        const Vec3 face = c + Vec3{-0.007f * s, 0, 0};
        lathe(m, fighter_pit::STEEL, face, in, {{0.0048f, 0}, {0.0048f, 0.00048f}, {0, 0.00048f}}, 12, false);
        lathe(m, fighter_pit::STEEL, face + 0.00048f * in, in, {{0.0032f, 0}, {0.0032f, 0.00208f}, {0.00272f, 0.0024f}, {0, 0.0024f}},
              6, false);
    }

    // Two fastener rows; the roll seeds on the row's first station, so both walls match.
    for (auto [z0, span] : {std::pair{-15.05f, 1.05f}, {-13.8f, 1.25f}})
        for (int k = 0; k < 20; ++k) {
            const float z = z0 + static_cast<float>(k) * span / 19;
            dome(m, fastener, {s * (tub_half_width(z, 0.335f) - 0.0005f), 0.335f, z}, in, 0.0022f, 0.000704f, 8,
                 fighter_pit::hash(static_cast<float>(k) + z0) * 6.283185f);
        }
}

void floor_and_bulkhead(PartMesh& m) {
    Grid floor;
    for (int r = 0; r <= 6; ++r) {
        const float g = 2 * static_cast<float>(r) / 6 - 1;
        std::vector<LoftPoint> row;
        for (int i = 0; i <= 32; ++i) {
            const float z = static_cast<float>(i) / 32 * 3.42f - 15.76f;
            const float x = g * (tub_half_width(z, 0.03f) + 0.01f);
            row.push_back({{x, z}, {x, 0.03f, z}, 0});
        }
        floor.push_back(std::move(row));
    }
    loft(m, floor_finish, floor, false, true);

    Grid bulkhead;
    const float hw = tub_half_width(-15.76f, 0.03f) + 0.01f;
    for (int a = 0; a <= 10; ++a) {
        const float x = (2 * static_cast<float>(a) / 10 - 1) * hw;
        const float rise = upper_surface(-15.76f, x) - 0.02f - 0.03f + 0.02f;
        std::vector<LoftPoint> row;
        for (int i = 0; i <= 5; ++i) {
            const float y = static_cast<float>(i) / 5 * rise + 0.010000002f;
            row.push_back({{x, y}, {x, y, -15.755f}, 0});
        }
        bulkhead.push_back(std::move(row));
    }
    loft(m, tub_deep, bulkhead, false, false);
}

// The partition between the seats, leaning aft as it rises, 24 mm thick, with its cap tube.
void partition(PartMesh& m) {
    constexpr float points[11][2] = {
        {0.010000002f, -13.9549f}, {0.09900001f, -13.933095f}, {0.18800001f, -13.91129f}, {0.277f, -13.889484f},
        {0.366f, -13.86768f},      {0.45499998f, -13.845875f}, {0.544f, -13.82407f},      {0.63299996f, -13.802265f},
        {0.722f, -13.780459f},     {0.81099993f, -13.758655f}, {0.9f, -13.73685f},
    };
    for (float o : {-0.012f, 0.012f}) {
        Grid layer;
        for (int c = 0; c <= 12; ++c) {
            const float f = 2 * static_cast<float>(c) / 12 - 1;
            std::vector<LoftPoint> row;
            for (const auto& [y, z] : points) {
                const float x = f * (inner_half_width(z + o, y) + 0.008f);
                row.push_back({{x, y}, {x, y, z + o}, 0});
            }
            layer.push_back(std::move(row));
        }
        loft(m, tub_satin, layer, false, o > 0);
    }
    const float r = inner_half_width(-13.73685f, 0.9f);
    tube(m, tub_deep, {{-r, 0.9f, -13.73685f}, {r, 0.9f, -13.73685f}}, 0.014f, 10, true);
}

void aft_wall(PartMesh& m) {
    Grid wall;
    for (int a = 0; a <= 12; ++a) {
        const float g = 2 * static_cast<float>(a) / 12 - 1;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 8; ++j) {
            const float y = static_cast<float>(j) / 8 * 1.01f + 0.010000002f;
            const float x = g * (inner_half_width(-12.34f, y) + 0.008f);
            // Cut to the canopy's arch.
            const float h = std::min(y, canopy_height(-12.34f, x) - 0.02f);
            row.push_back({{x, y}, {x, h, -12.345f}, 0});
        }
        wall.push_back(std::move(row));
    }
    loft(m, tub_satin, wall, false, true);
    fighter_pit::danger_placard(m, {-0.18f, 0.6f, -12.3455f}, tub_satin.colour);
}

// A small round instrument in a housing under the canopy's apex, its face turned down and aft
// toward the pilot.
void hanging_instrument(PartMesh& m) {
    const float t = canopy_height(-14.84f, 0) - 0.022f;
    rounded_box(m, fighter_pit::PLATE, {0, t - 0.02f, -14.84f}, {0.03f, 0.02f, 0.045f}, 0.008f, {});
    const Vec3 axis{0, -0.4103647f, 0.9119215f};
    lathe(m, fighter_pit::BEZEL, {0, t - 0.026f, -14.794f}, axis, {{0.024f, 0}, {0.024f, 0.008f}, {0.019f, 0.01f}, {0.019f, 0.003f}}, 20,
          false);
    disc(m, dial_glass, {0, t - 0.026f - 0.001231094f, -14.79126f}, axis, {0, 1, 0}, 0.019f, 20);
}

}  // namespace

void build_tub(PartMesh& mesh) {
    side(mesh, -1);
    side(mesh, 1);
    floor_and_bulkhead(mesh);
    partition(mesh);
    aft_wall(mesh);
    hanging_instrument(mesh);
}

}  // namespace vz::aircraft::sr71::pit
