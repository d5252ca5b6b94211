// The touring aircraft's shell: the lofted skin in three bands with the canopy slot along
// the top, the cowling's inlets, outlet, blister and fasteners, and the fittings of the cabin
// skin and the tail cone.
#include "aircraft/dr400/mod.h"
#include "aircraft/light_kit.h"

namespace vz::aircraft::dr400 {

using namespace airframe;
using namespace light;

namespace {

constexpr std::size_t points = 65;

constexpr Finish NOSE_BLACK{M_BLACK, 0, {0.03f, 0.03f, 0.03f}, 0};
constexpr Finish FUSE_PAINT{M_LIVERY, P_FUSE, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish COWL_PAINT{M_LIVERY, P_COWL, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish DUCT_SATIN{M_SATIN, 0, {0.035f, 0.034f, 0.033f}, 0};
constexpr Finish DUCT_BLACK{M_BLACK, 0, {0.02f, 0.02f, 0.02f}, 0};
constexpr Finish OUTLET_BLACK{M_BLACK, 0, {0.012f, 0.012f, 0.012f}, 0};
constexpr Finish GRILLE{M_SATIN, 0, {0.1f, 0.1f, 0.1f}, 0};
constexpr Finish BLISTER{M_RUBBER, 0, {0.02f, 0.02f, 0.022f}, 0};
constexpr Finish SCREW{M_SCREW, 0, {0.55f, 0.56f, 0.58f}, 0};
constexpr Finish STEP_PAD{M_BLACK, P_NONSLIP, {0.03f, 0.03f, 0.03f}, 0};
constexpr Finish BLOCK{M_SATIN, 0, {0.05f, 0.05f, 0.055f}, 0};

float top_at(float z) { return section_at(2, z); }
float bottom_at(float z) { return section_at(4, z); }

Vec3 outline_at(float z, float th) {
    Vec2 p = outline(section_of(section_at, z), th);
    return {p.x, p.y, z};
}

// A ring of 17 points of radius r about (y0, z0) in the plane x = 0, from its lowest point
// round and back to it.
std::vector<Vec3> ring(float y0, float z0, float r) {
    std::vector<Vec3> path;
    for (std::uint32_t k = 0; k <= 16; ++k) {
        float a = ring_angle(k, 16);
        path.push_back({0, y0 - r * std::cos(a), z0 + r * std::sin(a)});
    }
    return path;
}

// The duct is a grid of 33 by 7 points whose front edge follows the curved nose, 0.004 m ahead of
// it, while its back edge lies flat at z = -2.17; the radius shrinks from 0.064 to 0.056 m on the
// way. The disc behind it is wider than that end, so it closes the duct.
void inlet(PartMesh& cowling, float s) {
    const float cx = 0.225f * s, cy = -0.19f;
    std::vector<std::vector<LoftPoint>> duct;
    for (std::uint32_t a = 0; a <= 32; ++a) {
        float phi = ring_angle(a, 32);
        float zs = nose_station(cx + 0.064f * std::cos(phi), cy + 0.064f * std::sin(phi)) - 0.004f;
        auto& row = duct.emplace_back();
        for (int i = 0; i <= 6; ++i) {
            float t = static_cast<float>(i) / 6.0f;
            float r = 0.064f - 0.008f * t, z = zs + (-2.17f - zs) * t;
            row.push_back({{phi * 0.062f, z}, {cx + r * std::cos(phi), cy + r * std::sin(phi), z}, 0});
        }
    }
    loft(cowling, DUCT_SATIN, duct, false, s < 0);
    std::vector<Vec3> lip;
    for (std::uint32_t k = 0; k <= 48; ++k) {
        float a = ring_angle(k, 48);
        float x = cx + 0.066f * std::cos(a), y = cy + 0.066f * std::sin(a);
        lip.push_back({x, y, nose_station(x, y) - 0.002f});
    }
    sweep_tube(cowling, PLAIN, lip, fixed_radius(0.0055f), 8, false);
    disc(cowling, DUCT_BLACK, {cx, -0.19f, -2.166f}, {0, 0, -1}, {0, 1, 0}, 0.062f, 24);
    for (int k = -4; k <= 4; ++k) {
        float y = 0.012f * static_cast<float>(k);
        // Half length of a bar inside a circle of radius 0.054 m, whose square is 0.002916. The
        // middle bar gets 0.054 and the outermost, at y = 0.048, about 0.0247.
        float h = std::sqrt(std::max(0.002916f - y * y, 0.0f));
        if (h >= 0.01f) rounded_box(cowling, GRILLE, {cx, y - 0.19f, -2.182f}, {h, 0.0016f, 0.012f}, 0.001f, Quat{});
    }
}

constexpr float outlet_z0 = -1.7f, outlet_z1 = -1.535f, outlet_theta = 2.521592617f;

void outlet(PartMesh& cowling) {
    PartMesh half;
    std::vector<std::vector<LoftPoint>> lip;
    for (int j = 0; j <= 10; ++j) {
        float z = outlet_z0 + (static_cast<float>(j) / 10.0f) * (outlet_z1 - outlet_z0);
        auto& row = lip.emplace_back();
        for (int i = 0; i <= 12; ++i) {
            float th = outlet_theta + (static_cast<float>(i) / 12.0f) * (pi - outlet_theta);
            row.push_back({{z, th}, outlet_point(z, th), 0});
        }
    }
    loft(half, COWL_PAINT, lip, false, false);
    // Closes the step at the aft end: row 0 lies on the skin and row 1 on the raised lip, and the
    // dark finish makes it read as the opening.
    std::vector<std::vector<LoftPoint>> face;
    for (int a = 0; a <= 1; ++a) {
        auto& row = face.emplace_back();
        for (int i = 0; i <= 12; ++i) {
            float th = outlet_theta + (static_cast<float>(i) / 12.0f) * (pi - outlet_theta);
            float fa = static_cast<float>(a);
            Vec3 p = outline_at(outlet_z1, th) * (1.0f - fa) + outlet_point(outlet_z1, th) * fa;
            row.push_back({{fa, static_cast<float>(i) / 12.0f}, p, 0});
        }
    }
    loft(half, OUTLET_BLACK, face, false, true);
    append_mesh(cowling, mirror_x(half));
    append_mesh(cowling, half);
}

void blister(PartMesh& cowling) {
    const float yb = bottom_at(-1.82f);
    const Vec3 axis{0, -0.841178417f, -0.540757716f};
    // Distance along the axis from (0, -0.52, -1.8) down to the belly's height, less 0.025 m to
    // sink the base into the skin. That point and the axis are those of the nose strut in
    // build_gear, so the blister surrounds the leg; a moved strut needs both changed.
    const float s = (-0.52f - yb) / 0.841178417f - 0.025f;
    static constexpr std::array<Vec2, 7> profile{
        {{0.075f, 0}, {0.07f, 0.012f}, {0.058f, 0.024f}, {0.052f, 0.036f}, {0.045f, 0.05f}, {0.042f, 0.056f}, {0, 0.056f}}};
    lathe(cowling, BLISTER, Vec3{0, -0.52f, -1.8f} + axis * s, axis, profile, 20, true);
}

void cowling_fasteners(PartMesh& cowling) {
    for (float s : {-1.0f, 1.0f})
        for (float z : {-2.25f, -2.14f, -2.03f, -1.92f, -1.81f, -1.70f, -1.59f}) {
            auto [p, n] = surface_point(z, -0.12f, s, 0.0005f);
            dome(cowling, SCREW, p, n, 0.006f, 0.00192f, 8, hash_angle(s + 13.0f * z));
        }
}

void wing_root_fairing(PartMesh& cabin, float s) {
    std::vector<std::vector<LoftPoint>> rows;
    for (int j = 0; j <= 18; ++j) {
        float q = static_cast<float>(j) / 18.0f, z = -1.02f + 1.78f * q;
        auto [p, n] = surface_point(z, -0.62f, 1, 0);
        auto& row = rows.emplace_back();
        for (int i = 0; i <= 4; ++i) {
            float t = static_cast<float>(i) / 4.0f;
            // The bulge is widest, 0.05 m, at mid length on the upper edge and fades to nothing at
            // both ends and along the lower edge.
            float b = std::sin(pi * q) * 0.05f * (1.0f - t);
            row.push_back({{z, t}, {(p.x + n.x * b) * s, p.y + n.y * b - 0.08f * t, p.z + n.z * b}, 0});
        }
    }
    PartMesh m;
    // Multiplying x by s mirrors the surface, which reverses its winding, so the last argument
    // changes with the side.
    loft(m, FUSE_PAINT, rows, false, s > 0);
    append_mesh(cabin, m);
}

void boarding_step(PartMesh& cabin, float s) {
    auto [p, n] = surface_point(0.86f, -0.52f, s, 0);
    static constexpr std::array<Vec2, 4> flange{{{0.032f, -0.004f}, {0.032f, 0.004f}, {0.024f, 0.008f}, {0, 0.008f}}};
    lathe(cabin, WHITE, p, n, flange, 14, false);
    // The bar leaves the skin under the flange, steps 0.05 m out and 0.04 down, then runs to the
    // pad; its end at y = -0.78 reaches about 0.01 m into the pad's underside.
    std::array<Vec3, 3> bar{p, p + n * 0.05f + Vec3{0, -0.04f, 0}, Vec3{0.66f * s, -0.78f, 0.9f}};
    sweep_tube(cabin, WHITE, bar, fixed_radius(0.011f), 10, true);
    rounded_box(cabin, STEP_PAD, {0.68f * s, -0.772f, 0.9f}, {0.055f, 0.007f, 0.045f}, 0.004f, Quat{});
}

void tail_fittings(PartMesh& tail) {
    rounded_box(tail, BLOCK, {0, bottom_at(4.0f) - 0.02f, 4.0f}, {0.018f, 0.016f, 0.045f}, 0.005f, Quat{});
    sweep_tube(tail, STEEL, ring(bottom_at(4.0f) - 0.049f, 4.05f, 0.016f), fixed_radius(0.004f), 6, false);
    sweep_tube(tail, STEEL, ring(bottom_at(3.9f) - 0.035f, 3.9f, 0.03f), fixed_radius(0.005f), 6, false);
    const float beacon = top_at(1.6f);
    static constexpr std::array<Vec2, 3> base{{{0.022f, 0}, {0.022f, 0.01f}, {0, 0.01f}}};
    static constexpr std::array<Vec2, 4> lamp{{{0.018f, 0}, {0.018f, 0.012f}, {0.013f, 0.026f}, {0, 0.03f}}};
    lathe(tail, MATTE_BLACK, {0, beacon, 1.6f}, {0, 1, 0}, base, 16, false);
    lathe(tail, BEACON, {0, beacon + 0.01f, 1.6f}, {0, 1, 0}, lamp, 16, true);
    const float whip = top_at(2.3f);
    std::array<Vec3, 2> path{Vec3{0, whip, 2.3f}, Vec3{0, whip + 0.45f, 2.55f}};
    sweep_tube(tail, MATTE_BLACK, path, whip_taper, 6, true);
}

void belly_blade(PartMesh& cabin) {
    static constexpr std::array<Vec2, 4> blade{{{-0.03f, 0}, {0.035f, 0}, {0.02f, -0.085f}, {0, -0.09f}}};
    extruded_polygon(cabin, MATTE_BLACK, blade, {}, {0.003f, bottom_at(0.3f), 0.3f}, {0, 0, 1}, {0, 1, 0}, 0.006f);
}

}  // namespace

float whip_taper(float f) { return 0.005f - 0.003f * f; }

// Angle from the top at which the skin begins. It is 0.62 between z = -1.27 and 1.02, along the
// canopy slot, and 0 before -1.32 and after 1.07, where the skin closes over the top. In between
// it eases: at -1.295 it is 0.31.
float canopy_cut_angle(float z) {
    return 0.62f * smoothstep((z + 1.32f) / 0.049999952f) * (1.0f - smoothstep((z - 1.02f) / 0.049999952f));
}

// Pushes a skin point out along its normal. The depth is 0.003 m at the outlet's front and side
// edges and grows to 0.035 at the aft edge once th is 0.15 past the side; halfway along, 0.5 to
// the power 1.6 gives about 0.0136. The lower bound on v keeps pow from a negative base, which
// would yield NaN.
Vec3 outlet_point(float z, float th) {
    float u = std::clamp((th - outlet_theta) / 0.15f, 0.0f, 1.0f);
    float v = std::max((z - outlet_z0) / (outlet_z1 - outlet_z0), 0.0f);
    float g = v > 1.0f ? 1.0f : std::pow(v, 1.6f);
    float d = 0.003f + 0.032f * u * u * (3.0f - 2.0f * u) * g;
    return outline_at(z, th) + surface_normal(z, th) * d;
}

std::vector<float> fuselage_stations() {
    // Both seams are passed in as stations because build_parts looks them up by value with
    // seam_row to cut the skin there.
    static constexpr std::array<float, 2> seams{-1.5f, 1.15f};
    return body_stations(-2.4f, 4.345f, 4.35f, -2.25f, 0.012f, 4.1f, 0.02f, 0.03f, seams);
}

void build_parts(std::vector<ModelPart>& parts) {
    const std::vector<float> stations = fuselage_stations();
    std::vector<std::vector<LoftPoint>> rows;
    rows.reserve(stations.size());
    for (float z : stations) {
        const Section c = section_of(section_at, z);
        const float th0 = canopy_cut_angle(z);
        auto& row = rows.emplace_back();
        row.reserve(points);
        float arc = 0;
        for (std::size_t j = 0; j < points; ++j) {
            // The last point is set to pi outright, so rounding can't move it off the keel angle.
            // The 64 is points - 1 and must change with it.
            float th = j + 1 == points ? pi : th0 + static_cast<float>(j) * (pi - th0) / 64.0f;
            Vec2 o = outline(c, th);
            Vec3 p{o.x, o.y, z};
            if (j > 0) {
                Vec3 q = row.back().pos;
                arc += std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
            }
            row.push_back({{z, arc}, p, 0});
        }
    }
    PartMesh half;
    loft(half, SKIN, rows, false, false);
    const std::size_t cowl_seam = seam_row(stations, -1.5f), cabin_seam = seam_row(stations, 1.15f);
    const std::size_t last = stations.size() - 1;

    // The bands are cut by row index from half.vertices, so nothing but the skin loft may go into
    // half before this. Neighbouring bands share their seam row and so meet without a gap.
    PartMesh cowling = skin_band(half.vertices, points, 0, cowl_seam, P_COWL);
    {
        std::vector<Vec3> rim;
        // The angle runs backwards because this cap faces forward; the tail cap below faces aft
        // and goes round the other way.
        for (std::uint32_t k = 0; k < 48; ++k) rim.push_back(outline_at(-2.38f, -ring_angle(k, 48)));
        fan(cowling, NOSE_BLACK, {0, section_at(3, -2.38f), -2.38f}, rim, {0, 0, -1});
    }
    inlet(cowling, -1);
    inlet(cowling, 1);
    outlet(cowling);
    blister(cowling);

    PartMesh cabin = skin_band(half.vertices, points, cowl_seam, cabin_seam, P_FUSE);
    PartMesh tail = skin_band(half.vertices, points, cabin_seam, last, P_FUSE);
    {
        std::vector<Vec3> rim;
        for (std::uint32_t k = 0; k < 48; ++k) {
            float a = ring_angle(k, 48), c = std::cos(a);
            rim.push_back({0.015f * std::sin(a), 0.01f + c * (c > 0.0f ? 0.03f : 0.02f), 4.35f});
        }
        fan(tail, FUSE_PAINT, {0, 0.01f, 4.354f}, rim, {0, 0, 1});
    }
    cowling_fasteners(cowling);
    wing_root_fairing(cabin, -1);
    wing_root_fairing(cabin, 1);
    boarding_step(cabin, -1);
    boarding_step(cabin, 1);
    tail_fittings(tail);
    belly_blade(cabin);

    // The meshes are moved away from here on, so every fitting has to be appended before. The tail
    // cone goes last because parts.back() below gives it its damage role.
    parts.push_back(part("cowling", std::move(cowling), 4));
    parts.push_back(part("cabin skin", std::move(cabin), 0));
    parts.push_back(part("tail cone", std::move(tail), 1));
    parts.back().damage_role = ROLE_TAIL_CONE;
}

}  // namespace vz::aircraft::dr400
