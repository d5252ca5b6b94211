// The flight deck's lining: the inside skin in strips that leave the windscreen and the four
// side windows open, the reveals round every opening, the grab handles, the carpet, both
// bulkheads and the door in the aft one.
#include <algorithm>
#include <cmath>

#include "aircraft/concorde/pit.h"
#include "airframe/legends.h"

namespace vz::aircraft::concorde::pit {

using namespace airframe;

namespace {

constexpr const Finish& reveal = DECK_DARK;
constexpr Finish lining{M_SATIN, P_PIT, {0.36f, 0.345f, 0.3f}, 0};
constexpr Finish carpet{M_FABRIC, P_CARPET, {0.03f, 0.04f, 0.07f}, 0};

constexpr float ws_z0 = -25.22f, ws_z1 = -23.7f;
constexpr float pi = 3.14159265f;
const Vec3 windscreen_facing{0, 0.55f, -24.5f};

struct Strip {
    float z0, z1;
    AngleFn lo, hi;
    std::size_t rows, columns;
};

// A reveal face at angle phi between two stations, from the lining out to the skin.
void station_reveal(PartMesh& m, float za, float zb, float phi, Vec3 toward) {
    fighter_pit::facing_quad(m, reveal,
                             {section_point(za, phi, 0.045f), section_point(zb, phi, 0.045f), section_point(zb, phi, 0.004f),
                              section_point(za, phi, 0.004f)},
                             toward);
}

// A reveal face at station z between two angles.
void angle_reveal(PartMesh& m, float z, float pa, float pb, Vec3 toward) {
    fighter_pit::facing_quad(m, reveal,
                             {section_point(z, pa, 0.045f), section_point(z, pb, 0.045f), section_point(z, pb, 0.004f),
                              section_point(z, pa, 0.004f)},
                             toward);
}

void side_window(PartMesh& m, float z0, float z1, float middle, float lower, float upper, float span, float handle) {
    const float d = z1 - z0;
    const Vec3 centre = section_point((z0 + z1) / 2, middle, 0.0225f);
    const float thirds[4] = {z0, z0 + d / 3, z0 + 2 * d / 3, z1};
    for (float edge : {lower, upper})
        for (int k = 0; k < 3; ++k) station_reveal(m, thirds[k], thirds[k + 1], edge, centre);
    for (float z : {z0, z1})
        for (int k = 0; k < 5; ++k) {
            const float pa = lower + static_cast<float>(k) * 0.2f * span;
            const float pb = k == 4 ? upper : lower + static_cast<float>(k + 1) * 0.2f * span;
            angle_reveal(m, z, pa, pb, centre);
        }
    const Vec3 a = section_point(z0 + 0.08f, handle, 0.045f), b = section_point(z1 - 0.08f, handle, 0.045f);
    const Vec3 off = 0.035f * normalized(Vec3{0, 0.3f, a.z} - a);
    fighter_pit::tube(m, reveal, {a, a + off, b + off, b}, 0.008f, 8, true);
}

// A bulkhead across the section at station z: rows from left to right, points from the
// floor up, inside the lining by the section's inset reaches.
void bulkhead(PartMesh& m, const Finish& f, float z, std::size_t rows, std::size_t points, float height, float breadth_y,
              float half, float above, float below, bool flip) {
    std::vector<std::vector<LoftPoint>> grid;
    for (std::size_t i = 0; i < rows; ++i) {
        const float d = static_cast<float>(i) / static_cast<float>(rows - 1);
        std::vector<LoftPoint> row;
        for (std::size_t j = 0; j < points; ++j) {
            const float y = -0.7199999f + height * static_cast<float>(j) / static_cast<float>(points - 1);
            const float h = y >= breadth_y ? above : below;
            const float t = std::clamp((y - breadth_y) / h, -1.0f, 1.0f);
            const float x = (half * std::cos(std::asin(t)) + 0.02f) * (2 * d - 1);
            row.push_back({{d, y}, {x, y, z}, 0});
        }
        grid.push_back(std::move(row));
    }
    loft(m, f, grid, false, flip);
}

}  // namespace

void build_lining(PartMesh& m) {
    const Strip strips[11] = {
        {ws_z0, ws_z1, &floor_angle_right, &windscreen_edge_right, 22, 8},
        {ws_z0, ws_z1, &windscreen_edge_left, &floor_angle_left, 22, 8},
        {-23.7f, -23.45f, &floor_angle_right, &floor_angle_left, 3, 40},
        {-23.45f, -23.02f, &floor_angle_right, &side_window_low_right, 4, 6},
        {-23.45f, -23.02f, &side_window_high_right, &side_window_high_left, 4, 22},
        {-23.45f, -23.02f, &side_window_low_left, &floor_angle_left, 4, 6},
        {-23.02f, -22.94f, &floor_angle_right, &floor_angle_left, 3, 40},
        {-22.94f, -22.5f, &floor_angle_right, &side_window_low_right, 4, 6},
        {-22.94f, -22.5f, &side_window_high_right, &side_window_high_left, 4, 22},
        {-22.94f, -22.5f, &side_window_low_left, &floor_angle_left, 4, 6},
        {-22.5f, -20.9f, &floor_angle_right, &floor_angle_left, 16, 40},
    };
    for (const Strip& s : strips) lining_strip(m, s.z0, s.z1, s.lo, s.hi, s.rows, s.columns);

    // Right side, then left: middle, lower and upper edge, signed span, grab handle angle.
    const float windows[2][5] = {{0.63815f, 0.3927f, 0.8836f, 0.4909f, 1.0036f},
                                 {2.5034428f, 2.7488928f, 2.2579927f, -0.49090004f, 2.1379929f}};
    const float ws_edge[2] = {0.7853982f, 2.3561945f};
    for (int side = 0; side < 2; ++side) {
        for (int k = 0; k < 12; ++k) {
            const float za = ws_z0 + (ws_z1 - ws_z0) * static_cast<float>(k) / 12;
            const float zb = ws_z0 + (ws_z1 - ws_z0) * static_cast<float>(k + 1) / 12;
            station_reveal(m, za, zb, ws_edge[side], windscreen_facing);
        }
        const float* w = windows[side];
        side_window(m, -23.45f, -23.02f, w[0], w[1], w[2], w[3], w[4]);
        side_window(m, -22.94f, -22.5f, w[0], w[1], w[2], w[3], w[4]);
    }
    for (int k = 0; k < 24; ++k)
        angle_reveal(m, ws_z1, pi / 4 + static_cast<float>(k) * pi / 48, pi / 4 + static_cast<float>(k + 1) * pi / 48,
                     windscreen_facing);

    // The carpet reaches 2 cm into the lining on both sides, so no gap shows at the floor line.
    std::vector<std::vector<LoftPoint>> carpet_rows;
    for (int i = 0; i <= 8; ++i) {
        const float s = 2 * static_cast<float>(i) / 8 - 1;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 30; ++j) {
            const float z = ws_z0 + 4.3199997f * static_cast<float>(j) / 30;
            const float w = section_point(z, angle_at_height(z, floor_y), 0.045f).x + 0.02f;
            row.push_back({{s * w, z}, {s * w, floor_y, z}, 0});
        }
        carpet_rows.push_back(std::move(row));
    }
    loft(m, carpet, carpet_rows, false, true);

