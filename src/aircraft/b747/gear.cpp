// The airliner's landing gear: the steerable nose gear, the four main units with their
// four-wheel trucks and leg doors, and the bay doors that open while the gear travels.
#include <array>
#include <cmath>

#include "aircraft/b747/mod.h"
#include "aircraft/b747/parts.h"
#include "airframe/detail.h"
#include "airframe/mesh_ops.h"
#include "airframe/primitives.h"

namespace vz::aircraft::b747 {

using namespace airframe;
using airframe::WingStation;

namespace {

constexpr Finish GREY{M_PAINT, 0, {0.62f, 0.63f, 0.64f}, 0};
constexpr Finish STEEL_F{M_STEEL, 0, {0.55f, 0.56f, 0.58f}, 0};
constexpr Finish CHROME_F{M_STEEL, 0, {0.85f, 0.86f, 0.88f}, 1};
constexpr Finish HOSE{M_BLACK, 0, {0.03f, 0.03f, 0.032f}, 0};
constexpr Finish TAXI_LAMP{M_LAMP, 0, {0.95f, 0.92f, 0.85f}, 5};
constexpr Finish NOSE_DOOR{M_LIVERY, 0, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish MAIN_DOOR{M_LIVERY, 0, {0.45f, 0.47f, 0.5f}, 0};
constexpr Finish DOOR_INSIDE = SATIN_CUT;
constexpr Finish DARK_STEEL{M_STEEL, 0, {0.32f, 0.29f, 0.27f}, 2};
constexpr Vec3 STRUT{0, -0.9891508f, -0.1469038f};
constexpr Vec3 NOSE_AXLE{0, -4.53f, -23.85f};

RadiusFn radius(float r) {
    return [r](float) { return r; };
}
// The second argument is the loss of radius, not the end radius: taper(0.17, 0.02) ends at 0.15.
RadiusFn taper(float r0, float dr) {
    return [r0, dr](float t) { return r0 - dr * t; };
}
void tube(PartMesh& m, const Finish& f, Vec3 a, Vec3 b, const RadiusFn& r, std::uint32_t segments) {
    const std::array<Vec3, 2> path{a, b};
    sweep_tube(m, f, path, r, segments, true);
}

ControlTerm ramp(std::uint8_t channel, float a, float b, float gain, float offset, std::uint8_t index = 0) {
    ControlTerm t = linear_drive(channel, gain, offset, index);
    t.curve = 1;
    t.a = a;
    t.b = b;
    return t;
}
// Opens over the first tenth of the gear's travel and closes over the last, so the doors are shut
// with the gear up and with it down. The legs swing between 0.15 and 0.85, inside the time the
// doors stand open.
ControlTerm window_drive(float gain) {
    ControlTerm t = linear_drive(10, gain);
    t.curve = 2;
    t.a = 0, t.b = 0.1f, t.c = 0.9f, t.d = 1.0f;
    return t;
}

ModelPart gear_part(const char* name, PartMesh mesh, std::uint8_t leg) { return part(name, std::move(mesh), 6, ROLE_GEAR, leg); }

// A loft over a grid of plan points (z, x) at the underside height plus `lift`.
void underside_loft(PartMesh& m, const Finish& f, const std::vector<std::vector<Vec2>>& plan, float lift, bool flip) {
    std::vector<std::vector<LoftPoint>> rows;
    for (const auto& line : plan) {
        auto& row = rows.emplace_back();
        // Plan points hold z first and x second, so they are swapped on the way into the position.
        for (Vec2 q : line) row.push_back({{q.x, q.y}, {q.y, underside_height(q.x, q.y) + lift, q.x}, 0});
    }
    loft(m, f, rows, false, flip);
}

// Gives rows + 1 lines of constant z with points + 1 points each. Both counts are divisors and
// must not be zero.
std::vector<std::vector<Vec2>> door_grid(float z0, float z1, float x0, float x1, int rows, int points) {
    std::vector<std::vector<Vec2>> grid;
    for (int i = 0; i <= rows; ++i) {
        auto& line = grid.emplace_back();
        float z = z0 + (z1 - z0) * static_cast<float>(i) / static_cast<float>(rows);
        for (int j = 0; j <= points; ++j) line.push_back({z, x0 + (x1 - x0) * static_cast<float>(j) / static_cast<float>(points)});
    }
    return grid;
}

void push_door_pair(std::vector<ModelPart>& parts, const char* left, const char* right, const PartMesh& mesh,
                    Vec3 pivot, Vec3 axis, ControlTerm drive, std::uint8_t group) {
    for (int side = 0; side < 2; ++side) {
        ModelPart p = part(side == 0 ? left : right, side == 0 ? mirror_x(mesh) : mesh, group);
        p.pivot = side == 0 ? mirror_point(pivot) : pivot;
        // A mirrored turn runs the opposite way, so the axis needs mirror_axis where the pivot, a
        // plain point, takes mirror_point. One drive then moves both doors symmetrically.
        p.axis = side == 0 ? mirror_axis(axis) : axis;
        p.motion = driven(drive);
        parts.push_back(std::move(p));
    }
}

// The wheels of one axle of a main-gear truck about its centre.
PartMesh wheel_pair(Vec3 W) {
    PartMesh m;
    wheel(m, W + Vec3{-0.56f, 0, 0}, {-1, 0, 0}, 0.622f, 0.24f, 0.28f, true);
    wheel(m, W + Vec3{0.56f, 0, 0}, {1, 0, 0}, 0.622f, 0.24f, 0.28f, true);
    tube(m, GREY, W + Vec3{-0.36f, 0, 0}, W + Vec3{0.36f, 0, 0}, radius(0.08f), 12);
    for (float e : {-1.0f, 1.0f}) {
        tube(m, DARK_STEEL, W + Vec3{0.32f * e, 0, 0}, W + Vec3{0.25f * e, 0, 0}, radius(0.82f * 0.28f), 24);
        tube(m, GREY, W + Vec3{0.25f * e, 0, 0}, W + Vec3{0.21f * e, 0, 0}, radius(0.6f * 0.28f), 20);
        // Eight short cylinders, 45 degrees apart at radius 0.1904, outside the grey disc's 0.168
        // and within the dark one's 0.23. They end 1 cm inboard of the grey disc.
        for (int k = 0; k < 8; ++k) {
            float a = static_cast<float>(k) * pi / 4.0f;
            Vec3 o{0, 0.1904f * std::cos(a), 0.1904f * std::sin(a)};
            tube(m, GREY, W + o + Vec3{0.25f * e, 0, 0}, W + o + Vec3{0.2f * e, 0, 0}, radius(0.022f), 8);
        }
    }
    return m;
}

}  // namespace

// Builds a chain of four parts in the down pose: leg, steering, oleo, wheels. Each hangs on the
// one before, so folding the leg carries the rest, and steering turns the oleo and wheels but not
// the leg.
void build_nose_gear(std::vector<ModelPart>& parts) {
    PartMesh leg;
    tube(leg, GREY, {0, -1.420868f, -23.388247f}, {0, -3.491392f, -23.695751f}, taper(0.17f, 0.02f), 16);
    tube(leg, STEEL_F, {-0.4f, -1.5f, -23.4f}, {0.4f, -1.5f, -23.4f}, radius(0.1f), 12);
    tube(leg, GREY, {0, -2.588066f, -23.561594f}, {0, -1.45f, -24.85f}, radius(0.07f), 10);
    for (float x : {-0.12f, 0.12f}) {
        rounded_box(leg, GREY, {x, -2.835353f, -23.79832f}, {0.06f, 0.07f, 0.06f}, 0.02f, Quat{});
        // The lamp's face is 2 mm ahead of its housing, so the two surfaces don't coincide.
        disc(leg, TAXI_LAMP, {x, -2.835353f, -23.860321f}, {0, 0, -1}, {0, 1, 0}, 0.05f, 14);
    }
    tube(leg, HOSE, {0.19f, -1.598915f, -23.33469f}, {0.1805f, -3.491392f, -23.619751f}, radius(0.011f), 8);
    tube(leg, HOSE, {0.19f, -1.598915f, -23.294689f}, {0.1805f, -3.491392f, -23.58175f}, radius(0.011f), 8);
    const std::array<Vec2, 4> collar{{{0.17f, -0.03f}, {0.21f, -0.025f}, {0.21f, 0.025f}, {0.17f, 0.03f}}};
    lathe(leg, GREY, {0, -3.441934f, -23.688406f}, STRUT, collar, 18, false);

    PartMesh steering;
    const std::array<Vec2, 3> steer_collar{{{0.22f, 0}, {0.22f, 0.12f}, {0.18f, 0.15f}}};
    lathe(steering, STEEL_F, {0, -3.540849f, -23.703096f}, STRUT, steer_collar, 18, false);
    const std::array<Vec3, 3> link{Vec3{0, -3.689222f, -23.525131f}, Vec3{0, -4.035425f, -23.456549f},
                                   Vec3{0, -4.233255f, -23.625929f}};
    sweep_tube(steering, GREY, link, radius(0.045f), 8, true);

    PartMesh oleo;
    // The rod begins about 25 cm inside the leg's tube, which ends at y = -3.491, so the joint
    // stays covered as the rod slides.
    tube(oleo, CHROME_F, {0, -3.244104f, -23.659025f}, {0, -4.431085f, -23.83531f}, radius(0.12f), 14);
    tube(oleo, GREY, {-0.25f, -4.53f, -23.85f}, {0.25f, -4.53f, -23.85f}, radius(0.09f), 12);

    PartMesh wheels;
    wheel(wheels, {-0.44f, -4.53f, -23.85f}, {-1, 0, 0}, 0.622f, 0.215f, 0.254f, false);
    wheel(wheels, {0.44f, -4.53f, -23.85f}, {1, 0, 0}, 0.622f, 0.215f, 0.254f, false);

    // Taken before the first push. The parents are counted from here, so the order of the four
    // pushes is part of the linkage.
    std::size_t base = parts.size();
    ModelPart l = gear_part("nose leg", std::move(leg), 0);
    l.motion = driven(ramp(10, 0.15f, 0.85f, -1.47234f, 1.47234f));
    l.pivot = {0, -1.5f, -23.4f};
    parts.push_back(std::move(l));
    ModelPart s = gear_part("nose steering", std::move(steering), 0);
    s.parent = base;
    s.motion = driven(linear_drive(14, 1.0f));
    s.pivot = NOSE_AXLE;
    s.axis = STRUT;
    parts.push_back(std::move(s));
    ModelPart o = gear_part("nose oleo", std::move(oleo), 0);
    o.parent = base + 1;
    // A positive drive moves the oleo up the leg, against STRUT, and the wheels go with it.
    o.motion = driven(inactive(), inactive(), linear_drive(12, 1.0f, 0, 0), -STRUT);
    o.pivot = NOSE_AXLE;
    parts.push_back(std::move(o));
    ModelPart w = gear_part("nose wheels", std::move(wheels), 0);
    w.parent = base + 2;
    w.motion = driven(linear_drive(13, -1.0f, 0, 0));
    w.pivot = NOSE_AXLE;
    parts.push_back(std::move(w));
}

void build_gear_doors(std::vector<ModelPart>& parts, bool main_gear) {
    if (!main_gear) {
        constexpr float w = 0.78f;
        struct Door {
            float z0, z1;
            ControlTerm drive;
            const char *left, *right;
        };
        // The forward pair shuts again once the gear is down. The aft pair covers z = -24.2 to
        // -22.95, where the extended leg passes through, so it uses a ramp and stays open.
        const Door doors[] = {{-27.35f, -24.2f, window_drive(1.45f), "left nose door", "right nose door"},
                              {-24.2f, -22.95f, ramp(10, 0, 0.1f, 1.45f, 0), "left aft nose door", "right aft nose door"}};
        for (const Door& d : doors) {
            // Leaves 1 cm at each end and 4 mm at the centreline, and stops at x = 0.774, 6 mm
            // short of the hinge.
            auto grid = door_grid(d.z0 + 0.01f, d.z1 - 0.01f, 0.004f, 0.004f + (w - 0.01f), 12, 6);
            PartMesh m;
            underside_loft(m, NOSE_DOOR, grid, -0.004f, true);
            underside_loft(m, DOOR_INSIDE, grid, 0.02f, false);
            float h0 = underside_height(d.z0, w), h1 = underside_height(d.z1, w);
            // The hinge line joins the belly's heights at the door's two ends, so it follows the
            // slope of the skin. It lies on the outer edge, and the positive gain swings the inner
            // edge down.
            push_door_pair(parts, d.left, d.right, m, {w, h0, d.z0}, unit_or_zero(Vec3{0, h1 - h0, d.z1 - d.z0}), d.drive, 4);
        }
        return;
    }
    struct Door {
        float z0, z1, x0, x1, gain;
        const char *left, *right;
    };
    // The gains are negative because these doors hinge on their inner edge, x0: about an axis
    // pointing aft, a negative turn lowers the outer edge. 1.5 radians is about 86 degrees.
    static constexpr Door doors[] = {{-0.95f, 0.45f, 1.15f, 4.0f, -1.5f, "left wing gear door", "right wing gear door"},
                                     {0.15f, 3.05f, 1.05f, 2.8f, -1.45f, "left body gear door", "right body gear door"}};
    constexpr float m = 0.01f;
    for (const Door& d : doors) {
        float za = d.z0 + m, zb = d.z1 - m, xa = d.x0 + m, xb = d.x1 - m;
        auto grid = door_grid(za, zb, xa, xb, 16, 8);
        PartMesh mesh;
        underside_loft(mesh, MAIN_DOOR, grid, -0.004f, true);
        underside_loft(mesh, DOOR_INSIDE, grid, 0.025f, false);
        // The four edges, each a strip from the skin up to the inside.
        for (int e = 0; e < 4; ++e) {
            std::vector<std::vector<LoftPoint>> rows;
            for (int i = 0; i <= 16; ++i) {
                float t = static_cast<float>(i) / 16.0f;
                // Edges 0 and 1 run along z at the inner and outer x, while 2 and 3 run across at
                // the forward and aft z. For e = 3, u stays 1 and t sweeps x.
                float u = e == 0 || e == 1 ? t : (e == 2 ? 0.0f : 1.0f);
                float v = e == 0 ? 0.0f : (e == 1 ? 1.0f : t);
                float z = za + (zb - za) * u, x = xa + (xb - xa) * v;
                float h = underside_height(z, x);
                rows.push_back({LoftPoint{{z, x}, {x, h - 0.004f, z}, 0}, LoftPoint{{z, x}, {x, h + 0.025f, z}, 0}});
            }
            loft(mesh, DOOR_INSIDE, rows, false, false);
        }
        float h0 = underside_height(za, xa), h1 = underside_height(zb, xa);
        push_door_pair(parts, d.left, d.right, mesh, {xa, h0, za}, unit_or_zero(Vec3{0, h1 - h0, zb - za}),
                       window_drive(d.gain), 6);
    }
}

// Models the right unit in its down pose, pushes each piece as a left and right pair, and mirrors
// the left hinges at the end. The trunnion and truck must be more than 1.25 apart for the tube to
// have its length, and the stowed direction must not be parallel to the leg, or the hinge axis has
// no direction.
void build_gear_leg(std::vector<ModelPart>& parts, const GearLeg& g) {
    const Vec3 T = g.trunnion, P = g.truck;
    const float L = length(P - T);
    const Vec3 u = (P - T) / L;
    const Vec3 v = normalized(g.stowed - T);
    // Rounding can take the dot product of two unit vectors just past 1, where acos returns NaN.
    const float alpha = std::acos(std::clamp(dot(u, v), -1.0f, 1.0f));
    // Turning by alpha about n takes u, the leg's direction when down, to v, its direction when
    // stowed. r is square to the leg in the plane of the swing, on the stowed side.
    const Vec3 n = normalized(cross(u, v));
    const Vec3 r = cross(n, u);
    // A unit vector, since 0.36 + 0.64 = 1, so the factors on d below are true distances from the
    // leg's axis.
    const Vec3 d = r * 0.6f + n * 0.8f;
    const Vec3 A = T - u * 0.1f, B = T + u * (L - 1.25f);
    const Vec3 F = P + Vec3{0, 0, -0.735f}, R = P + Vec3{0, 0, 0.735f};
    const Quat back = quat_axis_angle(n, -alpha);
    // Undoes the swing for a point given in the stowed pose. With the gear up the leg's motion
    // adds alpha again, which puts the door back exactly where it closes the well.
    auto stow_back = [&](Vec3 p) { return T + rotate(back, p - T); };

    PartMesh leg;
    tube(leg, GREY, A, B, taper(0.24f, 0.04f), 18);
    tube(leg, STEEL_F, T - n * 0.45f, T + n * 0.45f, radius(0.13f), 12);
    tube(leg, GREY, T + u * (0.45f * L), T - u * 0.15f + r * 1.1f, radius(0.08f), 10);
    tube(leg, STEEL_F, T + u * (0.45f * L - 0.08f) + r * 0.55f, T + u * (0.25f * L) + r * 0.05f, radius(0.035f), 8);
    {
        Vec3 m = d * 0.255f + u * 0.015f;
        // The factors match the leg's taper: 0.255 times 1.08 is 0.275 beside a radius of 0.24,
        // and times 0.92 is 0.235 beside 0.20, so the hose keeps 3.5 cm from the surface at both
        // ends.
        tube(leg, HOSE, A + m * 1.08f, B + m * 0.92f, radius(0.013f), 8);
        Vec3 k = d * 0.285f - u * 0.015f;
        tube(leg, STEEL_F, A + k * 1.08f, B + k * 0.92f, radius(0.013f), 8);
    }
    for (float f : {0.2f, 0.45f, 0.7f, 0.92f}) {
        // Follows the tube's own radius, 0.24 - 0.04 f, with 5 mm to spare. The distance from A to
        // B is L - 1.15, so f is the same fraction in both.
        float q = 0.245f - 0.04f * f;
        const std::array<Vec2, 4> profile{{{q, -0.025f}, {q + 0.03f, -0.02f}, {q + 0.03f, 0.02f}, {q, 0.025f}}};
        lathe(leg, GREY, A + u * (f * (L - 1.15f)), u, profile, 18, false);
    }
    // The leg door, built where it closes the well and turned back into the leg's down pose.
    const auto& Q = g.door;
    // Bilinear blend of the door's corners: s goes from the edge Q[0], Q[3] to the edge Q[1],
    // Q[2], and t from Q[0] to Q[3].
    auto plan = [&](float s, float t) {
        return Q[0] * ((1 - s) * (1 - t)) + Q[3] * ((1 - s) * t) + Q[1] * (s * (1 - t)) + Q[2] * (s * t);
    };
    for (int face = 0; face < 2; ++face) {
        std::vector<std::vector<LoftPoint>> rows;
        for (int i = 0; i <= 12; ++i) {
            auto& row = rows.emplace_back();
            for (int j = 0; j <= 2; ++j) {
                Vec3 q = plan(static_cast<float>(i) / 12.0f, static_cast<float>(j) / 2.0f);
                float y = underside_height(q.z, q.x) + (face == 0 ? -0.006f : 0.03f);
                row.push_back({{q.z, q.x}, stow_back({q.x, y, q.z}), 0});
            }
        }
        loft(leg, face == 0 ? MAIN_DOOR : DOOR_INSIDE, rows, false, face == 0);
    }
    for (float w : {0.25f, 0.75f}) {
        // The middle of the door's width at a fraction w of its length, the same point as plan(w,
        // 0.5).
        Vec3 D = (Q[0] * (1 - w) + Q[1] * w) * 0.5f + (Q[3] * (1 - w) + Q[2] * w) * 0.5f;
        Vec3 E = stow_back({D.x, underside_height(D.z, D.x) + 0.02f, D.z});
        // The projection on the leg's axis makes the stay meet the leg at a right angle, kept off
        // both ends. std::clamp needs its low bound not above its high one, so L must be at least
        // 1.2.
        float k = std::clamp(dot(E - T, u), 0.2f, L - 1.0f);
        tube(leg, GREY, E, T + u * k, radius(0.04f), 8);
    }

    PartMesh oleo;
    // Starts 0.3 above the outer tube's end at L - 1.25, so the rod remains inside it as it
    // slides.
    tube(oleo, CHROME_F, T + u * (L - 1.55f), T + u * (L - 0.12f), radius(0.16f), 16);
    {
        Quat q;
        float c = -u.y;  // (0, -1, 0) . u
        if (c > 0.9999998f) q = Quat{};
        else if (c < -0.9999998f) q = Quat{0, 0, 1, 0};
        else {
            // The shortest turn from (0, -1, 0) to u: the cross product and one plus the cosine,
            // normalized. The two tests before it handle the nearly parallel case with no turn and
            // the opposite one, where this length would go to zero, with a half turn about z.
            float x = -u.z, z = u.x, w = 1.0f - u.y;
            float k = 1.0f / std::sqrt(x * x + z * z + w * w);
            q = Quat{x * k, 0, z * k, w * k};
        }
        rounded_box(oleo, GREY, T + u * (L - 0.05f), {0.22f, 0.14f, 0.26f}, 0.05f, q);
    }
    // The knee of the folding link, halfway between the outer tube's end and the truck and pushed
    // 0.28 forward. Both arms and the cross pin meet here.
    Vec3 K = (B + P) * 0.5f + Vec3{0, 0, -0.28f};
    tube(oleo, GREY, B + Vec3{0, 0, -0.12f}, K, radius(0.05f), 8);
    tube(oleo, GREY, K, P - u * 0.25f + Vec3{0, 0, -0.1f}, radius(0.045f), 8);
    tube(oleo, STEEL_F, K - Vec3{0.07f, 0, 0}, K + Vec3{0.07f, 0, 0}, radius(0.03f), 10);
    const std::array<Vec3, 3> hose{T + u * (L - 1.5f) + d * 0.22f, T + u * (L - 1.0f) + d * 0.3f, T + u * (L - 0.3f) + d * 0.2f};
    sweep_tube(oleo, HOSE, hose, radius(0.016f), 8, true);

    PartMesh truck;
    tube(truck, GREY, P + Vec3{0, 0, 0.855f}, P + Vec3{0, 0, -0.855f}, radius(0.13f), 14);
    tube(truck, STEEL_F, P + Vec3{0, 0.35f, -0.15f}, P + Vec3{0, 0.12f, -0.735f}, radius(0.035f), 8);
    for (float e : {-1.0f, 1.0f}) {
        const std::array<Vec3, 3> rod{P + Vec3{0.11f * e, 0.1f, -0.635f}, P + Vec3{0.11f * e, 0.14f, 0},
                                      P + Vec3{0.11f * e, 0.1f, 0.635f}};
        sweep_tube(truck, STEEL_F, rod, taper(0.014f, 0.006f), 6, true);
        tube(truck, HOSE, P + Vec3{0.11f * e, 0.1f, -0.62475f}, P + Vec3{0.26f * e, 0.12f, -0.735f}, taper(0.014f, 0.006f), 6);
        tube(truck, HOSE, P + Vec3{0.11f * e, 0.1f, 0.62475f}, P + Vec3{0.26f * e, 0.12f, 0.735f}, taper(0.014f, 0.006f), 6);
    }
    const std::array<Vec2, 3> cap{{{0.13f, 0}, {0.1f, 0.04f}, {0, 0.05f}}};
    lathe(truck, STEEL_F, P + Vec3{0, 0, -0.855f}, {0, 0, -1}, cap, 14, true);
    lathe(truck, STEEL_F, P + Vec3{0, 0, 0.855f}, {0, 0, 1}, cap, 14, true);

    PartMesh front = wheel_pair(F), rear = wheel_pair(R);

    // The pushes below fill fixed places from here: legs at 0 and 1, oleos at 2 and 3, trucks at 4
    // and 5, front wheels at 6 and 7, rear wheels at 8 and 9. Parents and names use the same
    // numbering, left before right.
    const std::size_t base = parts.size();
    const std::uint8_t legs[2] = {g.left_leg, g.right_leg};
    for (int side = 0; side < 2; ++side) {
        auto& mesh = leg;
        ModelPart p = gear_part(g.names[static_cast<std::size_t>(side)], side == 0 ? mirror_x(mesh) : mesh, legs[side]);
        p.pivot = T;
        p.axis = n;
        p.motion = driven(ramp(10, 0.15f, 0.85f, -alpha, alpha));
        parts.push_back(std::move(p));
    }
    for (int side = 0; side < 2; ++side) {
        ModelPart p = gear_part(g.names[2 + static_cast<std::size_t>(side)], side == 0 ? mirror_x(oleo) : oleo, legs[side]);
        p.parent = base + static_cast<std::size_t>(side);
        p.pivot = P;
        p.motion = driven(inactive(), inactive(), linear_drive(12, 1.0f, 0, legs[side]), -u);
        parts.push_back(std::move(p));
    }
    for (int side = 0; side < 2; ++side) {
        ModelPart p = gear_part(g.names[4 + static_cast<std::size_t>(side)], side == 0 ? mirror_x(truck) : truck, legs[side]);
        p.parent = base + 2 + static_cast<std::size_t>(side);
        p.pivot = P;
        // The first term tilts the truck by 0.23 radians, about 13 degrees, while its leg's
        // channel 12 is at zero, and levels it by 0.05. The second holds the stow angle until the
        // gear channel reaches 0.86, just after the leg's swing ends at 0.85, and releases it by
        // 0.98.
        p.motion = driven(ramp(12, 0, 0.05f, -0.23f, 0.23f, legs[side]), ramp(10, 0.86f, 0.98f, -g.stow_angle, g.stow_angle));
        parts.push_back(std::move(p));
    }
    for (int w = 0; w < 2; ++w)
        for (int side = 0; side < 2; ++side) {
            const PartMesh& mesh = w == 0 ? front : rear;
            ModelPart p = gear_part(g.names[6 + 2 * static_cast<std::size_t>(w) + static_cast<std::size_t>(side)],
                                    side == 0 ? mirror_x(mesh) : mesh, legs[side]);
            p.parent = base + 4 + static_cast<std::size_t>(side);
            p.pivot = w == 0 ? F : R;
            p.motion = driven(linear_drive(13, -1.0f, 0, legs[side]));
            parts.push_back(std::move(p));
        }
    // The left unit mirrors the right one's hinges.
    for (std::size_t i = base; i < parts.size(); i += 2) {
        parts[i].pivot = mirror_point(parts[i].pivot);
        parts[i].axis = mirror_axis(parts[i].axis);
        // The slide axis is an ordinary direction, so it mirrors like a point and not like a
        // turning axis.
        if (auto* dv = std::get_if<Driven>(&parts[i].motion)) dv->slide_axis = mirror_point(dv->slide_axis);
    }
}

}  // namespace vz::aircraft::b747
