/*
 * Appends flat faces to one shared mesh while keeping its bounding radius and its count of finest
 * vertices current. Boxes and prisms work out their corners in plan coordinates, lift them with
 * local_to_tile and pass them on face by face, so everything ends in add_polygon. Each face gets
 * its own copies of its corners, because the face normal is stored in the vertex. Vertices are
 * only appended, so indices already in the lists stay valid.
 */
#include "buildings/mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace vz::buildings {

namespace {
using F3 = std::array<float, 3>;
F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 crs(F3 a, F3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dt(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
}  // namespace

std::uint32_t pack_normal(const F3& n) {
    std::uint32_t out = 0;
    for (int a = 0; a < 3; ++a) {
        // A component that is not finite becomes 0 because lround has no usable result for it. The
        // clamp holds the rest to -511..511 after scaling, which fits ten signed bits.
        const float c = std::isfinite(n[a]) ? std::clamp(n[a], -1.0f, 1.0f) : 0.0f;
        const auto q = static_cast<std::int32_t>(std::lround(c * 511.0f));
        // The mask keeps the sign bits of a negative value out of the next component: -1 scales to
        // -511 and is stored as 513.
        out |= (static_cast<std::uint32_t>(q) & 0x3ffu) << (10 * a);
    }
    return out;
}

F3 unpack_normal(std::uint32_t p) {
    F3 n{};
    for (int a = 0; a < 3; ++a) {
        std::int32_t q = static_cast<std::int32_t>(p >> (10 * a) & 0x3ffu);
        // Restores the sign: 513 - 1024 = -511, which divides back to -1. The pattern 512 would
        // land just below -1, hence the lower bound on the next line.
        if (q >= 512) q -= 1024;
        n[a] = std::max(static_cast<float>(q) / 511.0f, -1.0f);
    }
    return n;
}

void add_polygon(BuildingMesh& m, MeshList list, std::span<const Corner> c, std::uint32_t col, std::uint32_t sty,
                 std::optional<F3> facing) {
    if (c.size() < 3) return;
    F3 n{0, 0, 0};
    // Summing the cross products of the fan's triangles weights each by its area, so one
    // degenerate triangle does not spoil the normal.
    for (std::size_t i = 1; i + 1 < c.size(); ++i) {
        F3 x = crs(sub(c[i].pos, c[0].pos), sub(c[i + 1].pos, c[0].pos));
        n = {n[0] + x[0], n[1] + x[1], n[2] + x[2]};
    }
    // A face without area makes s infinite, and corners that are not finite make it NaN or 0; all
    // of these end in the zero normal.
    float s = 1.0f / std::sqrt(dt(n, n));
    if (std::isfinite(s) && s > 0) n = {n[0] * s, n[1] * s, n[2] * s};
    else n = {0, 0, 0};
    if (facing && dt(n, *facing) < 0) n = {-n[0], -n[1], -n[2]};
    const std::uint32_t packed = pack_normal(n);
    // Must be read before the corners are appended. With first = 20, four corners give the
    // triangles 20, 21, 22 and 20, 22, 23.
    auto first = static_cast<std::uint32_t>(m.vertices.size());
    for (const Corner& k : c) {
        m.vertices.push_back({k.pos, packed, k.uv, col, sty});
        float r = std::sqrt(dt(k.pos, k.pos));
        if (r > m.radius) m.radius = r;  // a NaN length compares false
    }
    auto& out = m.list(list);
    for (std::uint32_t i = 1; i + 1 < c.size(); ++i) out.insert(out.end(), {first, first + i, first + i + 1});
    // Counts vertices, not indices: a box in this list adds 20, a prism 50.
    if (list == MeshList::Finest) m.finest_vertices += c.size();
}

F3 up_at(const TileFrame& f, float x, float y, float h) {
    F3 p = local_to_tile(f, x, y, h);
    V3 e{p[0] + f.origin.x, p[1] + f.origin.y, p[2] + f.origin.z};
    e = normalize(e);
    return {static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z)};
}

void add_box_tagged(BuildingMesh& m, const TileFrame& f, MeshList list, float cx, float cy, float ux, float uy, float vx,
                    float vy, float base, float top, std::uint32_t col, std::uint32_t sty,
                    std::optional<std::uint32_t> roof_col) {
    // The corners run once round the plan. The walls are added without a facing direction, so
    // their normals follow this order, and swapping u and v would turn them round.
    const float px[4] = {cx - ux - vx, cx + ux - vx, cx + ux + vx, cx - ux + vx};
    const float py[4] = {cy - uy - vy, cy + uy - vy, cy + uy + vy, cy - uy + vy};
    F3 b[4], t[4];
    for (int k = 0; k < 4; ++k) {
        b[k] = local_to_tile(f, px[k], py[k], base);
        t[k] = local_to_tile(f, px[k], py[k], top);
    }
    float lu = 2 * std::hypot(ux, uy), lv = 2 * std::hypot(vx, vy), h = top - base;
    for (int k = 0; k < 4; ++k) {
        int j = (k + 1) % 4;
        // Even walls run along u and odd ones along v: half-axes of length 3 and 2 give widths 6,
        // 4, 6, 4.
        float w = k % 2 == 0 ? lu : lv;
        add_quad(m, list, {Corner{b[k], {0, 0}}, Corner{b[j], {w, 0}}, Corner{t[j], {w, h}}, Corner{t[k], {0, h}}}, col, sty);
    }
    // Only the sign of this direction against the top's normal matters, so the up direction at one
    // corner serves the whole top.
    V3 up = normalize(V3{t[0][0] + f.origin.x, t[0][1] + f.origin.y, t[0][2] + f.origin.z});
    add_quad(m, list, {Corner{t[0], {0, 0}}, Corner{t[1], {lu, 0}}, Corner{t[2], {lu, lv}}, Corner{t[3], {0, lv}}},
             roof_col.value_or(col), sty, F3{static_cast<float>(up.x), static_cast<float>(up.y), static_cast<float>(up.z)});
}

void add_prism(BuildingMesh& m, const TileFrame& f, float cx, float cy, float radius, float base, float top,
               std::uint32_t col, std::uint32_t sty) {
    constexpr int sides = 10;
    float px[sides + 1], py[sides + 1];
    for (int k = 0; k <= sides; ++k) {
        // The last corner closes the ring at exactly 2 pi, not at a rounded copy of the first.
        float a = static_cast<float>(k) / sides * 2 * std::numbers::pi_v<float>;
        px[k] = cx + radius * std::cos(a);
        py[k] = cy + radius * std::sin(a);
    }
    // The texture advances by arc length, not by the slightly shorter chord, and runs on from side
    // to side: radius 1 gives about 0.628 per side.
    const float step = 2 * std::numbers::pi_v<float> * radius / sides, h = top - base;
    for (int k = 0; k < sides; ++k) {
        add_quad(m, MeshList::Finest,
                 {Corner{local_to_tile(f, px[k], py[k], base), {k * step, 0}},
                  Corner{local_to_tile(f, px[k + 1], py[k + 1], base), {(k + 1) * step, 0}},
                  Corner{local_to_tile(f, px[k + 1], py[k + 1], top), {(k + 1) * step, h}},
                  Corner{local_to_tile(f, px[k], py[k], top), {k * step, h}}},
                 col, sty);
    }
    std::array<Corner, sides> cap;
    // Stops before corner 10, which repeats corner 0 and would add an empty triangle to the fan.
    for (int k = 0; k < sides; ++k) cap[k] = Corner{local_to_tile(f, px[k], py[k], top), {px[k] - cx, py[k] - cy}};
    add_polygon(m, MeshList::Finest, cap, col, sty, up_at(f, cx, cy, top));
}

}  // namespace vz::buildings
