// The small pieces every part of the light single's cabin is built from: the face quad,
// the rounded bar, the lining's half-width, floor blocks, the sine hash and trim screws.
#include <cmath>

#include "aircraft/c172/cabin_parts.h"

namespace vz::aircraft::c172::cabin {

using airframe::Vec2;

// The base index is read before the pushes, so the quad can join a mesh that already holds
// vertices. The corners run counter-clockwise seen from aft, which agrees with the +z normal.
void face_quad(PartMesh& mesh, const Finish& f, Vec3 c, float hx, float hy) {
    const std::uint32_t b = mesh.base();
    const Vec3 n{0, 0, 1};
    mesh.push(airframe::make_vertex(f, {c.x - hx, c.y - hy, c.z}, n, {-1, -1}));
    mesh.push(airframe::make_vertex(f, {c.x + hx, c.y - hy, c.z}, n, {1, -1}));
    mesh.push(airframe::make_vertex(f, {c.x + hx, c.y + hy, c.z}, n, {1, 1}));
    mesh.push(airframe::make_vertex(f, {c.x - hx, c.y + hy, c.z}, n, {-1, 1}));
    mesh.quad(b, b + 1, b + 2, b, b + 2, b + 3);
}

// Builds the box's own axes from the segment: x across, y along, z through the thickness. The
// points a and b must differ, and the reference must not be parallel to the segment, or a length
// of zero is divided by.
void rounded_bar(PartMesh& mesh, const Finish& f, Vec3 a, Vec3 b, Vec3 reference, float width, float thickness) {
    const float L = airframe::length(b - a);
    const Vec3 along = (b - a) / L;
    const Vec3 side = airframe::normalized(airframe::cross(reference, along));
    // Taking side cross along keeps the three columns right-handed, which a rotation quaternion
    // needs. The axis comes out opposite to a perpendicular reference, which does not matter for a
    // symmetric box.
    const Vec3 third = airframe::cross(side, along);
    // The edge radius stays just under half the thickness: a 20 mm bar gets 9 mm.
    airframe::rounded_box(mesh, f, (a + b) * 0.5f, {width / 2, L / 2, thickness / 2}, 0.45f * thickness,
                          airframe::quat_from_columns(side, along, third));
}

// The one place the lining's offsets are applied; inner_half_width reads them from here, and the
// floor blocks through it. Fields other than the half-width and top stay those of the skin.
light::Section lining_section(float z) {
    light::Section c = light::section_of(section_at, z);
    c.half_width -= 0.035f;
    c.top -= 0.045f;
    return c;
}

// Finds the outline angle that reaches height y, then takes the outline's x there. The section is
// worked out again on each call.
float inner_half_width(float z, float y) {
    const light::Section c = lining_section(z);
    return light::outline(c, light::angle_at_height(c, y)).x;
}

float frac_hash(float x) {
    const float arg = x * 127.1f + 311.7f;
    // The sine is taken in double but the argument and product are float, and the large factor
    // magnifies any rounding, so changing a type changes the screw rolls.
    const float h = static_cast<float>(std::sin(static_cast<double>(arg))) * 43758.547f;
    // The result is at least 0 and below 1. Truncation drops the sign: h = -2.25 gives 0.25, where
    // a floor would give 0.75.
    return std::fabs(h - std::trunc(h));
}

// Walks the four edges in nine samples each, so straight edges can bend along the curved lining.
// Corners must go round in order, and the top is a fan from the mean of the rim, which that centre
// must see whole.
void floor_block(PartMesh& mesh, const Finish& f, const std::array<Vec2, 4>& c, float top,
                 const std::array<bool, 4>& walls) {
    constexpr float bottom = -0.595f;
    // Corners are (z, x); a point is pulled inside the lining at its height.
    auto inside = [](float z, float x, float y) {
        // Keeps the side and limits the distance to 8 mm short of the lining: x = -0.6 where the
        // lining is 0.5 wide becomes -0.492.
        return light::sign1(x) * std::min(std::fabs(x), inner_half_width(z, y) - 0.008f);
    };
    std::vector<Vec3> rim;
    rim.reserve(32);
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = c[i], q = c[(i + 1) % 4];
        std::vector<std::vector<airframe::LoftPoint>> rows;
        for (int k = 0; k <= 8; ++k) {
            const float z = p.x + (q.x - p.x) * static_cast<float>(k) / 8.0f;
            const float x = p.y + (q.y - p.y) * static_cast<float>(k) / 8.0f;
            // Top and bottom are clamped apart because the lining's width changes with height, so
            // a wall may slope.
            const float xt = inside(z, x, top), xb = inside(z, x, bottom);
            // The ninth sample is the next edge's first, so it is left out of the rim: 4 edges of
            // 8 points make the 32 reserved. Edges without a wall still add their rim points.
            if (k < 8) rim.push_back({xt, top, z});
            rows.push_back({{{z + x, bottom}, {xb, bottom, z}, 0}, {{z + x, top}, {xt, top, z}, 0}});
        }
        if (walls[i]) airframe::loft(mesh, f, rows, false, false);
    }
    Vec3 centre{};
    for (Vec3 p : rim) centre = centre + p;
    centre = centre / static_cast<float>(rim.size());
    airframe::fan(mesh, f, centre, rim, {0, 1, 0});
}

