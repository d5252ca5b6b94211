// The light single's shell: the lofted skin in three bands, the gear wells seen through the
// belly openings, and the fasteners and fittings standing on the skin.
#include "aircraft/c172/mod.h"
#include "aircraft/light_kit.h"

namespace vz::aircraft::c172 {

using namespace airframe;
using namespace light;
using airframe::WingStation;

namespace {

constexpr Finish WELL{M_SATIN, 0, {0.2f, 0.23f, 0.19f}, 0};
constexpr Finish SCREW{M_SCREW, 0, {0.78f, 0.78f, 0.76f}, 1};
constexpr Finish CAP{M_SCREW, 0, {0.55f, 0.56f, 0.58f}, 0};
constexpr Finish PLASTIC{M_PLASTIC, 0, {0.62f, 0.62f, 0.6f}, 0};

// Table columns: 1 half width, 2 top, 3 waist, 4 bottom, 5 and 6 the curve exponents above and
// below the waist. These two read heights on the centre plane.
float top_at(float z) { return section_at(2, z); }
float bottom_at(float z) { return section_at(4, z); }

// A corner of a well in plan. Its height h applies to the wall that starts here, so the ceiling
// changes by giving the next corner another h.
struct WallVertex {
    float z, x, h;
};

// Walks the closed outline, the last corner joining the first, and builds a strip of twelve panels
// on each edge so that the lower rim follows the curve of the belly.
void well_walls(PartMesh& mesh, std::span<const WallVertex> outline) {
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const WallVertex& a = outline[i];
        const WallVertex& b = outline[(i + 1) % outline.size()];
        std::vector<std::vector<LoftPoint>> rows;
        for (int k = 0; k <= 12; ++k) {
            float t = k == 12 ? 1.0f : static_cast<float>(k) / 12.0f;
            float z = a.z + t * (b.z - a.z), x = a.x + t * (b.x - a.x);
            float u = lower_surface_height(z, x);
            // The wall runs from 4 mm outside the skin, which leaves no slit at the rim, up to the
            // ceiling or 5 cm above the skin, whichever is higher, so it cannot turn upside down.
            float lo = u - 0.004f, hi = std::max(a.h, u + 0.05f);
            rows.push_back({LoftPoint{{z, lo}, {x, lo, z}, 0}, LoftPoint{{z, hi}, {x, hi, z}, 0}});
        }
        loft(mesh, WELL, rows, false, false);
    }
}

// Closes a well with a fan round the mean of its rim points. The outline holds z first and x
// second; it must not be empty, as the mean divides by the point count, and should be convex or
// the fan folds.
void well_ceiling(PartMesh& mesh, std::span<const Vec2> outline, float height) {
    std::vector<Vec3> rim;
    Vec3 sum{};
    for (std::size_t i = 0; i < outline.size(); ++i) {
        Vec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        for (int j = 0; j < 8; ++j) {
            float t = static_cast<float>(j) / 8.0f;
            float z = a.x + t * (b.x - a.x), x = a.y + t * (b.y - a.y);
            Vec3 p{x, std::max(height, lower_surface_height(z, x) + 0.05f), z};
            rim.push_back(p);
            sum = sum + p;
        }
    }
    fan(mesh, WELL, sum / static_cast<float>(rim.size()), rim, {0, -1, 0});
}

// The same rectangle is cut from the belly by skin_mask, and the two must change together. The
// mask cuts 5 mm inside it, so the walls stand just back from the edge of the hole.
void nose_well(PartMesh& cowling) {
    static constexpr std::array<WallVertex, 4> walls{{{-3.0f, -0.135f, -0.31f}, {-1.915f, -0.135f, -0.31f},
                                                       {-1.915f, 0.135f, -0.31f}, {-3.0f, 0.135f, -0.31f}}};
    static constexpr std::array<Vec2, 4> ceiling{{{-3.0f, -0.135f}, {-1.915f, -0.135f}, {-1.915f, 0.135f}, {-3.0f, 0.135f}}};
    well_walls(cowling, walls);
    well_ceiling(cowling, ceiling, -0.31f);
}

void main_wells(PartMesh& cabin) {
    // Trough and bay joined into one outline, cut at z 1.14 where they overlap. The odd corner is
    // the mask's outer trough edge at that station: 0.55 - 0.123 * 0.925 / 0.935 = 0.4283155.
    static constexpr std::array<WallVertex, 9> walls{{
        {0.215f, 0.37f, -0.47f}, {1.14f, 0.185f, -0.25f}, {1.14f, 0.03f, -0.25f},
        {1.545f, 0.03f, -0.25f}, {1.545f, 0.43f, -0.25f}, {1.27f, 0.505f, -0.25f},
        {1.14f, 0.44f, -0.25f}, {1.14f, 0.4283155f, -0.47f}, {0.215f, 0.55f, -0.47f},
    }};
    static constexpr std::array<Vec2, 4> trough{{{0.215f, 0.37f}, {1.14f, 0.185f}, {1.14f, 0.4283155f}, {0.215f, 0.55f}}};
    static constexpr std::array<Vec2, 5> bay{{{1.14f, 0.03f}, {1.545f, 0.03f}, {1.545f, 0.43f}, {1.27f, 0.505f}, {1.14f, 0.44f}}};
    PartMesh well;
    well_walls(well, walls);
    well_ceiling(well, trough, -0.47f);
    well_ceiling(well, bay, -0.25f);
    // The step between the trough's and the bay's ceilings.
    std::vector<std::vector<LoftPoint>> rows;
    for (int k = 0; k <= 8; ++k) {
        float x = k == 8 ? 0.4283155f : 0.185f + static_cast<float>(k) * 0.2433155f / 8.0f;
        float u = lower_surface_height(1.14f, x) + 0.05f;
        float lo = std::max(u, -0.47f), hi = std::max(u, -0.25f);
        rows.push_back({LoftPoint{{x, lo}, {x, lo, 1.14f}, 0}, LoftPoint{{x, hi}, {x, hi, 1.14f}, 0}});
    }
    loft(well, WELL, rows, false, false);
    append_mesh(cabin, mirror_x(well));
    append_mesh(cabin, well);
}

// Stands a screw on the skin, side being -1 for left and 1 for right. The seed is hashed into an
// angle, so mixing position and side into it turns neighbouring screws differently.
void head(PartMesh& mesh, float z, float y, float side, float offset, float radius, float depth, float seed) {
    auto [p, n] = surface_point(z, y, side, offset);
    dome(mesh, SCREW, p, n, radius, depth, 8, hash_angle(seed));
}

void cowling_fasteners(PartMesh& cowling) {
    for (float s : {-1.0f, 1.0f}) {
        for (int i = 0; i < 8; ++i) {
            float z = -2.92f + 0.105f * static_cast<float>(i);
            head(cowling, z, -0.085f, s, 0.0005f, 0.0065f, 0.00208f, 13.0f * z + s);
        }
        for (int i = 0; i < 9; ++i) {
            float y = 0.24f - 0.105f * static_cast<float>(i);
            for (float z : {-2.975f, -2.075f}) head(cowling, z, y, s, 0.0005f, 0.006f, 0.00192f, 7.0f * y + z + s);
        }
    }
    const float z = -2.36f;
    float waist = section_at(3, z), top = section_at(2, z), n = section_at(5, z);
    // The curve of build_fuselage's upper half at a fixed cosine, raised 0.5 mm. With n near 3 the
    // power is about 0.997, which puts the skin there roughly a millimetre below the crown.
    float yc = waist + (top - waist) * std::pow(0.9960124f, 2.0f / n) + 0.0005f;
    dome(cowling, CAP, {-0.07f, yc, z}, {0, 1, 0}, 0.008f, 0.00256f, 8, 3.926991f);
    dome(cowling, CAP, {0.07f, yc, z}, {0, 1, 0}, 0.008f, 0.00256f, 8, 0.12271847f);
}

void cabin_fasteners(PartMesh& cabin) {
    // The corners run in the order that makes (-D.y, D.x) point inwards; reversed, the screws
    // would land outside the door.
    static constexpr std::array<Vec2, 5> door{{{-1.47f, -0.42f}, {-0.47f, -0.42f}, {-0.47f, 0.59f}, {-0.99f, 0.59f}, {-1.47f, 0.03f}}};
    for (float s : {-1.0f, 1.0f}) {
        for (std::size_t e = 0; e < door.size(); ++e) {
            Vec2 P = door[e], Q = door[(e + 1) % door.size()];
            Vec2 D{Q.x - P.x, Q.y - P.y};
            float L = std::sqrt(D.x * D.x + D.y * D.y);
            // The lower edge is 1 m long: 1 / 0.085 rounds to 12 screws, 83 mm apart. Starting
            // half a step in keeps them off the corners, where two edges would double them.
            int n = std::max(1, static_cast<int>(std::round(L / 0.085f)));
            for (int j = 0; j < n; ++j) {
                float t = (static_cast<float>(j) + 0.5f) / static_cast<float>(n);
                float z = P.x + t * D.x - 0.022f * D.y / L;
                float y = P.y + t * D.y + 0.022f * D.x / L;
                auto [p, nrm] = surface_point(z, y, s, 0.0004f);
                // Drops screws on the glass or within 15 mm of it, and those too high. The top
                // edge still passes, at 0.59 - 0.022 = 0.568. The negated tests drop a NaN as
                // well.
                if (!(y < 0.57f) || !(window(p) > 0.015f)) continue;
                dome(cabin, SCREW, p, nrm, 0.0045f, 0.00144f, 8, hash_angle(z + 31.0f * y + s));
            }
        }
        for (float z = -0.95f; z < 0.7f; z += 0.08f) head(cabin, z, 0.6f, s, 0.0004f, 0.0045f, 0.00144f, 17.0f * z + s);
    }
}

void covers(PartMesh& cabin, PartMesh& tail) {
    // Belly covers sit 1.2 mm below the keel line; the side pair gets the same clearance along the
    // skin normal. Stations behind the seam at 1.0 go to the tail mesh, the one ahead to the
    // cabin.
    screwed_cover(tail, {0, bottom_at(2.1f) - 0.0012f, 2.1f}, {0, -1, 0}, {0, 0, 1}, 0.07f, 6);
    screwed_cover(tail, {0, bottom_at(3.05f) - 0.0012f, 3.05f}, {0, -1, 0}, {0, 0, 1}, 0.055f, 6);
    screwed_cover(cabin, {0, bottom_at(-0.3f) - 0.0012f, -0.3f}, {0, -1, 0}, {0, 0, 1}, 0.08f, 6);
    for (float s : {-1.0f, 1.0f}) {
        auto [p, n] = surface_point(2.6f, 0.05f, s, 0.0012f);
        screwed_cover(tail, p, n, {0, 1, 0}, 0.05f, 6);
    }
}

void fittings(PartMesh& cowling, PartMesh& cabin, PartMesh& tail) {
    {
        auto [p, n] = surface_point(0.95f, 0.02f, -1.0f, 0.0f);
        static constexpr std::array<Vec2, 5> port{{{0.016f, 0}, {0.016f, 0.0015f}, {0.004f, 0.0015f}, {0.004f, -0.001f}, {0, -0.001f}}};
        lathe(cabin, ALUMINIUM, p, n, port, 16, false);
    }
    for (float s : {-1.0f, 1.0f}) {
        {
            auto [p, n] = surface_point(-0.62f, -0.01f, s, 0.004f);
            Quat q = turn_from_x(n);
            rounded_box(cabin, CHROME, p, {0.004f, 0.012f, 0.055f}, 0.004f, q);
            rounded_box(cabin, MATTE_BLACK, p - n * 0.003f, {0.002f, 0.02f, 0.07f}, 0.002f, q);
        }
        for (float h : {-0.3f, -0.04f}) {
            auto [p, n] = surface_point(-1.49f, h, s, 0.006f);
            rounded_box(cabin, STEEL, p, {0.006f, 0.035f, 0.012f}, 0.004f, turn_from_x(n));
            Vec3 a = normalized(n);
            bolt_head(cabin, p + n * 0.006f, a, 0.875f);
        }
        {
            auto [p, n] = surface_point(-1.88f, -0.36f, s, 0.0f);
            std::array<Vec3, 3> path{p - n * 0.02f, p + n * 0.06f, p + n * 0.08f + Vec3{0, 0.012f, 0}};
            sweep_tube(cowling, STEEL, path, rod_radius, 10, true);
        }
        {
            auto [p, n] = surface_point(-1.8f, 0.12f, s, 0.0f);
            std::vector<Vec3> path;
            // Half an ellipse: 6 cm above the middle, 3.5 cm out from the skin, then 6 cm below,
            // so both ends come back to the body.
            for (int k = 0; k <= 10; ++k) {
                float a = static_cast<float>(k) * pi / 10.0f;
                path.push_back(p + n * (0.035f * std::sin(a)) + Vec3{0, 0.06f * std::cos(a), 0});
            }
            sweep_tube(cowling, STEEL, path, [](float) { return 0.008f; }, 8, true);
        }
    }
    for (auto [z0, z1] : {std::pair{1.68f, 2.0f}, std::pair{2.25f, 2.57f}}) {
        float T = top_at(z0);
        rounded_box(tail, MATTE_BLACK, {0, T + 0.006f, z0}, {0.02f, 0.006f, 0.035f}, 0.004f, Quat{});
        std::array<Vec3, 2> mast{Vec3{0, T + 0.01f, z0}, Vec3{0, T + 0.55f, z1}};
        sweep_tube(tail, MATTE_BLACK, mast, [](float f) { return 0.006f - 0.0035f * f; }, 6, true);
        dome(tail, MATTE_BLACK, {0, T + 0.55f, z1}, Vec3{0, 0.55f, 0.32f}, 0.004f, 0.004f, 6, 0.0f);
    }
    {
        static constexpr std::array<Vec2, 4> blade{{{-0.03f, 0}, {0.035f, 0}, {0.02f, -0.085f}, {0, -0.09f}}};
        extruded_polygon(cabin, MATTE_BLACK, blade, {}, {0.003f, bottom_at(0.15f), 0.15f}, {0, 0, 1}, {0, 1, 0}, 0.006f);
    }
    {
        float T = top_at(2.9f);
        std::array<Vec3, 2> whip{Vec3{0, T, 2.9f}, Vec3{0, T + 0.38f, 3.02f}};
        sweep_tube(tail, MATTE_BLACK, whip, [](float f) { return 0.004f - 0.0025f * f; }, 6, true);
    }
    {
        static constexpr std::array<Vec2, 5> dome_profile{{{0.045f, 0}, {0.045f, 0.006f}, {0.038f, 0.014f}, {0.02f, 0.019f}, {0, 0.02f}}};
        lathe(tail, PLASTIC, {0, top_at(3.35f), 3.35f}, {0, 1, 0}, dome_profile, 20, true);
    }
    {
        float b = bottom_at(4.25f) - 0.005f;
        std::vector<Vec3> ring;
        for (int k = 0; k <= 16; ++k) {
            // Point 16 repeats point 0 and closes the ring. Its top lies 5 mm under the belly, a
            // gap that the tube's 5 mm radius just fills.
            float a = static_cast<float>(k) * pi / 8.0f;
            ring.push_back({0, b - 0.03f - 0.03f * std::cos(a), 4.25f + 0.03f * std::sin(a)});
        }
        sweep_tube(tail, STEEL, ring, [](float) { return 0.005f; }, 6, false);
    }
}

}  // namespace

