// The airliner's shell: the lofted skin in four pieces, the wheel wells, lights, antennas,
// probes, the radome joint's screws, the crown fairing, the wipers and the window glass.
#include <array>
#include <cmath>

#include "aircraft/b747/mod.h"
#include "aircraft/b747/parts.h"
#include "airframe/mesh_ops.h"
#include "airframe/primitives.h"

namespace vz::aircraft::b747 {

using namespace airframe;
using airframe::WingStation;

namespace {

constexpr Finish SKIN{M_LIVERY, P_FUSE, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish WELL = SATIN_CUT;
constexpr Finish BLACK = FLAT_BLACK;
constexpr Finish WIPER_ARM{M_BLACK, 0, {0.025f, 0.025f, 0.027f}, 0};
constexpr Finish WIPER_BLADE{M_RUBBER, 0, {0.018f, 0.018f, 0.02f}, 0};
constexpr Finish PROBE{M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};
constexpr Finish SCREW{M_SCREW, 0, {0.78f, 0.78f, 0.76f}, 1};
constexpr Finish CROWN{M_PAINT, 0, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish BELLY_ANTENNA{M_PAINT, 0, {0.7f, 0.7f, 0.69f}, 0};
constexpr Finish GLASS{M_GLASS, 0, {0.1f, 0.1f, 0.1f}, 0};
constexpr Finish BEACON{M_LAMP, 0, {0.9f, 0.06f, 0.03f}, 4};
constexpr Finish TAIL_SIDE_LIGHT{M_LAMP, 0, {0.95f, 0.95f, 0.95f}, 2};
constexpr Finish TAIL_TOP_LIGHT{M_LAMP, 0, {0.9f, 0.9f, 0.9f}, 3};

// Heights of the section in model axes, 5 below those of the table. Stations become z by
// subtracting 31.6, so station 34 is z = 2.4.
float top(float s) { return section_at(2, s) - 5.0f; }
float waist(float s) { return section_at(3, s) - 5.0f; }
float bottom(float s) { return section_at(4, s) - 5.0f; }

// The skin's first ring, at station 0, still has a span of some 0.12 m: a cap over it closes the
// radome's tip, facing forward.
void close_nose(PartMesh& nose) {
    // Must equal the number of points fuselage_skin puts in a ring, 0 to 96.
    constexpr std::size_t ring = 97;
    // Relies on the mesh being just as fuselage_skin returned it: right half first, then a
    // mirrored copy of equal size in the same order. Appending anything to the nose before this
    // call would shift the second half's start.
    const std::size_t half = nose.vertices.size() / 2;
    std::vector<Vec3> rim;
    for (std::size_t l = 0; l < ring; ++l) rim.push_back(nose.vertices[l].pos);
    // Walks back up the mirrored side, leaving out keel and crown, which lie on the symmetry plane
    // and are already in the rim. That gives 97 + 95 = 192 points in one closed loop.
    for (std::size_t l = ring - 2; l >= 1; --l) rim.push_back(nose.vertices[half + l].pos);
    Vec3 centre{};
    for (const Vec3& p : rim) centre = centre + p;
    centre = centre * (1.0f / static_cast<float>(rim.size()));
    fan(nose, SKIN, centre, rim, {0, 0, -1});
}

// Outline points are (z, x). The nose well straddles the centreline and is built whole, while the
// others are built on the right and mirrored. The wall outlines wind the same way throughout;
// well_walls passes no flip to its loft, so a reversed outline would turn its walls to face
// outward.
void gear_wells(PartMesh& deck, PartMesh& body) {
    well_walls(deck, {{{-27.35f, 0.78f}, {-22.95f, 0.78f}, {-22.95f, -0.78f}, {-27.35f, -0.78f}}}, -0.62f);
    well_ceiling(deck, {{{-27.35f, -0.78f}, {-22.95f, -0.78f}, {-22.95f, 0.78f}, {-27.35f, 0.78f}}}, -0.62f);
    struct Well {
        std::array<Vec2, 4> walls, ceiling;
        float roof;
    };
    // The first and third rectangles are the openings that build_gear_doors covers, with z from
    // -0.95 to 0.45 and from 0.15 to 3.05. Change both places together.
    static const Well wells[] = {
        {{{{-0.95f, 4.0f}, {0.45f, 4.0f}, {0.45f, 1.15f}, {-0.95f, 1.15f}}},
         {{{-0.95f, 1.15f}, {0.45f, 1.15f}, {0.45f, 4.0f}, {-0.95f, 4.0f}}}, -0.6f},
        {{{{1.186149f, 5.621143f}, {0.036149f, 2.621143f}, {-0.636149f, 2.878857f}, {0.513851f, 5.878857f}}},
         {{{1.186149f, 5.621143f}, {0.036149f, 2.621143f}, {-0.636149f, 2.878857f}, {0.513851f, 5.878857f}}}, -1.3f},
        {{{{0.15f, 2.8f}, {3.05f, 2.8f}, {3.05f, 1.05f}, {0.15f, 1.05f}}},
         {{{0.15f, 1.05f}, {3.05f, 1.05f}, {3.05f, 2.8f}, {0.15f, 2.8f}}}, -1.2f},
        {{{{3.0f, 2.24f}, {5.75f, 2.24f}, {5.75f, 1.6f}, {3.0f, 1.6f}}},
         {{{3.0f, 1.6f}, {5.75f, 1.6f}, {5.75f, 2.24f}, {3.0f, 2.24f}}}, -1.2f},
    };
    // Collected in a mesh of its own, so that the mirroring below copies the wells and not the
    // rest of the body.
    PartMesh w;
    for (const Well& well : wells) {
        well_walls(w, well.walls, well.roof);
        well_ceiling(w, well.ceiling, well.roof);
    }
    append_mesh(body, w);
    append_mesh(body, mirror_x(w));
}

void lights(PartMesh& body, PartMesh& tail) {
    const std::array<Vec2, 4> beacon{{{0.09f, 0}, {0.09f, 0.04f}, {0.06f, 0.11f}, {0, 0.13f}}};
    lathe(body, BEACON, {0, top(34), 2.4f}, {0, 1, 0}, beacon, 16, true);
    lathe(body, BEACON, {0, bottom(25), -6.6f}, {0, -1, 0}, beacon, 16, true);
    float w = waist(69);
    const std::array<Vec2, 3> side{{{0.04f, 0}, {0.04f, 0.02f}, {0, 0.04f}}};
    // The 0.3 turns the lamp's axis about 17 degrees aft of straight sideways.
    lathe(tail, TAIL_SIDE_LIGHT, {-0.23f, w + 0.15f, 37.4f}, normalized(Vec3{-1, 0, 0.3f}), side, 10, true);
    lathe(tail, TAIL_SIDE_LIGHT, {0.23f, w + 0.15f, 37.4f}, normalized(Vec3{1, 0, 0.3f}), side, 10, true);
    const std::array<Vec2, 3> up{{{0.035f, 0}, {0.035f, 0.03f}, {0, 0.05f}}};
    lathe(tail, TAIL_TOP_LIGHT, {0, w + 0.37f, 37.4f}, {0, 1, 0}, up, 10, true);
}

void antennas(PartMesh& body, PartMesh& tail) {
    struct Blade {
        float station;
        bool on_top;
        float height;
    };
    static constexpr Blade blades[] = {{14, true, 0.32f}, {19, true, 0.28f}, {39, true, 0.30f}, {44, true, 0.25f},
                                       {20, false, 0.22f}, {45, false, 0.22f}, {12, false, 0.16f}};
    for (const Blade& b : blades) {
        // Negative heights make the belly blades hang down from the skin.
        float k = b.on_top ? 1.0f : -1.0f;
        const std::array<Vec2, 4> shape{{{-0.18f, 0}, {0.18f, 0}, {0.06f, k * b.height}, {-0.04f, k * b.height}}};
        float y = b.on_top ? top(b.station) : bottom(b.station);
        // Station 53 is where the body's skin ends and the tail's begins; a blade belongs to the
        // piece it stands on, so that it stays with that part. The stations listed now go up to
        // 45, which puts these blades on the body.
        extruded_polygon(b.station > 53 ? tail : body, BLACK, shape, {}, {0.012f, y, b.station - 31.6f}, {0, 0, 1},
                         {0, 1, 0}, 0.024f);
    }
    for (float station : {16.0f, 47.0f}) {
        float z = station - 31.6f, y = bottom(station);
        const std::array<Vec2, 4> shape{{{-0.07f, 0}, {0.07f, 0}, {0.11f, -0.15f}, {0.07f, -0.16f}}};
        // Raised 1 cm into the belly, so that no gap shows where the skin curves away from the
        // plate's straight root.
        extruded_polygon(body, BELLY_ANTENNA, shape, {}, {0.012f, y + 0.01f, z}, {0, 0, 1}, {0, 1, 0}, 0.024f);
        const std::array<Vec3, 2> rod{Vec3{0, y - 0.15f, z + 0.08f}, Vec3{0, y - 0.16f, z + 0.12f}};
        sweep_tube(body, BLACK, rod, [](float) { return 0.006f; }, 6, true);
    }
}

void probes(PartMesh& deck) {
    for (float side : {-1.0f, 1.0f}) {
        // Each pair is z and height. The path starts 2 cm under the skin to hide the tube's end,
        // rises 9 cm along the outward normal, then bends 16 cm forward, towards -z.
        for (Vec2 at : {Vec2{-28.0f, -0.55f}, Vec2{-27.6f, -0.85f}}) {
            auto [p, n] = surface_point(at.x, at.y, side);
            const std::array<Vec3, 3> path{p - n * 0.02f, p + n * 0.09f, p + n * 0.11f + Vec3{0, 0, -0.16f}};
            sweep_tube(deck, PROBE, path, [](float) { return 0.012f; }, 8, true);
        }
        auto [p, n] = surface_point(-27.1f, -0.25f, side);
        const std::array<Vec2, 4> vane{{{0, 0}, {0.09f, 0}, {0.06f, 0.06f}, {0, 0.06f}}};
        extruded_polygon(deck, BLACK, vane, {}, p, {0, 0, 1}, n, 0.01f);
    }
    {
        // This plate and its stub are on the left side alone, and the bent tube after them on the
        // right alone, so they stand outside the loop over both sides.
        auto [p, n] = surface_point(-25.3f, -0.75f, -1.0f);
        const std::array<Vec2, 4> plate{{{-0.05f, 0}, {0.07f, 0}, {0.06f, 0.09f}, {0, 0.1f}}};
        extruded_polygon(deck, PROBE, plate, {}, p - n * 0.01f, {0, 0, 1}, n, 0.014f);
        const std::array<Vec3, 2> stub{p + n * 0.09f, p + n * 0.1f + Vec3{0, 0, 0.03f}};
        sweep_tube(deck, PROBE, stub, [](float) { return 0.012f; }, 8, true);
    }
    {
        auto [p, n] = surface_point(-25.0f, -0.55f, 1.0f);
        const std::array<Vec3, 3> bent{p - n * 0.01f, p + n * 0.07f, p + n * 0.08f + Vec3{0, 0, 0.02f}};
        sweep_tube(deck, PROBE, bent, [](float t) { return 0.014f - 0.006f * t; }, 8, true);
    }
}

void radome_screws(PartMesh& deck) {
    // Puts the ring 3 cm aft of the joint at 2.2, on the flight deck section's skin. If the split
    // in build_fuselage moves, this station must follow.
    constexpr float station = 2.23f, z = station - 31.6f;
    Section c = section(station);
    for (int i = 0; i < 96; ++i) {
        float phi = 2.0f * pi * static_cast<float>(i) / 96.0f;
        bool left = phi > pi;
        // The outline is defined from crown to keel on the right side, so angles past pi are
        // folded back and x is negated. Screw 72, at 270 degrees, takes the outline at 90 degrees
        // and lands on the left. The normal has to be mirrored with the point, or the head would
        // tilt into the skin.
        float th = left ? 2.0f * pi - phi : phi;
        Vec2 o = outline(c, th);
        Vec3 n = surface_normal(z, th);
        Vec3 p{o.x, o.y, z};
        if (left) p.x = -p.x, n.x = -n.x;
        dome(deck, SCREW, p + n * 0.001f, n, 0.008f, 0.00256f, 8, hash_angle(static_cast<float>(i)));
    }
}

void wipers(PartMesh& deck) {
    // The first argument moves along the windscreen and the second lifts off it: the hub's axis is
    // the difference of two lifts. The blade at 0.022 therefore lies between the glass and the arm
    // at 0.045.
    auto P = [](float e, float f) { return windscreen_point(0.13f, 3.18f, 1.08f, 2.94f, e, f); };
    PartMesh v;
    const std::array<Vec2, 4> hub{{{0.035f, 0}, {0.035f, 0.03f}, {0.025f, 0.045f}, {0, 0.05f}}};
    lathe(v, WIPER_ARM, P(0.86f, 0), normalized(P(0.86f, 0.1f) - P(0.86f, 0)), hub, 14, false);
    const std::array<Vec3, 4> arm{P(0.84f, 0.045f), P(0.6f, 0.045f), P(0.35f, 0.045f), P(0.18f, 0.045f)};
    sweep_tube(v, WIPER_ARM, arm, [](float t) { return 0.012f - 0.004f * t; }, 8, true);
    const std::array<Vec3, 4> blade{P(0.66f, 0.022f), P(0.4f, 0.022f), P(0.14f, 0.022f), P(0.06f, 0.022f)};
    sweep_tube(v, WIPER_BLADE, blade, [](float) { return 0.009f; }, 6, true);
    append_mesh(deck, mirror_x(v));
    append_mesh(deck, v);
}

// One continuous sheet from station 3.9 to 6.55 and from the crown to 0.9 radians down the side,
// set 12 mm inside the skin along its normal. It isn't divided into panes; the right half is
// lofted and the left mirrored from it.
PartMesh window_glass() {
    std::vector<std::vector<LoftPoint>> rows;
    rows.reserve(111);
    for (int i = 0; i <= 110; ++i) {
        float s = 3.9f + 2.65f * static_cast<float>(i) / 110.0f, z = s - 31.6f;
        Section c = section(s);
        auto& row = rows.emplace_back();
        for (int j = 0; j <= 72; ++j) {
            float th = 0.9f * static_cast<float>(j) / 72.0f;
            Vec2 o = outline(c, th);
            row.push_back({{s, th}, Vec3{o.x, o.y, z} - surface_normal(z, th) * 0.012f, 0});
        }
    }
    PartMesh g;
    loft(g, GLASS, rows, false, false);
    append_mesh(g, mirror_x(g));
    return g;
}

}  // namespace

// Rings are closest where the step is 0.05, ahead of station 1, and 0.08, aft of 66. The end
// station is added exactly, so two pieces split at the same station get the same ring. From 8.4 to
// 53 the steps reach 52.8 and a shorter one of 0.2 closes the piece.
std::vector<float> skin_stations(float s0, float s1) {
    std::vector<float> out;
    float s = s0;
    // The tolerance keeps rounding in the running sum from leaving a ring a hair before s1, which
    // would give a sliver of near-zero length.
    while (s < s1 - 0.0001f) {
        out.push_back(s);
        s += s < 1.0f ? 0.05f : s < 8.0f ? 0.15f : s <= 66.0f ? 0.4f : 0.08f;
    }
    out.push_back(s1);
    return out;
}

// Lofts the right half from crown to keel and appends its mirror image. close_nose depends on that
// order and on the 97 points of a ring.
PartMesh fuselage_skin(float s0, float s1) {
    std::vector<std::vector<LoftPoint>> rows;
    for (float s : skin_stations(s0, s1)) {
        float z = s - 31.6f;
        Section c = section(s);
        auto& row = rows.emplace_back();
        row.reserve(97);
        // Distance around the ring from the crown, in metres, restarted for each ring. With z as
        // the other surface coordinate, the mapping keeps its scale and carries on across the
        // splits between pieces.
        float along = 0.0f;
        Vec3 last{0, c.top, z};
        for (int l = 0; l <= 96; ++l) {
            // The last point is the keel at pi, whose sine in single precision is -8.742278e-8.
            float th = l == 96 ? pi : static_cast<float>(l) / 96.0f * pi;
            Vec2 o = outline(c, th);
            Vec3 p{o.x, o.y, z};
            along += length(p - last);
            last = p;
            row.push_back({{z, along}, p, 0});
        }
    }
    PartMesh m;
    loft(m, SKIN, rows, false, false);
    append_mesh(m, mirror_x(m, true));
    return m;
}

void well_walls(PartMesh& mesh, const std::array<Vec2, 4>& outline, float roof) {
    for (std::size_t j = 0; j < 4; ++j) {
        Vec2 a = outline[j], b = outline[(j + 1) % 4];
        std::vector<std::vector<LoftPoint>> rows;
        // Ten steps along a side let the wall's lower edge follow the curve of the belly.
        for (int i = 0; i <= 10; ++i) {
            float t = static_cast<float>(i) / 10.0f;
            float z = a.x + (b.x - a.x) * t, x = a.y + (b.y - a.y) * t;
            // Takes the corner itself, since the interpolation may miss it by a rounding error and
            // leave a crack against the next wall, which starts exactly there.
            if (i == 10) z = b.x, x = b.y;
            // The wall starts 1 cm below the skin and is at least 5 cm high even where the belly
            // rises above the roof. With the underside at -0.5 and a roof of -0.6, it runs from
            // -0.51 to -0.46.
            float lo = underside_height(z, x) - 0.01f;
            float hi = std::max(roof, lo + 0.05f);
            rows.push_back({LoftPoint{{z, lo}, {x, lo, z}, 0}, LoftPoint{{z, hi}, {x, hi, z}, 0}});
        }
        loft(mesh, WELL, rows, false, false);
    }
}

void well_ceiling(PartMesh& mesh, const std::array<Vec2, 4>& outline, float roof) {
    std::array<Vec3, 4> rim;
    Vec3 sum{};
    for (std::size_t i = 0; i < 4; ++i) {
        float z = outline[i].x, x = outline[i].y;
        // A corner where the belly comes close to the roof or above it is lifted to 5 cm over the
        // skin, so the ceiling need not be level.
        rim[i] = {x, std::max(roof, underside_height(z, x) + 0.05f), z};
        sum = sum + rim[i];
    }
    fan(mesh, WELL, sum / 4.0f, rim, {0, -1, 0});
}

// Details are added to the meshes first, because the pushes at the end move the meshes into their
// parts. The skin's four pieces meet at stations 2.2, 8.4 and 53, each passed once as an end and
// once as a start.
void build_fuselage(std::vector<ModelPart>& parts) {
    PartMesh nose = fuselage_skin(0.0f, 2.2f);
    close_nose(nose);
    PartMesh deck = fuselage_skin(2.2f, 8.4f);
    PartMesh body = fuselage_skin(8.4f, 53.0f);
    PartMesh tail = fuselage_skin(53.0f, 69.9f);
    disc(tail, BLACK, {0, waist(69.55f), 38.0f}, {0, 0, 1}, {0, 1, 0}, 0.1f, 16);
    gear_wells(deck, body);
    lights(body, tail);
    antennas(body, tail);
    rounded_box(body, CROWN, {0, top(33) + 0.05f, 1.4f}, {0.35f, 0.1f, 0.9f}, 0.09f, Quat{});
    probes(deck);
    radome_screws(deck);
    wipers(deck);

    parts.push_back(part("radome", std::move(nose), 5));
    parts.push_back(part("flight deck section", std::move(deck), 4));
    parts.push_back(part("fuselage", std::move(body), 0));
    parts.push_back(part("tail cone", std::move(tail), 1));
    // Applies to the part just pushed, so it has to stay directly behind the tail cone's push; the
    // same holds for the two window flags.
    parts.back().damage_role = ROLE_TAIL_CONE;
    parts.push_back(part("windows", window_glass(), 4));
    parts.back().apart = true;
    parts.back().occludes = false;
}

}  // namespace vz::aircraft::b747