// Normals must be unit length, since the offset below is in metres.
void lay_screws(PartMesh& mesh, const std::vector<ScrewSpot>& spots) {
    static constexpr Finish boss{airframe::M_PLASTIC, 0, {0.3f, 0.29f, 0.275f}, 0};
    static constexpr std::array<Vec2, 4> profile{{{0.0046f, 0}, {0.0046f, 0.0005f}, {0.0034f, 0.0013f}, {0, 0.0013f}}};
    for (const ScrewSpot& s : spots) {
        airframe::lathe(mesh, boss, s.position, s.normal, profile, 16, false);
        // The head starts 1 mm up a boss 1.3 mm high, so its base is sunk 0.3 mm and no gap shows
        // beneath it.
        airframe::dome(mesh, TRIM_SCREW, s.position + s.normal * 0.001f, s.normal, 0.0026f, 0.000832f, 8,
                       2.0f * light::pi * frac_hash(s.seed));
    }
}

// Negative angles wind the hole against the counter-clockwise plate outline. The 1 mm margin also
// covers the flats between points: for a 40 mm face they lie at 40.8 mm, still outside it.
std::vector<Vec2> gauge_hole(Vec2 c, float face_radius) {
    const float r = face_radius + 0.001f;
    std::vector<Vec2> h;
    h.reserve(32);
    for (int k = 0; k < 32; ++k) {
        const float a = -2.0f * light::pi * static_cast<float>(k) / 32.0f;
        h.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return h;
}

void screw_head(PartMesh& mesh, Vec3 at, float radius, float height, float roll) {
    airframe::dome(mesh, SCREW, at, {0, 0, 1}, radius, height, 8, roll);
}

// The sizes are estimates: a mesh that outgrows them is still correct, just slower to build.
PartMesh roomy_mesh(std::size_t vertices, std::size_t indices) {
    PartMesh m;
    m.vertices.reserve(vertices);
    m.indices.reserve(indices);
    return m;
}

// Call after the last append, as it gives up the spare room that keeps appending quick.
void trim_room(PartMesh& mesh) {
    mesh.vertices.shrink_to_fit();
    mesh.indices.shrink_to_fit();
}

// The order decides which side's vertices and triangles come first in the mesh; the shape is the
// same either way.
void append_both_sides(PartMesh& to, const PartMesh& right, bool mirrored_first) {
    const PartMesh left = airframe::mirror_x(right);
    airframe::append_mesh(to, mirrored_first ? left : right);
    airframe::append_mesh(to, mirrored_first ? right : left);
}

void box(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 half, float radius, airframe::Quat q) {
    airframe::rounded_box(mesh, f, centre, half, radius, q);
}

void tube(PartMesh& mesh, const Finish& f, std::initializer_list<Vec3> path, float radius, std::uint32_t segments,
          bool caps) {
    // Copying the braced list into a named vector lets callers write points inline and keeps them
    // alive through the sweep.
    const std::vector<Vec3> p(path);
    airframe::sweep_tube(mesh, f, p, light::fixed_radius(radius), segments, caps);
}

void lathe(PartMesh& mesh, const Finish& f, Vec3 origin, Vec3 axis, std::initializer_list<Vec2> profile,
           std::uint32_t segments, bool smooth) {
    const std::vector<Vec2> p(profile);
    airframe::lathe(mesh, f, origin, axis, p, segments, smooth);
}

// Half-angle quaternion with the real part last. A positive angle tips the top aft: 0.12 rad gives
// about (0.060, 0, 0, 0.998).
airframe::Quat about_x(float angle) { return {std::sin(angle / 2), 0, 0, std::cos(angle / 2)}; }

}  // namespace vz::aircraft::c172::cabin
