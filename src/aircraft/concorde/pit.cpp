// The flight deck's fuselage section, the view test over it, the lining's strips and the
// assembly of the deck's parts.
#include "aircraft/concorde/pit.h"

#include <algorithm>
#include <cmath>

namespace vz::aircraft::concorde::pit {

namespace {

// z, keel, breadth line, crown, half-breadth; nose point to tail-cone point.
constexpr float sections[29][5] = {
    {-33, -0.8f, -0.8f, -0.8f, 0},         {-32.6f, -0.87f, -0.8f, -0.74f, 0.06f}, {-32, -0.95f, -0.8f, -0.65f, 0.14f},
    {-31, -1.06f, -0.79f, -0.5f, 0.27f},   {-30, -1.15f, -0.77f, -0.35f, 0.39f},   {-29, -1.23f, -0.74f, -0.19f, 0.51f},
    {-28, -1.3f, -0.7f, -0.03f, 0.62f},    {-27, -1.37f, -0.65f, 0.14f, 0.73f},    {-26, -1.43f, -0.59f, 0.32f, 0.84f},
    {-25, -1.48f, -0.52f, 0.52f, 0.94f},   {-24, -1.53f, -0.44f, 0.76f, 1.04f},    {-23, -1.57f, -0.35f, 1.02f, 1.13f},
    {-22, -1.6f, -0.25f, 1.27f, 1.22f},    {-21, -1.63f, -0.15f, 1.46f, 1.3f},     {-20, -1.65f, -0.07f, 1.58f, 1.36f},
    {-18, -1.66f, 0, 1.66f, 1.44f},        {-16, -1.66f, 0, 1.66f, 1.44f},         {9, -1.66f, 0, 1.66f, 1.44f},
    {11, -1.66f, 0, 1.66f, 1.44f},         {13, -1.6f, 0.04f, 1.66f, 1.42f},       {15, -1.46f, 0.14f, 1.65f, 1.36f},
    {17, -1.24f, 0.28f, 1.63f, 1.26f},     {19, -0.96f, 0.44f, 1.6f, 1.12f},       {21, -0.64f, 0.6f, 1.55f, 0.95f},
    {23, -0.28f, 0.76f, 1.48f, 0.76f},     {25, 0.12f, 0.9f, 1.39f, 0.55f},        {27, 0.56f, 1, 1.26f, 0.3f},
    {28, 0.82f, 1.03f, 1.16f, 0.14f},      {28.66f, 1.05f, 1.05f, 1.05f, 0},
};

Section row(int i) { return {sections[i][1], sections[i][2], sections[i][3], sections[i][4]}; }

}  // namespace

Section section_at(float z) {
    if (z <= sections[0][0]) return row(0);
    for (int i = 0; i + 1 < 29; ++i) {
        const float z0 = sections[i][0], z1 = sections[i + 1][0];
        if (z >= z0 && z <= z1) {
            const float t = (z - z0) / (z1 - z0);
            auto mix = [&](int c) { return sections[i][c] + (sections[i + 1][c] - sections[i][c]) * t; };
            return {mix(1), mix(2), mix(3), mix(4)};
        }
    }
    return row(28);
}

Vec3 section_point(float z, float phi, float inset) {
    const Section s = section_at(z);
    const float sn = std::sin(phi), cs = std::cos(phi);
    const float reach = sn < 0 ? s.y_breadth - s.y_keel : s.y_crown - s.y_breadth;
    return {(s.half_breadth - inset) * cs, s.y_breadth + (reach - inset) * sn, z};
}

float angle_at_height(float z, float y) {
    const Section s = section_at(z);
    const float reach = y < s.y_breadth ? s.y_breadth - s.y_keel : s.y_crown - s.y_breadth;
    return std::asin(std::clamp((y - s.y_breadth) / (reach - 0.045f), -1.0f, 1.0f));
}

float floor_angle_right(float z) { return angle_at_height(z, lining_edge_y); }
float floor_angle_left(float z) { return 3.14159265f - angle_at_height(z, lining_edge_y); }
float windscreen_edge_right(float) { return 0.7853982f; }
float windscreen_edge_left(float) { return 2.3561945f; }
float side_window_low_right(float) { return 0.3927f; }
float side_window_high_right(float) { return 0.8836f; }
float side_window_high_left(float) { return 2.2579927f; }
float side_window_low_left(float) { return 2.7488928f; }

void lining_strip(PartMesh& mesh, float z0, float z1, AngleFn lo, AngleFn hi, std::size_t rows, std::size_t columns) {
    constexpr Finish lining{airframe::M_SATIN, airframe::P_PIT, {0.36f, 0.345f, 0.3f}, 0};
    std::vector<std::vector<airframe::LoftPoint>> grid;
    grid.reserve(rows + 1);
    for (std::size_t i = 0; i <= rows; ++i) {
        const float z = z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(rows);
        const float a = lo(z), b = hi(z);
        std::vector<airframe::LoftPoint> row;
        row.reserve(columns + 1);
        for (std::size_t j = 0; j <= columns; ++j) {
            const float phi = a + (b - a) * static_cast<float>(j) / static_cast<float>(columns);
            row.push_back({{z, phi}, section_point(z, phi, 0.045f), 0});
        }
        grid.push_back(std::move(row));
    }
    airframe::loft(mesh, lining, grid, false, false);
}

bool view_blocked(std::array<float, 3> eye, std::array<float, 3> dir) {
    const float inv = 1.0f / std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    const bool usable = std::isnormal(inv) && inv > 0;
    const float dx = usable ? dir[0] * inv : 0, dy = usable ? dir[1] * inv : 0, dz = usable ? dir[2] * inv : 0;
    for (float t = 0.04f; t < 6.0f; t += 0.02f) {
        const float px = eye[0] + t * dx, py = eye[1] + t * dy, pz = eye[2] + t * dz;
        // Below the floor or out of the deck's length: the structure takes the view.
        if (py < -0.6999999f || pz > -20.9f || pz < -25.3f) return true;
        const Section s = section_at(pz);
        const float reach = py < s.y_breadth ? s.y_breadth - s.y_keel : s.y_crown - s.y_breadth;
        const float u = px / s.half_breadth, v = (py - s.y_breadth) / reach;
        if (std::sqrt(u * u + v * v) < 1) continue;
        // At the skin: open only through the openings the lining leaves.
        const float phi = std::atan2(v, std::fabs(px) / s.half_breadth);
        if (pz < -23.7f && phi > 0.7853982f) return false;
        const bool window_band = phi > 0.3927f && phi < 0.8836f;
        if (window_band && ((pz > -23.45f && pz < -23.02f) || (pz > -22.94f && pz < -22.5f))) return false;
        return true;
    }
    return true;
}

void build(std::vector<ModelPart>& parts) {
    using Builder = void (*)(PartMesh&);
    const std::pair<const char*, Builder> statics[] = {
        {"flight deck lining", &build_lining}, {"instrument panel", &build_instrument_panel},
        {"pedestal", &build_pedestal},         {"overhead panel", &build_overhead},
        {"engineer's panel", &build_engineer_panel}, {"crew seats", &build_crew_seats},
    };
    for (const auto& [name, make] : statics) {
        PartMesh mesh;
        make(mesh);
        parts.push_back(fighter_pit::static_part(name, std::move(mesh)));
    }
    flight_controls(parts);
}

}  // namespace vz::aircraft::concorde::pit
