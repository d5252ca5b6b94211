// The tandem cockpit's tub: side walls along the skin, sill rails with their fittings and
// rivets, both floors, the bulkheads at each end and under the arch, the arch that carries
// the rear panel, the windscreen bow with its screws and mirrors, and the outer coaming.
#include <cmath>

#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"

namespace vz::aircraft::f4::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::tube;

namespace {

using Grid = std::vector<std::vector<LoftPoint>>;

constexpr float pi = 3.14159265f;
using fa18::pit::FRAME_BLACK;
using fa18::pit::TUB_DARK;
using fa18::pit::TUB_GREY;
constexpr Finish floor_finish{M_SATIN, P_NONSLIP, {0.032f, 0.033f, 0.035f}, 0};
constexpr Finish mirror_steel{M_STEEL, 0, {0.55f, 0.56f, 0.57f}, 1};
constexpr Finish rivet{M_SCREW, 0, {0.78f, 0.78f, 0.76f}, 1};

float rail(float z) { return canopy_section(z).rail_half_width; }

// A bulkhead's top: the section's upper superellipse at its station, lowered by `drop`.
struct BulkheadTop {
    float crown, beam, half_beam, n, root, drop;
    float at(float x) const {
        const float q = std::min(std::fabs(x), half_beam) / half_beam;
        return crown * pow_wide(std::max(1 - pow_wide(q, n), 0.0f), root) - beam - drop;
    }
};

// A flat wall of 13 vertical lines across +-half at station z, 7 points each from y0 up to top(x).
template <class Top>
void flat_wall(PartMesh& m, const Finish& f, float half, float z, float y0, Top top, bool flip) {
    Grid rows;
    for (int c = 0; c <= 12; ++c) {
        const float x = half * (2 * static_cast<float>(c) / 12 - 1), t = top(x);
        std::vector<LoftPoint> row;
        for (int k = 0; k <= 6; ++k) {
            const float y = y0 + (t - y0) * static_cast<float>(k) / 6;
            row.push_back({{x, y}, {x, y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    loft(m, f, rows, false, flip);
}

void side(PartMesh& m, float s) {
    Grid wall;
    for (int i = 0; i <= 64; ++i) {
        const bool last = i == 64;
        const float z = last ? -2.78f : -6.53f + static_cast<float>(i) / 64 * 3.7500002f;
        const float H = crown(z) - 0.246f;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 12; ++j) {
            const float y = 0.22f + H * static_cast<float>(j) / 12;
            // The last row closes the wall straight at the rear bulkhead.
            const float x = last ? s * 0.47699997f : s * inner_half_width(z, y);
            row.push_back({{z, y}, {x, y, z}, 0});
        }
        wall.push_back(std::move(row));
    }
    loft(m, TUB_GREY, wall, false, s < 0);

    std::vector<Vec3> sill;
    for (int i = 0; i <= 55; ++i) {
        const float z = -6.15f + static_cast<float>(i) * 3.3700001f / 56;
        sill.push_back({s * (rail(z) - 0.033f), crown(z) - 0.029f, z});
    }
    sill.push_back({s * 0.473f, 0.73749995f, -2.78f});
    tube(m, TUB_GREY, sill, 0.01f, 12, true);

    // The fittings stand 0.29 apart but for a wider gap at the arch.
    for (int k = 0; k <= 9; ++k) {
        const float z = -5.55f + 0.29f * static_cast<float>(k) + (k >= 4 ? 0.12f : 0.0f);
        const Vec3 c{s * (rail(z) - 0.045f), crown(z) - 0.034f, z};
        const Vec3 in{-s, 0, 0};
        rounded_box(m, TUB_DARK, c, {0.008f, 0.012f, 0.016f}, 0.003f, {});
        const Vec3 washer = c - Vec3{s * 0.008f, 0, 0};
        lathe(m, fighter_pit::STEEL, washer, in, {{0.0052500004f, 0}, {0.0052500004f, 0.00052500004f}, {0, 0.00052500004f}}, 12, false);
        lathe(m, fighter_pit::STEEL, washer + (0.0035f * 0.15f) * in, in,
              {{0.0035f, 0}, {0.0035f, 0.002275f}, {0.002975f, 0.0026250002f}, {0, 0.0026250002f}}, 6, false);
    }

    for (int k = 0; k <= 21; ++k) {
        const float kf = static_cast<float>(k);
        const float z1 = -5.7f + kf * 1.2f / 21;
        dome(m, rivet, {s * (inner_half_width(z1, 0.54f) - 0.0005f), 0.54f, z1}, {-s, 0, 0}, 0.0022f, 0.000704f, 8,
             fighter_pit::hash(kf + 5.4f) * 2 * pi);
    }
    for (int k = 0; k <= 21; ++k) {
        const float kf = static_cast<float>(k);
        const float z2 = -4.1f + kf / 21;
        dome(m, rivet, {s * (inner_half_width(z2, 0.56f) - 0.0005f), 0.56f, z2}, {-s, 0, 0}, 0.0022f, 0.000704f, 8,
             fighter_pit::hash(kf + 5.6f) * 2 * pi);
    }
}

void floor_grid(PartMesh& m, float z0, float z1, float h) {
    Grid rows;
    for (int r = 0; r <= 6; ++r) {
        const float g = -1 + 2 * static_cast<float>(r) / 6;
        std::vector<LoftPoint> row;
        for (int i = 0; i <= 16; ++i) {
            const float z = z0 + (z1 - z0) * static_cast<float>(i) / 16;
            const float x = g * (inner_half_width(z, h) + 0.01f);
            row.push_back({{x, z}, {x, h, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    loft(m, floor_finish, rows, false, true);
}

void arch(PartMesh& m) {
    const Vec3 points[9] = {{-0.44f, 0.6f, 0},  {-0.43f, 0.8f, 0}, {-0.36f, 0.955f, 0}, {-0.18f, 1.005f, 0}, {0, 1.012f, 0},
                            {0.18f, 1.005f, 0}, {0.36f, 0.955f, 0}, {0.43f, 0.8f, 0},   {0.44f, 0.6f, 0}};
    const std::vector<Vec3> outline = fighter_pit::catmull_rom(points, 4);
    std::vector<LoftPoint> front, back;
    std::vector<Vec3> face, roll;
    for (const Vec3& p : outline) {
        front.push_back({{p.x, -4.44f}, {p.x, p.y, -4.44f}, 0});
        back.push_back({{p.x, -4.215f}, {p.x, p.y, -4.215f}, 0});
        face.push_back({p.x, p.y, -4.44f});
        roll.push_back({p.x, p.y - 0.006f, -4.215f});
    }
    loft(m, BLACK_PIT, {front, back}, false, true);
    tube(m, BLACK, roll, 0.008f, 10, true);
    fan(m, TUB_GREY, {0, 0.66f, -4.44f}, face, {0, 0, -1});
}

// The shortest turn taking -y onto the unit direction d.
Quat arc_from_down(Vec3 d) {
    const Vec3 down{0, -1, 0};
    const float c = dot(down, d);
    if (c > 0.99999976f) return {};
    if (c < -0.99999976f) return {0, 0, 1, -4.371139e-08f};
    const Vec3 a = cross(down, d);
    const float w = 1 + c, l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + w * w);
    return {a.x / l, a.y / l, a.z / l, w / l};
}

void bow(PartMesh& m) {
    const float W = 0.4854286f, H = 1.1422858f, B = 0.488f;
    auto on_bow = [&](float inset, float phi, float z) {
        return Vec3{(W - inset) * std::cos(phi), B + (H - inset - B) * std::sin(phi), z};
    };
    Grid channel;
    for (int a = 0; a <= 36; ++a) {
        const float phi = static_cast<float>(a) * pi / 36;
        const Vec3 p0 = on_bow(0.03f, phi, -5.74f), p1 = on_bow(0.034f, phi, -5.72f);
        channel.push_back({{{phi, -0.02f}, p0, 0}, {{phi, 0}, p1, 0}, {{phi, 0.02f}, {p0.x, p0.y, -5.7f}, 0}});
    }
    loft(m, FRAME_BLACK, channel, false, false);

    for (int k = 1; k <= 19; ++k) {
        const Vec3 p = on_bow(0.037f, static_cast<float>(k) * pi / 20, -5.712f);
        dome(m, fighter_pit::BLACK_SCREW, p, normalized(Vec3{-p.x, B - p.y, 0}), 0.0028f, 0.000896f, 8,
             fighter_pit::hash(static_cast<float>(k)) * 2 * pi);
    }

    for (auto [phi, roll] : {std::pair{2.1207964f, 0.28f}, {1.0207963f, -0.28f}}) {
        const Vec3 mount = on_bow(0.046f, phi, -5.685f);
        tube(m, FRAME_BLACK, {on_bow(0.036f, phi, -5.72f), mount}, 0.005f, 8, false);
        const Quat q1 = arc_from_down(normalized(Vec3{-mount.x, B - mount.y, 0}));
        const Quat q2 = quat_mul(q1, Quat{0, std::sin(roll / 2), 0, std::cos(roll / 2)});
        const Quat q3 = quat_mul(q2, Quat{-0.27154693f, 0, 0, 0.9624252f});
        const Vec3 housing = mount + rotate(q2, {0, -0.012f, 0.01f});
        rounded_box(m, FRAME_BLACK, housing, {0.045f, 0.018f, 0.007f}, 0.005f, q3);
        rounded_box(m, mirror_steel, housing + rotate(q3, {0, 0, 0.0085f}), {0.04f, 0.014f, 0.0006f}, 0.004f, q3);
    }
}

void coaming(PartMesh& m, float s) {
    std::vector<Vec3> path;
    for (int i = 0; i <= 47; ++i) {
        const float z = -6.15f + static_cast<float>(i) * 3.3700001f / 48;
        path.push_back({s * (rail(z) - 0.012f), crown(z), z});
    }
    path.push_back({s * 0.494f, 0.7665f, -2.78f});
    tube(m, FRAME_BLACK, path, 0.013f, 12, true);
}

}  // namespace

void build_tub(PartMesh& m) {
    for (float s : {-1.0f, 1.0f}) side(m, s);
    floor_grid(m, -6.53f, -4.42f, 0.24f);
    floor_grid(m, -4.42f, -2.78f, 0.26f);
    const BulkheadTop front{0.6661428f, 0.25085714f, 0.4980714f, 2.1957142f, 0.45543268f, 0.02f};
    flat_wall(m, TUB_DARK, 0.345f, -6.525f, 0.22f, [&](float x) { return front.at(x); }, false);
    flat_wall(m, TUB_GREY, 0.502788f, -4.44f, 0.22f, [](float) { return 0.66f; }, true);
    flat_wall(m, TUB_GREY, 0.502788f, -4.4f, 0.24f, [](float) { return 0.66f; }, false);
    arch(m);
    const BulkheadTop rear{0.91875f, 0.15225f, 0.70650005f, 2.7549999f, 0.36297643f, 0.03f};
    flat_wall(m, TUB_GREY, 0.48699996f, -2.785f, 0.24f, [&](float x) { return rear.at(x); }, true);
    fighter_pit::danger_placard(m, {-0.2f, 0.52f, -2.7855f}, TUB_GREY.colour);
    bow(m);
    for (float s : {-1.0f, 1.0f}) coaming(m, s);
}

}  // namespace vz::aircraft::f4::pit