    bulkhead(m, reveal, ws_z0, 11, 7, 1.06f, -0.5353999f, 0.873f, 0.96639997f, 0.88860005f, false);
    bulkhead(m, lining, -20.9f, 17, 11, 2.157f, -0.14199997f, 1.261f, 1.5690001f, 1.445f, true);

    fighter_pit::tube(m, reveal,
                      {{0.21000001f, -0.6799999f, -20.904f}, {0.21000001f, 1.0800002f, -20.904f}, {-0.41f, 1.0800002f, -20.904f},
                       {-0.41f, -0.6799999f, -20.904f}},
                      0.012f, 8, true);
    // The door faces forward: its frame's u runs to the left as seen from the deck.
    const PanelFrame door{{-0.1f, 0.22000009f, -20.904f}, {-1, 0, 0}, {0, 1, 0}};
    rounded_box(m, reveal, {-0.1f, 0.20000009f, -20.907f}, {0.3f, 0.87f, 0.003f}, 0.002f, door.rotation());
    rounded_box(m, fighter_pit::BRIGHT_STEEL, {-0.34f, 0.22000009f, -20.934f}, {0.012f, 0.05f, 0.012f}, 0.006f, door.rotation());
    const Finish lock{M_PLASTIC, P_LEGEND, reveal.colour, static_cast<float>(9 + 16 * legend_index("LOCK OVRD"))};
    fighter_pit::legend_quad(m, lock, {-0.1f, 0.7700001f, -20.9105f}, door.u, door.v, 0.05f, 0.014f);
}

}  // namespace vz::aircraft::concorde::pit