std::vector<float> fuselage_stations() {
    // Handed in so that rows fall exactly on the seams; build_fuselage looks up the same two
    // figures to split the skin.
    static constexpr std::array<float, 2> seams{-2.05f, 1.0f};
    return body_stations(-3.17f, 4.615f, 4.62f, -3.0f, 0.012f, 4.4f, 0.02f, 0.035f, seams);
}

// Lofts half the shell from crown to keel, has skin_band make three meshes from it, closes both
// ends, adds wells and fittings, and then hands the meshes over as parts.
void build_fuselage(std::vector<ModelPart>& parts) {
    const std::vector<float> stations = fuselage_stations();
    constexpr std::size_t points = 73;
    std::vector<std::vector<LoftPoint>> rows;
    rows.reserve(stations.size());
    for (float z : stations) {
        float w = section_at(1, z), top = section_at(2, z), waist = section_at(3, z), bottom = section_at(4, z);
        float nu = section_at(5, z), nl = section_at(6, z);
        auto& row = rows.emplace_back();
        row.reserve(points);
        float arc = 0;
        for (std::size_t j = 0; j < points; ++j) {
            float th = static_cast<float>(j) / 72.0f * pi;
            float s = std::sin(th), c = std::cos(th);
            bool upper = c > 0.0f;
            float n = upper ? nu : nl;
            float A = upper ? top - waist : waist - bottom;
            // A superellipse: at 45 degrees the factor is 0.707 for exponent 2, a plain ellipse,
            // and 0.841 for 4, which is squarer. The power is taken of the absolute value and the
            // sign put back, because a negative base with a fractional exponent gives NaN.
            Vec3 p{w * (std::signbit(s) ? -1.0f : 1.0f) * std::pow(std::fabs(s), 2.0f / n),
                   waist + (std::signbit(c) ? -1.0f : 1.0f) * std::pow(std::fabs(c), 2.0f / n) * A, z};
            if (j > 0) {
                Vec3 q = row.back().pos;
                // Distance round the section from the crown; paired with z it keeps the skin's
                // pattern from being squeezed where the body narrows.
                arc += std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
            }
            row.push_back(LoftPoint{{z, arc}, p, 0});
        }
    }
    PartMesh half;
    loft(half, SKIN, rows, false, false);

    const std::size_t cowl_seam = seam_row(stations, -2.05f), cabin_seam = seam_row(stations, 1.0f);
    const std::size_t last = stations.size() - 1;
    // Neighbouring bands share their seam row, so the skin stays closed across the joints.
    PartMesh cowling = skin_band(half.vertices, points, 0, cowl_seam, P_COWL);
    PartMesh cabin = skin_band(half.vertices, points, cowl_seam, cabin_seam, P_FUSE);
    PartMesh tail = skin_band(half.vertices, points, cabin_seam, last, P_FUSE);

    disc(cowling, Finish{M_BLACK, 0, {0.03f, 0.03f, 0.03f}, 0}, {0, -0.035f, -3.14f}, {0, 0, -1}, {0, 1, 0}, 0.26f, 24);
    std::vector<Vec3> rim;
    for (int i = 0; i < 48; ++i) {
        float a = static_cast<float>(i) / 48.0f * 6.2831855f;
        float c = std::cos(a);
        // The last table row, whose exponent 2 makes it a true ellipse: 0.17 + 0.092 = 0.262 at
        // the top and 0.17 - 0.05 = 0.12 at the bottom.
        rim.push_back({0.02f * std::sin(a), 0.17f + c * (c > 0.0f ? 0.092f : 0.05f), 4.62f});
    }
    fan(tail, Finish{M_LIVERY, P_FUSE, {0.8f, 0.8f, 0.78f}, 0}, {0, 0.17f, 4.624f}, rim, {0, 0, 1});

    nose_well(cowling);
    main_wells(cabin);
    cowling_fasteners(cowling);
    cabin_fasteners(cabin);
    covers(cabin, tail);
    fittings(cowling, cabin, tail);

    // The number is the place in set_base_numbers' list of damage zones: 4 engine, 0 fuselage, 1
    // tail. Details must be added before this point, since the meshes are moved away.
    parts.push_back(part("cowling", std::move(cowling), 4));
    parts.push_back(part("cabin skin", std::move(cabin), 0));
    parts.push_back(part("tail cone", std::move(tail), 1));
    // Must directly follow the tail cone's push_back, as back() is whatever was added last.
    parts.back().damage_role = ROLE_TAIL_CONE;
}

}  // namespace vz::aircraft::c172
